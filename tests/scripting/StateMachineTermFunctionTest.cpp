// The system functions of scripts with the shell replaced: what each hands to the shell,
// refusals as the statement's error, and commands as argument vectors.

#include "scripting/StateMachineTermFunction.h"

#include "scripting/StateMachineExpression.h"
#include "scripting/StateMachineTermList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"

#include <gtest/gtest.h>

namespace {

// Expands "%var:NAME%" from the script's variables, as the program's placeholders do.
class ExpandingExtern : public TestStateMachineExtern {
public:
    // Without a variable list the text stays as it is. Every round searches from the start of the
    // text again, so whatever a value puts in is scanned for placeholders too.
    void expandPlaceholders(std::string& text, ExpressionItemList* variables) override {
        size_t at;
        while (variables && (at = text.find("%var:")) != std::string::npos) {
            // The search starts five characters on, past "%var:", so that the placeholder's own
            // first percent sign is not taken for its end. For "%var:who%" at position 0, end is
            // 8, the name is the 3 characters from 5, and 9 characters are replaced.
            size_t end = text.find('%', at + 5);
            // A placeholder without a closing percent sign stays in the text, and leaving the loop
            // here keeps it from being found again forever.
            if (end == std::string::npos) break;
            std::string value;
            variables->getString(text.substr(at + 5, end - at - 5), value);
            text.replace(at, end - at + 1, value);
        }
    }
};

class SystemFunctions : public ::testing::Test {
protected:
    void SetUp() override { variables.setLogging(false); }
    // Runs the statement once; its result and first error.
    double run(const char* text, std::string* error = nullptr) {
        // The statement is stored in the fixture, so it and anything it refers to live until the
        // test ends.
        statements.push_back(
            std::make_unique<StateMachineExpression>(text, terms, variables, "machine", false, "", nullptr, 5));
        StateMachineExpression& s = *statements.back();
        // Parsing has to succeed first; an error seen after execute() then comes from running the
        // statement, not from reading its text.
        EXPECT_EQ(s.firstError(), "") << text;
        double result = s.execute(nullptr, 0);
        // A caller that passes no error string expects success, so any error fails the test here.
        // This also covers statements that return 0 without an error.
        if (error) *error = s.firstError();
        else EXPECT_EQ(s.firstError(), "") << text;
        return result;
    }

    LogCapture log;
    TempDir dir{true};
    ExpandingExtern services;
    TestStateMachineShell shell;
    ExpressionItemList variables;
    StateMachineTermList terms;
    // Declared last and therefore destroyed first: the statements were built with references to
    // terms and variables, which must still exist at that moment.
    std::vector<std::unique_ptr<StateMachineExpression>> statements;
};

TEST_F(SystemFunctions, ActionTextsGoToTheirOwnSlot) {
    EXPECT_EQ(run("system.action page:Motor"), 1);
    // Both spellings, "URL" and "url", have to fill the same url slot.
    EXPECT_EQ(run("system.URL https://example.org/a"), 1);
    EXPECT_EQ(run("system.url https://example.org/b"), 1);
    EXPECT_EQ(run("system.script check.qvx"), 1);
    // An assertion that stops the test, because the indexed accesses below need all four entries.
    ASSERT_EQ(shell.ran.size(), 4u);
    EXPECT_EQ(shell.ran[0].action, "page:Motor");
    EXPECT_EQ(shell.ran[1].url, "https://example.org/a");
    EXPECT_EQ(shell.ran[2].url, "https://example.org/b");
    EXPECT_EQ(shell.ran[3].script, "check.qvx");
    EXPECT_TRUE(shell.ran[3].action.empty() && shell.ran[3].url.empty() && shell.ran[3].command.empty());

    // When the shell reports that running failed, the statement gives 0 but sets no error; run()
    // checks the latter because no error string is passed. A refused text, in contrast, sets one.
    shell.runResult = false;
    EXPECT_EQ(run("system.action page:Motor"), 0);
}

TEST_F(SystemFunctions, RefusedTextsAreTheStatementsError) {
    // From here on the shell refuses the texts themselves, before anything is run.
    shell.acceptActions = false;
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"system.action bad thing", "bad action: bad thing"},
        {"system.URL nowhere", "bad URL: nowhere"},
        {"system.script x.qvx", "bad script: x.qvx"},
        {"system.command rm -rf", "bad command: rm -rf"},
    };
    for (const Case& c : cases) {
        std::string error;
        // The statement still parses, since run() checks that before executing; the refusal arises
        // only at execution. The error repeats the whole text, including its second word.
        EXPECT_EQ(run(c.text, &error), 0) << c.text;
        EXPECT_EQ(error, c.error);
    }
    // A refused text must not reach the shell's run step, so nothing may have been recorded for
    // the four cases.
    EXPECT_TRUE(shell.ran.empty());
}

TEST_F(SystemFunctions, CommandsAreArgumentVectorsExpandedWordByWord) {
    // The value holds spaces, a semicolon and a tilde, yet must arrive as one argument. That works
    // only if the words are separated before the placeholders are expanded.
    variables.setString("file", "my data; rm -rf ~");
    variables.setString("who", "drive 1");
    EXPECT_EQ(run("system.command tool --in %var:file% \"two words\" %var:who%"), 1);
    ASSERT_EQ(shell.ran.size(), 1u);
    EXPECT_EQ(shell.ran[0].command,
              (std::vector<std::string>{"tool", "--in", "my data; rm -rf ~", "two words", "drive 1"}));
    EXPECT_TRUE(shell.ran[0].action.empty());

    // Two plain words: both passed, in order.
    EXPECT_EQ(run("system.command notepad readme.txt"), 1);
    EXPECT_EQ(shell.ran[1].command, (std::vector<std::string>{"notepad", "readme.txt"}));

    // The command as one word is split into its words, double quotes grouping; a value put in
    // by a placeholder is still one word.
    EXPECT_EQ(run("system.command \"prog file.txt\""), 1);
    EXPECT_EQ(shell.ran[2].command, (std::vector<std::string>{"prog", "file.txt"}));
    // The single quotes make the whole command one word and keep the inner double quotes for the
    // second split. That split gives three words, and only then does %var:who% become "drive 1";
    // expanding first would give four.
    EXPECT_EQ(run("system.command '\"/opt/my tools/prog\" -n %var:who%'"), 1);
    EXPECT_EQ(shell.ran[3].command, (std::vector<std::string>{"/opt/my tools/prog", "-n", "drive 1"}));
}

TEST_F(SystemFunctions, StartFileOpensOnlyExistingFiles) {
    dir.write("report.txt", "x");
    EXPECT_EQ(run("system.startFile report.txt"), 1);
    ASSERT_EQ(shell.startedFiles.size(), 1u);
    EXPECT_EQ(shell.startedFiles[0], "report.txt");
    // A missing file gives 0 without an error, and the unchanged count below shows that the shell
    // was not asked to open it.
    EXPECT_EQ(run("system.startFile missing.txt"), 0);
    EXPECT_EQ(shell.startedFiles.size(), 1u);
}

TEST_F(SystemFunctions, TestAllScriptsRunsBothFolders) {
    // The first folder fails, but the second must still be run: a failure lowers the result to 0
    // without cutting the test run short.
    shell.folderResults["debug/Scripts"] = false;
    EXPECT_EQ(run("system.testAllScripts"), 0);
    EXPECT_EQ(shell.testedFolders, (std::vector<std::string>{"debug/Scripts", "data/Scripts"}));
    // With no entry for either folder the replaced shell reports success for both, so the result
    // becomes 1.
    shell.folderResults.clear();
    EXPECT_EQ(run("system.testAllScripts"), 1);
}

TEST_F(SystemFunctions, InfoWakesTheMainWindow) {
    EXPECT_EQ(run("system.showInfo"), 1);
    EXPECT_EQ(run("system.testInfo"), 1);
    EXPECT_EQ(run("system.testInfo now"), 1);
    // The recorded flag is true for showInfo, false for a bare testInfo, and true for testInfo
    // followed by a word.
    EXPECT_EQ(shell.wakeUps, (std::vector<bool>{true, false, true}));
}

TEST_F(SystemFunctions, WordsAreSplitLikeParameters) {
    // Spaces and tabs separate words, and runs of them at either end add no empty words. Quotes
    // that open a word are removed, while quotes in the middle of a word stay in it but still hold
    // its space together, as in d"e f"g.
    EXPECT_EQ(splitSystemWords("  a 'b c'\td\"e f\"g "), (std::vector<std::string>{"a", "b c", "d\"e f\"g"}));
    EXPECT_TRUE(splitSystemWords("").empty());
}

}  // namespace
