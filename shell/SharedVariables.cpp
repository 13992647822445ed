#include "shell/SharedVariables.h"

#include "core/ExpressionItemList.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "widgets/DriveWorker.h"

namespace {

// Writes `value` unless it is the one written last.
template <typename Value, typename Write>
void writeWhenChanged(std::optional<Value>& last, const Value& value, Write write) {
    if (last && *last == value) return;
    last = value;
    write();
}

}  // namespace

void SharedVariables::publish(const State& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    list_.setDouble("tApp", state.secondsSinceStart);
    writeWhenChanged(online_, state.online, [&] { list_.setNumber("driveOnline", state.online ? 1 : 0); });
    writeWhenChanged(firmware_, state.firmware, [&] { list_.setNumber("internalFirmware", state.firmware); });
    writeWhenChanged(pageName_, state.currentPageName,
                     [&] { list_.setString("currentPageName", state.currentPageName); });
    list_.setString("registerFileName", state.registerFileName);
    list_.setNumber("registerFileSaves", state.registerFileSaves);
    list_.setNumber("registerFileLoads", state.registerFileLoads);
    writeWhenChanged(connections_, state.driveConnections,
                     [&] { list_.setNumber("driveConnections", state.driveConnections); });
    if (state.oscillo) {
        const State::OscilloScaling& scaling = *state.oscillo;
        writeWhenChanged(speedRPMmax_, scaling.speedRPMmax,
                         [&] { list_.setNumber("oscillo_speedRPMmax", scaling.speedRPMmax); });
        writeWhenChanged(current200percent_, scaling.current200percent,
                         [&] { list_.setNumber("oscillo_current200percent", scaling.current200percent); });
        writeWhenChanged(iDevice_, scaling.iDevice, [&] { list_.setNumber("oscillo_iDevice", scaling.iDevice); });
    }
}

SharedVariables::Requests SharedVariables::apply(MorvexSettings& settings, ZolmarPort& port) {
    Requests requests;
    // Present means a script (or the settings) made the variable; absent ones leave the
    // settings as they are.
    bool flag = settings.comDebug;
    if (list_.getBool("COMDebug", flag)) port.setDebug(flag);
    settings.comDebug = flag;
    // Only a change of timing reaches the port: switching it takes the drive-access lock, and
    // this runs on the window thread after every refresh cycle. The switch goes to the drive
    // worker's short lane, so the window never waits for the lock (an EEPROM store keeps it
    // for 2 s); without a worker it happens here.
    flag = settings.comTiming;
    if (list_.getBool("COMTiming", flag) && flag != port.timing()) {
        ZolmarPort* timed = &port;
        if (!postToInstalledDriveWorker([timed, flag] { timed->setTiming(flag); })) port.setTiming(flag);
    }
    settings.comTiming = flag;
    flag = settings.comFair;
    if (list_.getBool("COMFair", flag)) port.setFair(flag);
    settings.comFair = flag;

    int32_t units = settings.systemUnits;
    list_.getNumber("systemUnits", units);
    if (units != settings.systemUnits) {
        settings.systemUnits = units;
        requests.unitsChanged = true;
    }

    bool readAll = false;
    if (list_.getBool("readAllFromDrive", readAll) && readAll) {
        list_.setNumber("readAllFromDrive", 0);
        requests.updateAll = true;
    }

    list_.getBool("verboseRegisterFile", settings.verboseRegisterFile);
    list_.getDouble("versionRegisterFile", settings.versionRegisterFile);
    list_.getNumber("inFieldUnits", settings.inFieldUnits);
    return requests;
}
