// Text files that an editor saved with a UTF-8 byte-order mark read as the same files
// without it, in every reader of text the user writes.
#include "core/FileUtil.h"
#include "core/IncludeFileStack.h"
#include "drive/DriveValueFile.h"
#include "drive/RegisterMinMax.h"
#include "drive/ZolmarLoadSave.h"
#include "scripting/RegisterScript.h"
#include "scripting/ZolmarScript.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Each table row pairs a sample text with a callback that loads a file through one reader and
// checks what was parsed. The first test writes every text twice, bare and with the mark in front,
// and expects the callback to accept both. The second test drives the mark helpers directly, on
// files without a whole mark and on strings that start with one or two.
struct ReaderCase {
    const char* reader;
    const char* text;
    // Reads the file and tells whether it read as it should.
    std::function<bool(const std::string& path)> readsWhole;
};

}  // namespace

TEST(ByteOrderMark, EveryTextReaderReadsPastIt) {
    LogCapture log;
    TempDir dir;
    const std::vector<ReaderCase> cases = {
        {"text register file", "identifier=Drive data V1.0\nregid=\"0x20\" value=0x5 size=2\n",
         [](const std::string& path) {
             RegisterMaps maps;
             return ZolmarLoadSave::registersFromFileToMaps(path, maps, nullptr) == 0 && maps.values16.size() == 1;
         }},
        {"register list", "0x20\n0x21\n",
         [](const std::string& path) {
             std::vector<Regid> regids;
             return readRegisterListFile(path, regids) == 0 && regids == std::vector<Regid>{Regid(0x20), Regid(0x21)};
         }},
        {"limits", "27 : -100 100\n",
         [](const std::string& path) {
             RegisterMinMax limits;
             // The limit is looked up only after count finds register 27, whose digits come right
             // behind the mark in the marked file.
             return limits.read(path) == 0 && limits.minimum.count(27) == 1 && limits.minimum.at(27) == -100;
         }},
        {"register script", "SETREGISTER 0x20 5\n",
         [](const std::string& path) {
             RegisterScript script(RegisterScript::kTest);
             return script.load(path) == 0 && script.lines().size() == 1;
         }},
        {"line script", "let a = 5\n",
         [](const std::string& path) {
             ZolmarScript script;
             if (script.open(path, nullptr) != ZolmarScript::kOk) return false;
             int32_t status = ZolmarScript::kOk;
             // The cap of 100 steps keeps a script that never ends from hanging the test; status
             // is then still kOk, so the case fails.
             for (int steps = 0; status == ZolmarScript::kOk && steps < 100; ++steps) status = script.step();
             return status == ZolmarScript::kFileEnd;
         }},
        {"settings and description files", "title=x\n",
         [](const std::string& path) {
             IncludeFileStack files;
             std::string line;
             // The line is read straight from the file that push returns, so the mark must already
             // be behind the read position.
             return readWholeLine(line, files.push(path)) && line == "title=x";
         }},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.reader);
        dir.write("plain", c.text);
        dir.write("marked", std::string(kByteOrderMark) + c.text);
        // The bare file shows that the sample itself is valid, so a failure of the marked one
        // alone points to the mark.
        EXPECT_TRUE(c.readsWhole(dir.file("plain")));
        EXPECT_TRUE(c.readsWhole(dir.file("marked")));
    }
}

// The mark is no text: a file of other bytes keeps them all.
TEST(ByteOrderMark, OnlyTheWholeMarkIsSkipped) {
    TempDir dir;
    // Two bytes of the mark and then another character, no mark at all, and a file that ends after
    // the mark's first byte.
    for (const std::string& text : {std::string("\xEF\xBBx\n"), std::string("ab\n"), std::string("\xEF")}) {
        dir.write("f", text);
        FILE* file = openFileLogged(dir.file("f").c_str(), "r", false, false);
        ASSERT_NE(file, nullptr);
        skipByteOrderMark(file);
        std::string line;
        readWholeLine(line, file);
        closeFile(file);
        // readWholeLine drops the line end, so it is put back only for texts that had one: "ab"
        // becomes "ab\n", while the lone byte stays as it is.
        EXPECT_EQ(line + (text.back() == '\n' ? "\n" : ""), text);
    }
    std::string marked = std::string(kByteOrderMark) + "a";
    dropByteOrderMark(marked);
    EXPECT_EQ(marked, "a");
    // Only one leading mark goes; the second stays as content.
    std::string twice = std::string(kByteOrderMark) + std::string(kByteOrderMark);
    dropByteOrderMark(twice);
    EXPECT_EQ(twice, std::string(kByteOrderMark));
}
