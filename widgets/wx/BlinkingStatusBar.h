#pragma once
// The main window's status line: a toolkit status bar that remembers the text of each of its
// first ten fields and can make them blink (blank every other timer tick). The main frame
// creates it, writes the drive state, firmware and axis texts with setFieldText, and starts
// and stops the blinking. The toolkit's SetStatusText is not virtual, so every text of the
// program goes through setFieldText; attachTo keeps the frame's menu help off the fields.
// A field whose text does not fit its share of the line takes what the others leave, and
// they keep room for their own texts (statusFieldWidths). A field text may stand for a
// longer one (a failed connect's short reason): the longer one is the status line's tool tip.
//
// User-interface thread; setFieldText from another thread is posted to it.

#include "widgets/StatusBarFields.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

class BlinkingStatusBar : public wxStatusBar {
public:
    BlinkingStatusBar(wxWindow* parent, wxWindowID id = wxID_ANY, long style = wxSTB_DEFAULT_STYLE,
                      const wxString& name = wxStatusBarNameStr);
    ~BlinkingStatusBar() override;

    // Makes this the frame's status bar, with `fields` fields, and keeps the frame's menu and
    // tool help from writing into any of them.
    void attachTo(wxFrame* frame, int fields);

    // Field 0..9: stores the text and shows it unless the field is blanked right now.
    // `whole`: the longer text this one stands for, shown as the tool tip; empty for none.
    void setFieldText(const std::string& text, int field, const std::string& whole = "");
    // The tool tip's text: the longer texts the fields stand for, one a line.
    std::string toolTipText() const;
    // The stored text (what the field shows while not blanked).
    std::string fieldText(int field) const { return fields_.storedText(field); }

    // Starts blinking with the period (the main frame uses 300 ms); nothing when it blinks.
    void startBlinking(int periodMs);
    // Stops, and shows every stored text.
    void stopBlinking();
    bool isBlinking() const { return timer_ != nullptr; }
    // Shows the stored text of one field that the toolkit shows.
    void showStoredText(int field);

private:
    void onBlinkTimer(wxTimerEvent& event);
    void show(const StatusBarFields::Shown& shown);
    // Gives the fields the widths their stored texts ask for (statusFieldWidths).
    void fitFieldWidths();

    StatusBarFields fields_;
    std::unique_ptr<wxTimer> timer_;
    WindowHandOff handOff_;
    std::vector<int> widths_;  // as last given to the toolkit; -1 shares the rest
    std::array<std::string, StatusBarFields::kFieldCount> wholes_;  // user-interface thread
};
