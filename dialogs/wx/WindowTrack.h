#pragma once
// The track window: six drop-down lists of registers, each with a label showing its
// register's value in decimal and hexadecimal. The owner page refreshes it from its refresh
// cycles, also on a worker: the worker reads only the selections the user-interface thread
// copied (TrackSelections) and posts the texts back through the window's hand-off. A value text
// longer than 20 characters takes a smaller font. The six choices are kept in the "TrackList"
// preference.

#include "dialogs/TrackRegisters.h"
#include "settings/ElementLookup.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowResize.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/font.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <array>
#include <atomic>

class ZolmarPort;
struct PageDescription;

class WindowTrack : public wxPanel {
public:
    // `elements`: the owner page's description (may be null); its "Track Combo" and "Track
    // Value" editGroup1 elements give the lists' and labels' looks.
    WindowTrack(wxWindow* parent, const wxPoint& position, const wxSize& size, ZolmarPort& port,
                PageDescription* elements);
    ~WindowTrack() override;

    bool Show(bool show = true) override;
    void setScale(double x, double y);
    // Any thread. With `onlyIfShown` a hidden window reads nothing (true). Otherwise reads and
    // posts the six values in list order; false at the first failed read.
    bool updateValues(bool onlyIfShown);
    // Online and not viewing a register file: the lists are filled again, keeping their choices.
    void refreshIfOnline(bool online);

    wxComboBox* combo(size_t i) const { return combos_[i]; }
    wxStaticText* valueLabel(size_t i) const { return labels_[i]; }
    wxButton* closeButton() const { return closeButton_; }
    const TrackSelections& selections() const { return selections_; }
    const wxFont& largeFont() const { return largeFont_; }
    const wxFont& smallFont() const { return smallFont_; }

private:
    void fillCombo(wxComboBox* box);
    void copySelection(size_t i);
    void applyTrackList(const std::string& text);
    void post(size_t i, const std::string& text);
    void showValue(size_t i, const std::string& text);
    // Gives `label` a font below the small one when `text` does not fit it in the small one;
    // true when it did.
    bool fitToLabel(wxStaticText* label, const std::string& text) const;
    // The two value fonts at the vertical factor the resize list applied last; the labels,
    // which that apply gave the large font's height, take their font again with their next value.
    void scaleValueFonts(double y);
    void onComboSelected(wxCommandEvent& event);
    void onButton(wxCommandEvent& event);
    void onCloseRequest(wxCloseEvent& event);

    ZolmarPort& port_;
    WindowResizeInfoList resize_;
    bool childrenCollected_ = false;
    std::array<wxComboBox*, kTrackCount> combos_{};
    std::array<wxStaticText*, kTrackCount> labels_{};
    std::array<TrackFont, kTrackCount> labelFonts_{};
    wxButton* closeButton_ = nullptr;
    wxFont largeFont_, smallFont_;
    int32_t largeBase_ = 0, smallBase_ = 0;
    ElementClaims claims_;
    TrackSelections selections_;
    std::atomic<bool> shown_{false};
    WindowHandOff handOff_;
};

// Sets the font's pixel height (and width when above 0) where they differ; height 0 changes
// nothing. True when either was set.
bool setFontPixelSize(wxFont& font, int height, int width);

// The Diagnosis page's window at its place (398, 3), 250 by 200.
WindowTrack* openTrackWindow(wxWindow* parent, ZolmarPort& port, PageDescription* elements);
