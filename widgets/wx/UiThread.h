#pragma once
// The toolkit side of the hand-off to the user-interface thread (widgets/UiHandOff.h) and the
// program events that workers queue to windows.
//
// installToolkitUiSink runs once when the toolkit has started: from then on posted work runs
// in the application's idle events, a few milliseconds of it per turn, so that the user's input
// and the drawing come between two turns however fast workers hand work over. WindowHandOff is the
// hand-off of one window: it closes itself when the window is destroyed, so work posted for a
// closed window is dropped instead of running on freed memory.

#include "widgets/UiHandOff.h"

#include <wx/event.h>
#include <wx/window.h>

#include <cstdint>
#include <string>

void installToolkitUiSink();
// Before the toolkit ends: later posts are dropped.
void removeToolkitUiSink();
// For a loop that pumps the toolkit itself instead of running its event loop (benchmarks):
// runs the work handed over that waits and the toolkit's queued events, all of it at once,
// not in the idle turns of the event loop.
void runQueuedWork();
// Toolkit assertions become ERROR lines of the log instead of a modal dialog: a bad value in a
// description must never stop the program behind a box.
void installToolkitAssertLogger();

class WindowHandOff : public UiHandOff {
public:
    explicit WindowHandOff(wxWindow* window);
    ~WindowHandOff();

private:
    void onDestroy(wxWindowDestroyEvent& event);
    wxWindow* window_;
};

// The program events of the widget and dialog layer: command events with an integer and a
// text, created once during start-up (static initialisation), sent on the user-interface
// thread: a field's commit to its page (EVT_EDIT_COMMITTED, queued behind the focus change),
// a state or bit value given to a control, the message box's clear. Workers reach windows
// through a hand-off, never through these.
wxDECLARE_EVENT(EVT_CLEAR_MESSAGES, wxCommandEvent);
wxDECLARE_EVENT(EVT_EDIT_COMMITTED, wxCommandEvent);
wxDECLARE_EVENT(EVT_SET_STATE, wxCommandEvent);
wxDECLARE_EVENT(EVT_BINARY_VALUE, wxCommandEvent);

// Queues a program event with its integer and text (bytes as the program keeps them) to a
// window. The shell queues its main-frame commands (shell/wx/ShellEvents.h) with it, from
// any thread: the main window outlives every worker (they are joined before it goes).
void queueProgramEvent(wxEvtHandler* target, wxEventType type, int32_t value, const std::string& text);
