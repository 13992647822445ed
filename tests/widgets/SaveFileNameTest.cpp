// The name a save dialog's answer stands for: a name typed without an extension takes the
// one of the file type the dialog showed, and a completed name that exists is only
// overwritten when the user says so.

#include "widgets/SaveFileName.h"

#include "core/MessageFunction.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr const char* kRegisterFiles = "Register File (*.qrf)|*.qrf;*.QRF";

TEST(SaveFileName, ANameWithoutExtensionTakesTheChosenTypes) {
    struct Case {
        const char* path;
        const char* wildcard;
        int filter;
        const char* expected;
    };
    const Case cases[] = {
        {"/w/saved", kRegisterFiles, 0, "/w/saved.qrf"},
        {"/w/saved.qrf", kRegisterFiles, 0, "/w/saved.qrf"},
        {"/w/saved.QRF", kRegisterFiles, 0, "/w/saved.QRF"},
        {"/w/saved.txt", kRegisterFiles, 0, "/w/saved.txt"},       // an extension of the user's own stays
        {"/w.d/saved", kRegisterFiles, 0, "/w.d/saved.qrf"},      // a dot in a folder is no extension
        {"/w/out", "Text (*.txt)|*.txt|Register File (*.qrf)|*.qrf", 1, "/w/out.qrf"},
        {"/w/out", "Text (*.txt)|*.txt", 3, "/w/out"},            // no such type
        {"/w/out", "All Files (*.*)|*", 0, "/w/out"},
        {"/w/out", "All Files (*.*)|*.*", 0, "/w/out"},
        {"/w/out", "Data|data*", 0, "/w/out"},
        {"/w/out", "", 0, "/w/out"},
        {"/w/out", kRegisterFiles, -1, "/w/out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withChosenTypeExtension(c.path, c.wildcard, c.filter), c.expected) << c.path << " " << c.wildcard;
}

std::vector<std::string> asked;
int32_t answer = kMessageNo;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    asked.push_back(caption + ": " + message);
    return answer;
}

TEST(SaveFileName, ACompletedNameThatExistsIsOverwrittenOnlyWhenTheUserSaysSo) {
    TempDir folder;
    folder.write("kept.qrf", "old");
    MessageFunction previous = setMessageFunction(recordBox);
    asked.clear();

    // A new name and a name the dialog itself asked about: no question.
    EXPECT_EQ(completeSavePath(folder.file("new"), kRegisterFiles, 0), folder.file("new.qrf"));
    EXPECT_EQ(completeSavePath(folder.file("kept.qrf"), kRegisterFiles, 0), folder.file("kept.qrf"));
    EXPECT_TRUE(asked.empty());

    answer = kMessageNo;
    EXPECT_EQ(completeSavePath(folder.file("kept"), kRegisterFiles, 0), "");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0], "Confirm: File '" + folder.file("kept.qrf") +
                            "' already exists, do you really want to overwrite it?");
    answer = kMessageYes;
    EXPECT_EQ(completeSavePath(folder.file("kept"), kRegisterFiles, 0), folder.file("kept.qrf"));
    EXPECT_EQ(folder.read("kept.qrf"), "old");  // asking changes no file

    setMessageFunction(previous);
}

}  // namespace
