#pragma once
// The debugging window of the state machines: pick one loaded machine (or "ALL"), see its
// identity, last drive access, debug control and status report with its source listing
// ("->" marks the current line), set its debug control (run, break, step, return, state),
// write its listing to the log, reload it, and toggle breakpoints by clicking a listing line
// near its start. "GLOBAL" and "INTERN" ask the owner to show or hide the windows of the
// global and internal variables.
//
// The owner calls refresh() on its refresh cycle; everything runs on the user-interface
// thread, which also ticks the machines, so the snapshots need no lock.

#include "widgets/wx/DialogWidget.h"

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

class StateMachineList;
class ScrollingTextWidget;
class wxButton;
class wxComboBox;

class DialogDebugController : public DialogWidget {
public:
    enum Button { kGlobal, kIntern, kShow, kRun, kBreak, kStep, kReturn, kState, kDumpLog, kReLoad, kButtonCount };
    static constexpr const char* kNone = "NONE";
    static constexpr const char* kAll = "ALL";

    // 800 × 600 when `size` is the default.
    DialogDebugController(wxWindow* parent, StateMachineList& machines, const wxPoint& position = wxDefaultPosition,
                          const wxSize& size = wxDefaultSize);

    void refresh();
    // The "GLOBAL" / "INTERN" marks, cleared by reading them.
    bool takeGlobalRequest() { return globalRequest_.exchange(false); }
    bool takeInternRequest() { return internRequest_.exchange(false); }

    // What a user does, for the owner's tests as for the event handlers.
    void select(const std::string& text);
    void press(Button which);
    // A click at `column` of listing line `line` of the source text.
    void clickSource(int32_t column, int32_t line);

    const std::string& selection() const { return selection_; }
    wxComboBox* selector() const { return selector_; }
    wxButton* button(Button which) const { return buttons_[which]; }
    ScrollingTextWidget* infoText() const { return info_; }
    ScrollingTextWidget* sourceText() const { return source_; }

private:
    void fillSelector();
    void layout();
    // The selected machine's index, -1 for none, "NONE" or "ALL".
    int32_t selectedMachine() const;
    void setDebugValue(int32_t value);
    void takeBreakpointClick();

    void onButton(wxCommandEvent& event);
    void onSelect(wxCommandEvent& event);
    void onSourceClick(wxMouseEvent& event);

    StateMachineList& machines_;
    wxComboBox* selector_ = nullptr;
    wxButton* buttons_[kButtonCount] = {};
    ScrollingTextWidget* info_ = nullptr;
    ScrollingTextWidget* source_ = nullptr;
    std::string selection_ = kNone;
    std::string shownSource_;
    std::string selectorNames_;  // the machine names the selector lists, to refill on change
    int32_t viewCommand_ = 0;    // 0 none, 3 selection or machines changed, 4 breakpoint, 5 show "->"
    std::optional<std::pair<int32_t, int32_t>> click_;  // column, line
    std::atomic<bool> globalRequest_{false};
    std::atomic<bool> internRequest_{false};
};
