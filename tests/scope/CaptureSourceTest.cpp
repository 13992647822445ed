/*
 * Checks how a capture source and its slot are packed into one word, how extended words turn back
 * into a source, and how such words are read from hex text. Warnings go to a recording message
 * function, so a test can compare the boxes shown with the ones it expects.
 */
#include "core/MessageFunction.h"
#include "scope/CaptureSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// Filled by recordBox and emptied only by the test that reads it, which must clear it before
// installing the recorder.
std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}
Regid fromCode16(int32_t code) {
    Regid regid;
    regid.setFromCode16(code);
    return regid;
}
}  // namespace

TEST(CaptureSourceTest, SourceWordsForPlainHalvesAndExtendedSources) {
    struct Case {
        Regid source;
        uint32_t slot;
        bool extended;
        uint32_t word;
    };
    const std::vector<Case> cases = {
        {Regid(0x25), 0, false, 0x0025},
        {Regid(0x2025), 1, false, 0x1125},  // high half: slot bit 4
        {Regid(0x1025), 1, false, 0x0125},  // low half: the flag is dropped
        {Regid(0xff), 7, false, 0x07ff},
        {fromCode16(0x8345), 6, true, 0x830645},  // element 3 of array 0x45
        {Regid(0x123), 2, true, 0x010223},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(encodeCaptureSource(c.source, c.slot, c.extended, "w"), c.word) << c.source.toString();
        // Only words with bit 23 set are decoded back: 0x830645 gives code 0x8345, the slot byte
        // 06 falling out. The extended word 0x010223 lies below that bound and is not decoded.
        if (c.word >= 0x800000) {
            Regid back;
            ASSERT_TRUE(decodeCaptureSource(c.word, back));
            EXPECT_EQ(back.code16(), c.source.code16());
        }
    }
}

TEST(CaptureSourceTest, ExtendedSourceWithoutExtendedIdsWarnsAndSendsTheSlotOnly) {
    boxes.clear();
    setMessageFunction(recordBox);
    // The source is dropped and only 3 << 8 = 0x300 remains. The plain source after it keeps its
    // low byte, giving 0x325, and adds no box.
    EXPECT_EQ(encodeCaptureSource(fromCode16(0x8345), 3, false, kExtendedChannelWarning), 0x300u);
    EXPECT_EQ(encodeCaptureSource(Regid(0x25), 3, false, kExtendedChannelWarning), 0x325u);
    setMessageFunction(nullptr);
    EXPECT_EQ(boxes, std::vector<std::string>{"Warning: " + std::string(kExtendedChannelWarning)});
}

TEST(CaptureSourceTest, HexTextsOfSourceWords) {
    struct Case {
        const char* text;
        bool ok;
        int32_t code16;
    };
    // The accepted range is probed just outside both ends, at 0x7fffff and 0x1000000. Blanks
    // around the digits are skipped, but one between them is refused.
    const std::vector<Case> cases = {
        {"0x830645", true, 0x8345}, {" \t830645 ", true, 0x8345}, {"0X800123", true, 0x8023},
        {"0x7fffff", false, 0},     {"0x1000000", false, 0},     {"0x83 0645", false, 0},
        {"", false, 0},             {"0x", false, 0},            {"0x830645g", false, 0},
        {"0xffffffffffffff", false, 0},
    };
    for (const Case& c : cases) {
        Regid regid;
        EXPECT_EQ(parseCaptureSourceHex(c.text, regid), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ(regid.code16(), c.code16) << c.text; }
    }
}
