#include "tests/support/SimulatedDriveMotion.h"

#include "core/FileUtil.h"
#include "drive/AdvancedZolmarPort.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/ParaTab.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr int32_t kStatusRegister = 0x40;
constexpr int32_t kAxisRegister = 0xf8;

// Seconds in which the speed reaches 63 % of a set point step, and the drive's acceleration
// limit: a step from 0 to 600 rpm takes about two seconds, so it can be watched.
constexpr double kSpeedLagS = 0.6;
constexpr double kMaxAccelerationRpmPerS = 600.0;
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
    set(SimulatedDriveMotion::kSpeedLimit, 16384);  // half the scale: 1500 rpm
    // The logic as the conveyor is wired: the belt-end switch on Limit1, the enable on Din1.
    set(0xbe, 2);
    set(0xc0, 1);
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
    double wanted = (setPointRpm() - speedRpm_) / kSpeedLagS;
    accelerationRpmPerS_ = std::clamp(wanted, -kMaxAccelerationRpmPerS, kMaxAccelerationRpmPerS);
    speedRpm_ += accelerationRpmPerS_ * dt;
    travelledMm_ += speedRpm_ / 60.0 * kMmPerRevolution * dt;
    // The motor warms with its speed and cools towards the room over minutes.
    double settles = 32.0 + std::abs(speedRpm_) / 100.0;
    temperatureC_ += (settles - temperatureC_) * dt / 120.0;
}

double SimulatedDriveMotion::currentA() const {
    if (std::abs(speedRpm_) < 1.0 && std::abs(accelerationRpmPerS_) < 1.0) return 0.0;
    double friction = std::copysign(0.4 + 0.0007 * std::abs(speedRpm_), speedRpm_);
    return friction + 0.0025 * accelerationRpmPerS_;
}

void SimulatedDriveMotion::store() {
    std::uniform_real_distribution<double> jitter(-1.0, 1.0);
    constexpr double kTwoPi = 2.0 * std::numbers::pi;
    // A turning motor's measured speed ripples by a fraction of a rpm; a standing one reads 0.
    double ripple = std::abs(speedRpm_) > 1.0 ? 0.4 * std::sin(kTwoPi * 1.3 * time_) + 0.3 * jitter(noise_) : 0.0;
    double shownSpeed = speedRpm_ + ripple;
    drive_.update(Regid(kActualSpeed), [&](uint32_t) { return rawOf(shownSpeed * kRawPerRpm); });
    // The status bar's 16-bit copies of speed and current, in the drive's own scales.
    auto word = [](double value) { return uint32_t(uint16_t(int16_t(std::clamp(value, -32768.0, 32767.0)))); };
    const double rawPerA = kCurrentAt200Percent / (2.0 * kDeviceCurrentDeciA / 10.0);
    const uint32_t statusSpeed = word(std::round(shownSpeed * 32767.0 / kSpeedScaleRpm));
    const uint32_t statusCurrent = word(std::round(currentA() * rawPerA));
    if (statusSpeed != storedStatusSpeed_) drive_.update(Regid(kStatusSpeed), [&](uint32_t) { return statusSpeed; });
    if (statusCurrent != storedStatusCurrent_)
        drive_.update(Regid(kStatusCurrent), [&](uint32_t) { return statusCurrent; });
    storedStatusSpeed_ = statusSpeed;
    storedStatusCurrent_ = statusCurrent;

    // The position controller lags by more the faster and the harder the belt is driven.
    double lag = 0.04 * speedRpm_ + 0.1 * accelerationRpmPerS_;
    double followingError = lag + 3.0 * std::sin(kTwoPi * 0.7 * time_) + 2.0 * jitter(noise_);
    drive_.update(Regid(kFollowingError), [&](uint32_t) { return rawOf(followingError); });

    double temperature = temperatureC_ + 0.05 * jitter(noise_);
    drive_.update(Regid(kTemperature), [&](uint32_t) { return rawOf(temperature * 10.0); });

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

    // Enable stays on; the limit switch closes at the belt's end; a product sensor sees a
    // parcel every 500 mm; two spare inputs blink at their own pace.
    uint32_t inputs = 0x0001;
    if (positionMm_ >= kLimitSwitchFromMm) inputs |= 0x0002;
    if (std::fmod(time_, 3.0) < 1.5) inputs |= 0x0004;
    if (std::fmod(time_, 4.0) < 0.6) inputs |= 0x0008;
    if (std::fmod(positionMm_, 500.0) < 120.0) inputs |= 0x0010;
    drive_.update(Regid(kInputs), [&](uint32_t) { return inputs; });
}
