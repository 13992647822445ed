// The own message box list: how posted messages are split, decoded, logged and numbered,
// which icon a style gets, and when the message function posts, drops or hands a message
// to the standard box.

#include "widgets/MessageBoxList.h"

#include "core/MessageFunction.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

std::string posted(const std::string& message, const std::string& caption) {
    return message + kMessageBoxSeparator + caption;
}

TEST(MessageBoxListTest, KindComesFromTheFirstIconBitOrTheYesBit) {
    struct Case {
        int32_t style;
        int kind;
    } cases[] = {
        {kMessageIconHand | kMessageIconQuestion, kMessageKindError},
        {kMessageIconExclamation | kMessageIconInformation, kMessageKindWarning},
        {kMessageIconInformation | kMessageIconQuestion, kMessageKindInformation},
        {kMessageIconQuestion, kMessageKindQuestion},
        {kMessageYes | kMessageNo, kMessageKindQuestion},
        {kMessageOk, kMessageKindInformation},
        {0, kMessageKindInformation},
    };
    for (const Case& c : cases) EXPECT_EQ(messageBoxKind(c.style), c.kind) << std::hex << c.style;
}

TEST(MessageBoxListTest, AddsDecodedMessagesAndNumbersThem) {
    LogCapture log;
    MessageBoxList list;
    EXPECT_TRUE(list.add(posted("a\\nb &amp; c\\td", "Error"), kMessageIconHand));
    EXPECT_EQ(log.take(), "INFO  MessageBox Error, a\\nb & c\\td\n");
    EXPECT_EQ(list.title(), "Error");
    EXPECT_EQ(list.text(), "a\nb & c\td");
    EXPECT_EQ(list.oldestKind(), kMessageKindError);

    EXPECT_TRUE(list.add(posted("second", "Warning"), kMessageIconExclamation));
    EXPECT_TRUE(list.add(posted("third", "Info"), kMessageIconInformation));
    EXPECT_EQ(list.title(), "Error [3]");
    EXPECT_EQ(list.text(), "(1) a\nb & c\td\n(2) second\n(3) third");

    EXPECT_TRUE(list.removeOldest());
    EXPECT_EQ(list.title(), "Warning [2]");
    EXPECT_EQ(list.text(), "(1) second\n(2) third");
    EXPECT_EQ(list.oldestKind(), kMessageKindWarning);
    EXPECT_TRUE(list.removeOldest());
    EXPECT_FALSE(list.removeOldest());
    EXPECT_TRUE(list.empty());
}

TEST(MessageBoxListTest, IgnoresMalformedTextsAndStopsAtTwoHundred) {
    MessageBoxList list;
    EXPECT_FALSE(list.add("no separator", 0));
    EXPECT_FALSE(list.add(posted(posted("a", "b"), "c"), 0));  // three parts
    EXPECT_TRUE(list.add(posted("", ""), 0));                   // two empty parts are two parts
    for (int i = 1; i < 200; ++i) ASSERT_TRUE(list.add(posted("m", "c"), 0));
    EXPECT_EQ(list.size(), 200u);
    EXPECT_FALSE(list.add(posted("one too many", "c"), 0));
    list.clear();
    EXPECT_EQ(list.size(), 0u);
    EXPECT_EQ(list.title(), "");
}

TEST(MessageBoxListTest, OwnMessageFunctionPostsDropsOrUsesTheStandardBox) {
    OwnMessagePosting first = decideOwnMessage(0, "m", "c", kMessageIconHand, false);
    EXPECT_EQ(first.action, OwnMessagePosting::kPost);
    EXPECT_EQ(first.text, "m!$phzal!$&c");
    EXPECT_EQ(first.style, kMessageIconHand);

    // Questions are listed only when asked to; otherwise the user must answer them.
    EXPECT_EQ(decideOwnMessage(0, "q?", "c", kMessageIconQuestion | kMessageYes, false).action,
              OwnMessagePosting::kStandardBox);
    EXPECT_EQ(decideOwnMessage(0, "q?", "c", kMessageIconQuestion | kMessageYes, true).action,
              OwnMessagePosting::kPost);
    // A Yes button without the question icon is not a question to the standard box.
    EXPECT_EQ(decideOwnMessage(0, "q?", "c", kMessageYes, false).action, OwnMessagePosting::kPost);

    EXPECT_EQ(decideOwnMessage(98, "m", "c", 0, false).text, "m!$phzal!$&c");
    OwnMessagePosting hundredth = decideOwnMessage(99, "m", "c", kMessageIconInformation, false);
    EXPECT_EQ(hundredth.action, OwnMessagePosting::kPost);
    EXPECT_EQ(hundredth.text, "Too many error messages!$phzal!$&Error");
    EXPECT_EQ(hundredth.style, kMessageIconHand);
    EXPECT_EQ(decideOwnMessage(100, "m", "c", 0, false).action, OwnMessagePosting::kDrop);
}
}  // namespace
