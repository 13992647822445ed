// The simulated drive's capture recorder, which the capture tests stand on.

#include "tests/support/SimulatedDrive.h"

#include <gtest/gtest.h>

namespace {
constexpr int32_t kBuffer = SimulatedDrive::kCaptureRegister;
}

// The capability word answers alike with fixed values and with the recorder enabled, and stays
// 0xFACE until a test sets another. 0x4001 counts the values, here 3.
TEST(SimulatedRecorderTest, CapabilityRequestIsOneWordInEitherMode) {
    SimulatedDrive drive;
    drive.setCapturedValues({1, 2, 3});
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 0x4005), std::vector<uint16_t>{0xFACE});
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 0x4001), std::vector<uint16_t>{3});
    drive.enableCaptureRecorder();
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 0x4005), std::vector<uint16_t>{0xFACE});
    drive.setCaptureCapabilities(1);
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 0x4005), std::vector<uint16_t>{1});
}

// The clock is in seconds and read through `now`, so time moves only when the test sets it. An
// instant lasts (9 + 1) * 100 µs = 1 ms and stores one value for each of the two channels.
TEST(SimulatedRecorderTest, FillCountGrowsWithTimeDividerAndChannels) {
    SimulatedDrive drive;
    double now = 0;
    drive.enableCaptureRecorder(1000);
    drive.setCaptureClock([&] { return now; });
    drive.define(Regid(175), 16, 100);  // 100 µs cycles
    drive.define(Regid(22), 16, 9);     // one instant a millisecond
    drive.define(Regid(16), 16, 0x0201);  // two channels
    auto count = [&] { return drive.writeReply(Regid(kBuffer), 0x4001).at(0); };
    EXPECT_EQ(count(), 0);  // not armed
    drive.write(Regid(24), 0, 16);
    drive.writeReply(Regid(24), 0);
    now = 0.1;
    // 0.1 s / 1 ms is 100 instants. At 10 s the count would be 20000, but the buffer size of 1000
    // limits it.
    EXPECT_EQ(count(), 200);  // 100 instants of 2
    now = 10;
    EXPECT_EQ(count(), 1000);  // a full buffer
    const std::vector<uint16_t> first = drive.writeReply(Regid(kBuffer), 3);
    EXPECT_EQ(first, (std::vector<uint16_t>{SimulatedDrive::recordedValue(0, 0), SimulatedDrive::recordedValue(0, 1),
                                           SimulatedDrive::recordedValue(1, 0)}));
    // The three values read before end at instant 1, channel 0; the 0x8000 bit goes on from there
    // to channel 1.
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 0x8001), std::vector<uint16_t>{SimulatedDrive::recordedValue(1, 1)});

    // Continuous: the count leaves out what was read, the first read goes on.
    now = 0;
    // Writing 1 to register 24 starts a continuous capture at the current clock, so `now` must be
    // set back to 0 first.
    drive.writeReply(Regid(24), 1);
    now = 0.01;
    EXPECT_EQ(count(), 20);
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 4).size(), 4u);
    EXPECT_EQ(count(), 16);
    // The four values already read cover instants 0 and 1, so this read begins at instant 2. In
    // the capture started with 0, a plain count began at the first value.
    EXPECT_EQ(drive.writeReply(Regid(kBuffer), 1).at(0), SimulatedDrive::recordedValue(2, 0));
}
