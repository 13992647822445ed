#pragma once
// The connection core of the application shell and the batch mode's ten operations, with no
// window: the one port to the drive, the connection state that everything talking to the
// drive tests, opening a serial port or a CAN channel with the settings' port set-up and
// the firmware read (InitPort), the single closing routine with its logged reason
// (closeCom), the recorded register image, and the ZolmarCommandLine operations on that
// port. The batch mode runs it on its own; the main window will own one and forward its
// menu commands, refresh failures and command files to it.
#include "drive/PortSetup.h"
#include "drive/ZolmarPort.h"
#include "scripting/ZolmarCommandLine.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

class MorvexSettings;

// What a connection with windows adds to opening and closing: the wait for the refresh
// cycles, the status texts and full refresh after the port opened, and the window work of a
// close. Without hooks (the batch mode) the session only reads the firmware.
class ConnectionHooks {
public:
    virtual ~ConnectionHooks() = default;
    // The state is "opening"; false with `failure` set ends the opening offline.
    virtual bool beforeOpen(std::string& failure) = 0;
    // The port opened; `suffix` is " (name, rate).". False closes it again.
    virtual bool afterOpen(const std::string& suffix) = 0;
    // The end of an opening that left the port closed: `portOpened` tells whether it had opened;
    // `suffix` is " (name, rate).", `reason` the port's whole account of the failure (may be
    // empty).
    virtual void openFailed(bool portOpened, const std::string& suffix, const std::string& reason) = 0;
    // After every closeCom: `wasOpen` when it closed the port, `mode` the after-close mode.
    virtual void closed(const std::string& error, const std::string& info, bool wasOpen, int32_t mode) = 0;
};

class DriveSession : public ZolmarCommandLine {
public:
    enum ConnectionState : int32_t { kOffline = 0, kOpening = 1, kRefreshing = 2, kOnline = 3 };

    // `commandLineMode`: built for the batch mode (verbose output to standard output).
    // Construction is the start-up the batch mode and the main window share: the port takes
    // "defaultFirmware=" (applyDefaultFirmware) and, with "useRegidTable=" set, the built-in
    // register table becomes the fallback of every register without "regid=" definition.
    explicit DriveSession(bool commandLineMode);
    ~DriveSession() override;

    ZolmarPort& port() { return port_; }
    int32_t connectionState() const { return connectionState_.load(); }
    bool commandLineMode() const { return commandLineMode_; }

    // Opens the serial port or CAN channel `name` at `baudRate` (a CAN channel takes its
    // bit rate from the CAN parameters), reads the firmware version and, with
    // "afterClosePortMode=" set, records the register image. Online (3) on success, else
    // offline (0) with the close reason stored. The calling thread records the image; with
    // `recordingThread` set, that thread records from then on (a connect run as a job for the
    // window thread hands the recording to it before the drive counts as online).
    void InitPort(const std::string& name, uint32_t baudRate, uint32_t recordingThread = 0);
    // Reads the firmware register (0x1B) up to `attempts` times. Some drives end read
    // requests with another character ("COMReadRequestEOL=" of one character): with `first`
    // the first two attempts on a serial line end theirs with it, later ones go back to the
    // transport's own. `beforeAttempt` learns whether an attempt is such a trial; false from it
    // ends the attempts (the connect was given up). Before an attempt after one that timed
    // out, a drive that has answered on this connection is given the time to send that
    // answer late (ZolmarPort::awaitLateAnswer), so that it does not spoil the next attempt.
    bool readFirmwareTryingRequestEnd(bool first, int32_t attempts, uint32_t& raw,
                                      const std::function<bool(bool trial)>& beforeAttempt = {});
    // How often a connect without windows, and the batch mode's firmware check, read the
    // firmware: twice, three times when a request end is to be tried.
    static int32_t firmwareReadAttempts();
    // Takes the drive offline: closes the port when open, logs
    // "INFO  COM closed because err=%s, info=%s", keeps the first close reason.
    void closeCom(const std::string& error, const std::string& info, bool allowAfterClose);
    // The first close reason of the session: error text and info text.
    std::string closeErrorText();
    std::string closeInfoText();
    int32_t connectAttempts() const { return connectAttempts_.load(); }
    // The after-close mode a close chose (the tens digit of "afterClosePortMode=" for an
    // orderly close, the units digit for a failure); 0 when none.
    int32_t lastAfterCloseMode() const { return lastAfterCloseMode_.load(); }

    // The rate a serial port opens at: "-baudrate" when given, else the "Baudrate" preference.
    uint32_t openingBaudRate() const;
    // Register scripts and line scripts named in a ";"-separated list; true when all ran.
    bool executeScriptFile(const std::string& names);

    // ---- ZolmarCommandLine ----
    bool commandOpenPort(const std::string& portName) override;
    bool commandClosePort() override;
    // The firmware register is read as a connect without windows reads it
    // (readFirmwareTryingRequestEnd), so that one late answer does not fail the firmware
    // check of a load; any other register with one locked read.
    bool commandReadRegister(Regid regid, uint16_t& value) override;
    bool commandLoadAndExecuteScript(const std::string& path) override;
    bool commandRegistersFileToMaps(const std::string& path, RegisterMaps& maps) override;
    bool commandRegistersMapsToPort(RegisterMaps& maps) override;
    bool commandRegistersPortToMaps(RegisterMaps& maps) override;
    bool commandRegistersWriteMapsToFrom(const std::string& path, RegisterMaps& maps, double version) override;
    bool commandSleep(int32_t milliseconds) override;
    bool commandReadRegidDefFile(const std::string& name) override;
    // Batch mode: standard output; always: the log's line callback and the log file, and the
    // output sink when one is set (the command-file window).
    void commandFileOutput(const std::string& text) override;

    // Installed by the window's connection control before any thread uses the session.
    void setConnectionHooks(ConnectionHooks* hooks) { hooks_ = hooks; }
    using OutputSink = std::function<void(const std::string&)>;
    void setOutputSink(OutputSink sink);

private:
    void readRegisterImage();
    // A "qvx" or "qvs" line script run to its end; true when it ended at the end of its
    // file or with "exit".
    bool runLineScript(const std::string& name);
    // Keeps why this opening failed, without the trailing joints of a read's text.
    void setOpenFailure(std::string why);
    // Logs and shows an opening that left the port closed, with its reason.
    void openFailedWith(bool portOpened, const std::string& suffix);

    ZolmarPort port_;
    PortParameterRecords records_;
    bool commandLineMode_;
    bool recording_ = false;  // the opening thread records the register image
    std::atomic<int32_t> connectionState_{kOffline};
    std::atomic<int32_t> connectAttempts_{0};
    // Why the last InitPort did not go online (the port's error text), for the batch mode;
    // written and read on the thread that connects.
    std::string openFailure_;
    std::atomic<int32_t> lastAfterCloseMode_{0};
    std::mutex connectionLock_;  // serialises closeCom's bookkeeping (not the port's close itself)
    bool closing_ = false;       // under connectionLock_: a closeCom is closing the port
    std::mutex closeReasonLock_;
    ConnectionHooks* hooks_ = nullptr;
    std::mutex outputLock_;
    OutputSink outputSink_;
    std::string closeError_;
    std::string closeInfo_;
};

// The port set-up values of the settings store.
PortSetupSettings portSetupFromSettings(const MorvexSettings& settings);
