#pragma once
// A page whose controls are built when it is first shown, or when something asks for them
// (MyFrame::ensurePageControls). A page without controls has nothing to read or show: the
// full refresh leaves it unread, a notice or a units change passes it by, and the online state
// waits. Once its controls stand, the next hook on the user-interface thread catches up: the
// online state is applied and an unread page is filled on the drive worker, as a refresh
// would have filled it (the main window tells it at once, controlsBuilt). So a connect never
// builds the pages the user has not looked at; the first showing of such a page builds it and
// has it read then.

#include "shell/ConnectionControl.h"
#include "widgets/PageRefreshHooks.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

class DeferredPageHooks : public PageRefreshHooks {
public:
    // `built` tells whether the page's controls exist (any thread); `build` makes them
    // (user-interface thread).
    DeferredPageHooks(PageRefreshHooks& page, std::function<bool()> built, std::function<void()> build,
                      ConnectionControl& control)
        : page_(page), built_(std::move(built)), build_(std::move(build)), control_(control) {}
    Kind kind() const override { return page_.kind(); }
    std::string name() const override { return page_.name(); }
    bool updateReadOnly() override { return !built_() || page_.updateReadOnly(); }
    void finishReadOnly(bool online) override {
        if (ready()) page_.finishReadOnly(online);
    }
    bool updateAll(int32_t commErrorCount) override {
        if (!built_()) {
            unread_.store(true);
            return true;
        }
        return page_.updateAll(commErrorCount);
    }
    void finishUpdateAll() override {
        // A page this refresh left unread is filled once built (ready() asks for it).
        if (unread_.load()) {
            ready();
            return;
        }
        page_.finishUpdateAll();
    }
    bool updateStatus(int32_t commErrorCount) override { return page_.updateStatus(commErrorCount); }
    void onRegisterWritten(const RegisterWrittenNotice& notice) override {
        if (ready()) page_.onRegisterWritten(notice);
    }
    bool refreshUnits(int32_t unitsMode) override { return !ready() || page_.refreshUnits(unitsMode); }
    void setOnlineControls(bool online) override {
        if (ready()) {
            page_.setOnlineControls(online);
        } else {
            online_ = online;
        }
    }
    // User-interface thread: the controls were built by whatever asked for them.
    void controlsBuilt() { ready(); }
    void setShownInNotebook(bool shown) override {
        if (shown) {
            build_();
            ready();
        }
        page_.setShownInNotebook(shown);
    }

private:
    // User-interface thread: true when the page has its controls, after it caught up with
    // what it missed without them.
    bool ready() {
        if (!built_()) return false;
        if (online_) page_.setOnlineControls(*std::exchange(online_, std::nullopt));
        if (unread_.exchange(false)) control_.fillPageOnDriveWorker(page_);
        return true;
    }

    PageRefreshHooks& page_;
    std::function<bool()> built_;
    std::function<void()> build_;
    ConnectionControl& control_;
    std::atomic<bool> unread_{false};   // a full refresh passed the page while it had no controls
    std::optional<bool> online_;        // the online state given while it had none
};
