/*
 * Shows one state machine's status and source listing and passes the user's debug commands to the
 * machine list. Events mostly leave marks behind: a pending click, a view command, or a request
 * for the variable windows. The owner's periodic refresh() picks up the click and the view
 * command, takes a new snapshot and redraws, while run, break, step, return, state, dump and
 * reload act at once. The selection is kept as a name and turned into an index at each use, so it
 * stays valid when the list of machines changes.
 */
#include "dialogs/wx/DialogDebugController.h"

#include "core/TranslateString.h"
#include "dialogs/ScriptDebugViews.h"
#include "scripting/StateMachineManager.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/combobox.h>

#include <algorithm>

namespace {

// Indexed by Button, so the order must match the enum; onButton() turns the same index back into a
// Button.
const char* const kButtonLabels[DialogDebugController::kButtonCount] = {
    "GLOBAL", "INTERN", "show ->", "run", "break", "step", "return", "state", "dumpLog", "reLoad"};
// Lines kept in view around the current line.
constexpr int32_t kCurrentLineMargin = 5;
constexpr long kSourceStyle = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL;

wxRect toRect(const LayoutRect& rect) { return wxRect(rect.x, rect.y, rect.width, rect.height); }

}  // namespace

DialogDebugController::DialogDebugController(wxWindow* parent, StateMachineList& machines, const wxPoint& position,
                                             const wxSize& size)
    : DialogWidget(parent, wxID_ANY, TranslateString("Debug Controller"), position,
                   size == wxDefaultSize ? wxSize(800, 600) : size, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      machines_(machines) {
    for (int which = 0; which < kButtonCount; ++which)
        buttons_[which] = new wxButton(this, wxID_ANY, kButtonLabels[which]);
    selector_ = new wxComboBox(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize, 0, nullptr,
                               wxCB_READONLY);
    info_ = new ScrollingTextWidget(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, kSourceStyle, "info");
    source_ = new ScrollingTextWidget(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, kSourceStyle, "source");
    source_->keepScrollPosition = true;
    // Placed after the controls are created and before the size handler is bound, because layout()
    // uses each of their pointers without a test.
    layout();
    fillSelector();

    Bind(wxEVT_BUTTON, &DialogDebugController::onButton, this);
    Bind(wxEVT_COMBOBOX, &DialogDebugController::onSelect, this);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { Hide(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        layout();
        event.Skip();
    });
    source_->Bind(wxEVT_LEFT_UP, &DialogDebugController::onSourceClick, this);
    Show();
}

void DialogDebugController::layout() {
    const wxSize client = GetClientSize();
    const DebugControllerLayout at = debugControllerLayout(client.GetWidth(), client.GetHeight());
    // In the order of Button, as the loop below pairs place and button by index.
    const LayoutRect* places[kButtonCount] = {&at.global, &at.intern, &at.show,  &at.run,     &at.brk,
                                              &at.step,   &at.ret,    &at.state, &at.dumpLog, &at.reLoad};
    for (int which = 0; which < kButtonCount; ++which) buttons_[which]->SetSize(toRect(*places[which]));
    selector_->SetSize(toRect(at.selector));
    info_->SetSize(toRect(at.info));
    source_->SetSize(toRect(at.source));
}

void DialogDebugController::fillSelector() {
    std::string names;
    for (size_t index = 0; index < machines_.size(); ++index) names += machines_.at(int32_t(index))->name() + "\n";
    // The count test lets the first call through when no machine is loaded: the joined names are
    // then empty, just like selectorNames_, yet "NONE" and "ALL" must still be added.
    if (names == selectorNames_ && selector_->GetCount() > 0) return;
    selectorNames_ = names;
    selector_->Clear();
    selector_->Append(kNone, reinterpret_cast<void*>(intptr_t(-2)));
    selector_->Append(kAll, reinterpret_cast<void*>(intptr_t(-1)));
    for (size_t index = 0; index < machines_.size(); ++index)
        selector_->Append(toWxString(machines_.at(int32_t(index))->name()), reinterpret_cast<void*>(intptr_t(index)));
    // Clear() dropped the selection, so it is looked up again by name, with case respected. If the
    // machine has gone, the box shows no choice, but selection_ keeps the name and finds the
    // machine again should it return.
    const int found = selector_->FindString(toWxString(selection_), true);
    if (found != wxNOT_FOUND) selector_->SetSelection(found);
}

int32_t DialogDebugController::selectedMachine() const {
    if (selection_ == kNone || selection_ == kAll) return -1;
    return machines_.find(selection_);
}

void DialogDebugController::setDebugValue(int32_t value) {
    // "ALL" has to be handled first, since selectedMachine() gives -1 for it just as for "NONE".
    if (selection_ == kAll) {
        for (size_t index = 0; index < machines_.size(); ++index) machines_.setDebugValue(int32_t(index), value);
    } else if (const int32_t index = selectedMachine(); index >= 0) {
        machines_.setDebugValue(index, value);
    }
}

void DialogDebugController::select(const std::string& text) {
    selection_ = text;
    // Replaces a pending 4, which would keep the next refresh from scrolling to the current line
    // of the newly selected machine.
    viewCommand_ = 3;
    const int found = selector_->FindString(toWxString(text), true);
    // SetSelection() sends no event, so a selection made from code does not come back through
    // onSelect().
    if (found != wxNOT_FOUND && selector_->GetSelection() != found) selector_->SetSelection(found);
}

void DialogDebugController::press(Button which) {
    switch (which) {
        case kGlobal: globalRequest_ = true; break;
        case kIntern: internRequest_ = true; break;
        case kShow: viewCommand_ = 5; break;
        case kRun: setDebugValue(0); break;
        case kBreak: setDebugValue(1); break;
        case kStep: setDebugValue(2); break;
        // The debug values don't follow the button order: state sends 3 and return sends 4,
        // although the return button comes first.
        case kState: setDebugValue(3); break;
        case kReturn: setDebugValue(4); break;
        case kDumpLog:
            if (selection_ == kAll) {
                for (size_t index = 0; index < machines_.size(); ++index) machines_.at(int32_t(index))->dumpListing();
            } else if (StateMachineManager* machine = machines_.at(selectedMachine())) {
                machine->dumpListing();
            }
            break;
        case kReLoad:
            if (selection_ == kAll) {
                for (size_t index = 0; index < machines_.size(); ++index) machines_.reload(int32_t(index), true);
            } else if (const int32_t index = selectedMachine(); index >= 0) {
                machines_.reload(index, true);
            }
            viewCommand_ = 3;
            break;
        case kButtonCount: break;
    }
}

// Only remembers the click for the next refresh(); a second click before then replaces the first.
void DialogDebugController::clickSource(int32_t column, int32_t line) { click_ = std::make_pair(column, line); }

void DialogDebugController::onButton(wxCommandEvent& event) {
    for (int which = 0; which < kButtonCount; ++which) {
        if (event.GetEventObject() == buttons_[which]) {
            press(Button(which));
            return;
        }
    }
    event.Skip();
}

void DialogDebugController::onSelect(wxCommandEvent& event) {
    if (event.GetEventObject() != selector_) {
        event.Skip();
        return;
    }
    select(toStdString(selector_->GetStringSelection()));
}

void DialogDebugController::onSourceClick(wxMouseEvent& event) {
    // Skipped first, so the text control still does its own mouse handling whether or not the
    // click hits text.
    event.Skip();
    long column = 0, line = 0;
    if (source_->HitTest(event.GetPosition(), &column, &line) == wxTE_HT_ON_TEXT) clickSource(int32_t(column), int32_t(line));
}

void DialogDebugController::takeBreakpointClick() {
    if (!click_) return;
    const auto [column, line] = *click_;
    // Cleared before the checks, so a click that is turned down is not tried again on the next
    // refresh.
    click_.reset();
    if (!IsShown() || column >= 10) return;
    StateMachineManager* machine = machines_.at(selectedMachine());
    if (machine == nullptr) return;
    // The listing as it was shown; a line beyond it (a stale click) toggles nothing.
    if (line < 0 || line >= source_->GetNumberOfLines()) return;
    const std::string text = toStdString(source_->GetLineText(line));
    // The toggle changes the listing's text, and command 4 lets refresh() show the new text
    // without scrolling away from the clicked line.
    if (toggleBreakpointAtListingLine(machine->script(), text, column)) viewCommand_ = 4;
}

void DialogDebugController::refresh() {
    fillSelector();
    // Must come before the new source text is set, because the clicked line is read from the
    // listing still on display.
    takeBreakpointClick();
    DebugControllerTexts texts;
    StateMachineInfo snapshot;
    const int32_t index = selectedMachine();
    // Without a selected machine, or when its info can't be had, the texts stay empty and both
    // panes are cleared.
    if (index >= 0 && machines_.getInfo(index, snapshot, true, true)) texts = debugControllerTexts(snapshot);
    info_->setText(texts.info);
    // An unchanged listing is left alone, so the user's scroll position survives; "show ->" sets
    // it again just to scroll.
    if (viewCommand_ == 5 || texts.source != shownSource_) {
        shownSource_ = texts.source;
        const int32_t current = currentListingLine(texts.source);
        ScrollRequest scroll;
        if (viewCommand_ == 5) {
            scroll.line = std::max(0, current - 1);
        } else if (viewCommand_ != 4 && current >= 0) {
            scroll.firstLine = std::max(0, current - 1 - kCurrentLineMargin);
            scroll.lineCount = 2 * kCurrentLineMargin + 2;
        }
        source_->setText(texts.source, true, scroll);
    }
    // A view command counts for one refresh only, even when the listing did not change.
    viewCommand_ = 0;
}
