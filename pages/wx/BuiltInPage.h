#pragma once
// The base of every page built in code and of the drive status bar: a notebook panel with
// the shared page state (PageCommonStuff) that answers the refresh hooks itself. What a page
// shows and reads is its own; what every page does the same way (selection, field events,
// wheel steps, painting, the described items of its "GUI=" block) lives here once.
//
// User-interface thread, except the hooks documented as worker hooks in PageRefreshHooks.

#include "settings/MorvexSettings.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/PageRefreshHooks.h"

#include <wx/panel.h>

#include <atomic>
#include <string>

class RegisterMinMax;
class ZolmarPort;

// What the main window hands every page it builds.
struct BuiltInPageContext {
    ZolmarPort& port;
    const RegisterMinMax& limits;
    MorvexSettings& settings;
};

class BuiltInPage : public wxPanel, public PageCommonStuff, public PageRefreshHooks {
public:
    // `guiName` is the page's name in the description language ("BUS", "Home", ...);
    // `which` names its described items in the settings.
    BuiltInPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                const std::string& guiName);
    ~BuiltInPage() override;

    Kind kind() const override { return kind_; }
    const std::string& guiName() const { return guiName_; }
    FixedPage fixedPage() const { return which_; }
    // The page's items of the description ("GUI=" block); owned by the settings.
    PageDescription& describedItems() { return context_.settings.page(which_); }

    void setShownInNotebook(bool shown) override { shown_.store(shown); }
    bool isShownInNotebook() const { return shown_.load(); }

protected:
    ZolmarPort& port() { return context_.port; }
    const RegisterMinMax& limits() const { return context_.limits; }
    MorvexSettings& settings() { return context_.settings; }

private:
    BuiltInPageContext context_;
    Kind kind_;
    FixedPage which_;
    std::string guiName_;
    // Set on the user-interface thread from the notebook's page change, read by the worker.
    std::atomic<bool> shown_{false};
};
