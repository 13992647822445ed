#pragma once
// Stand-ins for the main window and its pages as the connection control sees them: the
// window records what it was told (status texts with the longer texts they stand for, menu
// states, title, posted menu commands, file dialogs) and the thread each call came on; a page
// reads its registers through the port in each hook and records the calls in one shared
// journal, so tests see the order of hooks across pages. Preferences live in memory.

#include "drive/ZolmarPort.h"
#include "shell/Preferences.h"
#include "widgets/PageRefreshHooks.h"
#include "widgets/UiHandOff.h"
#include "shell/ShellWindowSide.h"
#include "tests/support/MemoryPreferences.h"

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FakeShellWindow : public ShellWindowSide {
public:
    void setStatusText(StatusField field, const std::string& text) override {
        setStatusTextWithWhole(field, text, "");
    }
    void setStatusTextWithWhole(StatusField field, const std::string& text, const std::string& whole) override {
        note();
        status[field] = text;
        statusWhole[field] = whole;
    }
    void setStatusBlinking(bool on) override {
        note();
        blinking = on;
    }
    void checkConnectionMenu(int32_t id) override {
        note();
        checkedConnection = id;
    }
    void checkMenuItem(int32_t id, bool on) override {
        note();
        checked[id] = on;
    }
    void enableMenuItem(int32_t id, bool on) override {
        note();
        enabled[id] = on;
    }
    void setTitleText(const std::string& text) override {
        note();
        title = text;
    }
    void setWindowTitle(const std::string& text) override {
        note();
        windowTitle = text;
    }
    void postMenuCommand(int32_t id) override { postedMenus.push_back(id); }
    bool showFileDialog(FileDialogRequest& request) override {
        note();
        dialogs.push_back(request);
        if (answer.empty()) return false;
        request.chosenPath = answer;
        return true;
    }
    void readOnlyUiPhase(bool online, bool) override {
        note();
        ++uiPhases;
        lastPhaseOnline = online;
        if (onUiPhase) onUiPhase();
    }

    void applySharedVariables() override {
        note();
        ++sharedApplied;
    }
    void repaintSelectedPage() override {
        note();
        ++pageRepaints;
    }
    void waitForTransfer(const std::string& title, const std::atomic<int32_t>&,
                         const std::function<bool()>& finished) override {
        note();
        transferTitles.push_back(title);
        while (!finished()) {
            if (onTransferWait) onTransferWait();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // The thread that made the window's calls; the first call from another thread is kept.
    void note() {
        if (std::this_thread::get_id() != uiThread && wrongThread.empty()) wrongThread = "window called off its thread";
    }

    std::thread::id uiThread = std::this_thread::get_id();
    std::string wrongThread;
    std::string status[3];
    std::string statusWhole[3];  // the longer text a status text stands for, empty for none
    bool blinking = false;
    int32_t checkedConnection = -1;
    std::map<int32_t, bool> checked, enabled;
    std::string title = "untouched";
    std::string windowTitle = "untouched";
    std::vector<int32_t> postedMenus;
    std::string answer;  // the file dialogs' choice; empty: Cancel
    std::vector<FileDialogRequest> dialogs;
    int uiPhases = 0;
    int sharedApplied = 0;
    int pageRepaints = 0;
    bool lastPhaseOnline = false;
    std::function<void()> onUiPhase;  // a test's look at each user-interface phase
    std::vector<std::string> transferTitles;
    std::function<void()> onTransferWait;  // the window's event loop while a transfer runs
};

class FakeShellPage : public PageRefreshHooks {
public:
    FakeShellPage(Kind kind, std::string name, ZolmarPort& port, std::vector<int32_t> registers,
                  std::vector<std::string>& journal, std::mutex& journalLock)
        : kind_(kind), name_(std::move(name)), port_(port), registers_(std::move(registers)), journal_(journal),
          journalLock_(journalLock) {}

    Kind kind() const override { return kind_; }
    std::string name() const override { return name_; }
    bool updateReadOnly() override { return record("ro") && readAll() && answerRo; }
    bool updateAll(int32_t) override {
        if (onUpdateAll) onUpdateAll();
        return record("all") && readAll() && answerAll;
    }
    bool updateStatus(int32_t) override { return record("status") && readAll() && answerRo; }
    void onRegisterWritten(const RegisterWrittenNotice&) override {
        if (std::this_thread::get_id() != uiThread_) offThread = true;
        record("written");
    }
    bool refreshUnits(int32_t) override { return record("units") && answerUnits; }
    void setOnlineControls(bool online) override { record(online ? "online" : "offline"); }
    void finishUpdateAll() override { record("finish"); }

    uint32_t value(int32_t reg) {
        std::lock_guard<std::mutex> lock(valuesLock_);
        return values_[reg];
    }

    bool answerRo = true, answerAll = true, answerUnits = true;
    std::function<void()> onUpdateAll;  // a test's look into a full refresh
    // When set, each reading is handed to the user-interface thread as a page's display is,
    // and lands in `shown` (register -> raw values in their order); user-interface thread.
    bool showsReadings = false;
    std::map<int32_t, std::vector<uint32_t>> shown;
    // A user-interface hook (the notice) came on another thread than the page's builder's.
    std::atomic<bool> offThread{false};

private:
    bool record(const char* hook) {
        std::lock_guard<std::mutex> lock(journalLock_);
        journal_.push_back(name_ + ":" + hook);
        return true;
    }
    bool readAll() {
        for (int32_t reg : registers_) {
            int32_t value = 0;
            uint32_t raw = 0;
            if (!port_.readRegisterLocked(Regid(reg), value, raw, false)) return false;
            if (showsReadings) handOff_.post([this, reg, raw] { shown[reg].push_back(raw); });
            std::lock_guard<std::mutex> lock(valuesLock_);
            values_[reg] = raw;
        }
        return true;
    }

    Kind kind_;
    std::string name_;
    const std::thread::id uiThread_ = std::this_thread::get_id();
    ZolmarPort& port_;
    std::vector<int32_t> registers_;
    std::vector<std::string>& journal_;
    std::mutex& journalLock_;
    std::mutex valuesLock_;
    std::map<int32_t, uint32_t> values_;
    UiHandOff handOff_;
};
