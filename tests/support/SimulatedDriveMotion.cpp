#include "tests/support/SimulatedDriveMotion.h"

#include "core/FileUtil.h"
#include "drive/AdvancedZolmarPort.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/ParaTab.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace {

constexpr int32_t kStatusRegister = 0x40;
constexpr int32_t kAxisRegister = 0xf8;

// Seconds in which the speed reaches 63 % of a set point step, and the drive's acceleration
// limit: a step from 0 to 600 rpm takes about two seconds, so it can be watched.
constexpr double kSpeedLagS = 0.6;
constexpr double kMaxAccelerationRpmPerS = 600.0;
constexpr double kRampRpmPerS = 1200.0;
// Belt travel per motor revolution after the gear: 600 rpm move the belt 100 mm/s.
constexpr double kMmPerRevolution = 10.0;

// A register's raw content as the signed number of its width.
int32_t signedOfWidth(uint32_t raw, int32_t width) {
    return width == 32 ? int32_t(raw) : int32_t(int16_t(uint16_t(raw)));
}

// The nearest raw value of a number, in the 32-bit two's complement a register stores.
uint32_t rawOf(double value) { return uint32_t(int32_t(std::lround(value))); }

// A "//" comment starts a line or follows a blank, as in the settings files.
std::string withoutComment(const std::string& line) {
    for (size_t at = line.find("//"); at != std::string::npos; at = line.find("//", at + 2))
        if (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t') return line.substr(0, at);
    return line;
}

// Register, raw value: what the drive holds from its commissioning.
constexpr std::pair<int32_t, uint32_t> kParameters[] = {
    {0x59, 3000}, {0x05, 45}, {0x06, 4}, {0x0e, 250}, {0x4d, 85}, {0x4e, 12}, {0x4f, 400}, {0xf1, 150},
    {0xa3, 110}, {0xa7, 2048}, {0xa6, 4}, {0x64, 400}, {0x19, 3},
    {0x1c, 1200}, {0x1d, 800}, {0x2b, 0}, {0x25, 2000}, {0xc4, 16383}, {0xc5, 8192}, {0xf0, 2000},
    {0x46, 29491}, {0x61, 500}, {0x3c, 16384}, {0x58, 2}, {0xa2, 3000}, {0xb2, 900}, {0xb5, 600},
    {0x8b, 20}, {0x8c, 100}, {0x8d, 3900},
    {0x2c, 2500}, {0x2d, 1500}, {0x2e, 0}, {0x3b, 0}, {0x5b, 4}, {0x35, (400u << 16) | 400u},
    {0xed, (200u << 16) | 300u}, {0xc7, 2}, {0xc8, 3000}, {0x3f, 32767}, {0x3e, 32767},
    {0x6a, 800}, {0x6b, 0}, {0x6c, 0}, {0x71, 0}, {0xc9, 400}, {0xca, 200}, {0xcb, 0}, {0xcd, 500},
    {0x76, 3277}, {0x77, 328}, {0x79, 100}, {0x7c, 1000}, {0x7d, 2500000},
    {0x68, 0x124}, {0x69, 0x126}, {0x73, 0x0016}, {0x50, 10}, {0x53, 10},
    // The bus voltage limits in 32767 = 100 % of the rated bus: 125 % high, 75 % low.
    {0xa5, (40959u << 16) | 24575u},
};

// The motor current in A rms: friction growing with the speed, and the belt's inertia
// while it speeds up or slows down; a standing motor draws none.
constexpr double kAmpsPerRpmPerS = 0.0025;
// Below 1 rpm the motor counts as standing: it meets no friction until it turns.
double frictionOf(double speedRpm) {
    return std::abs(speedRpm) < 1.0 ? 0.0 : std::copysign(0.4 + 0.0007 * std::abs(speedRpm), speedRpm);
}
double currentOf(double speedRpm, double accelerationRpmPerS) {
    if (std::abs(speedRpm) < 1.0 && std::abs(accelerationRpmPerS) < 1.0) return 0.0;
    return frictionOf(speedRpm) + kAmpsPerRpmPerS * accelerationRpmPerS;
}

// The motor as the power stage sees it: its back EMF (400 V at 3000 rpm), winding resistance
// and inductance, and pole pairs.
constexpr double kBackEmfVoltsPerRpm = 400.0 / 3000.0;
constexpr double kWindingOhms = 2.5;
constexpr double kWindingHenry = 0.0085;
constexpr double kPolePairs = 4.0;
// The largest modulation the power stage gives (PWM max., 4096 = the whole period).
constexpr double kFullModulation = 4096.0;

// A 16-bit word of a signed value, saturated.
uint32_t wordOf(double value) { return uint32_t(uint16_t(int16_t(std::clamp(value, -32768.0, 32767.0)))); }

// A current in A rms in the status bar's scale (kCurrentAt200Percent = twice the device current).
uint32_t currentWordOf(double amps) {
    using M = SimulatedDriveMotion;
    return wordOf(std::round(amps * M::kCurrentAt200Percent / (2.0 * M::kDeviceCurrentDeciA / 10.0)));
}

constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The DC bus of a drive on 400 V mains, sagging a little with the current drawn.
constexpr double kBusVolts = 565.0;

// The voltage commands that drive `amps` through the turning motor: the torque axis carries
// the back EMF and the resistive drop, the field axis the inductive cross coupling.
double uqVolts(double speedRpm, double amps) { return kBackEmfVoltsPerRpm * speedRpm + kWindingOhms * amps; }
double udVolts(double speedRpm, double amps) {
    return -kPolePairs * kTwoPi * speedRpm / 60.0 * kWindingHenry * amps;
}

}  // namespace

bool loadSimulatedDriveImage(SimulatedDrive& drive, const std::string& definitionsFile, std::string& error) {
    std::string bytes;
    if (readWholeFile(definitionsFile, bytes) != 0) {
        error = "cannot read " + definitionsFile;
        return false;
    }
    for (const ParaTabEntry& entry : builtInParaTab()) drive.define(Regid(entry.number), entry.is32Bit ? 32 : 16);
    int32_t defined = 0;
    for (const std::string& rawLine : splitLines(bytes)) {
        std::string line = withoutComment(rawLine);
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line.compare(start, 6, "regid=") != 0) continue;
        MorvexSettingsReg definition;
        definition.interpret(line.substr(start), UnitsNameMap{});
        if (definition.regid.id() == 0) continue;
        // A definition for other firmware does not describe this drive.
        if (!definition.firmware.empty() && !definition.matchesFirmware(int32_t(kSimulatedFirmware))) continue;
        Regid whole = definition.regid;
        whole.setId(whole.idWithoutHalf());
        drive.define(whole, definition.is32Bit ? 32 : 16);
        ++defined;
    }
    if (defined == 0) {
        error = "no register definition (\"regid=\") for firmware " + std::to_string(kSimulatedFirmware) + " in " +
                definitionsFile;
        return false;
    }
    auto set = [&](int32_t id, uint32_t value) { drive.update(Regid(id), [value](uint32_t) { return value; }); };
    drive.define(Regid(AdvancedZolmarPort::kFirmwareRegister), 16, kSimulatedFirmware);
    set(kStatusRegister, 0);  // bit 0 clear: idle, so register sets may be saved and loaded
    set(kAxisRegister, kSimulatedAxisName);
    set(SimulatedDriveMotion::kSpeedSetPoint, rawOf(600.0 * SimulatedDriveMotion::kRawPerRpm));
    set(SimulatedDriveMotion::kTemperature, 310);
    set(SimulatedDriveMotion::kInputs, 0x0001);
    set(SimulatedDriveMotion::kSpeedScale, uint32_t(SimulatedDriveMotion::kSpeedScaleRpm));
    set(SimulatedDriveMotion::kDeviceCurrent, uint32_t(SimulatedDriveMotion::kDeviceCurrentDeciA));
    set(SimulatedDriveMotion::kCurrentAt200, uint32_t(SimulatedDriveMotion::kCurrentAt200Percent));
    drive.define(Regid(SimulatedDriveMotion::kSpeedLimit), 16, 16384);  // half the scale: 1500 rpm
    // The logic as the conveyor is wired: the belt-end switch on Limit1, the enable on Din1.
    set(0xbe, 2);
    set(0xc0, 1);
    // A parameter set as a commissioned drive holds it: the motor's data, the controllers'
    // gains, the limits and the identifiers on the CAN bus: it listens on 0x124 and answers on
    // 0x126 at 500 kbit/s (BTR 0x16), as the program's CAN parameters are before the user
    // changes them.
    // The limits the motion holds to are there whatever the definitions file defines: a
    // register missing from it would read 0 and hold the motor still.
    using M = SimulatedDriveMotion;
    for (int32_t id : {M::kSpeedLimitPlus, M::kSpeedLimitMinus, M::kPeakCurrent, M::kCurrentLimit})
        drive.define(Regid(id), 16);
    for (const auto& [id, value] : kParameters) set(id, value);
    // The drive's cycle code (62.5 µs), without which its recorder would never record.
    drive.define(Regid(175), 16, '>');
    return true;
}

double SimulatedDriveMotion::setPointRpm() const {
    Regid setPoint(kSpeedSetPoint);
    return signedOfWidth(drive_.value(setPoint), drive_.width(setPoint)) / kRawPerRpm;
}

void SimulatedDriveMotion::advance(double seconds) {
    constexpr double kStep = 0.01;
    while (seconds > 1e-9) {
        double dt = std::min(seconds, kStep);
        step(dt);
        seconds -= dt;
    }
    store();
}

void SimulatedDriveMotion::step(double dt) {
    time_ += dt;
    const double setPoint = setPointRpm();
    const Limits limit = limits();
    scaleRpm_ = speedScaleRpm();
    commandedRpm_ = std::clamp(setPoint, -limit.minusRpm, limit.plusRpm);
    speedLimitBits_ = 0;
    if (commandedRpm_ < setPoint) speedLimitBits_ = kSpeedLimitedBit | kSpeedLimitPlusBit;
    if (commandedRpm_ > setPoint) speedLimitBits_ = kSpeedLimitedBit | kSpeedLimitMinusBit;
    double wanted = (commandedRpm_ - speedRpm_) / kSpeedLagS;
    accelerationRpmPerS_ = std::clamp(wanted, -kMaxAccelerationRpmPerS, kMaxAccelerationRpmPerS);
    // The current limit holds the current within it: the acceleration is what the current
    // left over by the friction allows. A motor whose friction alone needs more than the limit
    // slows down (both bounds then brake it) until the friction it meets fits the limit.
    const double friction = frictionOf(speedRpm_);
    const double fastest = (limit.currentA - friction) / kAmpsPerRpmPerS;
    const double hardest = (-limit.currentA - friction) / kAmpsPerRpmPerS;
    currentAtLimit_ = accelerationRpmPerS_ > fastest || accelerationRpmPerS_ < hardest;
    accelerationRpmPerS_ = std::clamp(accelerationRpmPerS_, hardest, fastest);
    // The current of this step is that of the speed it started from: taken at the speed it
    // ends at, the friction could jump past the limit as the motor starts to turn.
    currentA_ = currentOf(speedRpm_, accelerationRpmPerS_);
    speedRpm_ += accelerationRpmPerS_ * dt;
    // The set point ramp is steeper than the loaded belt can follow: its output leads the
    // speed while it changes, which the speed error shows.
    const double rampStep = kRampRpmPerS * dt;
    rampRpm_ += std::clamp(commandedRpm_ - rampRpm_, -rampStep, rampStep);
    const double moved = speedRpm_ / 60.0 * kMmPerRevolution * dt;
    travelledMm_ += moved;
    countedMm_ += moved;
    // The motor warms with its speed and cools towards the room over minutes.
    double settles = 32.0 + std::abs(speedRpm_) / 100.0;
    temperatureC_ += (settles - temperatureC_) * dt / 120.0;
    std::lock_guard<std::mutex> hold(historyLock_);
    double mm = std::fmod(positionMm_ + travelledMm_, kBeltLengthMm);
    history_.push_back({time_, speedRpm_, accelerationRpmPerS_, setPoint, rampRpm_, mm < 0.0 ? mm + kBeltLengthMm : mm,
                        countedMm_, temperatureC_, commandedRpm_, currentA_});
    while (history_.size() > 6000) history_.pop_front();
}

double SimulatedDriveMotion::speedScaleRpm() const {
    const uint32_t scale = drive_.value(Regid(kSpeedScale));
    return scale > 0 ? double(scale) : kSpeedScaleRpm;
}

SimulatedDriveMotion::Limits SimulatedDriveMotion::limits() const {
    // A share of 32767 as the signed 16 bits it is written in; a negative one limits to 0.
    auto share = [&](int32_t id, double full) {
        const Regid regid(id);
        return std::max(0, signedOfWidth(drive_.value(regid), 16)) / full;
    };
    const double scale = speedScaleRpm();
    const double limit = share(kSpeedLimit, 32767.0);
    const double peakA = share(kPeakCurrent, 16383.0) * kDeviceCurrentDeciA / 10.0;
    return {scale * std::min(limit, share(kSpeedLimitPlus, 32767.0)),
            scale * std::min(limit, share(kSpeedLimitMinus, 32767.0)), peakA * share(kCurrentLimit, 32767.0)};
}

std::optional<uint32_t> SimulatedDriveMotion::rawAt(int32_t registerId, const Moment& m, double jitter) const {
    const double current = m.currentA;
    const double scale = scaleRpm_;
    auto speedShare = [scale](double rpm) { return wordOf(std::round(rpm * 32767.0 / scale)); };
    auto voltageShare = [](double volts) { return wordOf(std::round(volts * 32767.0 / kBusVolts)); };
    auto currentShare = currentWordOf;
    // The position controller lags by more the faster and the harder the belt is driven.
    auto followingError = [&] {
        double lag = 0.04 * m.speedRpm + 0.1 * m.accelerationRpmPerS;
        return lag + 3.0 * std::sin(kTwoPi * 0.7 * m.time) + 2.0 * jitter;
    };
    const double counted = m.countedMm * kIncrementsPerMm;
    // A turning motor's measured speed ripples by a fraction of a rpm; a standing one reads 0.
    const double ripple = std::abs(m.speedRpm) > 1.0 ? 0.4 * std::sin(kTwoPi * 1.3 * m.time) + 0.3 * jitter : 0.0;
    switch (registerId) {
    case kActualSpeed: return rawOf((m.speedRpm + ripple) * kRawPerRpm);
    case kSpeedSetPoint: return rawOf(m.setPointRpm * kRawPerRpm);
    case kStatusSpeed: return speedShare(m.speedRpm);
    case kStatusCurrent: return currentShare(current);
    case kSpeedCommand: return speedShare(m.commandedRpm);
    case kRampOut: return speedShare(m.rampRpm);
    case kSpeedError: return speedShare(m.rampRpm - m.speedRpm - ripple);
    // The current controller's command leads the measured current a little.
    case kCurrentCommand:
    case kCurrentCommandRamp:
    case kIqCommand: return currentShare(current * 1.02);
    case kIqActual: return currentShare(current + (current != 0.0 ? 0.01 * jitter : 0.0));
    case kCurrentActual: return currentShare(std::abs(current));
    case kFollowingError: return rawOf(followingError());
    case kActualPosition: return uint32_t(int64_t(std::llround(counted)));
    case kCommandPosition: return uint32_t(int64_t(std::llround(counted + followingError())));
    case kPositionError: return rawOf(followingError());
    case kTemperature: return rawOf((m.temperatureC + 0.05 * jitter) * 10.0);
    case kBeltPosition: return rawOf(m.positionMm * 1000.0);
    case kBusVoltage: return rawOf(kBusVolts - 4.0 * std::abs(current) + 1.5 * std::sin(kTwoPi * 0.9 * m.time) + jitter);
    case kUq: return voltageShare(uqVolts(m.speedRpm, current));
    case kUd: return voltageShare(udVolts(m.speedRpm, current));
    case kPwmLoad:
        return uint32_t(std::lround(std::min(1.0, std::hypot(uqVolts(m.speedRpm, current), udVolts(m.speedRpm, current)) /
                                                       kBusVolts) *
                                    kFullModulation));
    default: return std::nullopt;
    }
}

std::optional<uint32_t> SimulatedDriveMotion::sampleAt(int32_t registerId, double secondsAgo) const {
    std::lock_guard<std::mutex> hold(historyLock_);
    if (history_.empty()) return std::nullopt;
    const double when = history_.back().time - std::max(0.0, secondsAgo);
    // The two moments around it, in between on a straight line.
    auto after = std::lower_bound(history_.begin(), history_.end(), when,
                                  [](const Moment& m, double t) { return m.time < t; });
    Moment m = after == history_.end() ? history_.back() : *after;
    if (after != history_.begin() && after != history_.end()) {
        const Moment& before = *(after - 1);
        const double f = (when - before.time) / (after->time - before.time);
        auto mix = [f](double a, double b) { return a + (b - a) * f; };
        m = {when,
             mix(before.speedRpm, after->speedRpm),
             mix(before.accelerationRpmPerS, after->accelerationRpmPerS),
             mix(before.setPointRpm, after->setPointRpm),
             mix(before.rampRpm, after->rampRpm),
             std::abs(after->positionMm - before.positionMm) < 100.0 ? mix(before.positionMm, after->positionMm)
                                                                      : after->positionMm,
             mix(before.countedMm, after->countedMm),
             mix(before.temperatureC, after->temperatureC),
             mix(before.commandedRpm, after->commandedRpm),
             mix(before.currentA, after->currentA)};
    }
    // Noise of its own, the same for the same moment.
    std::minstd_rand noise(uint32_t(std::llround(when * 1e5)) ^ uint32_t(registerId));
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    return rawAt(registerId, m, jitter(noise));
}

void SimulatedDriveMotion::store() {
    // The drive takes its rated speed as its speed scale.
    const uint32_t ratedSpeed = drive_.value(Regid(kRatedSpeed));
    if (ratedSpeed > 0) drive_.update(Regid(kSpeedScale), [ratedSpeed](uint32_t) { return ratedSpeed; });
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    const Moment now{time_,      speedRpm_,  accelerationRpmPerS_, setPointRpm(), rampRpm_,
                     positionMm_, countedMm_, temperatureC_,        commandedRpm_, currentA_};
    auto put = [&](int32_t id) {
        const uint32_t raw = *rawAt(id, now, jitter(noise_));
        drive_.update(Regid(id), [raw](uint32_t) { return raw; });
    };
    put(kActualSpeed);
    // The status bar's 16-bit copies of speed and current, in the drive's own scales: stored
    // only when they change, so that a value written to them stays while the motor stands.
    const uint32_t statusSpeed = *rawAt(kStatusSpeed, now, 0.0);
    const uint32_t statusCurrent = *rawAt(kStatusCurrent, now, 0.0);
    if (statusSpeed != storedStatusSpeed_) drive_.update(Regid(kStatusSpeed), [&](uint32_t) { return statusSpeed; });
    if (statusCurrent != storedStatusCurrent_)
        drive_.update(Regid(kStatusCurrent), [&](uint32_t) { return statusCurrent; });
    storedStatusSpeed_ = statusSpeed;
    storedStatusCurrent_ = statusCurrent;
    put(kFollowingError);
    put(kTemperature);
    put(kBusVoltage);
    for (int32_t id : {kSpeedCommand, kRampOut, kSpeedError, kCurrentCommand, kCurrentCommandRamp, kIqActual,
                       kCurrentActual, kIqCommand, kActualPosition, kCommandPosition, kPositionError})
        put(id);
    for (int32_t id : {kUq, kUd, kPwmLoad}) {
        const uint32_t raw = *rawAt(id, now, 0.0);
        drive_.update(Regid(id), [raw](uint32_t) { return raw; });
    }
    const double currentLimitA = limits().currentA;
    drive_.update(Regid(kCurrentLimitPlus), [&](uint32_t) { return currentWordOf(currentLimitA); });
    drive_.update(Regid(kCurrentLimitMinus), [&](uint32_t) { return currentWordOf(-currentLimitA); });
    drive_.update(Regid(kErrorWord), [this](uint32_t word) {
        return currentAtLimit_ ? word | kCurrentAtLimitWarning : word & ~kCurrentAtLimitWarning;
    });

    // The belt goes on from wherever the register stands, so a written position is kept.
    Regid position(kBeltPosition);
    int32_t width = drive_.width(position);
    drive_.update(position, [&](uint32_t raw) {
        double mm = std::fmod(signedOfWidth(raw, width) / 1000.0 + travelledMm_, kBeltLengthMm);
        if (mm < 0.0) mm += kBeltLengthMm;
        positionMm_ = mm;
        return rawOf(mm * 1000.0);
    });
    travelledMm_ = 0.0;

    // Enable stays on, on its input Din1, and so does GO from the line's controller (Din2); a
    // product sensor sees a parcel every 500 mm of belt. The belt runs round, so its limit
    // switch stays open, and the spare inputs are wired to nothing.
    uint32_t inputs = kEnableInput | kDin1 | kDin2;
    if (std::fmod(positionMm_, 500.0) < 120.0) inputs |= 0x0010;
    drive_.update(Regid(kInputs), [&](uint32_t) { return inputs; });

    // The power stage is enabled while the belt is commanded to move or still turns; then the
    // brake is open and the drive is at speed once it follows its set point closely. The
    // drive runs in speed mode: no position loop, so none of the position bits.
    // Stored only when it changes, like the status bar's copies.
    const double setPoint = setPointRpm();
    const bool enabled = (inputs & 1) != 0 && (std::abs(setPoint) > 0.5 || std::abs(speedRpm_) > 1.0);
    uint32_t status = kReadyBit | speedLimitBits_;
    if (enabled) {
        status |= kEnabledBit;
        if (std::abs(commandedRpm_) > 0.5 &&
            std::abs(speedRpm_ - commandedRpm_) <= std::max(3.0, 0.02 * std::abs(commandedRpm_)))
            status |= kAtSpeedBit;
    } else {
        status |= kBrakeClosedBit;
    }
    if (status != storedStatusWord_) drive_.update(Regid(kStatusWord), [status](uint32_t) { return status; });
    storedStatusWord_ = status;
}
