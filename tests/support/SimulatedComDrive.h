#pragma once
// A simulated drive that the program finds as "COM1" (a pseudo-terminal), with "COM2" naming a
// port that is not there, the registers every connection reads (firmware, status, axis name)
// and the register table's registers defined, and the port's timing made short so that a
// silent drive shows quickly. The settings and the environment it changed are restored when
// it goes. Shared by the connection tests with and without windows; header-only, so that the
// test support library stays below the settings.

#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TestDefinitions.h"

#include <array>
#include <cstdint>
#include <cstdlib>

class SimulatedComDrive {
public:
    static constexpr uint32_t kFirmware = 0x0456;      // shown as "Firmware: 1110"
    static constexpr uint32_t kAxisName = 0x31305841;  // "AX01", lowest byte first

    // `readTimeoutMs`: the port's constant read time-out (each character adds 1 ms).
    explicit SimulatedComDrive(int32_t readTimeoutMs) {
        ::setenv("MORVEX_COM1", link.deviceName().c_str(), 1);
        ::setenv("MORVEX_COM2", "/nonexistent/tty", 1);
        MorvexSettings& settings = getMorvexSettings();
        saved_ = {settings.comWaitCommand, settings.comReadTimeout, settings.comReadTimeoutPerChar,
                  settings.afterClosePortMode};
        settings.comWaitCommand = 0;
        settings.comReadTimeout = readTimeoutMs;
        settings.comReadTimeoutPerChar = 1;
        settings.afterClosePortMode = 0;
        defineBuiltInRegisters(drive);
        drive.define(Regid(0x1b), 16, kFirmware);
        drive.define(Regid(0x40), 32, 0);
        drive.define(Regid(0xf8), 32, kAxisName);
    }
    ~SimulatedComDrive() {
        MorvexSettings& settings = getMorvexSettings();
        settings.comWaitCommand = saved_[0];
        settings.comReadTimeout = saved_[1];
        settings.comReadTimeoutPerChar = saved_[2];
        settings.afterClosePortMode = saved_[3];
        ::unsetenv("MORVEX_COM1");
        ::unsetenv("MORVEX_COM2");
    }
    SimulatedComDrive(const SimulatedComDrive&) = delete;
    SimulatedComDrive& operator=(const SimulatedComDrive&) = delete;

    SimulatedDrive drive;
    SimulatedSerialLink link{drive};

private:
    std::array<int32_t, 4> saved_{};
};
