#include "shell/DriveSession.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "core/TranslateString.h"
#include "drive/PCANPort.h"
#include "drive/ParaTab.h"
#include "drive/WrapSemaphore.h"
#include "drive/ZolmarLoadSave.h"
#include "scripting/RegisterScript.h"
#include "platform/Path.h"
#include "scripting/ZolmarScript.h"
#include "scripting/ZolmarScriptHost.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "shell/InitInfoStore.h"
#include "shell/Preferences.h"
#include "widgets/DriveWorker.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

namespace {

// Openings of any session in this process, for the header lines of the start-up warnings.
std::atomic<int32_t> portOpeningCount{0};

constexpr int32_t kProgressWidth = 40;

}  // namespace

PortSetupSettings portSetupFromSettings(const MorvexSettings& settings) {
    PortSetupSettings setup;
    setup.comWaitCommand = settings.comWaitCommand;
    setup.comWaitReply = settings.comWaitReply;
    setup.comFlushBeforeCommand = settings.comFlushBeforeCommand;
    setup.comFlushAfterWrite = settings.comFlushAfterWrite;
    setup.canWaitCommand = settings.canWaitCommand;
    setup.canWaitReply = settings.canWaitReply;
    setup.canFlushBeforeCommand = settings.canFlushBeforeCommand;
    setup.comReadTimeout = settings.comReadTimeout;
    setup.comWriteTimeout = settings.comWriteTimeout;
    setup.comReadTimeoutPerChar = settings.comReadTimeoutPerChar;
    setup.comWriteTimeoutPerChar = settings.comWriteTimeoutPerChar;
    setup.comStopBits = settings.comStopBits;
    setup.comDebug = settings.comDebug;
    setup.comTiming = settings.comTiming;
    setup.comFair = settings.comFair;
    setup.afterClosePortMode = settings.afterClosePortMode;
    setup.canReadTimeoutMs = settings.canReadTimeout;
    setup.canReadTimeoutPerWordMs = settings.canReadTimeoutPerWord;
    return setup;
}

DriveSession::DriveSession(bool commandLineMode) : commandLineMode_(commandLineMode) {
    const MorvexSettings& settings = getMorvexSettings();
    port_.applyDefaultFirmware(settings.defaultFirmware);
    if (settings.useRegidTable) setParaTab(&builtInParaTab());
}

DriveSession::~DriveSession() {
    if (port_.isOpen()) port_.close();
}

uint32_t DriveSession::openingBaudRate() const {
    return baudRate() != 0 ? uint32_t(baudRate()) : uint32_t(getPreferredBaudrate());
}

void DriveSession::InitPort(const std::string& name, uint32_t baudRate, uint32_t recordingThread) {
    connectionState_ = kOpening;
    std::string waitFailure;
    bool waited = !hooks_ || hooks_->beforeOpen(waitFailure);
    int32_t opening = ++portOpeningCount;
    getInitInfoStore().startBatch(TranslateString("INFO  init port ") + name + stringPrintf(", %d", int(opening)));
    if (!waited) {
        setOpenFailure(waitFailure);
        closeCom(waitFailure, "", false);
        connectionState_ = kOffline;
        return;
    }
    if (port_.isOpen()) port_.close();
    // This connection's failure names its own error, not one left from an earlier one.
    port_.clearErrorText();
    ++connectAttempts_;
    const MorvexSettings& settings = getMorvexSettings();
    PortSetupSettings setup = portSetupFromSettings(settings);
    platform::pcan::Handle channel = 0;
    bool isCan = pcanChannelFromName(name, channel);
    if (isCan) {
        applyCanTimeouts(records_.can, setup);
        // The channel is the one asked for, not the last one the preferences remember.
        std::string rememberedChannel;
        loadCANPreferences(records_.can, rememberedChannel);
        records_.canChannel = name;
    }
    preparePort(port_, records_, setup, name);
    recording_ = setup.afterClosePortMode != 0;
    port_.clearRecorder();
    port_.setRecordThread(recording_ ? WrapSemaphore::currentThreadId() : 0);

    uint32_t shownRate = isCan ? uint32_t(records_.can.bitRate) : baudRate;
    std::string suffix = stringPrintf(" (%s, %u).", name.c_str(), unsigned(shownRate));
    port_.open(name, baudRate);
    if (port_.isOpen()) {
        connectionState_ = kRefreshing;
        // The firmware version decides the register definitions; a drive that does not
        // answer it is not online. With windows the full refresh reads it.
        // Without windows too the read tries the configured request end: twice with it, once
        // with the transport's own. Else it is asked once more after a failure, once the line is
        // quiet: one late answer or a stray byte at the open does not fail the connect.
        uint32_t raw = 0;
        bool ok = hooks_ ? hooks_->afterOpen(suffix) : readFirmwareTryingRequestEnd(true, firmwareReadAttempts(), raw);
        if (ok) {
            logPrintf("INFO  %s%s firmware=%u\n", TranslateString("Drive is online").c_str(), suffix.c_str(),
                      unsigned(port_.firmwareVersion() & 0xfff));
        } else {
            // A line that keeps sending is no drive that failed to answer: the window says so.
            const std::string flood = port_.floodText();
            setOpenFailure(flood.empty() ? port_.lastErrorText() : flood);
            closeCom("MyFrame::InitPort !updateAll(true) " + port_.errorText(), "", false);
            openFailedWith(true, suffix);
        }
    } else {
        setOpenFailure(port_.lastErrorText());
        closeCom("MyFrame::InitPort unavail", "", false);
        openFailedWith(false, suffix);
    }
    if (port_.isOpen()) {
        readRegisterImage();
        if (recording_ && recordingThread != 0) port_.setRecordThread(recordingThread);
    } else {
        recording_ = false;
        port_.setRecordThread(0);
        port_.clearRecorder();
    }
    connectionState_ = port_.isOpen() ? kOnline : kOffline;
}

int32_t DriveSession::firmwareReadAttempts() { return getMorvexSettings().comReadRequestEOL.size() == 1 ? 3 : 2; }

bool DriveSession::readFirmwareTryingRequestEnd(bool first, int32_t attempts, uint32_t& raw,
                                                const std::function<bool(bool trial)>& beforeAttempt) {
    static std::atomic<int32_t> savedTerminator{-1};  // the transport's own, once per process
    int32_t wanted = -1;
    const std::string& configured = getMorvexSettings().comReadRequestEOL;
    const char* label = "readFirmwareTryingRequestEnd";
    port_.inTransaction(label, [&](ZolmarPort::Transaction& drive) {
        const int32_t own = drive.readRequestEnd();
        if (first && configured.size() == 1 && own >= 0) {
            int32_t unset = -1;
            savedTerminator.compare_exchange_strong(unset, own);
            wanted = (unsigned char)configured[0];
        }
    });
    bool ok = false;
    // A line that keeps sending answers no attempt.
    for (int32_t attempt = 0; attempt < attempts && !ok && port_.floodText().empty(); ++attempt) {
        bool trial = false;
        if (wanted >= 0) {
            // Dropped unrun by a close: no trial, the read below fails on the closed port.
            port_.inTransaction(label, [&](ZolmarPort::Transaction& drive) {
                const int32_t current = drive.readRequestEnd();
                int32_t saved = savedTerminator.load();
                if (current < 0) {
                    wanted = -1;
                } else if (attempt < 2) {
                    drive.setReadRequestEnd(char(wanted));
                    trial = true;
                } else if (saved >= 0 && saved != current) {
                    drive.setReadRequestEnd(char(saved));
                    wanted = -1;
                } else {
                    trial = true;
                }
            });
        }
        if (beforeAttempt && !beforeAttempt(trial)) break;
        // The answer of an attempt that timed out may still come: the next attempt would read
        // it as its reply and fail on its own answer behind it.
        if (attempt > 0) port_.awaitLateAnswer();
        int32_t value = 0;
        ok = port_.readRegisterLocked(Regid(AdvancedZolmarPort::kFirmwareRegister), value, raw, false);
        if (!ok && trial) port_.inTransaction(label, [](ZolmarPort::Transaction& drive) { drive.clearTransportError(); });
    }
    return ok;
}

void DriveSession::readRegisterImage() {
    if (!recording_) return;
    std::vector<Regid> regids;
    ZolmarLoadSave::collectRegisterList(port_, regids, false, false, false);
    RegisterMaps image = port_.recorder();
    for (Regid regid : regids) {
        // A close of the window ends a connect run as its drive worker's job here too.
        if (driveWorkStopRequested()) return;
        regid.setId(regid.idWithoutHalf());
        uint32_t known = 0;
        if (image.find(regid, known)) continue;
        int32_t value = 0;
        uint32_t raw = 0;
        port_.readRegisterLocked(regid, value, raw, false);
    }
}

void DriveSession::closeCom(const std::string& error, const std::string& info, bool allowAfterClose) {
    std::unique_lock<std::mutex> lock(connectionLock_);
    int32_t mode = 0;
    // One loss of the drive is closed once: a second caller that comes while the first
    // closes the port outside the lock finds the close already taken.
    bool wasOpen = port_.isOpen() && !closing_;
    if (wasOpen) {
        closing_ = true;
        if (allowAfterClose && !port_.isVirtual() && !port_.recorder().empty()) {
            int32_t policy = getMorvexSettings().afterClosePortMode;
            mode = error.empty() ? (policy / 10) % 10 : policy % 10;
        }
        // Not under this lock: on the window thread the close runs on the drive worker, whose
        // request may be a close of its own that waits for this lock.
        lock.unlock();
        port_.close();
        lock.lock();
        closing_ = false;
        logPrintf("INFO  COM closed because err=%s, info=%s\n", error.c_str(), info.c_str());
    }
    {
        std::lock_guard<std::mutex> reasonLock(closeReasonLock_);
        if (closeError_.empty()) closeError_ = error;
        if (closeInfo_.empty()) closeInfo_ = info;
    }
    // An InitPort in progress keeps its state and sets the final one itself.
    if (connectionState_.load() != kOpening) connectionState_ = kOffline;
    lastAfterCloseMode_ = mode;
    lock.unlock();
    if (hooks_) hooks_->closed(error, info, wasOpen, mode);
}

std::string DriveSession::closeErrorText() {
    std::lock_guard<std::mutex> lock(closeReasonLock_);
    return closeError_;
}

std::string DriveSession::closeInfoText() {
    std::lock_guard<std::mutex> lock(closeReasonLock_);
    return closeInfo_;
}

bool DriveSession::executeScriptFile(const std::string& names) {
    bool allOk = true;
    for (const std::string& name : splitQuoted(names, ";")) {
        std::string extension = lowerCaseExtension(name);
        if (extension == "qvs" || extension == "qvx") {
            if (!runLineScript(name)) allOk = false;
            continue;
        }
        RegisterScript script(RegisterScript::kExecute);
        int loaded = script.load(name);
        if (loaded != 0 || !port_.isOpen()) {
            if (loaded == 0) logPrintf("ERROR script %s: %s\n", name.c_str(), TranslateString("Drive is offline!").c_str());
            if (loaded != 0 && !script.errorMessage().empty()) setFailureDetail(script.errorMessage());
            allOk = false;
            continue;
        }
        script.setStopCheck([this] { return stopRequested(); });
        if (script.runLines(port_) != 0) allOk = false;
    }
    return allOk;
}

namespace {

// A line script's output as command output: standard output in batch mode, else the
// "Command File" window; the log in both.
class CommandOutput : public ZolmarScriptOutput {
public:
    explicit CommandOutput(DriveSession& session) : session_(session) {}
    void scriptOutput(const std::string& text, bool lineEnd) override {
        session_.commandFileOutput(lineEnd ? text + "\n" : text);
    }

private:
    DriveSession& session_;
};

}  // namespace

bool DriveSession::runLineScript(const std::string& name) {
    // On this thread to its end, the output as command output; no keyboard is read, so a key
    // wait answers at once.
    RegisterScript script(RegisterScript::kExecute);
    script.setFileName(name);
    CommandOutput output(*this);
    auto interpreter = std::make_unique<ZolmarScript>();
    installScriptHostHooks(interpreter->hooks, name);
    interpreter->hooks.output = &output;
    script.attachInterpreter(std::move(interpreter));
    std::string failure;
    if (const std::string why = whyNotReadable(name); !why.empty()) {
        // Compiling or opening nothing must not pass for a run.
        failure = ZolmarScript::statusName(ZolmarScript::kFileNotFound) + " (" + why + ")";
        logPrintf("ERROR line script %s: %s\n", name.c_str(), failure.c_str());
    } else if (!port_.isOpen()) {
        failure = TranslateString("Drive is offline!");
        logPrintf("ERROR line script %s: %s\n", name.c_str(), failure.c_str());
    } else if (script.execute(&port_) != 0) {
        failure = script.errorMessage();
    } else {
        // A stop (a close signal) ends it between two steps, a sleep's included.
        int32_t status = script.runLineScript([this] { return stopRequested(); });
        std::fflush(stdout);
        if (status == ZolmarScript::kFileEnd) return true;
        failure = ZolmarScript::statusName(status) + " line " + std::to_string(script.interpreter()->lineNumber());
        if (stopRequested()) failure += ", " + stopReason();
        logPrintf("ERROR line script %s: %s\n", name.c_str(), failure.c_str());
    }
    setFailureDetail(name + ": " + failure);
    return false;
}

void DriveSession::setOpenFailure(std::string why) {
    // A read's text ends in its reply's trace, empty when nothing came.
    while (!why.empty() && (why.back() == ' ' || why.back() == ',')) why.pop_back();
    openFailure_ = std::move(why);
}

void DriveSession::openFailedWith(bool portOpened, const std::string& suffix) {
    // The reason stands whole beside the failure in the log and the batch mode's error line;
    // the window decides how much of it its status line shows.
    const std::string shown = openFailure_.empty() ? suffix : suffix + " " + openFailure_;
    logPrintf("INFO  %s%s\n", TranslateString(portOpened ? "Drive comm failed" : "Com port unavailable").c_str(),
              shown.c_str());
    if (hooks_) hooks_->openFailed(portOpened, suffix, openFailure_);
}

bool DriveSession::commandOpenPort(const std::string& portName) {
    openFailure_.clear();
    InitPort(portName, openingBaudRate());
    if (connectionState() == kOnline) return true;
    setFailureDetail(openFailure_);
    return false;
}

bool DriveSession::commandClosePort() {
    closeCom("", "commandClosePort", false);
    return true;
}

bool DriveSession::commandReadRegister(Regid regid, uint16_t& value) {
    int32_t signedValue = 0;
    uint32_t raw = 0;
    const bool ok = regid == Regid(AdvancedZolmarPort::kFirmwareRegister)
                        ? readFirmwareTryingRequestEnd(false, firmwareReadAttempts(), raw)
                        : port_.readRegisterLocked(regid, signedValue, raw, false);
    if (!ok) return false;
    value = uint16_t(raw & 0xffff);
    return true;
}

bool DriveSession::commandLoadAndExecuteScript(const std::string& path) { return executeScriptFile(path); }

bool DriveSession::commandRegistersFileToMaps(const std::string& path, RegisterMaps& maps) {
    std::string problem;
    // The widths are checked when the set goes to a drive: none may be connected yet.
    if (ZolmarLoadSave::registersFromFileToMaps(path, maps, nullptr, &problem) == 0) return true;
    setFailureDetail(problem);
    return false;
}

bool DriveSession::commandRegistersMapsToPort(RegisterMaps& maps) {
    if (!port_.isOpen()) return false;
    std::string problem;
    // A stop (a close signal) ends the load between two registers.
    if (ZolmarLoadSave::registersFromMapsToDrive(port_, maps, 0, &problem, [this] { return !stopRequested(); }) == 0) {
        // Records left out are said, not passed over.
        if (!problem.empty())
            messageFunction(problem, TranslateString("Warning"), kMessageIconExclamation | kMessageOk);
        return true;
    }
    setFailureDetail(problem);
    return false;
}

bool DriveSession::commandRegistersPortToMaps(RegisterMaps& maps) {
    if (!port_.isOpen()) {
        setFailureDetail(ZolmarLoadSave::saveFailureText(ZolmarLoadSave::kSavePortClosed));
        return false;
    }
    std::vector<Regid> regids;
    ZolmarLoadSave::selectRegisters(port_, regids, false, false, false);
    if (ZolmarLoadSave::registersFromDriveToMaps(port_, regids, maps, kProgressWidth, [this] { return !stopRequested(); }) == 0)
        return true;
    // A line that began to send without pause, or a drive that stopped answering, ended the
    // reads: that is the reason.
    if (!maps.unreadWhy.empty())
        setFailureDetail(maps.unreadWhy);
    else if (maps.empty())
        setFailureDetail(ZolmarLoadSave::saveFailureText(ZolmarLoadSave::kSaveNothingRead));
    return false;
}

bool DriveSession::commandRegistersWriteMapsToFrom(const std::string& path, RegisterMaps& maps, double version) {
    const int result = ZolmarLoadSave::registersFromMapsToFile(path, maps, version, &port_);
    const std::string missing = "registers not read from the drive" +
                                (maps.unreadWhy.empty() ? "" : " (" + maps.unreadWhy + ")") + ": " +
                                ZolmarLoadSave::registerNames(maps.unread);
    switch (result) {
        case ZolmarLoadSave::kSaveComplete:
            return true;
        case ZolmarLoadSave::kSaveNothingToWrite:
            setFailureDetail("no register to save, no file written");
            break;
        case ZolmarLoadSave::kSavePartly:
            setFailureDetail(missing + "; " + path + " not written, the registers read are in " +
                             ZolmarLoadSave::incompleteFileName(path));
            break;
        case ZolmarLoadSave::kSaveBeside:
            setFailureDetail(missing + "; " + path + " kept as it was, the registers read are in " +
                             ZolmarLoadSave::incompleteFileName(path));
            break;
        default: {
            const std::string why = ZolmarLoadSave::saveFailureText(result);
            setFailureDetail(why.empty() ? "the file could not be written" : "the file could not be written: " + why);
            break;
        }
    }
    return false;
}

bool DriveSession::commandSleep(int32_t milliseconds) {
    // A run asked to stop (the window closing) does not sleep on.
    sleepUnlessStopped(milliseconds, [this] { return stopRequested(); });
    return true;
}

bool DriveSession::commandReadRegidDefFile(const std::string& name) {
    std::string bytes;
    std::string problem;
    if (readWholeFile(name, bytes, &problem, kMaxTextFileBytes) != 0) {
        logPrintf("ERROR register definitions not read from %s\n", name.c_str());
        setFailureDetail(problem);
        return false;
    }
    dropByteOrderMark(bytes);
    DescriptionReader& reader = getDescriptionReader();
    int32_t lineNumber = 0;
    int32_t count = 0;
    for (const std::string& line : splitLines(bytes)) {
        ++lineNumber;
        std::string text = skipSpacesOrEmpty(line.c_str());
        DescriptionReader::stripComment(text);
        if (text.compare(0, 6, "regid=") != 0) continue;
        if (reader.interpretLine(text, name, lineNumber)) ++count;
    }
    logPrintf("INFO  register definitions read from %s: %d\n", name.c_str(), int(count));
    return true;
}

void DriveSession::commandFileOutput(const std::string& output) {
    // Echoed lines of command files and scripts: their control characters written out.
    const std::string text = escapeControlCharacters(output);
    if (commandLineMode_) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
    }
    logWrite(text, false);
    logFlush();
    std::lock_guard<std::mutex> lock(outputLock_);
    if (outputSink_) outputSink_(text);
}

void DriveSession::setOutputSink(OutputSink sink) {
    std::lock_guard<std::mutex> lock(outputLock_);
    outputSink_ = std::move(sink);
}
