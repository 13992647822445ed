#pragma once
// A notebook page described entirely in the settings ("GUI=" with "GUIitem=" lines): a
// panel whose widgets are created from its description's elements, refreshed in the two
// phases of a refresh cycle, painted (background, element pictures, group boxes) and
// committed like any page.
//
// Refresh cycle, as the main frame's refresh thread drives it:
//   worker thread:          readAllRegisters(onlyIfShown)   reads registers, evaluates the
//                           evaluate elements and records which fired; touches no window
//   user-interface thread:  finishRefresh(onlyIfShown)      visibility, enabling, group-box
//                           repaints, and the questions and actions of fired elements
// The two never overlap; the worker posts nothing but the field readings it queues.

#include "widgets/ActionLanguage.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/RefreshDecisions.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/DescribedItemConditions.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/WindowResize.h"

#include <wx/bitmap.h>
#include <wx/panel.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

struct DescribedPage;
class EditableRegisterField;
class PageFieldCommits;
struct RegisterWrittenNotice;
class ZolmarPort;

class MorvexSettingsGUIPage : public wxPanel, public PageCommonStuff {
public:
    // Creates the page window under `parent` (a notebook, or any window) with every widget
    // of the description, or, with `deferControls`, without them until ensureControls (the
    // main window builds a page when it is first shown or asked for). The description must
    // outlive the window (the settings store's does).
    MorvexSettingsGUIPage(wxWindow* parent, DescribedPage& page, ZolmarPort& port, bool deferControls = false);
    ~MorvexSettingsGUIPage() override;

    // Makes the widgets of the description unless they stand (user-interface thread). Until
    // then the page has no windows and must not be refreshed.
    void ensureControls();
    // Any thread.
    bool controlsBuilt() const { return controls_.built(); }

    // Worker phase. True at once for a page not shown (when asked) or frozen; false without
    // an open port.
    bool readAllRegisters(bool onlyIfShown);
    // User-interface phase after readAllRegisters. False without an open port.
    bool finishRefresh(bool onlyIfShown);
    // The user-interface phase while offline: nothing is read; evaluate elements see x = 0 and
    // the controls that follow shared variables alone show them.
    bool finishOfflineCycle(bool onlyIfShown);
    // After connecting: both phases on the calling (user-interface) thread, and every
    // editable field read once.
    bool refreshAfterConnect(bool onlyIfShown);
    // The worker's half of refreshAfterConnect, for a connection made on a worker: every
    // register read (editable fields too) and queued; finishRefresh follows on the
    // user-interface thread.
    bool readAfterConnect(bool onlyIfShown);
    // The user-interface phase: visibility and enabling (refreshCycle), with `evaluate` the
    // evaluate elements (reading registers only when `readAllowed`), then the actions of
    // every element that fired, and the group boxes' conditions.
    // With `index` (a position kept by the caller between calls) the evaluate elements are
    // spread over several calls: each call reads at most one register and returns false
    // until the last element was evaluated; visibility and enabling run on the call that
    // starts the round (index 0).
    bool finishCycle(bool readAllowed, bool evaluate, int32_t* index = nullptr);
    // apply false only records what changed (the windows follow on the next applied cycle).
    bool refreshCycle(bool apply);
    // Worker or user-interface thread: evaluates the evaluate elements; firings are recorded.
    void evaluateAll(bool readAllowed);
    // Without `index` evaluateAll, true. With it: from the saved position up to and including
    // the first element that read a register (then the next position is saved and the result
    // is false); at the end of the list the index goes back to 0 and the result is true.
    bool evaluateStep(bool readAllowed, int32_t* index);
    // A register was written: the page's other widgets of that register read it again.
    int32_t visitWidgetLists(const RegisterWrittenNotice& notice);

    // Whether the page is the one its notebook shows. GTK sends no show event on a page
    // switch, so the owner of the notebook follows its page-changed event and says so here;
    // a page not shown is skipped by the cycles that ask only for shown pages.
    void setShownInNotebook(bool shown) { shown_ = shown; }
    bool isShownInNotebook() const { return shown_.load(); }
    // A frozen page (its condition is false, or it is left out) is neither read nor changed.
    void setFrozen(bool frozen);
    bool isFrozen() const { return frozen_.load(); }
    // Scales every window of the page from its designed place (factors of the main window).
    bool applyScale(double x, double y);

    void refocus() override { ensureSelection(); }
    // The page base's setScale lands here.
    void scaleOwnWindows(float x, float y) override { applyScale(x, y); }
    bool stepSelected(int32_t steps, bool needFocus, bool enabled, bool flag) override;
    void ensureSelection() override;
    void selectDefaultField() override;

    DescribedPage& page() { return page_; }
    int32_t firedActionsRun() const { return conditions_->firedActionsRun(); }
    const BackgroundHelper& background() const { return backgroundHelper_; }

private:
    void build();
    void createLedGroups();
    // Any thread: the plain write fields read and their texts queued.
    void readWriteFieldsOnce(bool onlyIfShown);
    void followRegidIndexes();
    void onPaint(wxPaintEvent& event);
    void onChildFocus(wxChildFocusEvent& event);
    void onShow(wxShowEvent& event);
    void onButton(wxCommandEvent& event);
    void onCheckBox(wxCommandEvent& event);
    void onWheel(wxMouseEvent& event);
    void onFieldEvent(wxCommandEvent& event, bool onlyIfChanged);

    DescribedPage& page_;
    ZolmarPort& port_;
    PageSelection selection_;
    WindowResizeInfoList resize_;
    // Visibility, enabling, buttons and evaluate elements, shared with the page base.
    std::unique_ptr<DescribedItemConditions> conditions_;
    std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> pictures_;
    wxBitmap background_;
    BackgroundHelper backgroundHelper_;  // the background at the page's scale
    std::atomic<bool> frozen_{false};
    std::atomic<bool> shown_{true};
    DeferredPageControls controls_;
    // Write fields whose register changed with its index: read on the next worker phase.
    std::mutex rereadMutex_;
    std::vector<EditableRegisterField*> rereads_;
};

// The page of a description as a notebook page: (parent, description, port) -> window, its
// widgets made now or, with `deferControls`, by MorvexSettingsGUIPage::ensureControls.
wxWindow* createDescribedPage(wxWindow* parent, DescribedPage& page, ZolmarPort& port, bool deferControls = false);
