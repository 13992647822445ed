#include "tests/support/wx/GuiTest.h"

#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/bookctrl.h>
#include <wx/evtloop.h>
#include <wx/image.h>
#include <wx/toplevel.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>

// Last: the X headers define short macro names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

namespace {

using Clock = std::chrono::steady_clock;

thread_local int pumpDepth = 0;

// A short pause between two polls of a condition: the X server and GTK answer on their own
// schedule, and a busy loop would only starve them.
constexpr std::chrono::milliseconds kPollPause{5};

}  // namespace

bool pumpingTheWindowLoop() { return pumpDepth > 0; }

void asTheWindowLoop(const std::function<void()>& work) {
    ++pumpDepth;
    work();
    --pumpDepth;
}

void pumpEvents() {
    if (wxTheApp == nullptr) return;
    ++pumpDepth;
    wxTheApp->ProcessPendingEvents();
    wxEventLoopBase* loop = wxEventLoopBase::GetActive();
    if (loop != nullptr) {
        while (loop->Pending()) loop->Dispatch();
    }
    wxTheApp->ProcessPendingEvents();
    if (loop != nullptr) loop->ProcessIdle();
    --pumpDepth;
}

bool waitUntil(const std::function<bool()>& condition, Deadline deadline) {
    const auto end = Clock::now() + deadline;
    for (;;) {
        pumpEvents();
        if (condition()) return true;
        if (Clock::now() >= end) return condition();
        std::this_thread::sleep_for(kPollPause);
    }
}

bool servedWhile(const std::function<bool()>& stillBusy, Deadline deadline) {
    // Shared with the call, which may still be queued when the wait gives up.
    struct Seen {
        bool ran = false;
        bool busy = false;
        bool givenUp = false;  // the condition's objects may be gone by then
    };
    auto seen = std::make_shared<Seen>();
    wxTheApp->CallAfter([seen, stillBusy] {
        if (seen->givenUp) return;
        seen->busy = stillBusy();
        seen->ran = true;
    });
    if (!waitUntil([&] { return seen->ran; }, deadline)) seen->givenUp = true;
    return seen->ran && seen->busy;
}

bool showAndWait(wxWindow* topLevel, Deadline deadline) {
    // GTK maps the window on its own schedule; the first paint of the window shows that the X
    // server has it on the screen (a click before that would go to the root window).
    EventCounter paints(topLevel, wxEVT_PAINT);
    topLevel->Show();
    topLevel->Raise();
    topLevel->Refresh();
    return waitUntil([&] { return paints.count() > 0 && topLevel->IsShownOnScreen(); }, deadline);
}

EventCounter::EventCounter(wxWindow* window, wxEventType type) : window_(window), type_(type) {
    window_->Bind(type_, &EventCounter::onEvent, this);
}

EventCounter::~EventCounter() { window_->Unbind(type_, &EventCounter::onEvent, this); }

void EventCounter::onEvent(wxEvent& event) {
    ++count_;
    event.Skip();
}

bool EventCounter::waitFor(int count, Deadline deadline) {
    return waitUntil([this, count] { return count_ >= count; }, deadline);
}

void clickOn(wxWindow* window) {
    wxUIActionSimulator simulator;
    const wxSize size = window->GetSize();
    const wxPoint centre = window->GetScreenPosition() + wxPoint(size.GetWidth() / 2, size.GetHeight() / 2);
    simulator.MouseMove(centre);
    // The server moves the pointer on its own schedule; the toolkit must have seen it arrive
    // (and hidden a tool tip shown where it was) before the button goes down.
    waitUntil([&] { return wxGetMousePosition() == centre; }, Deadline(1000));
    pumpEvents();
    simulator.MouseClick();
    pumpEvents();
}

bool clickOnTab(wxBookCtrlBase* book, size_t page) {
    // The toolkit tells which tab lies under a point of the book: the middle of the points
    // that hit the page's tab is a point on it.
    wxPoint sum(0, 0);
    int hits = 0;
    const wxSize size = book->GetSize();
    for (int y = 0; y < std::min(size.y, 80); y += 2) {
        for (int x = 0; x < size.x; x += 2) {
            if (book->HitTest(wxPoint(x, y)) != int(page)) continue;
            sum += wxPoint(x, y);
            ++hits;
        }
    }
    if (hits == 0) return false;
    wxUIActionSimulator simulator;
    const wxPoint target = book->GetScreenPosition() + wxPoint(sum.x / hits, sum.y / hits);
    simulator.MouseMove(target);
    waitUntil([&] { return wxGetMousePosition() == target; }, Deadline(1000));
    pumpEvents();
    simulator.MouseClick();
    pumpEvents();
    return true;
}

bool clickUntil(wxWindow* window, const std::function<bool()>& effect, Deadline each) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        clickOn(window);
        if (waitUntil(effect, each)) return true;
    }
    return false;
}

void typeText(const std::string& text) {
    wxUIActionSimulator simulator;
    simulator.Text(text.c_str());
    pumpEvents();
}

void pressKey(int keyCode, int modifiers) {
    wxUIActionSimulator simulator;
    simulator.Char(keyCode, modifiers);
    pumpEvents();
}

// Read from the X server itself: on GTK 3 the toolkit's screen device context copies no
// pixels and every picture would come out black.
namespace {

unsigned char pixelChannel(unsigned long pixel, unsigned long mask) {
    if (mask == 0) return static_cast<unsigned char>(0);
    const int shift = __builtin_ctzl(mask);
    const unsigned long top = mask >> shift;
    return static_cast<unsigned char>(((pixel & mask) >> shift) * 255 / top);
}

}  // namespace

wxColour screenPixel(wxWindow* window, const wxPoint& point) {
    const wxPoint at = window->ClientToScreen(point);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return wxColour();
    wxColour colour;
    if (XImage* shot = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap)) {
        const unsigned long pixel = XGetPixel(shot, 0, 0);
        colour = wxColour(pixelChannel(pixel, shot->red_mask), pixelChannel(pixel, shot->green_mask),
                          pixelChannel(pixel, shot->blue_mask));
        XDestroyImage(shot);
    }
    XCloseDisplay(display);
    return colour;
}

namespace {

// A part of the screen as the X server shows it now, saved as a PNG file (a read through the
// toolkit's screen device context may give the first picture again: its source is cached).
bool saveScreenPart(const wxRect& part, const std::string& path) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XImage* shot = nullptr;
    if (XGetWindowAttributes(display, root, &attributes) != 0) {
        const wxRect shown = part.IsEmpty() ? wxRect(0, 0, attributes.width, attributes.height)
                                            : part.Intersect(wxRect(0, 0, attributes.width, attributes.height));
        if (!shown.IsEmpty())
            shot = XGetImage(display, root, shown.x, shown.y, unsigned(shown.width), unsigned(shown.height), AllPlanes,
                             ZPixmap);
    }
    bool saved = false;
    if (shot != nullptr) {
        const auto channel = pixelChannel;
        wxImage image(shot->width, shot->height);
        for (int y = 0; y < shot->height; ++y) {
            for (int x = 0; x < shot->width; ++x) {
                const unsigned long pixel = XGetPixel(shot, x, y);
                image.SetRGB(x, y, channel(pixel, shot->red_mask), channel(pixel, shot->green_mask),
                             channel(pixel, shot->blue_mask));
            }
        }
        XDestroyImage(shot);
        saved = image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG);
    }
    XCloseDisplay(display);
    return saved;
}

}  // namespace

bool saveScreenshot(const std::string& path) {
    if (wxTheApp == nullptr) return false;
    pumpEvents();
    return saveScreenPart(wxRect(), path);
}

bool saveWindowPicture(wxWindow* window, const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, ignored);
    return saveScreenPart(window->GetScreenRect(), path);
}

// Made on first use: on a fresh build no test has written a picture yet.
std::string screenshotFolder() {
    const char* folder = std::getenv("MORVEX_SCREENSHOT_DIR");
    const std::string path = folder != nullptr && *folder != '\0' ? folder : ".";
    std::error_code ignored;
    std::filesystem::create_directories(path, ignored);
    return path;
}

}  // namespace guitest
