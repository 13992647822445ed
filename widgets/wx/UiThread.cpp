#include "widgets/wx/UiThread.h"

#include "core/LogFile.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/ModalBoxes.h"

#include "widgets/wx/WxText.h"

#include <wx/app.h>
#include <wx/thread.h>

wxDEFINE_EVENT(EVT_CLEAR_MESSAGES, wxCommandEvent);
wxDEFINE_EVENT(EVT_EDIT_COMMITTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SET_STATE, wxCommandEvent);
wxDEFINE_EVENT(EVT_BINARY_VALUE, wxCommandEvent);

namespace {

// Work handed over waits in a queue of its own and runs in turns of the application's idle
// event: a turn runs kUiWorkTurn of it at most, then asks for another turn. The toolkit takes
// its input and drawing between two turns, so a stream of readings or notices never keeps a
// key or a click waiting longer than one turn; the work still runs in the order it came.
// Queued as CallAfter events instead, all of it would run in one go, with what arrives
// meanwhile, before the next input event.
class ToolkitUiSink : public UiWorkSink {
public:
    void post(UiWork work) override {
        queue_.post(std::move(work));
        // Any thread may wake the loop; idle events follow once the toolkit has nothing else.
        wxWakeUpIdle();
    }
    bool isUiThread() const override { return wxThread::IsMain(); }
    void runAll() { queue_.drain(); }
    // Once per application object: its idle events run the turns.
    void attachTo(wxAppConsole* app) {
        if (app == nullptr || app == attached_) return;
        app->Bind(wxEVT_IDLE, &ToolkitUiSink::onIdle, this);
        attached_ = app;
    }

private:
    void onIdle(wxIdleEvent& event) {
        event.Skip();
        if (queue_.drainFor(kUiWorkTurn)) event.RequestMore();
    }

    UiWorkQueue queue_;
    wxAppConsole* attached_ = nullptr;
};

ToolkitUiSink toolkitSink;

}  // namespace

void installToolkitUiSink() {
    toolkitSink.attachTo(wxAppConsole::GetInstance());
    setUiWorkSink(&toolkitSink);
    installModalBoxWatch();
    installFontStatistics();  // the log's time marks now report the font work
}

void removeToolkitUiSink() {
    if (getUiWorkSink() == &toolkitSink) setUiWorkSink(nullptr);
    setTimeMarkStatistics(nullptr);
}

void runQueuedWork() {
    toolkitSink.runAll();
    if (wxTheApp != nullptr) wxTheApp->ProcessPendingEvents();
    toolkitSink.runAll();
}

WindowHandOff::WindowHandOff(wxWindow* window) : window_(window) {
    window_->Bind(wxEVT_DESTROY, &WindowHandOff::onDestroy, this);
}

WindowHandOff::~WindowHandOff() {
    if (window_ != nullptr) window_->Unbind(wxEVT_DESTROY, &WindowHandOff::onDestroy, this);
}

void WindowHandOff::onDestroy(wxWindowDestroyEvent& event) {
    event.Skip();
    // Children's destroy events reach the parent too; only the window's own one closes.
    if (event.GetEventObject() != window_) return;
    close();
    window_->Unbind(wxEVT_DESTROY, &WindowHandOff::onDestroy, this);
    window_ = nullptr;
}

void queueProgramEvent(wxEvtHandler* target, wxEventType type, int32_t value, const std::string& text) {
    if (target == nullptr) return;
    auto* event = new wxCommandEvent(type);
    event->SetInt(value);
    event->SetString(toWxString(text));
    wxQueueEvent(target, event);
}

namespace {

void logToolkitAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                      const wxString& message) {
    logPrintf("ERROR toolkit assertion (%s) failed in %s at %s:%d: %s\n", toStdString(condition).c_str(),
              toStdString(function).c_str(), toStdString(file).c_str(), line, toStdString(message).c_str());
}

}  // namespace

void installToolkitAssertLogger() { wxSetAssertHandler(logToolkitAssert); }
