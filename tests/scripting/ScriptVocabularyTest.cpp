/*
 * Checks two lookup functions at the edges of their ranges, -5 to 19 for numbers and -1 to 4 for
 * debug controls; beyond them the first gives null, the second an empty text.
 */
#include "scripting/ScriptVocabulary.h"

#include <gtest/gtest.h>

using namespace ScriptVocabulary;

TEST(ScriptVocabulary, SmallNumberTexts) {
    EXPECT_EQ(smallNumberText(-6), nullptr);
    EXPECT_EQ(smallNumberText(20), nullptr);
    EXPECT_STREQ(smallNumberText(0), "0");
    EXPECT_STREQ(smallNumberText(-5), "-5");
    EXPECT_STREQ(smallNumberText(19), "19");
}

TEST(ScriptVocabulary, DebugControlNames) {
    EXPECT_STREQ(debugControlName(-1), "none");
    EXPECT_STREQ(debugControlName(0), "run");
    EXPECT_STREQ(debugControlName(4), "return");
    EXPECT_STREQ(debugControlName(5), "");
    EXPECT_STREQ(debugControlName(-2), "");
}
