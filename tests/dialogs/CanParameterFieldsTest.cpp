/*
 * Checks the way from a CAN record to the texts of its dialog fields and back. canFieldTexts
 * writes the bit rate in kbps and the identifiers in hexadecimal; readCanFieldTexts takes each
 * valid text into the record and keeps the old value for a bad one. The return value, the log and
 * the message box then tell what was refused. Further tests cover the list of channels to choose
 * from and when it has to be filled again.
 */
#include "dialogs/CanParameterFields.h"
#include "drive/PCANPort.h"

#include "tests/support/LogCapture.h"
#include "tests/support/RecordedMessageBoxes.h"

#include <gtest/gtest.h>

// 500000 divided by 1000 shows as 500. Identifiers come out in lower case without 0x. The transmit
// mark is not set here, so its check relies on the record's default.
TEST(CanParameterFields, RecordsShowAsKbpsAndHexadecimalDigits) {
    CANParameters can;
    can.bitRate = 500000;
    can.txId = 0x124;
    can.rxId = 0x18FF1234;
    can.rxExtended = 1;
    CanFieldTexts texts = canFieldTexts(can, "PCAN_USBBUS6");
    EXPECT_EQ(texts.channel, "PCAN_USBBUS6");
    EXPECT_EQ(texts.bitRateKbps, "500");
    EXPECT_EQ(texts.txId, "124");
    EXPECT_FALSE(texts.txExtended);
    EXPECT_EQ(texts.rxId, "18ff1234");
    EXPECT_TRUE(texts.rxExtended);
}

TEST(CanParameterFields, ValidTextsAreTakenAndBadOnesKeepTheRecordsValues) {
    struct Case {
        const char* bitRate;
        const char* txId;
        bool txExtended;
        int32_t expectedRate;
        // Rate and identifier are judged separately: with "250" and "800" the rate is taken and
        // the identifier stays 0x100. 0x800 is one above 0x7ff, the highest 11-bit value, and
        // 0x20000000 is one above the highest 29-bit value.
        uint32_t expectedTx;
        bool allTaken;
        // Rates of 1, 300 and 999 kbps bring a box. Zero, negative, unreadable and above 1000 only
        // reach the log, so a null here does not mean that the rate was accepted.
        const char* box = nullptr;  // a rate that reads but is not the adapter's is told
    } cases[] = {
        {" 250", "124", false, 250000, 0x124, true},
        {"0x1F4", "0x7ff", false, 500000, 0x7ff, true},
        {"", "18ff1234", true, 125000, 0x18ff1234, true},  // an empty bit rate is kept silently
        {"true", "1", false, 125000, 0x1, false, "1 kbps, 125 kbps kept!"},
        {"33", "124", false, 33000, 0x124, true},
        {"300", "124", false, 125000, 0x124, false, "300 kbps, 125 kbps kept!"},
        {"0x3e7", "124", false, 125000, 0x124, false, "999 kbps, 125 kbps kept!"},
        {"letters", "124", false, 125000, 0x124, false},
        {"0", "124", false, 125000, 0x124, false},
        {"-250", "124", false, 125000, 0x124, false},
        {"5000000000", "124", false, 125000, 0x124, false},  // would overflow times 1000
        {"1001", "124", false, 125000, 0x124, false},
        {"250", "800", false, 250000, 0x100, false},        // beyond 11 bits without "ext"
        {"250", "20000000", true, 250000, 0x100, false},    // beyond 29 bits
        {"250", "12g", false, 250000, 0x100, false},
        {"250", "", false, 250000, 0x100, false},
    };
    setMessageFunction(recordMessageBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bitRate) + " / " + c.txId);
        // Drops boxes left by an earlier case, so that the comparison at the end sees only this
        // one's.
        takeRecordedMessageBoxes();
        LogCapture log;
        CANParameters can;
        can.bitRate = 125000;
        can.txId = 0x100;
        std::string channel = "old";
        // Starting from the record's own texts keeps the receive fields valid, so only the rate
        // and the transmit identifier can be refused.
        CanFieldTexts texts = canFieldTexts(can, "PCAN_USBBUS2");
        texts.bitRateKbps = c.bitRate;
        texts.txId = c.txId;
        texts.txExtended = c.txExtended;
        EXPECT_EQ(readCanFieldTexts(texts, can, channel), c.allTaken);
        EXPECT_EQ(can.bitRate, c.expectedRate);
        EXPECT_EQ(can.txId, c.expectedTx);
        // The channel replaces "old" even in the rows where another field is refused.
        EXPECT_EQ(channel, "PCAN_USBBUS2");
        EXPECT_EQ(log.text().find("WARN  CAN parameters:") != std::string::npos, !c.allTaken);
        std::vector<std::string> boxes;
        if (c.box) boxes.push_back(std::string("(Warning) CAN bit rate not offered by the adapter: ") + c.box);
        EXPECT_EQ(takeRecordedMessageBoxes(), boxes);
    }
    // Reached after failures too, because the loop uses EXPECT and no ASSERT that would return
    // early.
    setMessageFunction(nullptr);
}

// The second read starts from the record the first one filled. Clearing the mark alone would leave
// 0x18ff1234 marked as an 11-bit identifier, so mark and identifier change together or not at all.
TEST(CanParameterFields, ExtendedMarksFollowTheCheckBoxesOnlyWithTheirIdentifier) {
    CANParameters can;
    std::string channel;
    CanFieldTexts texts = canFieldTexts(can, "PCAN_USBBUS1");
    texts.rxId = "18ff1234";
    texts.rxExtended = true;
    EXPECT_TRUE(readCanFieldTexts(texts, can, channel));
    EXPECT_EQ(can.rxId, 0x18ff1234u);
    EXPECT_EQ(can.rxExtended, 1);
    // Unticking "ext" while the field still holds 29 bits keeps both.
    texts.rxExtended = false;
    EXPECT_FALSE(readCanFieldTexts(texts, can, channel));
    EXPECT_EQ(can.rxId, 0x18ff1234u);
    EXPECT_EQ(can.rxExtended, 1);
}

// Setting 1 offers the 16 USB channels, 2 all known ones, 5 those the given function accepts, and
// 0 and 3 none. Settings 0 to 3 are passed a null function here, so they must work without calling
// it.
TEST(CanParameterFields, ChannelChoicesFollowTheDropDownSetting) {
    std::vector<std::string> usb = canChannelChoices(1, nullptr);
    ASSERT_EQ(usb.size(), 16u);
    EXPECT_EQ(usb.front(), "PCAN_USBBUS1");
    EXPECT_EQ(usb.back(), "PCAN_USBBUS16");
    EXPECT_EQ(canChannelChoices(2, nullptr).size(), size_t(kPcanChannelCount));
    EXPECT_TRUE(canChannelChoices(0, nullptr).empty());
    EXPECT_TRUE(canChannelChoices(3, nullptr).empty());
    auto onlyThree = [](const std::string& name) { return name == "PCAN_USBBUS3"; };
    EXPECT_EQ(canChannelChoices(5, onlyThree), std::vector<std::string>{"PCAN_USBBUS3"});

    EXPECT_TRUE(canChannelListNeedsRefill(1, true));
    EXPECT_FALSE(canChannelListNeedsRefill(1, false));
    // Setting 5 needs a refill even when the second argument is false; its choices hang on the
    // function's answers, which can differ from one call to the next.
    EXPECT_TRUE(canChannelListNeedsRefill(5, false));
}
