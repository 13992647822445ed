#pragma once
// The window-test harness. A GUI test program links morvex_gui_test_main instead of
// gtest_main: it starts one toolkit application for the whole program (before the first
// test, so listing the tests needs no display) and ends it after the last one, and saves a
// screenshot of the screen whenever a test fails. run-under-xvfb gives each program its own
// display, HOME and working folder.
//
// Tests never sleep for a fixed time: they wait for an event or a condition with a deadline,
// pumping the toolkit's event loop meanwhile.

#include <wx/colour.h>
#include <wx/event.h>
#include <wx/window.h>

class wxBookCtrlBase;

#include <chrono>
#include <functional>
#include <string>

namespace guitest {

using Deadline = std::chrono::milliseconds;
inline constexpr Deadline kDefaultWait{5000};

// Runs whatever the toolkit has pending (X events, queued events, CallAfter work, idle
// handlers) once, without blocking.
void pumpEvents();
// True on the window thread while a test pumps its loop: the program's handlers and the work
// handed to the window run then, as they do in the program's own loop.
bool pumpingTheWindowLoop();
// Runs `work` on the window thread as the window's loop runs a handler (a drive call in it
// fails the test), for a test that calls the window's code itself.
void asTheWindowLoop(const std::function<void()>& work);

// Pumps the event loop until `condition` holds or the deadline passes; returns the last
// value of the condition.
bool waitUntil(const std::function<bool()>& condition, Deadline deadline = kDefaultWait);

// Hands the window thread a call through the toolkit's queue and pumps the loop until it ran;
// true when it ran while `stillBusy` held. A handler that waits for the busy work keeps the
// loop inside it, so the call runs only after that work: an order, not a time, shows that the
// window answered meanwhile (hold the work with a safety time that ends it, not the test).
bool servedWhile(const std::function<bool()>& stillBusy, Deadline deadline = kDefaultWait);

// Shows a top-level window and waits until the X server has mapped it and it has its size.
bool showAndWait(wxWindow* topLevel, Deadline deadline = kDefaultWait);

// Counts the events of one type that reach a window (after its own handlers had their
// turn: the counter skips the event on, so it changes nothing).
class EventCounter {
public:
    EventCounter(wxWindow* window, wxEventType type);
    ~EventCounter();
    EventCounter(const EventCounter&) = delete;
    EventCounter& operator=(const EventCounter&) = delete;

    int count() const { return count_; }
    void clear() { count_ = 0; }
    // Waits until at least `count` events arrived in all.
    bool waitFor(int count = 1, Deadline deadline = kDefaultWait);

private:
    void onEvent(wxEvent& event);
    wxWindow* window_;
    wxEventType type_;
    int count_ = 0;
};

// Synthetic input through the toolkit's simulator (X11 XTest; Xvfb has it).
void clickOn(wxWindow* window);
// Clicks on the tab of a notebook's page as the user does; false when no tab of that page
// is on the screen.
bool clickOnTab(wxBookCtrlBase* book, size_t page);
// Clicks until `effect` holds, at most three times, waiting `each` after every click: on a
// busy machine a click can land while the window still moves into place or on a tool tip
// over it. Only for clicks whose repetition changes nothing once the effect holds (a button
// that disables itself, a dialog that opens).
bool clickUntil(wxWindow* window, const std::function<bool()>& effect, Deadline each = Deadline(3000));
void typeText(const std::string& text);
void pressKey(int keyCode, int modifiers = 0);

// The colour the X server shows at a point of a window's client area (read from the server,
// so it is what reached the screen, not what the toolkit keeps); invalid when unreadable.
wxColour screenPixel(wxWindow* window, const wxPoint& point);

// Saves the whole screen as a PNG file; false when it could not be written.
bool saveScreenshot(const std::string& path);
// Saves one window as the screen shows it (Xvfb has no window manager, so no decorations) as
// a PNG file, making its folder; false when it could not be written.
bool saveWindowPicture(wxWindow* window, const std::string& path);
// The folder where screenshots go (MORVEX_SCREENSHOT_DIR, else the working folder); it exists
// once this returns.
std::string screenshotFolder();

}  // namespace guitest
