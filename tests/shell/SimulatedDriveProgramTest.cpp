// The simulated drive as the program ./scripts/run starts beside the window: morvex-simdrive
// prints its pseudo-terminal and answers requests there with the exact bytes of a drive, from
// the widths of a definitions file; and the example drive's motion, stepped without waiting:
// the actual speed follows the set point, written values stay, the inputs change.
#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedDriveMotion.h"
#include "tests/support/SimulatedDriveProcess.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

// The fixture's definitions: the set point 32 bits wide, the following error 16, a line for
// other firmware (left out: the built-in table's 16 bits hold) and lines that are no
// definition at all.
const std::string kDefinitions =
    "// the conveyor drive\n"
    "title=\"not a definition\"\n"
    "regid=0x30 name=\"Actual speed\" isSigned=1 is32Bit=1 type=RO firmware=100-999\n"
    "regid=0x31 name=\"Speed set point\" isSigned=1 is32Bit=1 type=RW firmware=100-999  // rpm\n"
    "regid=0x3a name=\"Following error\" isSigned=1 is32Bit=0 type=RO firmware=100-999\n"
    "regid=0x6f name=\"Belt position\" is32Bit=1 type=RO firmware=100-999\n"
    "regid=0xd8 name=\"Digital inputs\" is32Bit=0 type=RO firmware=100-999\n"
    "regid=0x60 name=\"For newer drives\" is32Bit=1 firmware=1000-1999\n";

std::string bytesOf(std::initializer_list<int> bytes) {
    std::string text;
    for (int byte : bytes) text += char(byte);
    return text;
}

// The pseudo-terminal as a port opens it: raw, requests written whole, replies read with a
// time limit.
class Line {
public:
    explicit Line(const std::string& path) : fd_(open(path.c_str(), O_RDWR | O_NOCTTY)) {
        termios t;
        if (fd_ >= 0 && tcgetattr(fd_, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~Line() {
        if (fd_ >= 0) close(fd_);
    }
    bool isOpen() const { return fd_ >= 0; }
    // Sends the request and returns every byte that arrives until none came for `quietMs`.
    std::string ask(const std::string& request, int quietMs = 300) {
        if (write(fd_, request.data(), request.size()) != ssize_t(request.size())) return "write failed";
        std::string reply;
        char buffer[64];
        pollfd p{fd_, POLLIN, 0};
        while (poll(&p, 1, quietMs) > 0) {
            ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) break;
            reply.append(buffer, size_t(got));
        }
        return reply;
    }

private:
    int fd_;
};

TEST(SimulatedDriveProgramTest, AnswersReadsAndWritesWithTheExactBytesOfTheDefinedWidths) {
    TempDir dir;
    dir.write("registers.txt", kDefinitions);
    SimulatedDriveProcess drive(MORVEX_SIMDRIVE, {dir.file("registers.txt")});
    std::string device = drive.firstLine();
    ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;
    Line line(device);
    ASSERT_TRUE(line.isOpen());

    // The firmware (16 bits, 310 = 0x136) and the axis name "X1" (32 bits), low byte first.
    EXPECT_EQ(line.ask("3d001bX"), bytesOf({0x36, 0x01}));
    EXPECT_EQ(line.ask("3d00f8X"), bytesOf({0x58, 0x31, 0x00, 0x00}));
    // A write is not answered, and its value is kept at the register's width: the set point
    // takes 32 bits, a register of the built-in table 16 (0x60: the line for other firmware
    // does not count).
    EXPECT_EQ(line.ask("310001e240X"), "");
    EXPECT_EQ(line.ask("3d0031X"), bytesOf({0x40, 0xe2, 0x01, 0x00}));
    EXPECT_EQ(line.ask("60abcdX"), "");
    EXPECT_EQ(line.ask("3d0060X"), bytesOf({0xcd, 0xab}));
    // The moving registers answer in their own widths.
    EXPECT_EQ(line.ask("3d003aX").size(), 2u);
    EXPECT_EQ(line.ask("3d0030X").size(), 4u);

    // The capture recorder: nothing recorded before the arm, then one channel at 100 µs cycles
    // fills as time passes.
    EXPECT_EQ(line.ask("174001X"), bytesOf({0x00, 0x00}));
    for (const char* setUp : {"af0064X", "160000X", "100000X", "180000X"}) EXPECT_EQ(line.ask(setUp), "") << setUp;
    const std::string count = line.ask("174001X");
    ASSERT_EQ(count.size(), 2u);
    EXPECT_GT(uint8_t(count[0]) | uint8_t(count[1]) << 8, 0);

    EXPECT_EQ(drive.end(SIGTERM), 0);
}

TEST(SimulatedDriveProgramTest, RefusesADefinitionsFileItCannotUse) {
    TempDir dir;
    dir.write("empty.txt", "// no definitions\ntitle=x\n");
    struct Case {
        std::vector<std::string> arguments;
        int status;
    };
    for (const Case& c : {Case{{dir.file("missing.txt")}, 1}, Case{{dir.file("empty.txt")}, 1}, Case{{}, 2},
                          Case{{"--help"}, 0}}) {
        SimulatedDriveProcess drive(MORVEX_SIMDRIVE, c.arguments);
        std::string first = drive.firstLine();
        EXPECT_EQ(drive.end(0), c.status) << (c.arguments.empty() ? "" : c.arguments[0]);
        // Only help prints anything on the output: a script waiting for a path never reads an error as one.
        EXPECT_EQ(first.empty(), c.status != 0) << first;
    }
}

// ---- the example drive's motion, stepped in the ticks the program uses ----

class SimulatedDriveMotionTest : public testing::Test {
protected:
    void SetUp() override {
        dir.write("registers.txt", kDefinitions);
        std::string error;
        ASSERT_TRUE(loadSimulatedDriveImage(drive, dir.file("registers.txt"), error)) << error;
    }
    void run(double seconds) {
        for (double t = 0; t < seconds; t += 0.05) motion.advance(0.05);
    }
    void setSpeed(double rpm) {
        drive.write(Regid(SimulatedDriveMotion::kSpeedSetPoint), uint32_t(int32_t(std::lround(rpm * kRaw))), 32);
    }
    double shownSpeed() const { return int32_t(drive.value(Regid(SimulatedDriveMotion::kActualSpeed))) / kRaw; }
    int32_t followingError() const {
        return int16_t(uint16_t(drive.value(Regid(SimulatedDriveMotion::kFollowingError))));
    }
    uint32_t inputs() const { return drive.value(Regid(SimulatedDriveMotion::kInputs)); }
    double positionMm() const { return int32_t(drive.value(Regid(SimulatedDriveMotion::kBeltPosition))) / 1000.0; }

    static constexpr double kRaw = SimulatedDriveMotion::kRawPerRpm;
    TempDir dir;
    SimulatedDrive drive;
    SimulatedDriveMotion motion{drive};
};

TEST_F(SimulatedDriveMotionTest, TheImageHasTheFileWidthsAndTheStartingValues) {
    EXPECT_EQ(drive.width(Regid(0x31)), 32);
    EXPECT_EQ(drive.width(Regid(0x3a)), 16);  // 16 in the file
    EXPECT_EQ(drive.width(Regid(0x40)), 32);  // the built-in table's status register
    EXPECT_EQ(drive.width(Regid(0x60)), 16);  // the file's line is for other firmware
    EXPECT_EQ(drive.value(Regid(0x1b)), kSimulatedFirmware);
    EXPECT_EQ(drive.value(Regid(0x31)), uint32_t(600 * 4096 / 60));
    EXPECT_EQ(drive.value(Regid(0x40)), 0u);  // idle: register sets may be saved
}

TEST_F(SimulatedDriveMotionTest, TheActualSpeedFollowsTheSetPointAtALimitedRate) {
    run(10.0);
    EXPECT_NEAR(shownSpeed(), 600.0, 1.0);
    int32_t steady = followingError();

    setSpeed(1400.0);  // within the speed limit of 1500 rpm
    run(1.0);
    // Still on its way after a second: 600 rpm/s at most, and the following error grows.
    EXPECT_GT(shownSpeed(), 900.0);
    EXPECT_LT(shownSpeed(), 1300.0);
    EXPECT_GT(followingError(), steady + 20);
    run(10.0);
    EXPECT_NEAR(shownSpeed(), 1400.0, 1.0);

    // Backwards: a negative set point gives a negative speed and, while braking, a negative
    // following error in its 16 bits.
    setSpeed(-300.0);
    run(2.0);
    EXPECT_LT(followingError(), -10);
    run(10.0);
    EXPECT_NEAR(shownSpeed(), -300.0, 1.0);

    // Standing still reads exactly 0: no ripple without motion.
    setSpeed(0.0);
    run(10.0);
    EXPECT_EQ(shownSpeed(), 0.0);
}

TEST_F(SimulatedDriveMotionTest, TheStatusBarsSpeedAndCurrentFollowTheBelt) {
    // As the status bar reckons them: rpm from the share of 0xce, A rms from the share of 0xd9
    // (200 % of the device current 0xc6 in 0.1 A).
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    auto rpm = [&] { return double(drive.value(Regid(0xce))) * word(0xa8) / 32767.0; };
    auto amps = [&] { return double(drive.value(Regid(0xc6))) * word(0x5f) * 2.0 / drive.value(Regid(0xd9)) / 10.0; };
    ASSERT_GT(drive.value(Regid(0xce)), 0u);
    ASSERT_GT(drive.value(Regid(0xd9)), 0u);
    EXPECT_GT(drive.value(Regid(0x34)), 0u);  // the speed gauge's marker

    struct Step {
        double setPoint, lowA, highA;
    };
    for (const Step& step : {Step{1200.0, 0.8, 2.0}, Step{600.0, 0.5, 1.5}, Step{-300.0, -1.0, -0.3}}) {
        setSpeed(step.setPoint);
        run(12.0);
        EXPECT_NEAR(rpm(), shownSpeed(), 1.0) << step.setPoint;
        EXPECT_NEAR(rpm(), step.setPoint, 2.0);
        EXPECT_GT(amps(), step.lowA) << step.setPoint;
        EXPECT_LT(amps(), step.highA) << step.setPoint;
    }
    // Speeding up takes more current than running steadily; a standing motor takes none.
    setSpeed(1500.0);
    run(1.0);
    EXPECT_GT(amps(), 1.5);
    setSpeed(0.0);
    run(12.0);
    EXPECT_EQ(word(0xa8), 0);
    EXPECT_EQ(word(0x5f), 0);
    // Standing, the drive leaves values written to them as they are.
    drive.write(Regid(0xa8), 8000, 16);
    run(1.0);
    EXPECT_EQ(word(0xa8), 8000);
}

TEST_F(SimulatedDriveMotionTest, TheBeltGoesOnFromAWrittenPositionAndTheInputsChange) {
    run(10.0);  // at 600 rpm, 100 mm/s
    drive.write(Regid(SimulatedDriveMotion::kBeltPosition), 1000000, 32);  // 1000 mm
    run(1.0);
    EXPECT_NEAR(positionMm(), 1100.0, 6.0);

    uint32_t everOn = 0, everOff = 0;
    for (int i = 0; i < 600; ++i) {  // 30 s: more than one belt length
        run(0.05);
        everOn |= inputs();
        everOff |= ~inputs();
        ASSERT_GE(positionMm(), 0.0);
        ASSERT_LT(positionMm(), SimulatedDriveMotion::kBeltLengthMm);
    }
    // The enable input stays on and the product sensor sees parcels; the belt runs round, so
    // its limit switch never closes, and the spare inputs are wired to nothing.
    EXPECT_EQ(everOn & 0x1f, 0x11u);
    EXPECT_EQ(everOff & 0x1f, 0x1eu);
}

// The values a drive in speed mode shows while the belt runs: no bit of position control, the
// position counter counting on with the belt, the speed and current loops' values following
// the motion, and bus voltage limits a commissioned drive holds.
TEST_F(SimulatedDriveMotionTest, InSpeedModeThePositionCountsAndTheLoopsFollowTheMotion) {
    using M = SimulatedDriveMotion;
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    auto counter = [&](int32_t id) { return int32_t(drive.value(Regid(id))); };
    auto rpm = [&](int32_t id) { return word(id) * M::kSpeedScaleRpm / 32767.0; };
    setSpeed(1200.0);
    run(1.0);  // speeding up: the ramp leads the speed
    EXPECT_GT(rpm(M::kRampOut), rpm(M::kStatusSpeed) + 20.0);
    EXPECT_GT(word(M::kSpeedError), 0);
    run(10.0);
    const int32_t from = counter(M::kActualPosition);
    uint32_t statusSeen = 0, inputsSeen = 0;
    bool speedErrorMoved = false;
    for (int i = 0; i < 20; ++i) {
        run(0.05);
        statusSeen |= drive.value(Regid(M::kStatusWord));
        inputsSeen |= inputs();
        speedErrorMoved |= word(M::kSpeedError) != 0;
    }
    // 1200 rpm move the belt 200 mm/s: 200 000 increments a second.
    EXPECT_NEAR(counter(M::kActualPosition) - from, 200000, 6000);
    EXPECT_NEAR(counter(M::kCommandPosition) - counter(M::kActualPosition), counter(M::kPositionError), 1);
    EXPECT_EQ(statusSeen & M::kPositionBits, 0u) << std::hex << statusSeen;
    EXPECT_EQ(statusSeen & (M::kEnabledBit | M::kAtSpeedBit), M::kEnabledBit | M::kAtSpeedBit);
    EXPECT_EQ(inputsSeen & 0x0002, 0u) << "the limit switch closed";
    EXPECT_NEAR(rpm(M::kSpeedCommand), 1200.0, 1.0);
    EXPECT_NEAR(rpm(M::kRampOut), 1200.0, 1.0);
    EXPECT_TRUE(speedErrorMoved);
    for (int32_t id : {M::kCurrentCommand, M::kCurrentCommandRamp, M::kIqActual, M::kCurrentActual, M::kIqCommand}) {
        EXPECT_NEAR(word(id), word(M::kStatusCurrent), word(M::kStatusCurrent) / 10 + 2) << std::hex << id;
        EXPECT_GT(word(id), 0) << std::hex << id;
    }
    // The bus voltage limits: above and below 100 % (32767).
    const uint32_t limits = drive.value(Regid(0xa5));
    EXPECT_GT(limits >> 16, 32767u);
    EXPECT_LT(limits & 0xffff, 32767u);
    EXPECT_GT(limits & 0xffff, 0u);
}

// A drive at rest and in motion: turning at its set point it is enabled, ready and at speed
// with its brake open; standing with a set point of 0 it is ready and braked. Its bus voltage,
// gains and bus identifiers read as a commissioned drive's.
TEST_F(SimulatedDriveMotionTest, TheStatusWordBusVoltageAndParametersAreADrivesAtRestAndInMotion) {
    using M = SimulatedDriveMotion;
    auto status = [&] { return drive.value(Regid(M::kStatusWord)); };
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    run(10.0);  // at 600 rpm
    EXPECT_EQ(status() & (M::kEnabledBit | M::kReadyBit | M::kAtSpeedBit | M::kBrakeClosedBit),
              M::kEnabledBit | M::kReadyBit | M::kAtSpeedBit);
    EXPECT_GT(word(M::kBusVoltage), 540);
    EXPECT_LT(word(M::kBusVoltage), 575);
    for (int32_t gain : {0x1c, 0x1d, 0x2c, 0x2d, 0x6a, 0xb2}) EXPECT_GT(word(gain), 0) << std::hex << gain;
    EXPECT_NE(word(0x68), 0);  // RxID
    EXPECT_NE(word(0x69), 0);  // TxID
    EXPECT_NE(word(0x73), 0);  // BTR

    setSpeed(1200.0);
    run(0.3);  // speeding up: enabled, not yet at speed
    EXPECT_EQ(status() & (M::kEnabledBit | M::kAtSpeedBit), M::kEnabledBit);

    setSpeed(0.0);
    run(10.0);
    EXPECT_EQ(status() & (M::kEnabledBit | M::kReadyBit | M::kAtSpeedBit | M::kBrakeClosedBit),
              M::kReadyBit | M::kBrakeClosedBit);
    // Standing, a status word written to the drive stays as it is.
    drive.write(Regid(M::kStatusWord), 0x0003, 32);
    run(1.0);
    EXPECT_EQ(status(), 0x0003u);
}

// The limits act as the pages show them: a set point beyond the speed limit (50 % of the
// 3000 rpm scale, or a tighter one of its direction) runs at the limit with "Speed limited" and
// the direction's bit lit; a current limit below what the belt needs holds the current at it
// with the warning "Current at limit" (set in the error word) while the belt speeds up more
// slowly. The limit in force reads in both directions.
TEST_F(SimulatedDriveMotionTest, TheLimitsCapTheMotionAndLightTheirBits) {
    using M = SimulatedDriveMotion;
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    auto amps = [&](int32_t id) { return word(id) * 2.0 * M::kDeviceCurrentDeciA / 10.0 / M::kCurrentAt200Percent; };
    struct Case {
        double setPoint;
        int32_t limitPlus, limitMinus, currentLimit;  // 0x3f, 0x3e, 0x46
        double speed;                                 // reached after 12 s
        uint32_t speedBits;
        bool currentAtLimit;                          // while speeding up
    };
    constexpr uint32_t kLimited = M::kSpeedLimitedBit, kPlus = M::kSpeedLimitPlusBit, kMinus = M::kSpeedLimitMinusBit;
    const Case cases[] = {
        {1200.0, 32767, 32767, 29491, 1200.0, 0, false},
        {1500.0, 32767, 32767, 29491, 1500.0, 0, false},  // at the limit, not beyond it
        {2000.0, 32767, 32767, 29491, 1500.0, kLimited | kPlus, false},
        {-2000.0, 32767, 32767, 29491, -1500.0, kLimited | kMinus, false},
        {1200.0, 8192, 32767, 29491, 750.0, kLimited | kPlus, false},    // forwards at 25 %
        {-1200.0, 32767, 8192, 29491, -750.0, kLimited | kMinus, false},  // backwards at 25 %
        {1200.0, 32767, 32767, 9830, 1200.0, 0, true},  // 1.5 A: speeds up at 440 rpm/s at most
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setPoint);
        drive.write(Regid(M::kSpeedLimitPlus), uint32_t(c.limitPlus), 16);
        drive.write(Regid(M::kSpeedLimitMinus), uint32_t(c.limitMinus), 16);
        drive.write(Regid(M::kCurrentLimit), uint32_t(c.currentLimit), 16);
        setSpeed(0.0);
        run(15.0);
        setSpeed(c.setPoint);
        run(1.0);
        const double limitA = 5.0 * c.currentLimit / 32767.0;
        EXPECT_NEAR(amps(M::kCurrentLimitPlus), limitA, 0.01);
        EXPECT_NEAR(amps(M::kCurrentLimitMinus), -limitA, 0.01);
        EXPECT_LE(std::abs(motion.currentA()), limitA + 0.01);  // to the 10 ms step's change
        EXPECT_EQ((drive.value(Regid(M::kErrorWord)) & M::kCurrentAtLimitWarning) != 0, c.currentAtLimit);
        run(c.currentAtLimit ? 14.0 : 11.0);
        EXPECT_NEAR(shownSpeed(), c.speed, 2.0);
        EXPECT_NEAR(word(M::kStatusSpeed) * 3000.0 / 32767.0, c.speed, 2.0);
        EXPECT_NEAR(word(M::kSpeedCommand) * 3000.0 / 32767.0, c.speed, 2.0);
        EXPECT_EQ(drive.value(Regid(M::kStatusWord)) & (kLimited | kPlus | kMinus | M::kAtSpeedBit),
                  c.speedBits | M::kAtSpeedBit)
            << std::hex << drive.value(Regid(M::kStatusWord));
        EXPECT_EQ(drive.value(Regid(M::kErrorWord)) & M::kCurrentAtLimitWarning, 0u);  // running steadily
    }
}

// A current limit below what the friction needs at the set point holds the current: the belt
// slows down until the friction it meets fits the limit (0.4 A + 0.7 mA per rpm), with
// "Current at limit" lit and the drive not at speed; a limit above it lets the belt reach its
// set point with the warning off. The current never reads above the limit.
TEST_F(SimulatedDriveMotionTest, ALoweredCurrentLimitHoldsTheCurrentAndTheSpeedFalls) {
    using M = SimulatedDriveMotion;
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    auto amps = [&](int32_t id) { return word(id) * 2.0 * M::kDeviceCurrentDeciA / 10.0 / M::kCurrentAt200Percent; };
    struct Case {
        double setPoint;   // rpm, within the speed limit of 1500 rpm or capped at it
        double limitShare;  // of the peak current, 5 A
        double speed;      // where the belt settles
        bool atLimit;
    };
    const Case cases[] = {
        {2000.0, 0.90, 1500.0, false},  // 1.45 A at 1500 rpm fit 4.5 A
        {2000.0, 0.10, (0.5 - 0.4) / 0.0007, true},
        {-2000.0, 0.10, -(0.5 - 0.4) / 0.0007, true},
        {1200.0, 0.20, (1.0 - 0.4) / 0.0007, true},
        {600.0, 0.20, 600.0, false},  // 0.82 A fit 1 A
        {1200.0, 0.05, 0.0, true},    // 0.25 A do not overcome the friction at rest
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.setPoint << " rpm at " << c.limitShare * 100 << " %");
        drive.write(Regid(M::kCurrentLimit), uint32_t(std::lround(c.limitShare * 32767.0)), 16);
        setSpeed(0.0);
        run(15.0);
        drive.write(Regid(M::kCurrentLimit), 29491, 16);
        setSpeed(1500.0 * (c.setPoint < 0 ? -1 : 1));
        run(10.0);  // running fast, then the limit is lowered
        drive.write(Regid(M::kCurrentLimit), uint32_t(std::lround(c.limitShare * 32767.0)), 16);
        setSpeed(c.setPoint);
        const double limitA = 5.0 * c.limitShare;
        double highest = 0.0;
        for (int i = 0; i < 600; ++i) {  // 30 s
            motion.advance(0.05);
            highest = std::max(highest, std::abs(amps(M::kCurrentActual)));
        }
        EXPECT_LE(highest, limitA + 0.01);
        EXPECT_NEAR(shownSpeed(), c.speed, 3.0);
        EXPECT_EQ((drive.value(Regid(M::kErrorWord)) & M::kCurrentAtLimitWarning) != 0, c.atLimit);
        EXPECT_EQ((drive.value(Regid(M::kStatusWord)) & M::kAtSpeedBit) != 0, !c.atLimit);
    }
}

// What the power stage shows follows the motion: the voltage commands and the modulation grow
// with the speed and are 0 at rest; the enable input Din1 is on with the enable; the rated speed
// written sets the speed scale the speeds read in.
TEST_F(SimulatedDriveMotionTest, ThePowerStageInputsAndScaleFollowTheDrive) {
    using M = SimulatedDriveMotion;
    auto word = [&](int32_t id) { return int32_t(int16_t(uint16_t(drive.value(Regid(id))))); };
    setSpeed(1200.0);
    run(15.0);
    const int32_t uq1200 = word(M::kUq), pwm1200 = word(M::kPwmLoad);
    // 160 V of back EMF and the resistive drop of 2.5 ohm out of a 565 V bus.
    EXPECT_NEAR(uq1200 * 565.0 / 32767.0, 160.0 + 2.5 * motion.currentA(), 2.0);
    EXPECT_LT(word(M::kUd), 0);
    EXPECT_NEAR(pwm1200, 4096.0 * 163.0 / 565.0, 30.0);
    EXPECT_EQ(inputs() & (M::kEnableInput | M::kDin1), M::kEnableInput | M::kDin1);
    setSpeed(600.0);
    run(15.0);
    EXPECT_GT(word(M::kUq), 0);
    EXPECT_LT(word(M::kUq), uq1200);
    EXPECT_LT(word(M::kPwmLoad), pwm1200);
    setSpeed(0.0);
    run(15.0);
    for (int32_t id : {M::kUq, M::kUd, M::kPwmLoad}) EXPECT_EQ(word(id), 0) << std::hex << id;

    // A rated speed of 2000 rpm: the scale follows, 1200 rpm read as 1200/2000 of 32767, and
    // the speed limit of 50 % is now 1000 rpm.
    drive.write(Regid(M::kRatedSpeed), 2000, 16);
    setSpeed(1200.0);
    run(15.0);
    EXPECT_EQ(drive.value(Regid(M::kSpeedScale)), 2000u);
    EXPECT_NEAR(shownSpeed(), 1000.0, 2.0);
    EXPECT_NEAR(word(M::kStatusSpeed), 1000.0 * 32767.0 / 2000.0, 30.0);
    EXPECT_NE(drive.value(Regid(M::kStatusWord)) & M::kSpeedLimitedBit, 0u);
}

// The recorder captures what the chosen register measured at each instant: a capture of the
// actual speed while the belt speeds up from 600 rpm rises with it, instant by instant.
TEST_F(SimulatedDriveMotionTest, ACaptureFollowsTheChosenRegisterOverTime) {
    using M = SimulatedDriveMotion;
    double clock = 0.0;
    drive.enableCaptureRecorder();
    drive.setCaptureClock([&clock] { return clock; });
    drive.setCaptureSampler([this](int32_t id, double secondsAgo) { return motion.sampleAt(id, secondsAgo); });
    run(10.0);
    // One channel of the status bar's 16-bit speed (3000 rpm at 32767), a sample every 10 ms
    // (divider 159 at 62.5 us).
    drive.write(Regid(16), 0, 16);
    drive.write(Regid(22), 159, 16);
    drive.writeReply(Regid(21), 0x0000 | M::kStatusSpeed);
    drive.writeReply(Regid(24), 0);
    setSpeed(1200.0);
    for (int i = 0; i < 40; ++i) {  // two seconds, in the program's ticks
        motion.advance(0.05);
        clock += 0.05;
    }
    drive.writeReply(Regid(23), SimulatedDrive::kCaptureCountRequest);
    std::vector<uint16_t> words = drive.writeReply(Regid(23), 200);
    ASSERT_EQ(words.size(), 200u);
    auto rpm = [](uint16_t w) { return int16_t(w) * 3000.0 / 32767.0; };
    EXPECT_NEAR(rpm(words.front()), 600.0, 5.0);
    EXPECT_GT(rpm(words.back()), 1100.0);
    for (size_t i = 1; i < words.size(); ++i) ASSERT_GE(rpm(words[i]) + 2.0, rpm(words[i - 1])) << i;
}

}  // namespace

// The recorder triggers as a drive does: Single and Normal wait for the trigger source to meet
// its edge or level (the count stays 0 while the belt stands), the values read then hold the
// trigger at the chosen pretrigger quarter, and Auto records at once.
TEST_F(SimulatedDriveMotionTest, ACaptureWaitsForItsTriggerAndHoldsItAtThePretrigger) {
    using M = SimulatedDriveMotion;
    double clock = 0.0;
    drive.enableCaptureRecorder();
    drive.setCaptureClock([&clock] { return clock; });
    drive.setCaptureSampler([this](int32_t id, double secondsAgo) { return motion.sampleAt(id, secondsAgo); });
    auto pass = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            motion.advance(0.05);
            clock += 0.05;
        }
    };
    auto count = [&] { return drive.writeReply(Regid(23), SimulatedDrive::kCaptureCountRequest).at(0); };
    const int32_t level = 1092;  // 100 rpm of the status bar's speed (3000 rpm at 32767)
    auto arm = [&](uint32_t mode, uint32_t pretrigger) {
        drive.write(Regid(16), pretrigger << 8, 16);  // one channel
        drive.write(Regid(18), uint32_t(level), 16);
        drive.write(Regid(19), mode, 16);
        drive.write(Regid(20), M::kStatusSpeed, 32);
        drive.write(Regid(22), 159, 16);  // an instant every 10 ms
        drive.writeReply(Regid(21), 0x0000 | M::kStatusSpeed);
        drive.writeReply(Regid(24), 0);
    };
    setSpeed(0.0);
    pass(5.0);

    struct Case {
        const char* what;
        uint32_t mode;
    };
    for (const Case& c : {Case{"Rise > Lev", 0}, Case{"> Lev", 5}, Case{"Rise or Fall", 7}}) {
        SCOPED_TRACE(c.what);
        setSpeed(0.0);
        pass(5.0);
        arm(c.mode, 1);  // 25 % before the trigger
        pass(3.0);
        EXPECT_EQ(count(), 0) << "triggered at rest";
        EXPECT_FALSE(drive.captureTriggerTime());
        setSpeed(900.0);
        uint16_t counted = 0;
        for (int i = 0; i < 100 && counted < 500; ++i) {
            pass(0.2);
            counted = count();
        }
        ASSERT_EQ(counted, 500) << "the count steps through the oscilloscope's buffer sizes";
        const std::vector<uint16_t> words = drive.writeReply(Regid(23), 500);
        ASSERT_EQ(words.size(), 500u);
        // Below the level for the first quarter, above it from the trigger on.
        for (size_t i = 0; i < 125; ++i) ASSERT_LE(int16_t(words[i]), level) << i;
        for (size_t i = 125; i < 500; ++i) ASSERT_GT(int16_t(words[i]), level) << i;
    }

    // The falling edge waits while the belt runs and comes when it stops.
    arm(1, 0);
    pass(2.0);
    EXPECT_EQ(count(), 0);
    setSpeed(0.0);
    pass(4.0);
    EXPECT_GT(count(), 0);

    // Auto records at rest at once.
    pass(5.0);
    arm(2, 0);
    pass(1.0);
    EXPECT_GT(count(), 90);
}
