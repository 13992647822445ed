#include "dialogs/wx/WindowAlleRegister.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "dialogs/RegisterPrintLayout.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "drive/ZolmarPort.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/wupdlock.h>

#include <algorithm>
#include <mutex>

namespace {

std::mutex saveRequestMutex;
RegisterSaveRequest saveRequest;

void requestSave(bool allRegisters) {
    RegisterSaveRequest request;
    {
        std::lock_guard<std::mutex> lock(saveRequestMutex);
        request = saveRequest;
    }
    if (request) {
        request(allRegisters);
    } else {
        logPrintf("WARN  register window: no main window to save the registers\n");
    }
}

}  // namespace

void setRegisterSaveRequest(RegisterSaveRequest request) {
    std::lock_guard<std::mutex> lock(saveRequestMutex);
    saveRequest = std::move(request);
}

WindowAlleRegister::WindowAlleRegister(wxWindow* parent, const wxPoint& position, const wxSize& size,
                                       ZolmarPort& port, bool allRegisters)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      port_(port),
      allRegisters_(allRegisters),
      handOff_(this),
      refresh_(
          port, lines_, handOff_,
          [this](size_t n, const std::string& text) {
              // A line is set only when its text changed: no flicker, and a refresh of
              // unchanged values costs the user-interface thread next to nothing.
              if (n >= controls_.size() || controls_[n] == nullptr || shownTexts_[n] == text) return;
              shownTexts_[n] = text;
              controls_[n]->ChangeValue(toWxString(text));
          },
          [this] { refreshFinished(); }) {
    Hide();
    resize_.logName = "WindowAlleRegister::WindowAlleRegister";
    resize_.depthLimit = 2;
    resize_.setMainWindow(this);
    SetBackgroundColour(wxColour(106, 133, 191));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    header_ = new wxTextCtrl(this, wxID_ANY, toWxString(registerColumnHeader()), wxDefaultPosition,
                             wxSize(size.GetWidth() + 6, 20), wxTE_READONLY, wxDefaultValidator, "text");
    // Fixed pitch for the header and the lines alike, so that the columns line up.
    const wxFont columnsFont(wxFontInfo(8).Family(wxFONTFAMILY_MODERN));
    header_->SetFont(columnsFont);
    sizer->Add(header_, 0, wxLEFT, 2);

    scrolled_ = new wxScrolledWindow(this, wxID_ANY, wxDefaultPosition, wxSize(size.GetWidth(), size.GetHeight() - 50),
                                     wxSUNKEN_BORDER | wxTAB_TRAVERSAL, "All registers");
    scrolled_->SetScrollRate(10, 10);
    scrolled_->SetFont(columnsFont);
    auto* linesSizer = new wxBoxSizer(wxVERTICAL);
    lines_ = buildRegisterLines(port_, registerListRegids(port_, allRegisters_));
    controls_.reserve(lines_.size());
    shownTexts_.reserve(lines_.size());
    {
        // No layout or drawing while the lines are made.
        wxWindowUpdateLocker frozen(this);
        for (const RegisterLine& line : lines_) {
            shownTexts_.push_back(registerLineText(line, {}));
            auto* control = new wxTextCtrl(scrolled_, wxID_ANY, toWxString(shownTexts_.back()),
                                           wxDefaultPosition, wxSize(600, 20), wxTE_READONLY, wxDefaultValidator,
                                           "text");
            linesSizer->Add(control, 1, wxEXPAND, 0);
            controls_.push_back(control);
        }
        scrolled_->SetSizer(linesSizer);
    }
    sizer->Add(scrolled_, 1, wxEXPAND);

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    // In a row each button's cell is its own size: the cells need no alignment.
    auto makeButton = [this, buttons](const char* caption) {
        auto* button = new wxButton(this, wxID_ANY, toWxString(TranslateString(caption)));
        buttons->Add(button, 0, wxALL, 5);
        return button;
    };
    closeButton_ = makeButton("Close");
    updateButton_ = makeButton("Update");
    saveButton_ = makeButton(allRegisters_ ? "Save all registers" : "Save selection of registers");
    printButton_ = makeButton(allRegisters_ ? "Print all registers" : "Print selection of registers");
    sizer->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL);
    if (!port_.isOpen()) enableControls(false);

    sizer->SetMinSize(size);
    SetSizer(sizer);
    Layout();

    Bind(wxEVT_BUTTON, &WindowAlleRegister::onButton, this);
    Bind(wxEVT_CHECKBOX, &WindowAlleRegister::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &WindowAlleRegister::onCloseRequest, this);

    if (port_.isOpen()) startRefresh();
    wxPanel::Show(true);
    resize_.addChildren(true, "WindowResizer::endBuild");
    childrenCollected_ = true;
    fitScrolledArea();
}

WindowAlleRegister::~WindowAlleRegister() {
    // The worker posts through the hand-off and reads `lines_`: it ends before either goes.
    refresh_.stop();
    handOff_.close();
}

bool WindowAlleRegister::Show(bool show) {
    const bool changed = wxPanel::Show(show);
    if (show && changed) {
        if (!childrenCollected_) {
            resize_.addChildren(false, "WindowResizer::afterShow");
            childrenCollected_ = true;
        }
        resize_.apply(currentScaleX(), currentScaleY(), true, false, "WindowAlleRegister::Show");
    }
    return changed;
}

void WindowAlleRegister::refreshIfOnline() {
    if (port_.isOpen() && !refresh_.running()) startRefresh();
}

void WindowAlleRegister::enableControls(bool enable) {
    updateButton_->Enable(enable);
    saveButton_->Enable(enable);
    printButton_->Enable(enable);
}

void WindowAlleRegister::setScale(double x, double y) {
    resize_.apply(x, y, true, false, "WindowAlleRegister::setScale");
    fitScrolledArea();
}

void WindowAlleRegister::startRefresh() {
    if (refresh_.running()) return;
    enableControls(false);
    if (!refresh_.start()) {
        // No thread: the window stays idle and usable.
        enableControls(port_.isOpen());
        return;
    }
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    busy_ = true;
}

void WindowAlleRegister::refreshFinished() {
    if (port_.isOpen()) enableControls(true);
    if (busy_) {
        busy_ = false;
        wxEndBusyCursor();
    }
}

void WindowAlleRegister::stopAndHide() {
    refresh_.stop();
    Hide();
}

void WindowAlleRegister::onButton(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    if (source == closeButton_) {
        stopAndHide();
    } else if (source == updateButton_) {
        if (port_.isOpen()) {
            startRefresh();
        } else {
            messageFunction(TranslateString("Drive is offline!"), TranslateString("Error"),
                            kMessageIconHand | kMessageCancel);
        }
    } else if (source == saveButton_) {
        requestSave(allRegisters_);
    } else if (source == printButton_) {
        printWindowRegisters(this, controls_, allRegisters_);
    } else {
        event.Skip();
    }
}

void WindowAlleRegister::onCloseRequest(wxCloseEvent& /*event*/) { stopAndHide(); }

void WindowAlleRegister::fitScrolledArea() {
    int right = 0, bottom = 0;
    bool any = false;
    for (wxWindow* child : scrolled_->GetChildren()) {
        // Positions of a scrolled area's children move with the scrolling.
        const wxPoint corner = scrolled_->CalcUnscrolledPosition(child->GetRect().GetBottomRight());
        right = std::max(right, corner.x + 1);
        bottom = std::max(bottom, corner.y + 1);
        any = true;
    }
    if (!any) return;
    scrolled_->FitInside();
    scrolled_->SetVirtualSize(right + 1, bottom + 1);
    scrolled_->AdjustScrollbars();
}

WindowAlleRegister* openAllRegistersWindow(wxWindow* parent, ZolmarPort& port, bool allRegisters) {
    return new WindowAlleRegister(parent, wxPoint(3, 206), wxSize(800, 399), port, allRegisters);
}
