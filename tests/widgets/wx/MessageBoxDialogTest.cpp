// The own message box list as a window: it collects messages from any thread, answers by
// their style (questions to the standard box unless mode 2), removes them with OK, empties
// on close, limits the list, and takes itself out of the message function when destroyed.

#include "core/MessageFunction.h"
#include "tests/support/LogCapture.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/MessageBoxDialog.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

// Stands in for the modal standard box: records and answers No.
std::vector<std::pair<std::string, int32_t>> standardCalls;
int32_t fakeStandardBox(const std::string& message, const std::string&, int32_t style) {
    standardCalls.emplace_back(message, style);
    return kMessageNo;
}

class MessageBoxDialogTest : public testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        standardCalls.clear();
        previous = setMessageFunction(&fakeStandardBox);
    }
    void TearDown() override {
        setMessageBoxMode(nullptr, "", wxDefaultPosition, wxDefaultSize, 0, 0);
        guitest::pumpEvents();
        setMessageFunction(previous);
        removeToolkitUiSink();
    }
    MessageBoxDialog* open(int32_t mode) {
        setMessageBoxMode(nullptr, "", wxDefaultPosition, wxDefaultSize, 0x20009800, mode);
        return MessageBoxDialog::current();
    }
    std::string text(MessageBoxDialog* dialog) { return dialog->textField()->GetValue().ToStdString(); }

    LogCapture log;
    MessageFunction previous = nullptr;
};

TEST_F(MessageBoxDialogTest, CollectsMessagesAndAnswersByStyle) {
    MessageBoxDialog* dialog = open(1);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(dialog->IsShown());

    EXPECT_EQ(messageFunction("Read error\\nregister 0x12", "Error", kMessageIconHand | kMessageCancel), kMessageYes);
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->IsShown(); }));
    EXPECT_EQ(text(dialog), "Read error\nregister 0x12");
    EXPECT_EQ(dialog->GetTitle(), "Error");
    EXPECT_EQ(dialog->shownKind(), kMessageKindError);

    // A question still needs the user: the standard box, on top, with its answer.
    EXPECT_EQ(messageFunction("Save?", "Question", kMessageIconQuestion | kMessageYes | kMessageNo), kMessageNo);
    ASSERT_EQ(standardCalls.size(), 1u);
    EXPECT_EQ(standardCalls[0].second, kMessageIconQuestion | kMessageYes | kMessageNo | kMessageStayOnTop);

    // From workers: posted, answered Yes at once, listed in order.
    std::thread worker([] {
        EXPECT_EQ(messageFunction("from a worker", "Warning", kMessageIconExclamation), kMessageYes);
        EXPECT_EQ(messageFunction("no icon", "Note", kMessageOk), kMessageYes);
    });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 3; }));
    EXPECT_EQ(text(dialog), "(1) Read error\nregister 0x12\n(2) from a worker\n(3) no icon");
    EXPECT_EQ(dialog->GetTitle(), "Error [3]");
    guitest::saveScreenshot(guitest::screenshotFolder() + "/message-box-list.png");

    guitest::clickOn(dialog->okButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 2; }));
    EXPECT_EQ(dialog->GetTitle(), "Warning [2]");
    EXPECT_EQ(dialog->shownKind(), kMessageKindWarning);
    guitest::clickOn(dialog->okButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 1; }));
    EXPECT_EQ(dialog->shownKind(), kMessageKindInformation);
    EXPECT_EQ(text(dialog), "no icon");
    guitest::clickOn(dialog->okButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return !dialog->IsShown(); }));
    EXPECT_TRUE(dialog->messages().empty());
    EXPECT_NE(log.text().find("INFO  MessageBox Warning, from a worker\n"), std::string::npos);
}

TEST_F(MessageBoxDialogTest, ModeTwoListsQuestionsAndClosingEmptiesTheList) {
    MessageBoxDialog* dialog = open(2);
    EXPECT_EQ(messageBoxFromText("question:Continue?"), kMessageYes);
    EXPECT_TRUE(standardCalls.empty());
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->IsShown(); }));
    EXPECT_EQ(dialog->shownKind(), kMessageKindQuestion);

    dialog->Close();  // the window's close button
    EXPECT_FALSE(dialog->IsShown());
    EXPECT_TRUE(dialog->messages().empty());
    EXPECT_EQ(MessageBoxDialog::current(), dialog);  // kept for the next message

    guitest::EventCounter paints(dialog, wxEVT_PAINT);
    messageFunction("again", "Info", kMessageIconInformation);
    // Drawn, so on the screen: a window hidden while the toolkit still puts it there comes
    // back when it arrives.
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->IsShown() && paints.count() > 0; }));
    queueProgramEvent(dialog, EVT_CLEAR_MESSAGES, 0, "");
    ASSERT_TRUE(guitest::waitUntil([&] { return !dialog->IsShown(); }));
    EXPECT_TRUE(dialog->messages().empty());
}

TEST_F(MessageBoxDialogTest, TheHundredthMessageSaysTooManyAndLaterOnesWait) {
    MessageBoxDialog* dialog = open(1);
    for (int i = 1; i <= 99; ++i) messageFunction("message " + std::to_string(i), "Error", kMessageIconHand);
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 99; }));
    messageFunction("message 100", "Error", kMessageIconHand);
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 100; }));
    EXPECT_EQ(dialog->messages().records().back().message, "Too many error messages");
    messageFunction("message 101", "Error", kMessageIconHand);
    guitest::pumpEvents();
    EXPECT_EQ(dialog->messages().size(), 100u);

    guitest::clickOn(dialog->okButton());  // room for one: the next one is "too many" again
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 99; }));
    messageFunction("message 102", "Error", kMessageIconHand);
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->messages().size() == 100; }));
    EXPECT_EQ(dialog->messages().records().back().message, "Too many error messages");
}

TEST_F(MessageBoxDialogTest, ADestroyedDialogLeavesNoEntryBehind) {
    MessageBoxDialog* dialog = open(1);
    messageFunction("pending", "Error", kMessageIconHand);  // still queued when it goes
    dialog->Destroy();
    guitest::pumpEvents();
    EXPECT_EQ(MessageBoxDialog::current(), nullptr);
    EXPECT_EQ(messageFunction("after", "Error", kMessageIconHand), kMessageNo);
    ASSERT_EQ(standardCalls.size(), 1u);
    EXPECT_EQ(standardCalls[0].first, "after");

    // Mode 0 after a dialog gives the box that was in use before.
    open(1);
    EXPECT_EQ(messageFunction("listed", "Error", kMessageIconHand), kMessageYes);
    setMessageBoxMode(nullptr, "", wxDefaultPosition, wxDefaultSize, 0, 0);
    EXPECT_EQ(MessageBoxDialog::current(), nullptr);
    EXPECT_EQ(messageFunction("standard again", "Error", kMessageIconHand), kMessageNo);
    EXPECT_EQ(standardCalls.size(), 2u);
}

}  // namespace
