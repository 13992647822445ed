#pragma once
// The two-way mirror between the program-wide shared variables and the main window's state.
// publish writes what scripts and page conditions may read ("tApp", "driveOnline",
// "internalFirmware", "currentPageName", the register file's name and counts,
// "driveConnections", the oscilloscope's scaling values); apply takes what scripts may set ("COMDebug", "COMTiming", "COMFair",
// "systemUnits", "readAllFromDrive", "verboseRegisterFile", "versionRegisterFile",
// "inFieldUnits") into the settings and the port.
//
// Threads: publish runs on the read-only worker and on the user-interface thread (its last
// written values are guarded by a mutex; the list locks itself); apply on the user-interface
// thread only.

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class ExpressionItemList;
class MorvexSettings;
class ZolmarPort;

class SharedVariables {
public:
    // The window's state as the caller found it.
    struct State {
        double secondsSinceStart = 0.0;
        bool online = false;
        int32_t firmware = 0;
        std::string currentPageName;
        std::string registerFileName;
        int32_t registerFileLoads = 0;
        int32_t registerFileSaves = 0;
        int32_t driveConnections = 0;
        // The oscilloscope page's scaling values ("oscillo_speedRPMmax",
        // "oscillo_current200percent", "oscillo_iDevice"); none without the page.
        struct OscilloScaling {
            int32_t speedRPMmax = 0, current200percent = 0, iDevice = 0;
        };
        std::optional<OscilloScaling> oscillo;
    };
    // What apply found that the window must start.
    struct Requests {
        bool updateAll = false;      // "readAllFromDrive" was set (and is cleared again)
        bool unitsChanged = false;   // "systemUnits" differs from the setting, which took it
    };

    explicit SharedVariables(ExpressionItemList& list) : list_(list) {}

    // Any thread: "tApp" and the register file's variables every time, the others only when
    // they differ from what this object wrote last (or on the first call).
    void publish(const State& state);
    // User-interface thread.
    Requests apply(MorvexSettings& settings, ZolmarPort& port);

private:
    ExpressionItemList& list_;
    std::mutex mutex_;
    std::optional<bool> online_;
    std::optional<int32_t> firmware_;
    std::optional<std::string> pageName_;
    std::optional<int32_t> connections_;
    std::optional<int32_t> speedRPMmax_, current200percent_, iDevice_;
};
