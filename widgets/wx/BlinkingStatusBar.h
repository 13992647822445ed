#pragma once
// The main window's status line: a toolkit status bar that remembers the text of each of its
// first ten fields and can make them blink (blank every other timer tick). The main frame
// creates it, writes the drive state, firmware and axis texts with setFieldText, and starts
// and stops the blinking. The toolkit's SetStatusText is not virtual, so every text of the
// program goes through setFieldText; attachTo keeps the frame's menu help off the fields.
// A field is at least as wide as its text (a connect's failure with its reason is read
// whole); the fields whose text fits share the rest of the line.
//
// User-interface thread; setFieldText from another thread is posted to it.

#include "widgets/StatusBarFields.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>
#include <wx/statusbr.h>
#include <wx/timer.h>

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
    void setFieldText(const std::string& text, int field);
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
    // Widens a field whose stored text does not fit its share of the line to that text.
    void fitFieldWidths();

    StatusBarFields fields_;
    std::unique_ptr<wxTimer> timer_;
    WindowHandOff handOff_;
    std::vector<int> widths_;  // as last given to the toolkit; -1 shares the rest
};
