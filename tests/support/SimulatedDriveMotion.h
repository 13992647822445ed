#pragma once
// The example conveyor drive as the program morvex-simdrive plays it: a register image read
// from a definitions file with a plausible parameter set (motor data, controller gains, bus
// identifiers), and the values a real drive changes by itself (the actual speed following its
// set point, the following error, the motor temperature, the belt position, the bus voltage,
// the status word and a few input bits) moving slowly and plausibly, so that a newcomer
// without a drive sees fields, LEDs and gauges refresh. Its recent past answers the capture
// recorder, so a capture follows the chosen registers over time. Everything else keeps the
// last value written to it. Headless and driven by the time given to advance(), so tests step
// it without waiting.

#include "drive/Regid.h"
#include "tests/support/SimulatedDrive.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <random>
#include <string>

// The drive's firmware version: inside the example definitions' "firmware=100-999", so that
// the program finds every example register available.
inline constexpr uint32_t kSimulatedFirmware = 310;
// The axis name register's value: "X1", lowest byte first.
inline constexpr uint32_t kSimulatedAxisName = 0x3158;

// Defines every register of the built-in register table at its width (value 0), then every
// "regid=" line of `definitionsFile` at the width and firmware it gives, then the firmware,
// axis name and the example's starting values (a set point of 600 rpm, the drive enabled, the
// scales of the status bar's speed and current).
// Lines other than "regid=" are skipped, so a settings file may be given as it stands.
// False with `error` set when the file cannot be read or defines no register.
bool loadSimulatedDriveImage(SimulatedDrive& drive, const std::string& definitionsFile, std::string& error);

class SimulatedDriveMotion {
public:
    // The example's registers and their raw scaling (the units of examples/settings.txt).
    static constexpr int32_t kActualSpeed = 0x30;     // rpm, 4096/60 raw per rpm
    static constexpr int32_t kSpeedSetPoint = 0x31;   // rpm, as the actual speed
    static constexpr int32_t kFollowingError = 0x3a;  // increments
    static constexpr int32_t kTemperature = 0x47;     // 0.1 degC
    static constexpr int32_t kBeltPosition = 0x6f;    // 0.001 mm
    static constexpr int32_t kInputs = 0xd8;          // bit 0 enable, 1 limit switch, ...
    static constexpr int32_t kStatusWord = 0x40;
    static constexpr int32_t kBusVoltage = 0x8a;      // V
    // The speed loop's values in the status bar's speed scale (32767 = kSpeedScaleRpm):
    // the set point it is given, the ramp's output and the ramp's output less the speed.
    static constexpr int32_t kSpeedCommand = 0x32, kRampOut = 0x5d, kSpeedError = 0x33;
    // The current loop's values in the status bar's current scale.
    static constexpr int32_t kCurrentCommand = 0x26, kCurrentCommandRamp = 0x22, kIqActual = 0x23,
                             kCurrentActual = 0x20, kIqCommand = 0x38;
    // The position counter in increments (kIncrementsPerMm), counting on as the belt moves;
    // in speed mode the command position follows it at the following error.
    static constexpr int32_t kCommandPosition = 0x91, kActualPosition = 0x70, kPositionError = 0x6d;
    static constexpr double kIncrementsPerMm = 1000.0;
    // Bits of the status word as the example's pages and texts read them.
    static constexpr uint32_t kEnabledBit = 1u << 0, kReadyBit = 1u << 4, kAtSpeedBit = 1u << 5,
                              kPositionLoopBit = 1u << 7, kInPositionBit = 1u << 13, kBrakeClosedBit = 1u << 15;
    // The status bits of position control, which a drive in speed mode (this one) never sets.
    static constexpr uint32_t kPositionBits = kPositionLoopBit | kInPositionBit | (1u << 6);
    // What the status bar reads: the speed in 1/32767 of kSpeedScaleRpm, the current in
    // 1/kCurrentAt200Percent of twice the device current (kDeviceCurrentDeciA, 0.1 A).
    static constexpr int32_t kStatusSpeed = 0xa8;
    static constexpr int32_t kStatusCurrent = 0x5f;
    static constexpr int32_t kSpeedScale = 0xce;
    static constexpr int32_t kDeviceCurrent = 0xc6;
    static constexpr int32_t kCurrentAt200 = 0xd9;
    static constexpr int32_t kSpeedLimit = 0x34;
    // The speed limits, each in 32767 = the speed scale: the general one and one for each
    // direction; the smaller holds. A set point beyond them is capped, and the status word says
    // so (kSpeedLimitedBit, and the bit of the direction).
    static constexpr int32_t kSpeedLimitPlus = 0x3f, kSpeedLimitMinus = 0x3e;
    static constexpr uint32_t kSpeedLimitedBit = 1u << 17, kSpeedLimitPlusBit = 1u << 18,
                              kSpeedLimitMinusBit = 1u << 19;
    // The rated speed: the drive takes it as its speed scale (0xce).
    static constexpr int32_t kRatedSpeed = 0x59;
    // The current limit: the peak current (16383 = the device current) times the current
    // limit (32767 = the peak current). The motor current is held within it, the limit in force
    // reads in both directions in the status bar's current scale, and the error word's warning
    // "Current at limit" is set while it holds the current back.
    static constexpr int32_t kPeakCurrent = 0xc4, kCurrentLimit = 0x46, kCurrentLimitPlus = 0x27,
                             kCurrentLimitMinus = 0x28;
    static constexpr int32_t kErrorWord = 0x8f;
    static constexpr uint32_t kCurrentAtLimitWarning = 1u << (16 + 3);
    // The power stage's voltage commands in 32767 = the bus voltage (torque and field axis)
    // and its modulation in 4096 = the whole PWM period.
    static constexpr int32_t kUq = 0x29, kUd = 0x2a, kPwmLoad = 0xeb;
    // Inputs (kInputs): the enable input as the Logic page wires it (Din1) follows the enable.
    static constexpr uint32_t kEnableInput = 0x0001, kDin1 = 0x0400, kDin2 = 0x0800;
    static constexpr double kSpeedScaleRpm = 3000.0;
    static constexpr double kDeviceCurrentDeciA = 50.0;
    static constexpr double kCurrentAt200Percent = 16384.0;
    static constexpr double kRawPerRpm = 4096.0 / 60.0;
    static constexpr double kBeltLengthMm = 2500.0;

    explicit SimulatedDriveMotion(SimulatedDrive& drive) : drive_(drive) {}

    // Moves the drive on by `seconds` (in steps of at most 10 ms, whatever the caller's
    // tick) and stores the new values; registers the image lacks are left out.
    void advance(double seconds);

    // A register's raw value `secondsAgo` before the last advance, as the drive measured it
    // then; none for a register the motion does not move (its present value holds). Safe to
    // call from another thread than advance().
    std::optional<uint32_t> sampleAt(int32_t registerId, double secondsAgo) const;

    // The unrounded state, for tests.
    double speedRpm() const { return speedRpm_; }
    double accelerationRpmPerS() const { return accelerationRpmPerS_; }
    double positionMm() const { return positionMm_; }
    double temperatureC() const { return temperatureC_; }
    // The motor current in A rms: friction growing with the speed, and the belt's inertia
    // while it speeds up or slows down; a standing motor draws none.
    double currentA() const { return currentA_; }

private:
    // What the drive measured at one moment of its recent past.
    struct Moment {
        double time, speedRpm, accelerationRpmPerS, setPointRpm, rampRpm, positionMm, countedMm, temperatureC;
        double commandedRpm;  // the set point within the speed limits
        double currentA;      // the motor current of the step that led here
    };
    // The limits in force, as the registers hold them now.
    struct Limits {
        double plusRpm, minusRpm, currentA;
    };
    Limits limits() const;
    // The speed scale in rpm (what 32767 of a 16-bit speed value means) as the drive holds it.
    double speedScaleRpm() const;
    // The raw value of a moved register at a moment, with the ripple and noise it reads with.
    std::optional<uint32_t> rawAt(int32_t registerId, const Moment& moment, double jitter) const;
    void step(double dt);
    void store();
    // The set point in rpm, read as the signed number of the register's width.
    double setPointRpm() const;

    SimulatedDrive& drive_;
    std::minstd_rand noise_{20240611};
    double time_ = 0.0;
    double speedRpm_ = 0.0;
    double accelerationRpmPerS_ = 0.0;
    double currentA_ = 0.0;  // what the last step drew: the friction it met and the acceleration
    double positionMm_ = 0.0;
    double rampRpm_ = 0.0;     // the set point ramp's output
    double countedMm_ = 0.0;   // the belt's travel from the start, for the position counter
    double travelledMm_ = 0.0;  // since the last store: the position register may have been written
    double temperatureC_ = 31.0;
    // The status bar's copies as last stored: stored again only when they change, so that a
    // value written to them stays while the motor stands.
    uint32_t storedStatusSpeed_ = 0;
    uint32_t storedStatusCurrent_ = 0;
    uint32_t storedStatusWord_ = 0;
    // The last step's limits: the set point capped (and by which), the current held back.
    double commandedRpm_ = 0.0;
    uint32_t speedLimitBits_ = 0;
    bool currentAtLimit_ = false;
    // The speed scale as the last step read it, for the values a capture reads: the recorder
    // asks with the drive's registers locked, so it cannot read them itself.
    std::atomic<double> scaleRpm_{kSpeedScaleRpm};
    // The last minute, one moment per step, for the capture recorder.
    mutable std::mutex historyLock_;
    std::deque<Moment> history_;
};
