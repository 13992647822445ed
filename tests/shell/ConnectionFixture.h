#pragma once
// The connection control over the simulated drive on a pseudo-terminal ("COM1"; "COM2" names
// a port that is not there), with a fake window, one fake page of every kind and a queue for
// the user-interface work that the test drains. Shared by the shell's connection tests.
#include "shell/ConnectionControl.h"

#include "settings/MorvexSettings.h"
#include "shell/RegisterFileCommands.h"
#include "tests/support/FakeShellWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedComDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ParaTab.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <thread>

inline constexpr uint32_t kAxisName = SimulatedComDrive::kAxisName;
// How long a test waits for a state that a busy machine may reach late; a pass ends the wait.
inline constexpr int32_t kBusyMachineWaitMs = 20000;
// Read time-outs of a connection: one that a busy machine cannot outlast, and the short one
// for a drive the test silences.
inline constexpr int32_t kPatientReadTimeoutMs = 1000;
inline constexpr int32_t kSilentDriveReadTimeoutMs = 60;

class ConnectionFixture : public ::testing::Test {
protected:
    using Kind = PageRefreshHooks::Kind;
    void SetUp() override {
        ASSERT_EQ(link_.error(), "");
        drive_.define(Regid(0x20), 16, 0x1111);
        drive_.define(Regid(0x22), 16, 0x2222);
        setUiWorkSink(&queue_);
        session_ = std::make_unique<DriveSession>(false);
        ConnectionControl::Timing timing;
        timing.tickMs = 1;
        timing.afterCloseMs = 40;
        timing.cycleWaitMs = 500;
        timing.firmwareAttempts = 2;
        control_ = std::make_unique<ConnectionControl>(*session_, window_, timing);
        for (Kind kind : {Kind::Home, Kind::Settings, Kind::Logic, Kind::Position, Kind::Speed, Kind::Oscilloscope,
                          Kind::Diagnosis, Kind::Bus, Kind::Monitor, Kind::StatusBar, Kind::Described})
            addPage(kind, {});
        home().registers = {0x20};
        control_->setShownPages(shown());
    }
    void TearDown() override {
        control_.reset();
        session_.reset();
        queue_.drain();
        setUiWorkSink(nullptr);
        setParaTab(nullptr);
    }

    struct PageSlot {
        Kind kind;
        std::vector<int32_t> registers;
        std::unique_ptr<FakeShellPage> page;
    };
    void addPage(Kind kind, std::vector<int32_t> registers) {
        slots_.push_back({kind, std::move(registers), nullptr});
    }
    PageSlot& home() { return slots_.front(); }
    // (Re)builds the fake pages with their registers; names are the kinds' numbers.
    std::vector<PageRefreshHooks*> shown() {
        std::vector<PageRefreshHooks*> pages;
        for (PageSlot& slot : slots_) {
            slot.page = std::make_unique<FakeShellPage>(slot.kind, std::to_string(int(slot.kind)), session_->port(),
                                                        slot.registers, journal_, journalLock_);
            pages.push_back(slot.page.get());
        }
        return pages;
    }
    FakeShellPage& page(Kind kind) {
        for (PageSlot& slot : slots_)
            if (slot.kind == kind) return *slot.page;
        throw 0;
    }
    std::vector<std::string> takeJournal() {
        std::lock_guard<std::mutex> lock(journalLock_);
        std::vector<std::string> out;
        out.swap(journal_);
        return out;
    }
    static std::string name(Kind kind, const char* hook) { return std::to_string(int(kind)) + ":" + hook; }
    // Runs queued user-interface work until `done` holds; false after the deadline.
    bool drainUntil(const std::function<bool()>& done, int32_t timeoutMs = 3000) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            queue_.drain();
            if (done()) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Connects "COM1" with a read time-out that a busy machine cannot outlast: the simulated
    // drive answers from a thread of this process, which such a machine may run long after
    // the request. A test that silences the drive afterwards passes the short time-out, so
    // that the silence shows quickly. (The simulated drive puts the setting back.)
    void connect(int32_t readTimeoutMs = kPatientReadTimeoutMs) {
        getMorvexSettings().comReadTimeout = readTimeoutMs;
        control_->onComChange(ShellWindowSide::kMenuCom1);
        queue_.drain();
        ASSERT_EQ(session_->connectionState(), DriveSession::kOnline) << log_.text();
        takeJournal();
    }
    // One read-only cycle: the worker phase on a thread of its own, then the posted
    // user-interface phase here.
    bool cycle() {
        bool ok = false;
        std::thread worker([&] { ok = control_->updateReadOnly(); });
        worker.join();
        queue_.drain();
        return ok;
    }

    SimulatedComDrive com_{kSilentDriveReadTimeoutMs};
    SimulatedDrive& drive_ = com_.drive;
    SimulatedSerialLink& link_ = com_.link;
    UiWorkQueue queue_;
    FakeShellWindow window_;
    LogCapture log_;
    std::unique_ptr<DriveSession> session_;
    std::unique_ptr<ConnectionControl> control_;
    std::vector<PageSlot> slots_;
    std::vector<std::string> journal_;
    std::mutex journalLock_;
};

