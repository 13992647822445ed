// The drive status bar's texts without a window: the connection text, the Warnings and
// Errors texts of the error word, the last posted pair, and the Test box's type texts.

#include "pages/DriveStatusTexts.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// The parts are joined in a fixed order: the state of the error word read, then the read error
// count, then the port's own error. Each part ends in a newline and drops out when it has nothing
// to say, so a good read with count 0 and no port error gives an empty text.
TEST(DriveConnectionText, NamesWhatWentWrongInOrder) {
    struct Case {
        ErrorWordRead read;
        uint32_t readErrors;
        const char* portError;
        const char* expected;
    };
    const Case cases[] = {
        {ErrorWordRead::Read, 0, "", ""},
        {ErrorWordRead::Failed, 0, "", "NOREPLY- No RS232 COM reply from drive\n"},
        {ErrorWordRead::PortClosed, 0, "", "NOCOM  - PC RS232 COM port not available\n"},
        {ErrorWordRead::Read, 3, "", "Read errors 3\n"},
        {ErrorWordRead::Failed, 2, "COM timeout",
         "NOREPLY- No RS232 COM reply from drive\nRead errors 2\nCOM timeout\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(driveConnectionText(c.read, c.readErrors, c.portError, kNoReplyText, kNoComText), c.expected);
}

TEST(ErrorWordTexts, HighBitsAreWarningsLowBitsErrorsBelowTheConnectionText) {
    StatusBitTexts texts;
    // Each half of the word counts its texts from 0, so warnings[i] belongs to bit 16 + i and
    // errors[i] to bit i.
    for (size_t i = 0; i < 16; ++i) {
        texts.warnings[i] = "W" + std::to_string(i);
        texts.errors[i] = "E" + std::to_string(i);
    }
    // 0x00010003 has bits 16, 1 and 0 set: bit 16 gives W0, bits 0 and 1 give E0 and E1. The
    // connection text goes in front of the errors and leaves the warnings alone.
    const ErrorWordTexts shown = errorWordTexts(0x00010003, "Read errors 1\n", texts);
    EXPECT_EQ(shown.warnings, "W0\n");
    EXPECT_EQ(shown.errors, "Read errors 1\nE0\nE1\n");
    // The top bit of each half, 31 and 15, must reach the last text of its own array and not spill
    // into the other half.
    const ErrorWordTexts all = errorWordTexts(0x80008000, "", texts);
    EXPECT_EQ(all.warnings, "W15\n");
    EXPECT_EQ(all.errors, "E15\n");
    EXPECT_EQ(errorWordTexts(0, "", texts).errors, "");
}

TEST(LastPostedErrors, OnlyAChangedPairIsPosted) {
    LastPostedErrors last;
    EXPECT_FALSE(last.takeIfChanged(0, "")) << "the boxes start empty";
    EXPECT_TRUE(last.takeIfChanged(1, ""));
    EXPECT_FALSE(last.takeIfChanged(1, ""));
    // The word is still 1 here. A change of the text alone is enough to make the pair new.
    EXPECT_TRUE(last.takeIfChanged(1, "Read errors 1\n"));
    EXPECT_TRUE(last.takeIfChanged(0, ""));

}

TEST(FeedbackTestType, ReadsItsTextFormWithDefaultsForMissingFields) {
    // The fields are separated by colons: name, register, minimum, maximum, the text for an
    // unreadable entry, the text for an entry out of range, unit name and units system. Both
    // limits belong to the range.
    const FeedbackTestType full = FeedbackTestType::parse(
        "Speed:0x31:0:32767:Wrong value for Test speed!:Speed must be between 0 and 32767!:speedUnit:-1");
    EXPECT_EQ(full.name, "Speed");
    EXPECT_EQ(full.regid, Regid(0x31));
    EXPECT_EQ(full.minimum, 0);
    EXPECT_EQ(full.maximum, 32767);
    EXPECT_EQ(full.parseErrorText, "Wrong value for Test speed!");
    EXPECT_EQ(full.rangeErrorText, "Speed must be between 0 and 32767!");
    EXPECT_EQ(full.unitName, "speedUnit");
    EXPECT_EQ(full.unitsSystem, -1);
    EXPECT_TRUE(full.inRange(0));
    EXPECT_TRUE(full.inRange(32767));
    EXPECT_FALSE(full.inRange(32768));
    EXPECT_FALSE(full.inRange(-1));

    // Name and register only: minimum 1 above maximum 0, so no range check at all.
    const FeedbackTestType bare = FeedbackTestType::parse("Torque:0x90");
    EXPECT_EQ(bare.regid, Regid(0x90));
    EXPECT_EQ(bare.minimum, 1);
    EXPECT_EQ(bare.maximum, 0);
    EXPECT_EQ(bare.unitsSystem, 0);
    EXPECT_TRUE(bare.inRange(INT32_MIN));
    EXPECT_TRUE(bare.inRange(INT32_MAX));

    // A quoted field may hold the separator; fields beyond the eighth are ignored.
    const FeedbackTestType quoted = FeedbackTestType::parse("\"Speed: fine\":0x31:1:9:a:b:c:2:extra");
    EXPECT_EQ(quoted.name, "Speed: fine");
    EXPECT_EQ(quoted.unitsSystem, 2);

    // Without a second field there is no register, and parse still returns an object. Callers tell
    // the case by hasRegister().
    EXPECT_FALSE(FeedbackTestType::parse("Nothing").hasRegister());
    EXPECT_FALSE(FeedbackTestType::parse("").hasRegister());
}

// The built-in types go through the same parser as any other text, so a misplaced colon in them
// shows up here as a shifted field.
TEST(FeedbackTestType, TheBuiltInTypesAreTorqueAndSpeed) {
    const FeedbackTestType torque = FeedbackTestType::parse(builtInTorqueTestText());
    const FeedbackTestType speed = FeedbackTestType::parse(builtInSpeedTestText());
    EXPECT_EQ(torque.name, "Torque");
    EXPECT_EQ(torque.regid, Regid(0x90));
    EXPECT_EQ(torque.rangeErrorText, "Torque must be between 0 and 32767!");
    EXPECT_EQ(torque.unitName, "torqueUnit");
    EXPECT_EQ(speed.name, "Speed");
    EXPECT_EQ(speed.regid, Regid(0x31));
    EXPECT_EQ(speed.parseErrorText, "Wrong value for Test speed!");
    EXPECT_EQ(speed.maximum, 32767);
}

}  // namespace
