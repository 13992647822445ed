#pragma once
// A page whose controls are built when it is first shown or asked for. Every hook on the
// user-interface thread builds them first, except the read-only cycle's user-interface phase,
// which has nothing to show of a page that was never shown. On a worker a page without
// controls has nothing to read: the read-only cycle reads only the shown page, and a full
// refresh on a worker leaves such a page to its finishUpdateAll, which builds it and has it
// filled on the drive worker as the refresh would have.

#include "shell/ConnectionControl.h"
#include "widgets/PageRefreshHooks.h"
#include "widgets/UiHandOff.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

class DeferredPageHooks : public PageRefreshHooks {
public:
    // `built` tells whether the page's controls exist; `build` makes them (user-interface thread).
    DeferredPageHooks(PageRefreshHooks& page, std::function<bool()> built, std::function<void()> build,
                      ConnectionControl& control)
        : page_(page), built_(std::move(built)), build_(std::move(build)), control_(control) {}
    Kind kind() const override { return page_.kind(); }
    std::string name() const override { return page_.name(); }
    bool updateReadOnly() override { return !built_() || page_.updateReadOnly(); }
    void finishReadOnly(bool online) override {
        if (built_()) page_.finishReadOnly(online);
    }
    bool updateAll(int32_t commErrorCount) override {
        if (onUiThread()) {
            build_();
        } else if (!built_()) {
            unread_.store(true);
            return true;
        }
        return page_.updateAll(commErrorCount);
    }
    void finishUpdateAll() override {
        if (unread_.exchange(false)) {
            build_();
            control_.fillPageOnDriveWorker(page_);
            return;
        }
        page_.finishUpdateAll();
    }
    bool updateStatus(int32_t commErrorCount) override { return page_.updateStatus(commErrorCount); }
    void onRegisterWritten(const RegisterWrittenNotice& notice) override {
        build_();
        page_.onRegisterWritten(notice);
    }
    bool refreshUnits(int32_t unitsMode) override {
        build_();
        return page_.refreshUnits(unitsMode);
    }
    void setOnlineControls(bool online) override {
        build_();
        page_.setOnlineControls(online);
    }
    void setShownInNotebook(bool shown) override {
        if (shown) build_();
        page_.setShownInNotebook(shown);
    }

private:
    PageRefreshHooks& page_;
    std::function<bool()> built_;
    std::function<void()> build_;
    ConnectionControl& control_;
    std::atomic<bool> unread_{false};
};
