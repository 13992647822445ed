/*
 * Checks how a text with an optional level and kind in front becomes a message box, and what is
 * answered when no box may appear. The prefix is stripped, the message translated, and the
 * installed message function called with message, caption and style. Here that function is a
 * recorder, so the tests see its arguments and choose its answer. The installed function, the text
 * settings and the closing state are global and have to be put back after use.
 */
#include "core/MessageFunction.h"

#include "core/ProgramClose.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

struct Shown {
    std::string message, caption;
    int32_t style;
    bool operator==(const Shown&) const = default;
};
std::vector<Shown> shown;
// What the recorder returns, whatever buttons the style offers. Tests change it and the fixture
// sets it back to Yes.
int32_t answer = kMessageYes;

int32_t recordingBox(const std::string& message, const std::string& caption, int32_t style) {
    shown.push_back({message, caption, style});
    return answer;
}

// Supplies a popup level that tests can change and a small translation table. findTranslation
// returns null for an unknown text, otherwise a pointer into the table that is valid only while
// that entry exists.
class LevelSettings : public UiTextSettings {
public:
    int32_t translateStringMode() const override { return 2; }
    int32_t popupLevel() const override { return level; }
    const std::string* findTranslation(const std::string& text) const override {
        auto found = table.find(text);
        return found == table.end() ? nullptr : &found->second;
    }
    int32_t level = 5;
    std::map<std::string, std::string> table{{"Frage", "Question?"}, {"Fehler im Geber", "Encoder fault"}};
};

class MessageFunctionTest : public ::testing::Test {
protected:
    MessageFunctionTest() {
        shown.clear();
        answer = kMessageYes;
        previous_ = setMessageFunction(&recordingBox);
        setUiTextSettings(&settings);
    }
    // The body runs before the members are destroyed, so the global pointer is cleared while
    // settings still exists. The earlier message function comes back even when a test has
    // installed another one.
    ~MessageFunctionTest() override {
        setMessageFunction(previous_);
        setUiTextSettings(nullptr);
    }
    LevelSettings settings;

private:
    MessageFunction previous_;
};

// A number with a colon in front is a level. Below the popup level of 5 no box appears and the
// answer is Yes, so "4:error:x" is dropped and "5:error:x" is shown. A kind matches in any letter
// case but needs its colon directly behind it; a text without a kind is shown whole as a warning,
// as "7" is.
TEST_F(MessageFunctionTest, PrefixesLevelsAndStyles) {
    struct Case {
        const char* text;
        int32_t expectedAnswer;
        std::vector<Shown> expected;
    };
    const Case cases[] = {
        {"", kMessageYes, {}},
        {"4:error:x", kMessageYes, {}},
        {"0:question:x", kMessageYes, {}},
        {"5:error:x", kMessageNo, {{"x", "Error", 0x210}}},
        {"9:x", kMessageNo, {{"x", "Warning", 0x11A}}},
        {"QUESTION:Continue?", kMessageNo, {{"Continue?", "Question", 0x41A}}},
        {"question :x", kMessageNo, {{"question :x", "Warning", 0x11A}}},
        {"Warning:Hot", kMessageNo, {{"Hot", "Warning", 0x11A}}},
        {"info:Saved", kMessageNo, {{"Saved", "Info", 0x814}}},
        {"7", kMessageNo, {{"7", "Warning", 0x11A}}},
        {"x:info:y", kMessageNo, {{"x:info:y", "Warning", 0x11A}}},
        {"error:Fehler im Geber", kMessageNo, {{"Encoder fault", "Error", 0x210}}},  // both texts translated
    };
    // No differs from the Yes given for a box that is not shown, so the answer tells the two ways
    // apart.
    answer = kMessageNo;
    for (const Case& c : cases) {
        shown.clear();
        EXPECT_EQ(messageBoxFromText(c.text), c.expectedAnswer) << c.text;
        EXPECT_EQ(shown, c.expected) << c.text;
    }
    settings.level = 0;
    shown.clear();
    messageBoxFromText("0:info:now");
    EXPECT_EQ(shown, (std::vector<Shown>{{"now", "Info", 0x814}}));
}

TEST_F(MessageFunctionTest, AskQuestionIsYes) {
    answer = kMessageYes;
    EXPECT_TRUE(askQuestion("question:Write EEPROM?"));
    answer = kMessageCancel;
    EXPECT_FALSE(askQuestion("question:Write EEPROM?"));
    // The recorder would still answer Cancel; the true comes from level 1, which is below 5 and
    // counts as Yes.
    EXPECT_TRUE(askQuestion("1:question:below the level"));
    EXPECT_EQ(externErrorBox("Frage", "Fehler im Geber"), kMessageCancel);
    EXPECT_EQ(shown.back(), (Shown{"Question?", "Encoder fault", 0x210}));
}

TEST_F(MessageFunctionTest, MessageTextsAreRecognised) {
    for (const char* text : {"", "question:a", "WARNING:b", "3:info:c", "error:"}) {
        EXPECT_TRUE(isMessageBoxText(text)) << text;
    }
    for (const char* text : {"7", "3:x", "x:info:y", "click.set", "question :a"}) {
        EXPECT_FALSE(isMessageBoxText(text)) << text;
    }
}

TEST_F(MessageFunctionTest, TheDefaultAnswersCautiouslyAndLogs) {
    setMessageFunction(nullptr);
    LogCapture log;
    // The cautious answer is Cancel, or No where only Yes and No are offered, or OK where it is
    // the sole choice.
    EXPECT_EQ(messageFunction("Really?", "Question", 0x41A), kMessageCancel);
    EXPECT_EQ(messageFunction("Really?", "Question", kMessageYes | kMessageNo), kMessageNo);
    EXPECT_EQ(messageFunction("Done", "Info", kMessageOk), kMessageOk);
    EXPECT_EQ(log.take(), "WARN  message box (Question) Really?\nWARN  message box (Question) Really?\n"
                          "WARN  message box (Info) Done\n");
}

// Once the program's close has begun no box is shown, whichever function is installed: each
// is logged and answered with the cautious choice (a box raised during the close used to stand
// alone after the window had gone). A new main window ends that state.
TEST_F(MessageFunctionTest, NoBoxIsShownOnceTheProgramsCloseHasBegun) {
    LogCapture log;
    beginProgramClose();
    EXPECT_EQ(messageFunction("Error writing register 0x31!", "Error", kMessageOk | kMessageCancel), kMessageCancel);
    EXPECT_EQ(messageBoxFromText("question:Save?"), kMessageCancel);
    EXPECT_EQ(messageFunction("Sure?", "Question", kMessageYes | kMessageNo), kMessageNo);
    EXPECT_EQ(messageFunction("Done", "Info", kMessageOk), kMessageOk);
    endProgramClose();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(log.take(),
              "WARN  message box not shown, the program is closing: (Error) Error writing register 0x31!\n"
              "WARN  message box not shown, the program is closing: (Question) Save?\n"
              "WARN  message box not shown, the program is closing: (Question) Sure?\n"
              "WARN  message box not shown, the program is closing: (Info) Done\n");
    // The recorder gives its preset Yes even for a box with OK only, which proves that the
    // installed function is asked again.
    EXPECT_EQ(messageFunction("Again", "Info", kMessageOk), kMessageYes);
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(MessageFunctionTest, TheConsolePrinterPrintsOneLineAndAnswersOk) {
    EXPECT_FALSE(isConsoleMessageMode());
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(consoleMessageFunction("Drive is not online!", "Error", 0x210), kMessageOk);
    useConsoleMessages();
    EXPECT_TRUE(isConsoleMessageMode());
    // The percent sign must come out unchanged, which it would not if the text were used as a
    // format string.
    EXPECT_EQ(messageBoxFromText("error:100 % load"), kMessageOk);
    EXPECT_EQ(messageBoxFromText("question:Save?"), kMessageOk);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              " (Error) Drive is not online!\n (Error) 100 % load\n (Question) Save?\n");
}

}  // namespace
