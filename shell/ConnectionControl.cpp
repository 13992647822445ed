#include "shell/ConnectionControl.h"

#include "drive/LastPortUser.h"
#include "drive/RegisterWriteGenerations.h"

#include "widgets/DriveWorker.h"
#include "widgets/RegisterBinding.h"
#include "widgets/RegisterViews.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/WrapSemaphore.h"
#include "settings/MorvexSettings.h"
#include "shell/DriveRegisterTable.h"
#include "shell/InitInfoStore.h"
#include "shell/Preferences.h"
#include "shell/RegisterFileCommands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>

namespace {

using Kind = PageRefreshHooks::Kind;

// The page orders of every fan-out, in one place. A stage names its pages' kind and, where the
// cycle reports or shows it, its text; described pages follow where a list says so.
struct Stage {
    Kind kind;
    const char* text;
    bool full;  // the full refresh's progress: a whole step (else half)
};
// The read-only cycle's worker phase; its text names a failed stage.
const std::vector<Stage> kReadOnlyOrder = {
    {Kind::Home, "updateRO Home", false},          {Kind::Settings, "updateRO Einstell", false},
    {Kind::Logic, "updateRO Logik", false},        {Kind::Position, "updateRO Posi", false},
    {Kind::Speed, "updateRO Speed", false},        {Kind::Oscilloscope, "updateRO Oszillo", false},
    {Kind::Diagnosis, "updateRO Diagnose", false}, {Kind::Bus, "updateRO BUS", false},
    {Kind::Monitor, "updateRO Monitor", false},    {Kind::Described, "updateRO extraPages", false}};
// The full refresh (the described pages follow with their names as labels).
const std::vector<Stage> kFullRefreshOrder = {
    {Kind::StatusBar, "UPD StatusBar", false}, {Kind::Position, "UPD Position", true},
    {Kind::Speed, "UPD Speed", false},         {Kind::Settings, "UPD Settings", false},
    {Kind::Logic, "UPD Logic", false},         {Kind::Oscilloscope, "UPD Oscillo", true},
    {Kind::Diagnosis, "UPD Diagnosis", false}, {Kind::Bus, "UPD Bus", true},
    {Kind::Monitor, "UPD Monitor", false},     {Kind::Home, "UPD Home", true}};
// The register-written notice: the drive status bar follows every notice, the bus page waits
// for its periodic cycle.
const std::vector<Kind> kNoticeOrder = {Kind::Settings,     Kind::Logic,     Kind::Monitor,   Kind::Speed,
                                        Kind::Position,     Kind::Oscilloscope, Kind::Diagnosis, Kind::StatusBar,
                                        Kind::Home,         Kind::Described};
// The units change (the described pages follow); the drive status bar's Test box follows
// the pages.
const std::vector<Kind> kUnitsOrder = {Kind::Home,  Kind::Settings,     Kind::Speed,     Kind::Position, Kind::Logic,
                                       Kind::Oscilloscope, Kind::Diagnosis, Kind::Bus, Kind::Monitor, Kind::StatusBar};
// The online switch of the pages' controls.
const std::vector<Kind> kOnlineControlsOrder = {Kind::StatusBar, Kind::Diagnosis, Kind::Oscilloscope,
                                                Kind::Settings,  Kind::Logic,     Kind::Monitor};

constexpr int32_t kStatusRegister = 0x40;
constexpr int32_t kSerialBootRegister = 0xb0;
constexpr int32_t kMessageInfo = kMessageIconInformation | kMessageOk;

// Waits until `done` holds or the time is up; the flags it watches are set by other threads.
template <typename Condition>
bool waitFor(Condition done, int32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The connection command a connect job on this thread carries out (0: none).
thread_local uint64_t connectJobOfThisThread = 0;

std::string axisText(uint32_t raw) {
    std::string text = TranslateString("Achse:") + " ";
    for (int shift = 0; shift < 32; shift += 8) {
        char c = char((raw >> shift) & 0xff);
        if (c != 0) text += c;  // a name shorter than four characters ends in zero bytes
    }
    return text;
}

}  // namespace

std::string shortFailureReason(const std::string& reason) {
    if (reason.size() <= kShortReasonBytes) return reason;
    std::string cause = reason;
    if (const size_t last = reason.rfind(": "); last != std::string::npos && last + 2 < reason.size())
        cause = reason.substr(last + 2);
    if (cause.size() <= kShortReasonBytes) return cause;
    // Cut where a character starts, never inside one of UTF-8's multi-byte sequences.
    size_t cut = kShortReasonBytes - 1;
    while (cut > 0 && (static_cast<unsigned char>(cause[cut]) & 0xc0) == 0x80) --cut;
    return cause.substr(0, cut) + "…";
}

ConnectionControl::ConnectionControl(DriveSession& session, ShellWindowSide& window, Timing timing)
    : session_(session), window_(window), timing_(timing) {
    session_.setConnectionHooks(this);
    axisShown_ = registerViews().showRegisters([] { return std::vector<Regid>{Regid(kAxisRegister)}; },
                                               [this] { rereadAxis(); });
}

ConnectionControl::~ConnectionControl() {
    stopRefreshThreads();
    cancelAfterCloseTimer();
    session_.setConnectionHooks(nullptr);
    handOff_.close();
}

void ConnectionControl::setShownPages(std::vector<PageRefreshHooks*> pages) {
    std::lock_guard<std::mutex> lock(pagesLock_);
    shownPages_ = std::move(pages);
}

std::vector<PageRefreshHooks*> ConnectionControl::pagesInOrder(const std::vector<Kind>& order, bool withDescribed) {
    std::vector<PageRefreshHooks*> pages;
    {
        std::lock_guard<std::mutex> lock(pagesLock_);
        pages = shownPages_;
    }
    std::vector<PageRefreshHooks*> ordered;
    for (Kind kind : order)
        for (PageRefreshHooks* page : pages)
            if (page->kind() == kind) ordered.push_back(page);
    if (withDescribed)
        for (PageRefreshHooks* page : pages)
            if (page->kind() == Kind::Described) ordered.push_back(page);
    return ordered;
}

// Asked on the window thread too: the port answers without its lock, which would keep the
// window waiting for another thread's request.
bool ConnectionControl::portOpen() { return port().isOpen(); }

// ---------------------------------------------------------------- connection

void ConnectionControl::InitPort(const std::string& name) {
    const uint32_t rate = uint32_t(getPreferredBaudrate());
    DriveWorker* worker = getDriveWorker();
    if (worker == nullptr || !onUiThread() || worker->onWorker()) {
        session_.InitPort(name, rate);
        return;
    }
    // The firmware read with its attempts and the full refresh take a read time-out per
    // unanswered request: the window goes on answering meanwhile. A close that comes now
    // resets the status line, as for a drive that was shown.
    window_.setStatusText(ShellWindowSide::kConnectionField, TranslateString("Connecting…"));
    statusShowsDrive_ = true;
    onlineText_.clear();
    const uint64_t command = connectCommands_.load();
    // The window thread records the image from the connect on, as when it connected itself.
    const uint32_t recorder = WrapSemaphore::currentThreadId();
    ++connectJobs_;
    runLongOnDriveWorker(handOff_, [this, name, rate, command, recorder] {
        connectJobOfThisThread = command;
        // Given up before it began (another command came first): it touches nothing.
        if (!connectGivenUp()) session_.InitPort(name, rate, recorder);
        connectJobOfThisThread = 0;
        --connectJobs_;
    });
}

bool ConnectionControl::connectGivenUp() const {
    const uint64_t job = connectJobOfThisThread;
    return job != 0 && (job != connectCommands_.load() || driveWorkStopRequested());
}

bool ConnectionControl::beforeOpen(std::string& failure) {
    if (connectGivenUp()) {
        failure = "MyFrame::InitPort given up";
        return false;
    }
    // A close's pending image must not replace the connection made now, whoever opens it.
    cancelAfterCloseTimer();
    bool idle = waitFor([this] { return inUpdateReadOnly_.load() != 1 && inUpdateStatusBar_.load() != 1; },
                        timing_.cycleWaitMs);
    if (idle) return true;
    failure = inUpdateReadOnly_.load() == 1 ? "MyFrame::InitPort inUpdateReadOnly==_YES"
                                             : "MyFrame::InitPort inUpdateStatusBar==_YES";
    return false;
}

bool ConnectionControl::afterOpen(const std::string& suffix) {
    // "Connecting…" stands until the drive answered the full refresh.
    const bool ok = updateAll(true) && !connectGivenUp();
    if (ok) {
        std::string online = TranslateString("Drive is online") + suffix;
        onUi([this, online] {
            window_.setStatusText(ShellWindowSide::kConnectionField, online);
            onlineText_ = online;
            unreadShown_.clear();
            statusShowsDrive_ = true;
            setOnlineControls(true);
            window_.updatePageSet();
            window_.driveConnected();
        });
    }
    return ok;
}

void ConnectionControl::openFailed(bool portOpened, const std::string& suffix, const std::string& reason) {
    // A connect the user gave up (Offline, another port) leaves the line to that command.
    if (connectGivenUp()) return;
    // The failure first, then as much of its reason as the line has room for; never so much
    // that the firmware and axis fields lose their place.
    const std::string failed = TranslateString(portOpened ? "Drive comm failed" : "Com port unavailable") + suffix;
    const std::string shortReason = shortFailureReason(reason);
    const std::string text = shortReason.empty() ? failed : failed + " " + shortReason;
    const std::string whole = shortReason == reason ? std::string() : failed + " " + reason;
    onUi([this, text, whole] { window_.setStatusTextWithWhole(ShellWindowSide::kConnectionField, text, whole); });
}

void ConnectionControl::closeCom(const std::string& error, const std::string& info, bool allowAfterClose) {
    if (portOpen()) onUi([this] { window_.stopOscilloscope(); });
    session_.closeCom(error, info, allowAfterClose);
}

void ConnectionControl::closeComAsked(const std::string& info, bool allowAfterClose, std::function<void()> then) {
    // Asked before the close on the same lane: the capture stops while the port is still open.
    if (portOpen() && onUiThread()) window_.stopOscilloscope();
    runOnDriveWorker(handOff_, [this, info, allowAfterClose] { closeCom("", info, allowAfterClose); }, std::move(then));
}

void ConnectionControl::closed(const std::string& error, const std::string& info, bool wasOpen, int32_t mode) {
    (void)error, (void)info;
    commErrorCount_ = 0;
    // A connect given up leaves menus and status line to the command that gave it up (which
    // closed the port itself).
    if (connectGivenUp()) return;
    // Menus, status line and pages belong to the user-interface thread; a worker that went
    // offline hands this part over.
    const bool ownConnect = connectJobOfThisThread != 0;
    onUi([this, wasOpen, ownConnect] { closedOnUi(wasOpen, ownConnect); });
    if (mode != 0) startAfterCloseTimer(mode);
}

void ConnectionControl::checkConnection(int32_t menuId) {
    checkedConnection_ = menuId;
    window_.checkConnectionMenu(menuId);
}

void ConnectionControl::closedOnUi(bool wasOpen, bool ownConnect) {
    // A close handed over by a worker can arrive after the user opened a port or viewed a
    // file, or while a connect the user chose runs: the window then shows that, not this close.
    if (portOpen()) return;
    if (!ownConnect && connectJobs_.load() > 0 && checkedConnection_ != kMenuOffline) return;
    // A port closed behind the window's back (Serial Boot closes it with its last write)
    // still takes the drive's texts off the status line.
    if (wasOpen || statusShowsDrive_) {
        statusShowsDrive_ = false;
        onlineText_.clear();
        const std::string flood = port().floodText();
        window_.setStatusText(ShellWindowSide::kConnectionField,
                              TranslateString("Drive is offline.") + (flood.empty() ? "" : " " + flood));
        window_.setStatusText(ShellWindowSide::kFirmwareField, TranslateString("Firmware:") + " -");
        window_.setStatusText(ShellWindowSide::kAxisField, TranslateString("Achse:") + " -");
    }
    checkConnection(kMenuOffline);
    setOnlineControls(false);
    window_.setTitleText("");
}

bool ConnectionControl::countCommError(bool ok, const std::string& error, const std::string& info) {
    if (ok) {
        commErrorCount_ = 0;
        return true;
    }
    // A line that keeps sending does not come back by itself: no reply on it can be trusted.
    if (const std::string flood = port().floodText(); !flood.empty()) {
        closeCom(error + ": " + flood, info, true);
        return false;
    }
    if (++commErrorCount_ > kCommErrorLimit) {
        closeCom(error, info, true);
        return false;
    }
    return true;
}

void ConnectionControl::setOnlineControls(bool online) {
    // Gone offline: no value of the drive counts for the next connect (every reconnect passes
    // here; the connect's own fill comes before its online switch).
    if (!online) registerViews().forgetAll();
    window_.setStatusBlinking(!(online && !port().isVirtual()));
    for (PageRefreshHooks* page : pagesInOrder(kOnlineControlsOrder, false))
        page->setOnlineControls(online);
    for (int32_t id : menuIdsEnabledBy(MenuEnable::kOnline)) window_.enableMenuItem(id, online);
    for (int32_t id : menuIdsEnabledBy(MenuEnable::kOffline)) window_.enableMenuItem(id, !online);
    // The read-only cycle enables them again while the drive is idle.
    if (!online) setFileMenuEnabled(false);
}

void ConnectionControl::setFileMenuEnabled(bool enable) {
    for (int32_t id : menuIdsEnabledBy(MenuEnable::kDriveIdle)) window_.enableMenuItem(id, enable);
}

void ConnectionControl::onComChange(int32_t menuId) {
    // A connect still running for an earlier command gives up.
    ++connectCommands_;
    if (menuId != kMenuOffline && portOpen()) {
        // Close first; the command comes back once the close is through and connects.
        // A connection command chosen meanwhile (Offline) is the user's last word.
        const uint64_t command = connectCommands_.load();
        closeComAsked("OnComChange Online Reconnect", false, [this, menuId, command] {
            if (!portOpen() && connectCommands_.load() == command) window_.postMenuCommand(menuId);
        });
        return;
    }
    checkConnection(menuId);
    window_.setTitleText("");
    if (menuId == kMenuOffline) {
        closeComAsked("OnComChange Offline", true);
    } else if (menuId >= kMenuCom1 && menuId <= kMenuCom8) {
        InitPort(stringPrintf("COM%d", int(menuId - kMenuCom1 + 1)));
    } else if (menuId == kMenuConnectCAN) {
        CANParameters can;
        std::string channel = "PCAN_USBBUS6";  // without a "CANport" preference
        loadCANPreferences(can, channel);
        InitPort(channel);
    }
}

void ConnectionControl::onBaudrate(int32_t menuId) {
    bool fast = menuId == kMenuBaud115200;
    setPreferredBaudrate(fast ? 115200 : 9600);
    // Choosing the rate already checked unchecks its item in the toolkit: check it again.
    window_.checkMenuItem(menuId, true);
    window_.checkMenuItem(fast ? kMenuBaud9600 : kMenuBaud115200, false);
}

void ConnectionControl::onSerialBoot() {
    if (portOpen()) window_.stopOscilloscope();
    auto booted = std::make_shared<bool>(false);
    runOnDriveWorker(
        handOff_,
        [this, booted] {
            *booted = port().writeRegisterAndOffline(Regid(kSerialBootRegister), 0);
            closeCom("", "OnSerialBoot", false);
        },
        [booted] {
            if (*booted)
                messageFunction(TranslateString("Drive set into serial boot modus and Morvex has gone offline!"),
                                TranslateString("Information"), kMessageInfo);
            else
                messageFunction(TranslateString("Fehler beim Senden des Kommandos FUN_SERIALBOOT!"),
                                TranslateString("Error"), kMessageErrorStyle);
        });
}

void ConnectionControl::shutdown() {
    if (shutDown_) return;
    shutDown_ = true;
    // The workers that write to the drive have ended (the window's close stops them first);
    // the refresh cycles end next, and only then the port closes: nothing reaches the drive
    // after the last value a worker left in it.
    logPrintf("INFO  Frame::OnClose threadRO\n");
    stopThreads_ = true;
    if (roThread_.joinable()) roThread_.join();
    logPrintf("INFO  Frame::OnClose threadStatusBar\n");
    stopRefreshThreads();
    cancelAfterCloseTimer();
    logPrintf("INFO  Frame::OnClose port\n");
    {
        LastPortUserScope everyWorkerEnded;
        closeCom("", "OnClose", false);
    }
    handOff_.close();
}

bool ConnectionControl::showRegisterFileFromMaps(const std::string& title, const RegisterMaps& maps,
                                                 std::function<void()> shown) {
    uint32_t firmware = uint32_t(port().defaultFirmware());
    Regid firmwareRegister(AdvancedZolmarPort::kFirmwareRegister);
    auto found16 = maps.values16.find(firmwareRegister);
    auto found32 = maps.values32.find(firmwareRegister);
    if (found16 != maps.values16.end())
        firmware = found16->second;
    else if (found32 != maps.values32.end())
        firmware = found32->second;
    // The port that serves the file instead of a drive: the connection shown so far closes first.
    auto serveFile = [this, maps, firmware] {
        if (portOpen()) closeCom("", "OnShowFile", false);
        port().openVirtual(maps, int32_t(firmware & 0xfff));
    };
    DriveWorker* worker = getDriveWorker();
    if (worker == nullptr || !onUiThread() || worker->onWorker()) {
        serveFile();
        showFileOnUi(title);
        const bool read = updateAll(false);
        if (!read) closeCom("MyFrame::showRegisterFileFromMaps !updateAll()", "", false);
        if (shown) shown();
        return read;
    }
    // The port changes on the drive worker in the order of the user's other drive work; the
    // window shows the file once the port serves it, and the pages read the file's image on
    // the long lane, as they read a drive (a failure closes the view there).
    if (portOpen()) window_.stopOscilloscope();
    runOnDriveWorker(handOff_, serveFile, [this, title, shown = std::move(shown)] {
        showFileOnUi(title);
        runLongOnDriveWorker(handOff_, [this] {
            if (!updateAll(false)) closeCom("MyFrame::showRegisterFileFromMaps !updateAll()", "", false);
        });
        if (shown) shown();
    });
    return true;
}

void ConnectionControl::showFileOnUi(const std::string& title) {
    checkConnection(kMenuViewFile);
    window_.setStatusText(ShellWindowSide::kConnectionField, TranslateString("File is shown."));
    statusShowsDrive_ = true;
    onlineText_.clear();
    window_.setTitleText(fileNamePart(title));
    rememberRegisterFile(title, true);
    setOnlineControls(true);
    window_.refreshVisibility(true);
    window_.updatePageSet();
}

void ConnectionControl::startAfterCloseTimer(int32_t mode) {
    // Two closes on two threads must not both start a timer thread in the same slot.
    std::lock_guard<std::mutex> control(timerControl_);
    endTimerThread();
    std::lock_guard<std::mutex> lock(timerLock_);
    uint64_t generation = ++timerGeneration_;
    timerPending_ = true;
    timerThread_ = std::thread([this, mode, generation] {
        std::unique_lock<std::mutex> wait(timerLock_);
        bool cancelled = timerWake_.wait_for(wait, std::chrono::milliseconds(timing_.afterCloseMs),
                                             [&] { return timerGeneration_ != generation; });
        if (cancelled) return;
        handOff_.post([this, mode, generation] {
            {
                // A connection made after the timer fired still wins over the image.
                std::lock_guard<std::mutex> still(timerLock_);
                if (timerGeneration_ != generation) return;
                timerPending_ = false;
            }
            onAfterClose(mode);
        });
    });
}

void ConnectionControl::cancelAfterCloseTimer() {
    std::lock_guard<std::mutex> control(timerControl_);
    endTimerThread();
}

void ConnectionControl::endTimerThread() {
    std::thread ending;
    {
        std::lock_guard<std::mutex> lock(timerLock_);
        ++timerGeneration_;
        timerPending_ = false;
        ending = std::move(timerThread_);
    }
    timerWake_.notify_all();
    if (ending.joinable()) ending.join();
}

bool ConnectionControl::afterClosePending() const {
    std::lock_guard<std::mutex> lock(timerLock_);
    return timerPending_;
}

void ConnectionControl::onAfterClose(int32_t mode) {
    RegisterMaps image = port().recorder();
    if (image.empty() || mode < 1 || mode > 3) return;
    // The save asks the port that serves the image, after the pages' reading of it.
    showRegisterFileFromMaps(TranslateString("after close unsaved"), image, [this, mode] {
        if (mode == 2) {
            window_.postMenuCommand(kMenuSaveRegisters);
        } else if (mode == 3 && afterCloseSave_) {
            // The automatic name comes from the translation table; a name with a folder is
            // taken as it stands and is not remembered as the user's choice.
            std::string name = TranslateString("after close save");
            std::string folder = getRegisterDataDirectory();
            bool explicitName = name.find_first_of("/\\") != std::string::npos;
            if (explicitName) {
                folder = folderPart(name);
                name = fileNamePart(name);
            }
            if (name == "lastused") name = getRegisterDataFilename();
            std::string path = joinPath(folder, name);
            afterCloseSave_(path, !explicitName, [this, path, explicitName](bool complete) {
                if (complete && explicitName) window_.setTitleText(path);
            });
        }
    });
}

// ---------------------------------------------------------------- refresh

void ConnectionControl::startRefreshThreads() {
    stopThreads_ = false;
    sbThread_ = std::thread([this] { tickLoop(sbTick_, timing_.statusBarDivider, false); });
    roThread_ = std::thread([this] { tickLoop(roTick_, timing_.readOnlyDivider, true); });
}

void ConnectionControl::stopRefreshThreads() {
    stopThreads_ = true;
    if (roThread_.joinable()) roThread_.join();
    if (sbThread_.joinable()) sbThread_.join();
}

void ConnectionControl::tickLoop(std::atomic<int32_t>& tick, int32_t divider, bool readOnly) {
    while (!stopThreads_.load()) {
        if (++tick >= divider) {
            tick = 0;
            if (readOnly)
                updateReadOnly();
            else
                updateStatusBar();
        }
        if (stopThreads_.load()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(timing_.tickMs));
    }
    port().driveLock().removeThread();
}

bool ConnectionControl::updateReadOnly() {
    int32_t idle = 0;
    if (!inUpdateReadOnly_.compare_exchange_strong(idle, 1)) return false;
    // The previous user-interface phase must be through before the next worker phase reads.
    // While a connect runs beside the window its full refresh fills the pages: an offline
    // phase now would show them offline after it.
    const int32_t state = session_.connectionState();
    const bool connecting = state == DriveSession::kOpening || state == DriveSession::kRefreshing;
    int32_t expected = kRoIdle;
    if (connecting || inUpdateAll_.load() != 0 || !roCycleState_.compare_exchange_strong(expected, kRoWorkerDone)) {
        inUpdateReadOnly_ = 0;
        return false;
    }
    // With the log's periodic flush asked for, the log reaches the disk every 20 s at most.
    if ((getMorvexSettings().outputOptions & 0x80) != 0 && secondsSinceStart() - lastLogFlush_ >= 20.0) {
        lastLogFlush_ = secondsSinceStart();
        logFlush();
    }
    auto finish = [this](bool readOnline) { handOff_.post([this, readOnline] { roGuiPhase(readOnline); }); };
    if (session_.connectionState() != DriveSession::kOnline) {
        inUpdateReadOnly_ = 2;
        finish(false);
        inUpdateReadOnly_ = 0;
        return true;
    }
    port().readCacheCycle(true);
    bool ok = true;
    bool driveIdle = false;
    std::string stage;
    if (portOpen()) {
        if (port().isVirtual()) {
            driveIdle = true;
        } else {
            int32_t value = 0;
            uint32_t raw = 0;
            if (port().readRegisterLocked(Regid(kStatusRegister), value, raw, false)) {
                driveIdle = (raw & 1) == 0;
            } else {
                ok = false;
                stage = "updateRO STATUS";
            }
        }
        window_.refreshSharedVariables();
        for (const Stage& step : kReadOnlyOrder) {
            for (PageRefreshHooks* page : pagesInOrder({step.kind}, false)) {
                if (!ok) break;
                stage = step.text;
                ok = page->updateReadOnly();
            }
        }
        countCommError(ok, stage, "MyFrame::updateReadOnly");
    }
    port().readCacheCycle(false);
    inUpdateReadOnly_ = 2;
    // A close that came while the post waited has disabled the items for good: only a drive
    // still online may enable them.
    if (ok)
        handOff_.post([this, driveIdle] {
            if (session_.connectionState() == DriveSession::kOnline) setFileMenuEnabled(driveIdle);
        });
    finish(true);
    inUpdateReadOnly_ = 0;
    return ok;
}

void ConnectionControl::roGuiPhase(bool readOnline) {
    if (roCycleState_.load() == kRoIdle) return;
    const int32_t state = session_.connectionState();
    // A cycle that read nothing because the drive was offline, shown after a connect began:
    // the connect's full refresh fills the pages, and an offline phase now would blank them.
    if (!readOnline && state != DriveSession::kOffline) {
        roCycleState_ = kRoIdle;
        return;
    }
    const bool online = state == DriveSession::kOnline;
    if (roCycleState_.load() == kRoWorkerDone) {
        window_.applySharedVariables();
        if (!online) window_.refreshSharedVariables();
        roCycleState_ = kRoUiPhase;
    }
    window_.readOnlyUiPhase(online, relabelPending_.load());
    relabelPending_ = false;
    if (online && readOnline) askUnreadRegisters();
    roCycleState_ = kRoIdle;
}

void ConnectionControl::askUnreadRegisters() {
    // A page's fill still on its way shows its readings before it ends: its controls are not
    // asked twice.
    if (pageFillsWaiting_ > 0) return;
    registerViews().askUnread(RegisterViews::kUnreadAskedPerCycle);
    // The connection's text names the registers the line keeps from the window, as long as it
    // shows the drive.
    const std::vector<Regid> unread = registerViews().unread();
    if (!statusShowsDrive_ || onlineText_.empty() || unread == unreadShown_) return;
    unreadShown_ = unread;
    if (unread.empty()) {
        window_.setStatusText(ShellWindowSide::kConnectionField, onlineText_);
        return;
    }
    std::string names;
    for (const Regid& regid : unread) names += (names.empty() ? "" : ", ") + regid.toString();
    const std::string missing = "registers not read from the drive: ";
    const std::string whole = onlineText_ + " " + missing + names;
    const std::string shortNames = shortFailureReason(names);
    const std::string text = onlineText_ + " " + missing + shortNames;
    window_.setStatusTextWithWhole(ShellWindowSide::kConnectionField, text, shortNames == names ? "" : whole);
}

bool ConnectionControl::updateStatusBar() {
    int32_t state = session_.connectionState();
    if (inUpdateAll_.load() != 0 || (state != DriveSession::kOffline && state != DriveSession::kOnline)) return true;
    int32_t idle = 0;
    if (!inUpdateStatusBar_.compare_exchange_strong(idle, 1)) return true;
    std::vector<PageRefreshHooks*> statusBars = pagesInOrder({Kind::StatusBar}, false);
    if (portOpen() && state == DriveSession::kOnline) {
        statusBarWasOnline_ = true;
        // Without a drive status bar the cycle asks the drive nothing: it must not count as a
        // success, or it would clear the read-only cycle's failures and a silent drive would
        // never go offline.
        if (!statusBars.empty()) {
            port().readCacheCycle(true, true);
            bool ok = true;
            for (PageRefreshHooks* page : statusBars) ok = ok && page->updateStatus(commErrorCount());
            // Its readings reach the status bar once the cycle's closing drain proved them.
            port().readCacheCycle(false);
            bool stillOnline = countCommError(ok, "updateStatusBar Errors", "");
            if (!ok) {
                inUpdateStatusBar_ = 0;
                if (!stillOnline) statusBarWasOnline_ = false;
                return false;
            }
        }
    } else if (!portOpen() && statusBarWasOnline_.load()) {
        closeCom("", "updateStatusBar wasOnline", true);
        statusBarWasOnline_ = false;
    }
    inUpdateStatusBar_ = 0;
    return true;
}

bool ConnectionControl::readFirmwareWithRetries(bool first) {
    uint32_t raw = 0;
    // A trial with a foreign request end fails loudly on other drives; keep that out of the
    // start-up warnings.
    const bool ok = session_.readFirmwareTryingRequestEnd(first, timing_.firmwareAttempts, raw, [this](bool trial) {
        setInitInfoCollecting(!trial);
        return !connectGivenUp();
    });
    setInitInfoCollecting(true);
    if (!ok) return false;
    std::string text = formatFirmwareText(raw);
    onUi([this, text] { window_.setStatusText(ShellWindowSide::kFirmwareField, text); });
    return true;
}

bool ConnectionControl::updateAll(bool afterConnect) {
    if (!portOpen()) return false;
    int32_t idle = 0;
    if (!inUpdateAll_.compare_exchange_strong(idle, 2)) return false;
    // The periodic cycles see the flag at their next tick; a cycle already reading ends
    // first, so the full refresh never meets one half-way.
    waitFor([this] { return inUpdateReadOnly_.load() != 1 && inUpdateStatusBar_.load() == 0; }, timing_.cycleWaitMs);
    bool ui = onUiThread();
    // On a worker the pages' user-interface phase may change what they read (indexed
    // registers): the one still queued runs first, and theirs of this refresh before the next
    // worker phase. A user-interface thread that does not come in time is not waited for.
    const bool holdsCycle = !ui && waitFor([this] {
        int32_t idle = kRoIdle;
        return roCycleState_.compare_exchange_strong(idle, kRoFullRefresh);
    }, timing_.cycleWaitMs);
    std::vector<PageRefreshHooks*> updated;
    if (ui) window_.setBusy(true);
    int32_t progress = 10;
    auto show = [&](const std::string& label) {
        if (ui) window_.showProgress(progress, label);
    };
    show("");
    bool ok = false;
    // A connect tolerates one late answer in each of its reads (the firmware read has its
    // attempts of its own).
    std::optional<ZolmarPort::ReaskFailedReads> reask;
    try {
        ok = readFirmwareWithRetries(afterConnect);
        if (afterConnect) reask.emplace();
        if (ok) ok = readRegidTableFromDrive(port(), getMorvexSettings().regList, getMorvexSettings().regidTableFromDrive == 1);
        if (ok) ok = fillProven([this] {
            int32_t value = 0;
            uint32_t raw = 0;
            const uint64_t epoch = registerViews().epoch();
            if (!port().readRegisterLocked(Regid(kAxisRegister), value, raw, false)) return false;
            onUi([this, raw, epoch] { showAxis(raw, epoch); });
            return true;
        });
        if (ok) {
            show("EVL Feedback");
            window_.refreshSharedVariables();
            progress += 10;
        }
        for (const auto& [kind, label, full] : kFullRefreshOrder) {
            show(label);
            // A close or a given-up connect ends the refresh between pages.
            if (ok && (driveWorkStopRequested() || connectGivenUp())) ok = false;
            for (PageRefreshHooks* page : pagesInOrder({kind}, false)) {
                if (ok) ok = fillProven([this, page] { return page->updateAll(commErrorCount()); });
                if (ok) updated.push_back(page);
            }
            progress = std::max(progress, progress / 10 * 10 + (full ? 10 : 5));
        }
        if (ok && afterConnect) onUi([this] { window_.refreshVisibility(false); });
        std::vector<PageRefreshHooks*> described = pagesInOrder({}, true);
        for (size_t i = 0; i < described.size() && ok; ++i) {
            show("UPD " + described[i]->name());
            ok = fillProven([this, page = described[i]] { return page->updateAll(commErrorCount()); });
            if (ok) updated.push_back(described[i]);
            progress = std::max(progress, progress / 10 * 10 + int32_t(i * 10 / described.size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MyFrame::updateAll catch(const std::exception &e) e.what(): \"%s\"\n",
                     e.what() ? e.what() : "NULL");
        ok = false;
    } catch (const int& e) {
        std::fprintf(stderr, "MyFrame::updateAll catch (const int &e) e: 0x%08x\n", unsigned(e));
        ok = false;
    }
    progress = 100;
    show("");
    if (ok) commErrorCount_ = 0;
    // The window's connect runs on the drive worker: its repaint goes to the window thread.
    if (getMorvexSettings().refreshPageAfterConnect) onUi([this] { window_.repaintSelectedPage(); });
    if (!ui) {
        // Each page shows what it read in a piece of work of its own: the window takes the
        // user's input between two pages instead of after all of them.
        for (PageRefreshHooks* page : updated) handOff_.post([page] { page->finishUpdateAll(); });
        const bool posted = handOff_.post([this, holdsCycle] {
            if (holdsCycle) roCycleState_ = kRoIdle;
        });
        if (!posted && holdsCycle) roCycleState_ = kRoIdle;
    }
    inUpdateAll_ = 0;
    if (ui) window_.setBusy(false);
    return ok;
}

void ConnectionControl::fillPageOnDriveWorker(PageRefreshHooks& page) {
    ++pageFillsWaiting_;
    runLongOnDriveWorker(
        handOff_,
        [this, &page] {
            if (!portOpen() || driveWorkStopRequested()) return;
            ZolmarPort::ReaskFailedReads reask;
            // A close ends the fill within the request on the line: the pages' reads have no
            // stop check of their own between registers.
            ZolmarPort::GiveUpScope closing(getDriveWorker()->stopFlag());
            fillProven([&] { return page.updateAll(commErrorCount()); });
        },
        [this, &page] {
            --pageFillsWaiting_;
            page.finishUpdateAll();
        });
}

bool ConnectionControl::fillProven(const std::function<bool()>& fill) {
    // A display whose reading was dropped keeps no value of another register; the read-only
    // cycles ask it again (askUnreadRegisters) until it shows the drive's value.
    ZolmarPort::ProvenReadings proof(port());
    const bool ok = fill();
    proof.prove();
    return ok;
}

void ConnectionControl::showAxis(uint32_t raw, uint64_t epoch) {
    window_.setStatusText(ShellWindowSide::kAxisField, axisText(raw));
    axisShown_.proven(epoch);
}

void ConnectionControl::rereadAxis() {
    // The worker holds value types and the port only: the window may be gone when it runs.
    ZolmarPort* drive = &port();
    struct Reading {
        uint64_t epoch = 0;
        ReadingStamp stamp;
        std::optional<uint32_t> raw;
    };
    auto reading = std::make_shared<Reading>();
    runOnDriveWorker(
        handOff_,
        [drive, reading] {
            // It stands in for the connect's read, which a late answer does not fail either.
            ZolmarPort::ReaskFailedReads reask;
            reading->epoch = registerViews().epoch();
            reading->stamp = ReadingStamp::start(regidList(Regid(kAxisRegister)));
            int32_t value = 0;
            uint32_t raw = 0;
            if (drive->readRegisterLocked(Regid(kAxisRegister), value, raw, false)) reading->raw = raw;
        },
        [this, reading] {
            if (reading->raw) {
                showIfCurrent(reading->stamp, regidList(Regid(kAxisRegister)),
                              [&] { showAxis(*reading->raw, reading->epoch); });
            }
            axisShown_.answered();
        });
}

void ConnectionControl::onRegisterWritten(const RegisterWrittenNotice& notice) {
    // The controls follow a write with the value its notice carries. While the drive worker
    // has work (an EEPROM store keeps it for 2 s) the notice waits for its turn on the
    // worker's short lane, so that it is followed after the writes queued before it; later
    // notices wait behind it, so that they are followed in their order.
    DriveWorker* worker = getDriveWorker();
    if (worker != nullptr && onUiThread() && !worker->onWorker() && (worker->busy() || noticesWaiting_ > 0)) {
        ++noticesWaiting_;
        runOnDriveWorker(handOff_, [] {}, [this, notice] {
            --noticesWaiting_;
            followWrite(notice);
        });
        return;
    }
    followWrite(notice);
}

void ConnectionControl::followWrite(const RegisterWrittenNotice& notice) {
    // The controls of the written register on every page follow with the value the notice
    // carries, without the drive (this is the window thread).
    bool current = notice.values.empty();
    for (const TakenWrite& value : notice.values)
        current = registerWriteGenerations().lastTaken(value.regid, value.serial) || current;
    // A later write of each register came first: its own notice shows it.
    if (!current) return;
    // The registers' views first: the controls computed from a written register follow it.
    registerViews().follow(notice, port());
    if (const TakenWrite* axis = notice.currentValueOf(Regid(kAxisRegister)))
        showAxis(axis->raw, registerViews().epoch());
    // The drive status bar follows every notice; the bus page waits for its periodic cycle.
    std::vector<PageRefreshHooks*> pages;
    {
        std::lock_guard<std::mutex> lock(pagesLock_);
        pages = shownPages_;
    }
    for (Kind kind : kNoticeOrder)
        for (PageRefreshHooks* page : pages)
            if (page->kind() == kind) page->onRegisterWritten(notice);
}

void ConnectionControl::notifyRegisterWritten(const RegisterWrittenNotice& notice) {
    onUi([this, notice] { onRegisterWritten(notice); });
}

RegisterWriteWatch::Listener ConnectionControl::noticeOfEachWrite() {
    // The port tells a write under its lock: the notice is always posted, never run there.
    return [this, post = handOff_.poster()](const TakenWrite& write) {
        if (!port().isOpen() || write.regid.id() == 0) return;
        RegisterWrittenNotice notice;
        notice.regids.assign(write.regid);
        notice.values.push_back(write);
        post([this, notice = std::move(notice)] { onRegisterWritten(notice); });
    };
}

bool ConnectionControl::refreshUnits(int32_t unitsMode) {
    bool ok = true;
    for (PageRefreshHooks* page : pagesInOrder(kUnitsOrder, true)) {
        ok = page->refreshUnits(unitsMode);
        if (!ok) break;
    }
    return ok;
}

void ConnectionControl::postUpdateAll() {
    if (session_.connectionState() != DriveSession::kOnline && !port().isVirtual()) return;
    // Asked for on any thread, run on the drive worker's long lane behind the long work before
    // it (at once on the user-interface thread where there is none).
    handOff_.post([this] {
        runLongOnDriveWorker(handOff_, [this] {
            if (!updateAll(false)) closeCom("MyFrame::OnUpdateAll", "", true);
        });
    });
}

void ConnectionControl::postUpdateUnits(int32_t unitsMode) {
    if (session_.connectionState() != DriveSession::kOnline && !port().isVirtual()) return;
    handOff_.post([this, unitsMode] {
        if (!refreshUnits(unitsMode)) closeCom("MyFrame::OnUpdateUnits", "", true);
    });
}

// ---------------------------------------------------------------- files

std::string ConnectionControl::lastRegisterFile() const {
    std::lock_guard<std::mutex> lock(registerFileLock_);
    return lastRegisterFile_;
}

void ConnectionControl::rememberRegisterFile(const std::string& path, bool load) {
    std::lock_guard<std::mutex> lock(registerFileLock_);
    lastRegisterFile_ = path;
    if (load)
        ++registerFileLoads_;
    else
        ++registerFileSaves_;
}

void ConnectionControl::postFileDialogRequest(FileDialogRequest& request) {
    request.posted = true;
    handOff_.post([this, &request] {
        FileDialogRequest shown = request;
        shown.message = TranslateString(request.message);
        shown.wildcard = fileDialogWildcard(TranslateString(request.wildcard));
        bool accepted = window_.showFileDialog(shown);
        request.chosenPath = shown.chosenPath;
        request.accepted = accepted;
        request.answered = true;
    });
}
