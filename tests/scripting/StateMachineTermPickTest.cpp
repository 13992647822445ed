// File picks across ticks: one posted request, the machine waits while the dialog is open,
// the answer (or the empty text when cancelled) lands in the target variable.

#include "scripting/StateMachineTermPick.h"

#include "scripting/StateMachineExpression.h"
#include "scripting/StateMachineTermList.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"

#include <gtest/gtest.h>

namespace {

class FilePicks : public ::testing::Test {
protected:
    void SetUp() override { variables.setLogging(false); }
    // The returned reference stays valid when later statements are added, because the vector may
    // move its pointers but not the objects they own.
    StateMachineExpression& parse(const char* text) {
        statements.push_back(
            std::make_unique<StateMachineExpression>(text, terms, variables, "machine", false, "", nullptr, 3));
        EXPECT_EQ(statements.back()->firstError(), "");
        return *statements.back();
    }
    std::string text(const char* name) {
        // The preset marks a variable that was not filled in, so it cannot be mistaken for the
        // empty text that a cancelled pick stores.
        std::string value = "<none>";
        variables.getString(name, value);
        return value;
    }

    LogCapture log;
    TestStateMachineExtern services;
    TestStateMachineShell shell;
    ExpressionItemList variables;
    StateMachineTermList terms;
    // Declared last so that the statements go before the terms and variables they refer to.
    std::vector<std::unique_ptr<StateMachineExpression>> statements;
};

TEST_F(FilePicks, TheAnswerLandsAfterTheMachineWaited) {
    StateMachineExpression& pick = parse("name = pick.loadFile 'Choose a file' data");
    // The result 1 means that the request was posted, not that a file was chosen. The answer is
    // collected later, by the isWaiting() calls the machine makes on its ticks.
    EXPECT_EQ(pick.execute(nullptr, 0), 1);
    ASSERT_EQ(shell.requests.size(), 1u);
    // A reference to the shell's own pointer, not a copy: a copy would raise the use count checked
    // at the end to 2. It stays valid because no further request is added in this test.
    const auto& request = shell.requests[0];
    EXPECT_EQ(request->kind(), ScriptFileRequest::Kind::kLoadFile);
    EXPECT_EQ(request->message(), "Choose a file");
    EXPECT_EQ(request->folder(), "data");
    EXPECT_EQ(request->state(), ScriptFileRequest::kPosted);

    // Ticks while the dialog is open: the machine waits, nothing is posted again.
    for (int tick = 0; tick < 3; ++tick) EXPECT_TRUE(pick.isWaiting());
    // Moving from posted to showing is not an answer yet, so the machine goes on waiting.
    request->setState(ScriptFileRequest::kShowing);
    EXPECT_TRUE(pick.isWaiting());
    EXPECT_EQ(shell.requests.size(), 1u);

    request->accept("chosen.txt");
    // The first poll after the answer ends the wait, and by its return the target variable is set.
    // The second poll below checks that a finished pick stays finished.
    EXPECT_FALSE(pick.isWaiting());
    EXPECT_EQ(text("name"), "chosen.txt");
    EXPECT_FALSE(pick.isWaiting());
    EXPECT_EQ(request.use_count(), 1);  // the statement let go of it
}

TEST_F(FilePicks, ACancelledPickStoresTheEmptyText) {
    // The old value shows that cancelling overwrites the target with the empty text instead of
    // leaving it alone.
    variables.setString("name", "old");
    StateMachineExpression& pick = parse("name = pick.saveFile 'Save as'");
    EXPECT_EQ(pick.execute(nullptr, 0), 1);
    ASSERT_EQ(shell.requests.size(), 1u);
    EXPECT_EQ(shell.requests[0]->kind(), ScriptFileRequest::Kind::kSaveFile);
    shell.requests[0]->cancel();
    EXPECT_FALSE(pick.isWaiting());
    EXPECT_EQ(text("name"), "");
}

TEST_F(FilePicks, RegisterFilePicksAndRefusedRequests) {
    StateMachineExpression& load = parse("file = pick.loadRegisterFile 'Registers'");
    EXPECT_EQ(load.execute(nullptr, 0), 1);
    ASSERT_EQ(shell.requests.size(), 1u);
    // Register files travel as the same kind of request, told apart by isRegisterFile(), and are
    // answered through the same accept().
    EXPECT_TRUE(shell.requests[0]->isRegisterFile());
    EXPECT_TRUE(shell.requests[0]->isLoad());
    shell.requests[0]->accept("set.dat");
    EXPECT_FALSE(load.isWaiting());
    EXPECT_EQ(text("file"), "set.dat");

    // Without a main window nothing is posted and the machine does not wait.
    shell.acceptRequests = false;
    StateMachineExpression& save = parse("file = pick.saveRegisterFile 'Registers'");
    // A refused request gives 0 at once. If the statement waited all the same, the machine would
    // hang, as no answer can ever come.
    EXPECT_EQ(save.execute(nullptr, 0), 0);
    EXPECT_FALSE(save.isWaiting());
}

TEST_F(FilePicks, AnAbandonedRequestStaysValidForTheMainWindow) {
    std::shared_ptr<ScriptFileRequest> kept;
    {
        // The statement and its terms end with this block, as when a machine is removed while its
        // dialog is open. Only the shared request outlives them, held here and by the shell.
        StateMachineTermList ownTerms;
        StateMachineExpression pick("name = pick.loadFile 'x'", ownTerms, variables, "m", false, "", nullptr, 1);
        EXPECT_EQ(pick.execute(nullptr, 0), 1);
        kept = shell.requests.back();
    }
    // Accepting now must do no more than store the name in the request, because the statement that
    // asked for it no longer exists.
    kept->accept("late.txt");
    EXPECT_EQ(kept->chosenFileName(), "late.txt");
}

}  // namespace
