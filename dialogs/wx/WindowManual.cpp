#include "dialogs/wx/WindowManual.h"

#include "core/Stopwatch.h"
#include "core/TranslateString.h"
#include "dialogs/ManualRegisterAccess.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include <memory>
#include <utility>

namespace {

std::function<double()> manualClock;

double now() { return manualClock ? manualClock() : secondsSinceStart(); }

const MorvexSettingsGUIElement& look(LookKind kind) { return getMorvexSettings().looks[kind]; }

}  // namespace

void WindowManual::setClock(std::function<double()> clock) { manualClock = std::move(clock); }

WindowManual::WindowManual(wxWindow* parent, const wxPoint& position, const wxSize& size, ZolmarPort& port)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), port_(port) {
    Hide();
    resize_.logName = "WindowManual::WindowManual";
    resize_.depthLimit = 1;
    resize_.setMainWindow(this);
    applyDefaultLook(this, nullptr);

    wxStaticBox* box = createStaticBox(this, wxID_ANY, "Manual Read/Write", wxDefaultPosition, wxDefaultSize);
    auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
    auto label = [this](const std::string& text, const wxSize& labelSize) {
        auto* control = new wxStaticText(this, wxID_ANY, toWxString(TranslateString(text)), wxDefaultPosition,
                                         labelSize);
        applyLook(look(kLookStaticText), control, true);
        // The widths were made for a smaller font than the toolkit's here: a label never cuts
        // its text ("ID register"), measured as the toolkit lays a label out (a pixel wider
        // than the bare text).
        const int textWidth = control->GetBestSize().GetWidth();
        if (textWidth > labelSize.GetWidth()) {
            control->SetMinSize(wxSize(textWidth, labelSize.GetHeight()));
            control->SetSize(control->GetMinSize());
        }
        return control;
    };
    auto button = [this](const char* caption) {
        auto* control = new wxButton(this, wxID_ANY, toWxString(TranslateString(caption)), wxDefaultPosition,
                                     wxSize(55, 22));
        applyLook(look(kLookButton), control, true);
        return control;
    };
    auto field = [this](LookKind kind) {
        auto* control = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(95, 18),
                                       wxTE_PROCESS_ENTER);
        applyLook(look(kind), control, true);
        return control;
    };
    // One grid for the four rows: a value stands under its identifier even where a button or
    // a label came out wider than the empty cell beside the value.
    auto* rows = new wxFlexGridSizer(3, wxSize(0, 0));
    boxSizer->Add(rows);
    auto row = [rows](wxWindow* first, wxWindow* second, wxWindow* third) {
        rows->Add(first, 0, wxALL | wxALIGN_CENTER_VERTICAL, 4);
        rows->Add(second, 0, wxALIGN_CENTER_VERTICAL);
        rows->Add(third, 0, wxALL, 4);
    };
    writeButton_ = button("Write");
    writeIdField_ = field(kLookEditWrite);
    row(writeButton_, label("ID register", wxSize(60, -1)), writeIdField_);
    writeValueField_ = field(kLookEditWrite);
    row(label("", wxSize(55, 22)), label("value", wxSize(60, -1)), writeValueField_);
    readButton_ = button("Read");
    readIdField_ = field(kLookEditWrite);
    row(readButton_, label("ID register", wxSize(60, -1)), readIdField_);
    readResult_ = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(95, 36),
                                   wxST_NO_AUTORESIZE);
    applyLook(look(kLookEditRead), readResult_, true);
    row(label("", wxSize(55, 22)), label("value", wxSize(60, -1)), readResult_);
    closeButton_ = button("Close");
    boxSizer->Add(closeButton_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 4);

    SetSizer(boxSizer);
    Fit();
    // Lower than asked: the group box takes the difference.
    if (GetSize().GetHeight() < size.GetHeight()) {
        boxSizer->SetMinSize(wxSize(-1, size.GetHeight()));
        Fit();
    }
    // Fit lays the rows out only when the panel's size changes; the size the page asks for is
    // often the fitted one already, which left every control at the panel's corner.
    Layout();

    Bind(wxEVT_CHILD_FOCUS, &WindowManual::onChildFocus, this);
    Bind(wxEVT_TEXT_ENTER, &WindowManual::onFieldEvent, this);
    Bind(EVT_EDIT_COMMITTED, &WindowManual::onFieldEvent, this);
    Bind(wxEVT_BUTTON, &WindowManual::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &WindowManual::onCloseRequest, this);

    wxPanel::Show(true);
    resize_.addChildren(true, "WindowResizer::endBuild");
    childrenCollected_ = true;
}

bool WindowManual::Show(bool show) {
    const bool changed = wxPanel::Show(show);
    if (show && changed) {
        if (!childrenCollected_) {
            resize_.addChildren(false, "WindowResizer::afterShow");
            childrenCollected_ = true;
        }
        resize_.apply(currentScaleX(), currentScaleY(), true, false, "WindowManual::Show");
    }
    return changed;
}

// The register access runs on the drive worker (a silent drive takes its time-outs there);
// what it read or wrote comes back to this window, if it is still there. The worker's part
// holds nothing of the window, which may close while the access waits behind a store.
void WindowManual::readRegister() {
    auto text = std::make_shared<std::optional<std::string>>();
    runOnDriveWorker(handOff_, [port = &port_, text, idText = toStdString(readIdField_->GetValue())] {
        *text = manualRead(*port, idText);
    }, [this, text] {
        if (*text) readResult_->SetLabel(toWxString(**text));
    });
}

void WindowManual::writeRegister() {
    auto regid = std::make_shared<std::optional<Regid>>();
    const std::string valueText = toStdString(writeValueField_->GetValue());
    runOnDriveWorker(handOff_, [port = &port_, regid, valueText, idText = toStdString(writeIdField_->GetValue())] {
        *regid = manualWrite(*port, idText, valueText);
    }, [this, regid] {
        if (*regid) notifyRegisterWritten(GetParent(), **regid, nullptr, port_);
    });
}

void WindowManual::onChildFocus(wxChildFocusEvent& event) {
    wxWindow* child = event.GetWindow();
    if (child != focused_) {
        previousFocused_ = focused_;
        focused_ = child;
        gate_.focusGained(child, now());
    }
    event.Skip();
}

void WindowManual::onFieldEvent(wxCommandEvent& event) {
    if (gate_.ignore(event.GetEventObject(), now())) return;
    if (focused_ == readIdField_ || focused_ == readResult_) {
        readRegister();
    } else if (focused_ == writeIdField_ || focused_ == writeValueField_) {
        writeRegister();
    }
}

void WindowManual::onButton(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    if (source == closeButton_) {
        Hide();
    } else if (source == readButton_) {
        readRegister();
    } else if (source == writeButton_) {
        writeRegister();
    } else {
        event.Skip();
    }
}

void WindowManual::onCloseRequest(wxCloseEvent& /*event*/) { Hide(); }

WindowManual* openManualWindow(wxWindow* parent, ZolmarPort& port) {
    return new WindowManual(parent, wxPoint(158, 3), wxSize(236, 200), port);
}
