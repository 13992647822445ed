/*
 * Builds a panel of register lines and keeps them current while a worker reads the drive. The
 * panel owns the register lines and their shown texts; the list holds only a reference to the
 * texts and fetches a line when it has to draw it. Each result of a refresh updates one text and
 * then tells the list, which redraws that line and widens its column if needed. The build order
 * matters: lines, texts, list and buttons must exist before the first refresh starts.
 */
#include "dialogs/wx/WindowAlleRegister.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "dialogs/RegisterPrintLayout.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "drive/ZolmarPort.h"
#include "widgets/wx/WxText.h"

#include <wx/accel.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <mutex>

namespace {

std::mutex saveRequestMutex;
RegisterSaveRequest saveRequest;

// Copies the request under the lock and calls it after the lock is released. Called under the
// lock, a request that installs another one would block on the same mutex.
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

// Characters of a UTF-8 text (bytes of any other): what a fixed-pitch line's width follows.
size_t characterCount(const std::string& text) {
    size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++count;
    return count;
}

}  // namespace

// The texts are kept by reference, and the item count is set once here. The caller's vector must
// therefore outlive the list's use of it and keep its length; a changed text needs lineChanged()
// to be drawn.
RegisterLinesView::RegisterLinesView(wxWindow* parent, const wxSize& size, const std::vector<std::string>& texts)
    : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, size,
                 wxLC_REPORT | wxLC_VIRTUAL | wxLC_NO_HEADER | wxBORDER_SUNKEN, wxDefaultValidator, "All registers"),
      texts_(texts) {
    AppendColumn(wxString());
    SetItemCount(long(texts_.size()));
    // Turns Ctrl+C into a wxID_COPY menu command, which the binding below answers.
    wxAcceleratorEntry copy(wxACCEL_CTRL, 'C', wxID_COPY);
    SetAcceleratorTable(wxAcceleratorTable(1, &copy));
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { copySelection(); }, wxID_COPY);
}

wxString RegisterLinesView::OnGetItemText(long item, long /*column*/) const {
    if (item < 0 || size_t(item) >= texts_.size()) return wxString();
    return toWxString(texts_[size_t(item)]);
}

int RegisterLinesView::textWidth(size_t n) {
    // A few pixels beyond the text, so that its last character is not cut at the edge.
    return GetTextExtent(toWxString(texts_[n])).GetWidth() + 2 * GetCharWidth();
}

// Measures only one text, the one with the most characters, which is enough in a fixed-pitch font
// and spares a measurement per line. With counts 40, 62 and 62 the second line is measured, since
// a tie keeps the earlier one. The column never gets narrower than the visible area, and an empty
// list skips the measurement.
void RegisterLinesView::fitColumn() {
    widestChars_ = 0;
    size_t widest = 0;
    for (size_t n = 0; n < texts_.size(); ++n) {
        const size_t count = characterCount(texts_[n]);
        if (count > widestChars_) {
            widestChars_ = count;
            widest = n;
        }
    }
    const int width = texts_.empty() ? 0 : textWidth(widest);
    SetColumnWidth(0, std::max(width, GetClientSize().GetWidth()));
}

// Only widens. With a longest count of 62, a text of 70 characters is measured and becomes the new
// mark, while one of 65 after that is just redrawn. Texts that shrink leave the width alone until
// the next fitColumn().
void RegisterLinesView::lineChanged(size_t n) {
    if (n >= texts_.size()) return;
    const size_t count = characterCount(texts_[n]);
    if (count > widestChars_) {
        widestChars_ = count;
        const int width = textWidth(n);
        if (width > GetColumnWidth(0)) SetColumnWidth(0, width);
    }
    RefreshItem(long(n));
}

void RegisterLinesView::copySelection() {
    std::string text;
    for (long item = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); item >= 0;
         item = GetNextItem(item, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) {
        if (size_t(item) >= texts_.size()) continue;
        text += texts_[size_t(item)];
        text += '\n';
    }
    // With nothing selected the clipboard keeps what it had.
    if (text.empty() || !wxTheClipboard->Open()) return;
    // The clipboard takes ownership of the data object, so it is not deleted here.
    wxTheClipboard->SetData(new wxTextDataObject(toWxString(text)));
    wxTheClipboard->Close();
}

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
              // A line is drawn again only when its text changed: a refresh of unchanged
              // values costs the user-interface thread next to nothing.
              if (n >= shownTexts_.size() || shownTexts_[n] == text) return;
              shownTexts_[n] = text;
              view_->lineChanged(n);
          },
          [this] { refreshFinished(); }) {
    // Hidden while the children are made, so that the half-built panel is not seen.
    Hide();
    resize_.logName = "WindowAlleRegister::WindowAlleRegister";
    // The panel's children only: the list's own windows follow the list.
    resize_.depthLimit = 1;
    resize_.setMainWindow(this);
    SetBackgroundColour(wxColour(106, 133, 191));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    header_ = new wxTextCtrl(this, wxID_ANY, toWxString(registerColumnHeader()), wxDefaultPosition,
                             wxSize(size.GetWidth() + 6, 20), wxTE_READONLY, wxDefaultValidator, "text");
    // Fixed pitch for the header and the lines alike, so that the columns line up.
    const wxFont columnsFont(wxFontInfo(8).Family(wxFONTFAMILY_MODERN));
    header_->SetFont(columnsFont);
    sizer->Add(header_, 0, wxLEFT, 2);

    std::string listProblem;
    lines_ = buildRegisterLines(port_, registerListRegids(port_, allRegisters_, &listProblem));
    if (!listProblem.empty()) {
        // After the window is up, so that the box stands over it and says why it is empty.
        CallAfter([listProblem] {
            messageFunction(TranslateString("Can't load the list of registers to show!") + "\n" + listProblem,
                            TranslateString("Error"), kMessageErrorStyle);
        });
    }
    shownTexts_.reserve(lines_.size());
    // One text per line at the same index: the refresh callback and the list both rely on that
    // match.
    for (const RegisterLine& line : lines_) shownTexts_.push_back(registerLineText(line, {}));
    view_ = new RegisterLinesView(this, wxSize(size.GetWidth(), size.GetHeight() - 50), shownTexts_);
    view_->SetFont(columnsFont);
    sizer->Add(view_, 1, wxEXPAND);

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
    // Without an open port only Close stays usable.
    if (!port_.isOpen()) enableControls(false);

    sizer->SetMinSize(size);
    SetSizer(sizer);
    Layout();

    Bind(wxEVT_BUTTON, &WindowAlleRegister::onButton, this);
    Bind(wxEVT_CHECKBOX, &WindowAlleRegister::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &WindowAlleRegister::onCloseRequest, this);

    // Starting a refresh disables buttons, and its results go to the list, so both have to exist
    // by now.
    if (port_.isOpen()) startRefresh();
    // Calls the base class on purpose: this class's Show() would collect the children and apply
    // the scale before the build has registered them.
    wxPanel::Show(true);
    resize_.addChildren(true, "WindowResizer::endBuild");
    childrenCollected_ = true;
    view_->fitColumn();
}

WindowAlleRegister::~WindowAlleRegister() {
    // The worker posts through the hand-off and reads `lines_`: it ends before either goes.
    refresh_.stop();
    handOff_.close();
}

// Scaling happens only on a real change from hidden to shown, which picks up a scale that changed
// meanwhile. The column is fitted again only when apply() reports true.
bool WindowAlleRegister::Show(bool show) {
    const bool changed = wxPanel::Show(show);
    if (show && changed) {
        if (!childrenCollected_) {
            resize_.addChildren(false, "WindowResizer::afterShow");
            childrenCollected_ = true;
        }
        if (resize_.apply(currentScaleX(), currentScaleY(), true, false, "WindowAlleRegister::Show"))
            view_->fitColumn();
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
    view_->fitColumn();
}

void WindowAlleRegister::scrollToTop() { view_->Scroll(0, 0); }

void WindowAlleRegister::startRefresh() {
    // The worker first: it reads while the buttons and the cursor change. Without a thread
    // nothing changes and the window stays idle and usable.
    if (refresh_.running() || !refresh_.start()) return;
    enableControls(false);
    wxBeginBusyCursor(wxHOURGLASS_CURSOR);
    // Remembers that this window began a busy cursor, so that refreshFinished() ends it exactly
    // once.
    busy_ = true;
}

void WindowAlleRegister::refreshFinished() {
    // If the port was closed during the refresh, the buttons stay disabled.
    if (port_.isOpen()) enableControls(true);
    if (busy_) {
        busy_ = false;
        wxEndBusyCursor();
    }
}

// The panel is hidden, not destroyed, so its lines and texts are still there when it is shown
// again.
void WindowAlleRegister::stopAndHide() {
    refresh_.stop();
    Hide();
}

// The buttons were all made with wxID_ANY, so they are told apart by object, not by identifier.
// Events from other controls are passed on.
void WindowAlleRegister::onButton(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    if (source == closeButton_) {
        stopAndHide();
    } else if (source == updateButton_) {
        if (port_.isOpen()) {
            startRefresh();
        } else {
            messageFunction(TranslateString("Drive is offline!"), TranslateString("Error"),
                            kMessageErrorStyle);
        }
    } else if (source == saveButton_) {
        requestSave(allRegisters_);
    } else if (source == printButton_) {
        // Prints the texts as they are shown now, without starting a refresh first.
        printWindowRegisters(this, shownTexts_, allRegisters_);
    } else {
        event.Skip();
    }
}

// The event is not skipped, so a close request only hides the panel.
void WindowAlleRegister::onCloseRequest(wxCloseEvent& /*event*/) { stopAndHide(); }

// The new panel is a child of the given parent, which deletes it along with its other children.
WindowAlleRegister* openAllRegistersWindow(wxWindow* parent, ZolmarPort& port, bool allRegisters) {
    return new WindowAlleRegister(parent, wxPoint(3, 206), wxSize(800, 399), port, allRegisters);
}
