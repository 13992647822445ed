#include "widgets/wx/UiThread.h"

#include "core/LogFile.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/ModalBoxes.h"

#include "widgets/wx/WxText.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/thread.h>

wxDEFINE_EVENT(EVT_CLEAR_MESSAGES, wxCommandEvent);
wxDEFINE_EVENT(EVT_EDIT_COMMITTED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SET_STATE, wxCommandEvent);
wxDEFINE_EVENT(EVT_BINARY_VALUE, wxCommandEvent);

namespace {

// The application object lives as long as the toolkit; its CallAfter queues an event, which
// is safe from any thread.
class ToolkitUiSink : public UiWorkSink {
public:
    void post(UiWork work) override {
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (app != nullptr) app->CallAfter(std::move(work));
    }
    bool isUiThread() const override { return wxThread::IsMain(); }
};

ToolkitUiSink toolkitSink;

}  // namespace

void installToolkitUiSink() {
    setUiWorkSink(&toolkitSink);
    installModalBoxWatch();
    installFontStatistics();  // the log's time marks now report the font work
}

void removeToolkitUiSink() {
    if (getUiWorkSink() == &toolkitSink) setUiWorkSink(nullptr);
    setTimeMarkStatistics(nullptr);
}

void pumpToolkitDrawing() {
    if (wxTheApp == nullptr) return;
    // Drawing and resizing only; the toolkit yields only once at a time, so not inside a yield
    // already running. The user's input stays queued in its order, and so does the work posted
    // to this thread (the workers' hand-offs, the program's queued events): run here, a
    // hand-off could open a modal box inside the wait that takes the user's queued click.
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr && !loop->IsYielding()) loop->YieldFor(wxEVT_CATEGORY_UI);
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
