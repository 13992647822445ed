/*
 * Drives a TextScanner over short texts and checks the value it reads together with the place
 * where its cursor stops. The cursor matters as much as the value, because successive calls
 * continue from it: success leaves it behind the number, failure leaves it before the offending
 * character. The last two tests chain several calls on one scanner, so their steps depend on their
 * order.
 */
#include "core/TextScanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

struct UnsignedCase {
    const char* text;
    bool found;
    uint32_t value;
    size_t end;  // cursor afterwards
};

TEST(TextScannerTest, ScanUnsignedTriesBooleanThenHexThenDecimal) {
    // Blanks count towards the end: " \tFALSE x" has two blanks and five letters, so the cursor
    // stops at 7. Nine hex digits behind "0x" are all consumed, giving 11, although the first one
    // drops out of the value.
    const UnsignedCase cases[] = {
        {"true", true, 1, 4},
        {" \tFALSE x", true, 0, 7},
        {"trueish", false, 0, 0},  // a word number must end the word
        {"0x1F]", true, 0x1f, 4},
        {"0X80030805", true, 0x80030805, 10},
        {"0x123456789", true, 0x23456789, 11},  // more than eight digits keep the last eight
        {"0xg", true, 0, 1},                    // no hex digits: the decimal 0 is read
        {"  42abc", true, 42, 4},
        {"4294967295", true, 0xffffffff, 10},
        {"99999999999", true, 0xffffffff, 11},  // saturated
        {"-1", false, 0, 0},
        {"  ", false, 0, 2},  // nothing found: the cursor stays behind the blanks
        {"", false, 0, 0},
    };
    for (const UnsignedCase& c : cases) {
        SCOPED_TRACE(c.text);
        TextScanner scanner(c.text);
        uint32_t value = 0;
        EXPECT_EQ(scanner.scanUnsigned(value), c.found);
        // The value is compared only after success, so these rows demand nothing of the output of
        // a failed scan.
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(scanner.position(), c.end);
    }
}

TEST(TextScannerTest, ScanIntReadsSignsAndKeepsHexPatterns) {
    // Hex digits are taken as a bit pattern, so 0xffffffff is -1, while decimal input is held at
    // the limits: 2147483648 becomes INT32_MAX. The sign must touch its digits, so "- 5" fails and
    // the cursor stays before the sign.
    struct {
        const char* text;
        bool found;
        int32_t value;
        size_t end;
    } const cases[] = {
        {"-12,", true, -12, 3},
        {"+7", true, 7, 2},
        {" true", true, 1, 5},
        {"0xffffffff", true, -1, 10},
        {"2147483648", true, INT32_MAX, 10},
        {"-2147483648", true, INT32_MIN, 11},
        {"-99999999999", true, INT32_MIN, 12},
        {"- 5", false, 0, 0},
        {"x", false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextScanner scanner(c.text);
        int32_t value = 0;
        EXPECT_EQ(scanner.scanInt(value), c.found);
        if (c.found) {
            EXPECT_EQ(value, c.value);
        }
        EXPECT_EQ(scanner.position(), c.end);
    }
}

TEST(TextScannerTest, ScanNumberReadsDecimalsWithPointOrComma) {
    // One digit on either side of the separator is enough, so ".5" is a number but "." and "-."
    // are not, and these leave the cursor at 0.
    struct {
        const char* text;
        bool found;
        double value;
        size_t end;
    } const cases[] = {
        {"TRUE", true, 1, 4},    {"0x1f", true, 31, 4},  {"1.5e3", true, 1500, 5},
        {" 2,5 x", true, 2.5, 4}, {"-0.25", true, -0.25, 5}, {"abc", false, 0, 0},
        {".", false, 0, 0},      {"-.", false, 0, 0},      {".5", true, 0.5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextScanner scanner(c.text);
        double value = 0;
        EXPECT_EQ(scanner.scanNumber(value), c.found);
        if (c.found) {
            EXPECT_DOUBLE_EQ(value, c.value);
        }
        EXPECT_EQ(scanner.position(), c.end);
    }
}

TEST(TextScannerTest, SmallMovesStayInsideTheText) {
    TextScanner scanner("  ]12x");
    // The blanks are skipped even though the character does not match, so the cursor moves from 0
    // to 2. The next call then finds the "]" there.
    EXPECT_FALSE(scanner.expectChar('['));
    EXPECT_EQ(scanner.position(), 2u);
    EXPECT_TRUE(scanner.expectChar(']'));
    EXPECT_EQ(scanner.skipDigits(), 2u);
    EXPECT_EQ(scanner.current(), 'x');
    EXPECT_EQ(scanner.peek(1), 0);
    EXPECT_EQ(scanner.peek(5), 0);
    // The cursor stands on the 'x' at index 5, and moving ten further stops at the length, 6.
    scanner.advance(10);
    EXPECT_TRUE(scanner.atEnd());
    EXPECT_EQ(scanner.position(), 6u);
    // Reading past the end yields 0, yet asking for 0 must not count as a match at the end.
    EXPECT_FALSE(scanner.expectChar(0));

    scanner.setPosition(100);
    EXPECT_EQ(scanner.position(), 6u);
    // A null text behaves like an empty one.
    TextScanner none(nullptr);
    EXPECT_TRUE(none.atEnd());
}

TEST(TextScannerTest, SkipUnsignedNumberReadsOnlyRightAtTheCursor) {
    TextScanner scanner("S32 L");
    scanner.advance();
    uint32_t value = 0;
    EXPECT_TRUE(scanner.skipUnsignedNumber(value));
    EXPECT_EQ(value, 32u);
    EXPECT_EQ(scanner.position(), 3u);
    // Failure must change neither the cursor nor the value, which still holds the 32 from before.
    // Unlike scanUnsigned, this call does not skip the blank.
    EXPECT_FALSE(scanner.skipUnsignedNumber(value));  // a blank stands there
    EXPECT_EQ(scanner.position(), 3u);
    EXPECT_EQ(value, 32u);
}

}  // namespace
