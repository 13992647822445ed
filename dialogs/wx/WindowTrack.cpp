/*
 * Builds a panel of rows, each pairing a register drop-down list with a label for that register's
 * value, and keeps the labels up to date. A choice in a list is copied into selections_, saved as
 * the preference text and read once on the drive worker. updateValues reads from the same copies,
 * so it touches no list box and can run on another thread. Both routes return through handOff_ to
 * showValue, which picks a font and sets the text. labelFonts_ records which font each label has,
 * so code that changes fonts in another way has to update it too.
 */
#include "dialogs/wx/WindowTrack.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/PageDescription.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <cstdlib>

namespace {

const MorvexSettingsGUIElement& look(LookKind kind) { return getMorvexSettings().looks[kind]; }

// With an empty description, a height of 0 or -1 counts as no font given, and the constructor then
// takes the panel's own font.
bool hasFont(const MorvexSettingsGUIElement& element) {
    return !element.font.desc.empty() || (element.font.height != -1 && element.font.height != 0);
}

}  // namespace

bool setFontPixelSize(wxFont& font, int height, int width) {
    if (height == 0 || !font.IsOk()) return false;
    bool changed = false;
    wxSize pixels = font.GetPixelSize();
    // A character height (negative) always differs.
    const int current = pixels.GetHeight() < 0 ? height + 999 : pixels.GetHeight();
    if (current != height) {
        font.SetPixelSize(wxSize(0, height));
        changed = true;
    }
    // Compared only after the height is set, because a width of 0 in that call leaves the width to
    // the toolkit and may have changed it.
    if (width > 0 && font.GetPixelSize().GetWidth() != width) {
        font.SetPixelSize(wxSize(width, height));
        changed = true;
    }
    return changed;
}

// The order matters: the fonts exist before the labels that take them, the lists are filled before
// the stored choices are looked up in them, and resize_ collects the children once all are created
// and laid out.
WindowTrack::WindowTrack(wxWindow* parent, const wxPoint& position, const wxSize& size, ZolmarPort& port,
                         PageDescription* elements)
    : wxPanel(parent, wxID_ANY, position, size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"), port_(port), handOff_(this) {
    Hide();
    resize_.logName = "WindowTrack::WindowTrack";
    resize_.depthLimit = 1;
    resize_.setMainWindow(this);
    applyDefaultLook(this, elements);

    const MorvexSettingsGUIElement& valueLook = look(kLookEditRead);
    largeFont_ = hasFont(valueLook) ? fontFromSpec(valueLook.font) : GetFont();
    largeBase_ = std::abs(largeFont_.GetPixelSize().GetHeight());
    smallFont_ = largeFont_;
    smallBase_ = largeBase_;
    // A base height of 12 gives a small font of 10; at 7 or less both fonts stay the same height.
    if (largeBase_ > 7) {
        setFontPixelSize(smallFont_, largeBase_ - 2, 0);
        smallBase_ = largeBase_ - 2;
    }

    wxStaticBox* box = createStaticBox(this, wxID_ANY, "Track", wxDefaultPosition, wxDefaultSize);
    auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
    const MorvexSettingsGUIElement* comboElement = nullptr;
    const MorvexSettingsGUIElement* valueElement = nullptr;
    // Without a page description both pointers stay null and the rows keep the general looks
    // alone.
    if (elements != nullptr) {
        comboElement = findByTypeAndName(*elements, kKindEditGroup1, "Track Combo", 0, &claims_);
        valueElement = findByTypeAndName(*elements, kKindEditGroup1, "Track Value", 0, &claims_);
    }
    for (size_t i = 0; i < kTrackCount; ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        wxComboBox* combo = createComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(110, 20));
        setToolTipText(combo, keyTranslation(stringPrintf("Tooltip Combo Track%d", int(i + 1))));
        applyLook(look(kLookDropDown), combo, true);
        if (comboElement != nullptr) applyElementLook(*comboElement, combo, {nullptr, nullptr});
        fillCombo(combo);
        row->Add(combo, 0, wxALL, 2);
        auto* label = new wxStaticText(this, wxID_ANY, kTrackOffText, wxDefaultPosition, wxSize(135, 20),
                                       wxST_NO_AUTORESIZE);
        applyLook(valueLook, label, true);
        if (valueElement != nullptr) applyElementLook(*valueElement, label, {nullptr, nullptr});
        // Set after the looks, which may bring a font of their own, so that the label really has
        // the font labelFonts_ records for it.
        label->SetFont(largeFont_);
        labelFonts_[i] = TrackFont::Large;
        row->Add(label, 0, wxALL, 2);
        boxSizer->Add(row, 0, wxALIGN_CENTER_HORIZONTAL);
        combos_[i] = combo;
        labels_[i] = label;
    }
    closeButton_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Close")));
    boxSizer->Add(closeButton_, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 2);

    SetSizer(boxSizer);
    Fit();
    // The window keeps the width it is placed with: where the toolkit's borders make the rows
    // wider, the value texts (the one part with room to spare) give up the difference.
    if (const int over = GetSize().GetWidth() - size.GetWidth(); over > 0) {
        for (wxStaticText* label : labels_) {
            // With 250 asked for and 262 after Fit, each label gives up 12, so a minimum width of
            // 135 becomes 123. All rows shrink alike and stay aligned.
            const wxSize designed = label->GetMinSize();
            label->SetMinSize(wxSize(designed.GetWidth() - over, designed.GetHeight()));
        }
        Fit();
    }
    applyTrackList(readTrackListPreference());
    // The requested height is a minimum: a shorter window is stretched through its sizer, where -1
    // leaves the width free.
    if (GetSize().GetHeight() < size.GetHeight()) {
        boxSizer->SetMinSize(wxSize(-1, size.GetHeight()));
        Fit();
    }

    Bind(wxEVT_COMBOBOX, &WindowTrack::onComboSelected, this);
    Bind(wxEVT_BUTTON, &WindowTrack::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &WindowTrack::onCloseRequest, this);

    // childrenCollected_ is still false here, so Show does not apply a scale to a resize list that
    // has no children yet.
    Show(true);
    resize_.addChildren(true, "WindowResizer::endBuild");
    // Built while the program is scaled: the value fonts take the scale the children got, and
    // the labels the large one of them (the resize list measures fonts in its own way).
    scaleValueFonts(resize_.lastY());
    // scaleValueFonts leaves every entry at None until a next value arrives; setting the fonts
    // here gives the first texts the right size at once.
    for (size_t i = 0; i < kTrackCount; ++i) {
        labels_[i]->SetFont(largeFont_);
        labelFonts_[i] = TrackFont::Large;
    }
    childrenCollected_ = true;
}

// Closed before the members and child windows go, because the posted functions hold a plain
// `this`.
WindowTrack::~WindowTrack() { handOff_.close(); }

// shown_ mirrors the visibility for updateValues, which may ask from another thread. Turning
// visible applies the current scale again, and the value fonts follow only when the resize list
// reports true.
bool WindowTrack::Show(bool show) {
    const bool changed = wxPanel::Show(show);
    shown_ = show;
    if (show && changed && childrenCollected_ &&
        resize_.apply(currentScaleX(), currentScaleY(), true, false, "WindowTrack::Show"))
        scaleValueFonts(currentScaleY());
    return changed;
}

// The previous choice is lost here, so a caller that wants to keep it must save it first, as
// refreshIfOnline does.
void WindowTrack::fillCombo(wxComboBox* box) {
    box->Clear();
    bool firstShown = false;
    comboBoxFillRegisters(box, true, true, firstShown, &getMorvexSettings().extraTrackDropDownList,
                          port_.firmwareVersion(), false);
    box->SetValue(toWxString(TranslateString("--Off--")));
}

// Has to run on the user-interface thread after each change of a list, or the worker goes on
// reading the earlier register. No selection is stored as nullopt, which differs from a selected
// entry of value 0.
void WindowTrack::copySelection(size_t i) {
    if (comboBoxGetSelection(combos_[i]) < 0) {
        selections_.set(i, std::nullopt);
    } else {
        selections_.set(i, uint32_t(comboBoxGetSelectedValue(combos_[i])));
    }
}

void WindowTrack::applyTrackList(const std::string& text) {
    const std::array<uint32_t, kTrackCount> codes = trackListCodes(text);
    for (size_t i = 0; i < kTrackCount; ++i) {
        int32_t index = comboBoxFindValue(combos_[i], int32_t(codes[i]));
        // A stored code that this list does not offer falls back to the entry with value 0.
        if (index < 0) index = comboBoxFindValue(combos_[i], 0);
        comboBoxSelectIndex(combos_[i], index);
        copySelection(i);
    }
}

bool WindowTrack::updateValues(bool onlyIfShown) {
    // A hidden window answers true because false means a failed read to the caller.
    if (onlyIfShown && !shown_.load()) return true;
    return updateTrackedValues(port_, selections_, [this](size_t i, const std::string& text) { post(i, text); });
}

void WindowTrack::refreshIfOnline(bool online) {
    if (!online || port_.isVirtual()) return;
    for (size_t i = 0; i < kTrackCount; ++i) {
        // Both are taken before the refill, which clears the selection. The choice is found again
        // by its regid, since its index may differ in the new list.
        const bool selected = comboBoxGetSelection(combos_[i]) >= 0;
        const Regid chosen = comboBoxGetSelectedRegid(combos_[i]);
        fillCombo(combos_[i]);
        if (selected) comboBoxSelectRegid(combos_[i], chosen, nullptr, true, false);
        // Copied even when nothing was selected again, so selections_ matches what the list now
        // holds. The preference is not rewritten here.
        copySelection(i);
    }
}

void WindowTrack::post(size_t i, const std::string& text) {
    // The text is captured by value, as the caller's string may be gone when the function runs.
    handOff_.post([this, i, text] { showValue(i, text); });
}

void WindowTrack::showValue(size_t i, const std::string& text) {
    if (i >= kTrackCount) return;
    const TrackFont wanted = trackFontFor(text);
    if (wanted != labelFonts_[i]) {
        labels_[i]->SetFont(wanted == TrackFont::Large ? largeFont_ : smallFont_);
        labelFonts_[i] = wanted;
    }
    // A label with its own shrunken font is marked None, so the next value sets the large or small
    // font afresh instead of inheriting the reduced one.
    if (wanted == TrackFont::Small && fitToLabel(labels_[i], text)) labelFonts_[i] = TrackFont::None;
    setLabelTextIfChanged(labels_[i], text);
}

bool WindowTrack::fitToLabel(wxStaticText* label, const std::string& text) const {
    // The toolkit's fonts are wider than the ones the window was laid out for: a long value
    // that the small font leaves wider than its label is shown in the largest font in which
    // it is read whole, down to a height that is still legible.
    constexpr int kSmallestHeight = 7;
    const wxString shown = toWxString(text);
    // The part of the label inside this window (scaled down, a label can reach past its
    // edge), less what the toolkit draws beside a label's text.
    constexpr int kLabelPadding = 6;
    // A label 135 wide at x = 120 in a client area 250 wide has min(135, 130) - 6 = 124 pixels of
    // room.
    const int room = std::min(label->GetClientSize().x, GetClientSize().x - label->GetPosition().x) - kLabelPadding;
    wxFont font = smallFont_;
    int height = std::abs(font.GetPixelSize().GetHeight());
    int width = 0;
    label->GetTextExtent(shown, &width, nullptr, nullptr, nullptr, &font);
    if (room <= 0 || width <= room) return false;
    // From height 10 this tries 9, 8 and 7 until the text fits. At 7 it stops, and the text is
    // shown even if it is still too wide.
    while (width > room && height > kSmallestHeight) {
        setFontPixelSize(font, --height, 0);
        label->GetTextExtent(shown, &width, nullptr, nullptr, nullptr, &font);
    }
    label->SetFont(font);
    return true;
}

void WindowTrack::setScale(double x, double y) {
    resize_.apply(x, y, true, false, "WindowTrack::setScale");
    scaleValueFonts(y);
}

// Heights are worked out from the unscaled base, not from the current font, so repeated scaling
// adds up no rounding. A result of 0 leaves the font as it was.
void WindowTrack::scaleValueFonts(double y) {
    const bool reduce = getMorvexSettings().fontHeightScaledReduce > 0;
    if (largeBase_ != 0) {
        const int32_t height = scaledTrackFontHeight(largeBase_, y, reduce);
        if (height != 0) setFontPixelSize(largeFont_, height, 0);
    }
    if (smallBase_ != 0) {
        const int32_t height = scaledTrackFontHeight(smallBase_, y, reduce);
        if (height != 0) setFontPixelSize(smallFont_, height, 0);
    }
    // The labels keep their own copies of the fonts; None matches neither large nor small, so the
    // next value hands out the rescaled one.
    labelFonts_.fill(TrackFont::None);
}

void WindowTrack::onComboSelected(wxCommandEvent& event) {
    for (size_t i = 0; i < kTrackCount; ++i) {
        if (event.GetEventObject() != combos_[i]) continue;
        // Copied first, because both the preference text and the read below take the choice from
        // selections_.
        copySelection(i);
        writeTrackListPreference(trackListText(selections_));
        // Read on the drive worker, in the order asked; the value comes back through this
        // window's hand-off, dropped once the window has gone.
        runOnDriveWorker(handOff_, [port = &port_, regid = selections_.get(i), i, post = handOff_.poster(), this] {
            // The job uses the regid captured when the choice was made, so a later choice does not
            // alter this read. `this` is used only inside the posted function.
            readTrackedValue(*port, regid, i, [&](size_t n, const std::string& text) {
                post([this, n, text] { showValue(n, text); });
            });
        });
        return;
    }
    event.Skip();
}

void WindowTrack::onButton(wxCommandEvent& event) {
    if (event.GetEventObject() == closeButton_) {
        Hide();
    } else {
        event.Skip();
    }
}

// The window is hidden, not destroyed, so its choices remain and Show can bring it back. Hide goes
// through Show(false), which also stops updateValues(true) from reading.
void WindowTrack::onCloseRequest(wxCloseEvent& /*event*/) { Hide(); }

WindowTrack* openTrackWindow(wxWindow* parent, ZolmarPort& port, PageDescription* elements) {
    // The parent window owns the result and deletes it with its other children.
    return new WindowTrack(parent, wxPoint(398, 3), wxSize(250, 200), port, elements);
}
