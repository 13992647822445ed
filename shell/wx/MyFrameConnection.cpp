/*
 * Connects the drive's connection and refresh logic, part of which runs on worker threads, to the
 * wxWidgets main window. The constructor gathers one hooks object for each page that takes part,
 * wraps those whose controls are not built yet, binds the frame's events and tells the control
 * which pages are shown. The control calls back through the window-side methods; many of them pass
 * handedOver first and, when off the user-interface thread, are posted to run again there. pages_
 * holds plain pointers, either into adapters_ or to the windows themselves. The page name is kept
 * under a lock because workers read it too.
 */
#include "shell/wx/MyFrameConnection.h"
#include "shell/DeferredPageHooks.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/Stopwatch.h"
#include "shell/CommandFileRunner.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/RegisterFileCommands.h"
#include "shell/wx/CommandFileWindow.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/ShellEvents.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/UiHandOff.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/SyntheticInput.h"
#include "widgets/wx/WidgetListsOperations.h"
#include "widgets/wx/WxText.h"
#include "widgets/wx/ZolmarWindowProgress.h"

#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/statusbr.h>
#include <wx/app.h>
#include <wx/utils.h>

#include <atomic>

namespace {

// A described page window in the refresh machinery: the worker phase reads its registers,
// the user-interface phase (the window's readOnlyUiPhase) applies what was read.
class DescribedPageHooks : public PageRefreshHooks {
public:
    DescribedPageHooks(MorvexSettingsGUIPage& page, std::string name) : page_(page), name_(std::move(name)) {}
    Kind kind() const override { return Kind::Described; }
    std::string name() const override { return name_; }
    // The flag pairs with finishRefresh(true) in finishReadOnly, just as readAfterConnect(false)
    // pairs with finishRefresh(false) in finishUpdateAll. Change one only together with its
    // partner.
    bool updateReadOnly() override { return page_.readAllRegisters(true); }
    bool updateAll(int32_t /*commErrorCount*/) override {
        if (onUiThread()) return page_.refreshAfterConnect(false);
        // A full refresh asked for on a worker (a command file's connection): read everything
        // here, the editable fields too; finishUpdateAll applies it on the user-interface thread.
        return page_.readAfterConnect(false);
    }
    void finishUpdateAll() override { page_.finishRefresh(false); }
    void onRegisterWritten(const RegisterWrittenNotice& notice) override { page_.visitWidgetLists(notice); }
    // Reports success whatever happens, so a described page by itself never gives the caller a
    // failed unit change to act on.
    bool refreshUnits(int32_t unitsMode) override {
        refreshTextFields(page_, unitsMode);
        return true;
    }
    // Second half of a read-only cycle, called by readOnlyUiPhase. Online it applies what
    // updateReadOnly read; offline there is no fresh reading to apply, so the page takes its
    // offline path instead.
    void finishReadOnly(bool online) override {
        if (online) page_.finishRefresh(true);
        else page_.finishOfflineCycle(true);
    }
    void setShownInNotebook(bool shown) override { page_.setShownInNotebook(shown); }

private:
    // Not owned: the window belongs to the notebook side, so the adapter may be used only while
    // that window exists.
    MorvexSettingsGUIPage& page_;
    std::string name_;
};

}  // namespace

// The order of construction matters. The control comes first because the file commands and the
// runner are built from it, and pages_ must be complete before pagesChanged picks the shown pages
// out of it.
MyFrameConnection::MyFrameConnection(MyFrame& frame)
    : frame_(frame), shared_(getGlobalExpressionItemList()), idleNudge_(desktopPointer()) {
    control_ = std::make_unique<ConnectionControl>(frame_.session(), *this);
    files_ = std::make_unique<RegisterFileCommands>(*control_, *this);
    runner_ = std::make_unique<CommandFileRunner>(frame_.session(), &frame_.port().driveLock(),
                                                  control_->noticeOfEachWrite());
    // Held as a plain pointer because wxWidgets deletes a child window together with its parent;
    // deleting it here as well would free it twice.
    commandWindow_ = new CommandFileWindow(&frame_);
    CommandFileWindow* window = commandWindow_;
    // The sink captures the window, not this object. It has to be taken off the session before the
    // window goes, which the destructor does.
    frame_.session().setOutputSink([window](const std::string& text) { window->appendFromAnyThread(text); });
    frame_.session().setConnectionHooks(control_.get());
    // The null window marks the status bar as standing outside the notebook: rememberCurrentPage
    // skips such an entry and pagesChanged always counts it as shown. If the bar offers no hooks,
    // the cast gives null and it is left out.
    if (auto* bar = dynamic_cast<PageRefreshHooks*>(frame_.driveStatusBar())) pages_.push_back({bar, nullptr});
    for (const PageRecord& record : frame_.pageRecords()) {
        PageRefreshHooks* hooks = nullptr;
        // A described page window gets an adapter of its own; another page takes part only if it
        // implements the hooks itself.
        if (auto* page = dynamic_cast<MorvexSettingsGUIPage*>(record.page)) {
            adapters_.push_back(std::make_unique<DescribedPageHooks>(*page, record.name));
            hooks = adapters_.back().get();
        } else {
            hooks = dynamic_cast<PageRefreshHooks*>(record.page);
        }
        if (hooks == nullptr) continue;
        // The wrapper keeps a reference to the real hooks. For a described page these are already
        // owned by adapters_, which then holds two objects for that page. The reference stays
        // valid while the vector grows, since only the unique_ptrs move and not the objects they
        // point to.
        if (!frame_.pageControlsBuilt(record.page)) {
            wxWindow* window = record.page;
            adapters_.push_back(std::make_unique<DeferredPageHooks>(
                *hooks, [this, window] { return frame_.pageControlsBuilt(window); },
                [this, window] { frame_.ensurePageControls(window); }, *control_));
            hooks = adapters_.back().get();
        }
        pages_.push_back({hooks, record.page});
    }
    // Bound only now because the page-change handler walks pages_, which has to be complete by
    // then.
    bindEvents();
    pagesChanged();
}

// The work is stopped first, while the sink and the hooks are still in place for it. Only then are
// they taken off the session, so that it keeps no pointer to the control, which is destroyed right
// after this body.
MyFrameConnection::~MyFrameConnection() {
    shutdown();
    frame_.session().setOutputSink(nullptr);
    frame_.session().setConnectionHooks(nullptr);
}

void MyFrameConnection::bindEvents() {
    MyFrame& f = frame_;
    f.Bind(EVT_LOAD_REGISTER_FILE, [this](wxCommandEvent&) { files_->loadRegisterFile(); });
    f.Bind(EVT_SAVE_REGISTER_FILE, [this](wxCommandEvent& e) { files_->saveRegisterFile(e.GetInt() != 0); });
    f.Bind(EVT_LOAD_FILE_ACTION, [this](wxCommandEvent& e) { files_->loadFileString(toStdString(e.GetString())); });
    f.Bind(EVT_SAVE_FILE_ACTION,
           [this](wxCommandEvent& e) { files_->saveFileString(toStdString(e.GetString()), e.GetInt() != 0); });
    // The event's integer carries the units mode. If the refresh fails the connection is closed,
    // and the labels are brought up to date in either case.
    f.Bind(EVT_UNITS_CHANGED, [this](wxCommandEvent& e) {
        if (!control_->refreshUnits(e.GetInt())) control_->closeCom("MyFrame::OnUpdateUnits", "", true);
        updateRegisterDependentLabels(frame_.port());
    });
    f.Bind(EVT_UPDATE_ALL, [this](wxCommandEvent&) { control_->postUpdateAll(); });
    // Skip lets the other handlers of this event run too, among them the one that rescales the
    // page. Book events travel up through parent windows, so a notebook nested inside a page would
    // arrive here as well; the comparison keeps its changes out.
    f.notebook()->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& e) {
        e.Skip();
        if (e.GetEventObject() == frame_.notebook()) rememberCurrentPage();
    });
    f.Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& e) { control_->onRegisterWritten(e.notice()); });
    f.Bind(EVT_EXECUTE_COMMAND_FILE, [this](wxCommandEvent&) {
        // The runner receives two callbacks: one that shows the file dialog and one that brings up
        // the output window.
        runner_->chooseAndStart([this](FileDialogRequest& request) { return showFileDialog(request); },
                                [this] {
                                    // Each run shows the window again (the user may have hidden it).
                                    commandWindow_->Show();
                                    commandWindow_->Raise();
                                    commandWindow_->showStart();
                                });
    });
}

// With no current record each notebook page is told that it is not shown, and the stored name
// becomes empty.
void MyFrameConnection::rememberCurrentPage() {
    const PageRecord* record = frame_.currentPageRecord();
    // Only the selected page is read by the cycles; the others wait until they are chosen.
    // The page shown has its controls (the hook builds them before it is told).
    for (const PageEntry& page : pages_) {
        if (page.window != nullptr) page.hooks->setShownInNotebook(record != nullptr && record->page == page.window);
    }
    // Taken after the hooks have been called and held just for the assignment, so a slow hook
    // cannot keep a worker waiting in refreshSharedVariables.
    std::lock_guard<std::mutex> lock(currentPageLock_);
    currentPageName_ = record != nullptr ? record->name : std::string();
}

// Has to run after each change of the notebook's pages, because the control works from the list
// passed here and not from the notebook.
void MyFrameConnection::pagesChanged() {
    rememberCurrentPage();
    std::vector<PageRefreshHooks*> shown;
    for (const PageEntry& page : pages_) {
        // The drive status bar stands beside the notebook and is always shown.
        const int32_t index = page.window != nullptr ? frame_.recordIndexOf(page.window) : -1;
        // A page counts as shown when it has a record and that record has a place in the notebook.
        // Record 4 with position -1 is left out, with position 0 it is in. The index is tested
        // first, so that -1 is never converted to a huge size_t.
        if (page.window == nullptr || (index >= 0 && frame_.notebookPositions()[size_t(index)] >= 0))
            shown.push_back(page.hooks);
    }
    control_->setShownPages(std::move(shown));
}

void MyFrameConnection::pageControlsBuilt(const wxWindow* window) {
    for (const PageEntry& page : pages_) {
        if (page.window != window) continue;
        // Only entries wrapped by the constructor pass this cast. Pages whose controls existed
        // from the start have plain hooks and nothing to catch up on.
        if (auto* deferred = dynamic_cast<DeferredPageHooks*>(page.hooks)) deferred->controlsBuilt();
    }
}

void MyFrameConnection::start() { control_->startRefreshThreads(); }

// The runner stops first because it reports its writes through the control. The destructor calls
// this as well, so after an explicit close both calls must bear being repeated.
void MyFrameConnection::shutdown() {
    runner_->stop();
    control_->shutdown();
}

void MyFrameConnection::onConnectionMenu(int32_t id) {
    // The COM entries are tested as a range, so their ids have to stay consecutive. An id that
    // matches none of the branches is ignored.
    if (id == kMenuOffline || (id >= kMenuCom1 && id <= kMenuCom8) || id == kMenuConnectCAN) {
        control_->onComChange(id);
    } else if (id == kMenuBaud9600 || id == kMenuBaud115200) {
        control_->onBaudrate(id);
    } else if (id == kMenuSerialBoot) {
        control_->onSerialBoot();
    }
}

void MyFrameConnection::answerFileDialog(FileDialogRequest& request) { control_->postFileDialogRequest(request); }

// ---------------------------------------------------------------- ShellWindowSide

// The control hands every window call to the user-interface thread. One that arrives on
// another thread is its caller's fault: logged, so that tests and field logs show it, and
// handed over, so that the toolkit is never touched from a worker.
bool MyFrameConnection::handedOver(const char* call, std::function<void()> work) {
    // Callers use this as a guard: true means return at once, because the work posted below calls
    // the same method again on the right thread, where this test gives false. The work must
    // capture its arguments by value, since the caller's strings may be gone when it runs.
    if (onUiThread()) return false;
    logPrintf("ERROR MyFrameConnection::%s off the user-interface thread\n", call);
    frame_.handOff().post(std::move(work));
    return true;
}

// Before the port closes: the step generator ends with its 0, the capture is joined.
void MyFrameConnection::stopOscilloscope() {
    // Runs on the calling thread without a hand-over: a posted call would return before the
    // generator and the capture had ended, and the port could then close under them.
    NBpageOszilloskop* page = frame_.oscilloscopePage();
    if (page == nullptr) return;
    page->stopStepGenerator();
    page->stopCaptureThread();
}

void MyFrameConnection::setStatusText(StatusField field, const std::string& text) {
    setStatusTextWithWhole(field, text, "");
}

void MyFrameConnection::setStatusTextWithWhole(StatusField field, const std::string& text, const std::string& whole) {
    if (handedOver("setStatusText", [this, field, text, whole] { setStatusTextWithWhole(field, text, whole); })) return;
    frame_.setStatusField(field, text, whole);
}

// Offline and while a file is shown the status line blinks, so the state is seen at a glance.
void MyFrameConnection::setStatusBlinking(bool blinking) {
    if (handedOver("setStatusBlinking", [this, blinking] { setStatusBlinking(blinking); })) return;
    BlinkingStatusBar* line = frame_.statusLine();
    if (line == nullptr) return;
    if (blinking) line->startBlinking(kBlinkPeriodMs);
    else line->stopBlinking();
}

void MyFrameConnection::checkConnectionMenu(int32_t id) {
    if (handedOver("checkConnectionMenu", [this, id] { checkConnectionMenu(id); })) return;
    // Makes the entries behave like radio buttons: each is checked only if it equals id, so the
    // previous choice is cleared in the same pass. The loop relies on consecutive ids from
    // kMenuOffline to kMenuViewFile; the CAN entry has its own call.
    for (int32_t item = kMenuOffline; item <= kMenuViewFile; ++item) checkMenuItem(item, item == id);
    checkMenuItem(kMenuConnectCAN, id == kMenuConnectCAN);
}

void MyFrameConnection::checkMenuItem(int32_t id, bool checked) {
    if (handedOver("checkMenuItem", [this, id, checked] { checkMenuItem(id, checked); })) return;
    wxMenuBar* bar = frame_.GetMenuBar();
    wxMenuItem* item = bar != nullptr ? bar->FindItem(id) : nullptr;
    // wxWidgets asserts when Check is called on an item that is not checkable, so a missing or
    // plain entry is passed over.
    if (item != nullptr && item->IsCheckable()) item->Check(checked);
}

void MyFrameConnection::enableMenuItem(int32_t id, bool enabled) {
    if (handedOver("enableMenuItem", [this, id, enabled] { enableMenuItem(id, enabled); })) return;
    wxMenuBar* bar = frame_.GetMenuBar();
    // Looked up first because wxMenuBar::Enable asserts on an id it does not find.
    if (bar != nullptr && bar->FindItem(id) != nullptr) bar->Enable(id, enabled);
}

void MyFrameConnection::setTitleText(const std::string& text) {
    if (handedOver("setTitleText", [this, text] { setTitleText(text); })) return;
    frame_.setTitleText(text);
}

void MyFrameConnection::setWindowTitle(const std::string& title) {
    if (handedOver("setWindowTitle", [this, title] { setWindowTitle(title); })) return;
    frame_.SetTitle(toWxString(title));
}

void MyFrameConnection::postMenuCommand(int32_t id) { frame_.postMenuCommandId(id); }

bool MyFrameConnection::showFileDialog(FileDialogRequest& request) {
    // A modal dialog cannot be handed over and waited for here: other threads post a request.
    if (!onUiThread()) {
        logPrintf("ERROR MyFrameConnection::showFileDialog off the user-interface thread\n");
        // False says that no dialog was run. Whether the user confirmed one is a separate answer,
        // in request.accepted.
        return false;
    }
    return MyFrame::runFileDialog(request);
}

void MyFrameConnection::setBusy(bool busy) {
    if (handedOver("setBusy", [this, busy] { setBusy(busy); })) return;
    // wxWidgets counts nested busy cursors. With these tests, two setBusy(true) calls in a row
    // starting from the normal cursor count once, and a single setBusy(false) ends it.
    if (busy && !wxIsBusy()) wxBeginBusyCursor();
    else if (!busy && wxIsBusy()) wxEndBusyCursor();
}

void MyFrameConnection::readOnlyUiPhase(bool online, bool relabel) {
    if (handedOver("readOnlyUiPhase", [this, online, relabel] { readOnlyUiPhase(online, relabel); })) return;
    frame_.takeDebugWindows();
    // Goes through all entries, not just the shown ones given to the control. Pages apply their
    // values before the visibility is worked out below.
    for (const PageEntry& page : pages_) page.hooks->finishReadOnly(online);
    if (relabel) updateRegisterDependentLabels(frame_.port());
    refreshVisibility(true);
    // Taken from the session at this moment and not from the online argument, which describes the
    // cycle that has just ended.
    const bool offline = frame_.session().connectionState() == DriveSession::kOffline;
    idleNudge_.tick(EnergySavingPreventer::enabledFor(frame_.settings().preventPCEnergySaving, offline),
                    secondsSinceStart());
}

// Any thread: the worker phase publishes before its pages read, the user-interface phase
// while offline and before page conditions are evaluated.
void MyFrameConnection::refreshSharedVariables() {
    SharedVariables::State state;
    state.secondsSinceStart = secondsSinceStart();
    state.online = frame_.session().connectionState() == DriveSession::kOnline;
    state.firmware = frame_.port().firmwareVersion();
    {
        // Held only for the copy. A worker must not ask the notebook itself, so it takes the name
        // that rememberCurrentPage left here.
        std::lock_guard<std::mutex> lock(currentPageLock_);
        state.currentPageName = currentPageName_;
    }
    state.registerFileName = control_->lastRegisterFile();
    state.registerFileLoads = control_->registerFileLoads();
    state.registerFileSaves = control_->registerFileSaves();
    state.driveConnections = frame_.session().connectAttempts();
    NBpageOszilloskop* page = frame_.oscilloscopePage();
    // Fetched once and used for both the published state and the list entries below, so that the
    // scaling, the file name and the counters come from the same call.
    const NBpageOszilloskop::PublishedFileState file =
        page != nullptr ? page->publishedFileState() : NBpageOszilloskop::PublishedFileState{};
    if (page != nullptr)
        state.oscillo = {file.scaling.speedRPMmax, file.scaling.current200percent, file.scaling.iDevice};
    shared_.publish(state);
    if (page != nullptr) {
        ExpressionItemList& list = getGlobalExpressionItemList();
        list.setString("oscilloFileName", file.fileName);
        list.setNumber("oscilloFileSaves", file.saves);
        list.setNumber("oscilloFileLoads", file.loads);
        int32_t mode = 0;
        // This value goes the other way, from the expressions to the page. A null result means
        // there is no number to take, and the page then keeps its mode instead of falling back to
        // 0.
        if (list.getNumber("oscilloScaleChannelMode", mode) != nullptr) page->setScaleChannelMode(mode);
    }
}

void MyFrameConnection::applySharedVariables() {
    if (handedOver("applySharedVariables", [this] { applySharedVariables(); })) return;
    // Counterpart of refreshSharedVariables: the frame's settings and port are handed in, and what
    // remains to be done comes back as flags for the steps below.
    const SharedVariables::Requests requests = shared_.apply(frame_.settings(), frame_.port());
    if (NBpageOszilloskop* page = frame_.oscilloscopePage()) {
        int32_t allowed = 0;
        // Without this variable the generator's permission stays as it is. Otherwise 0 withdraws
        // it and any other number grants it.
        if (getGlobalExpressionItemList().getNumber("enableStepGenerator", allowed) != nullptr)
            page->enableStepGenerator(allowed != 0);
    }
    if (requests.unitsChanged) {
        control_->postUpdateUnits(frame_.settings().systemUnits);
        // The unit labels follow at once; the pages relabel in the next user-interface phase.
        if (updateRegisterDependentLabels(frame_.port()) > 0) control_->setRelabelPending();
    }
    if (requests.updateAll) control_->postUpdateAll();
}

void MyFrameConnection::refreshVisibility(bool withExpressions) {
    if (handedOver("refreshVisibility", [this, withExpressions] { refreshVisibility(withExpressions); })) return;
    if (withExpressions) {
        // The name is stored before refreshSharedVariables copies it, and the variables are
        // published before the page conditions are evaluated. In another order the conditions
        // would see the previous page or older values.
        rememberCurrentPage();
        refreshSharedVariables();
    }
    frame_.refreshPageConditions();
    updatePageSet();
}

void MyFrameConnection::updatePageSet() {
    if (handedOver("updatePageSet", [this] { updatePageSet(); })) return;
    // The frame changes the notebook first, because pagesChanged reads the resulting positions.
    frame_.updatePageSet();
    pagesChanged();
}

void MyFrameConnection::driveConnected() {
    if (handedOver("driveConnected", [this] { driveConnected(); })) return;
    updateRegisterDependentLabels(frame_.port());
}

void MyFrameConnection::repaintSelectedPage() {
    if (handedOver("repaintSelectedPage", [this] { repaintSelectedPage(); })) return;
    // Does nothing without a notebook or a selected page. The false leaves the background
    // unerased, which avoids flicker.
    if (wxWindow* page = frame_.notebook() ? frame_.notebook()->GetCurrentPage() : nullptr) page->Refresh(false);
}

void MyFrameConnection::transferStarted(const std::string& title) {
    // One dialog for the transfers waiting on the drive worker; it shows the latest.
    ++transfersRunning_;
    // The new dialog is created before the assignment destroys the one it replaces.
    transfer_ = std::make_unique<ZolmarWindowProgress>(title, 0, 0);
}

void MyFrameConnection::transferProgress(int32_t percent) {
    // From the drive worker: the dialog belongs to this thread's side.
    frame_.handOff().post([this, percent] {
        // Tested when the posted work runs, not when it is posted: transferEnded may have removed
        // the dialog in between.
        if (transfer_) transfer_->setValue(percent);
    });
}

void MyFrameConnection::transferEnded() {
    // With two transfers waiting the count is 2: the first end brings it to 1 and returns with the
    // dialog still open, the second brings it to 0 and closes it. An end at 0 skips the decrement,
    // so the count never turns negative.
    if (transfersRunning_ > 0 && --transfersRunning_ > 0) return;
    if (transfer_) transfer_->close();
    transfer_.reset();
}
