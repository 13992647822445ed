/*
 * Shows field texts in the status bar, blanks them in step with a timer and shares out the width.
 * A text goes through the hand-off to the user-interface thread, is stored in fields_, and only
 * then are the widths measured and the toolkit's field written. Each timer tick asks fields_ what
 * to show and passes it to show. Storage and display are separate, so a blanked field keeps its
 * text for the next tick or for stopBlinking.
 */
#include "widgets/wx/BlinkingStatusBar.h"

#include "widgets/wx/WxText.h"

#include <algorithm>


BlinkingStatusBar::BlinkingStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name), handOff_(this) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        fitFieldWidths();
        // Lets the toolkit's own size handling run as well.
        event.Skip();
    });
}

BlinkingStatusBar::~BlinkingStatusBar() {
    if (timer_) timer_->Stop();
}

void BlinkingStatusBar::attachTo(wxFrame* frame, int fields) {
    SetFieldsCount(fields);
    frame->SetStatusBar(this);
    // The frame would put menu help into field 0 and overwrite the drive state there.
    frame->SetStatusBarPane(-1);
}

void BlinkingStatusBar::setFieldText(const std::string& text, int field, const std::string& whole) {
    // The texts are captured by value because a posted call runs after the caller's strings may be
    // gone.
    handOff_.runHereOrPost([this, text, field, whole] {
        std::optional<std::string> shown = fields_.store(field, text);
        if (field >= 0 && field < StatusBarFields::kFieldCount && wholes_[size_t(field)] != whole) {
            wholes_[size_t(field)] = whole;
            const std::string tip = toolTipText();
            if (tip.empty()) {
                UnsetToolTip();
            } else {
                SetToolTip(toWxString(tip));
            }
        }
        fitFieldWidths();
        if (shown && field < GetFieldsCount()) SetStatusText(toWxString(*shown), field);
    });
}

std::string BlinkingStatusBar::toolTipText() const {
    std::string tip;
    for (const std::string& whole : wholes_) {
        if (whole.empty()) continue;
        if (!tip.empty()) tip += "\n";
        tip += whole;
    }
    return tip;
}

void BlinkingStatusBar::fitFieldWidths() {
    // Room for the field's frame and the toolkit's padding around the text.
    constexpr int kTextMargin = 24;
    const int count = GetFieldsCount();
    if (count <= 0) return;
    std::vector<int> needed(size_t(count), 0);
    // Measures the stored texts, not the displayed ones, so a blanked field keeps its width and
    // the line does not shift while blinking.
    for (int field = 0; field < std::min(count, StatusBarFields::kFieldCount); ++field)
        needed[size_t(field)] = GetTextExtent(toWxString(fields_.storedText(field))).x + kTextMargin;
    // The size grip stands over the end of the last field.
    if (count <= StatusBarFields::kFieldCount && ShowsSizeGrip()) needed.back() += GetSizeGripRect().width;
    const std::vector<int> widths = statusFieldWidths(needed, GetClientSize().x);
    // Setting widths again on every text or size event would be needless work for the toolkit.
    if (widths == widths_) return;
    widths_ = widths;
    SetStatusWidths(int(widths.size()), widths.data());
}

void BlinkingStatusBar::startBlinking(int periodMs) {
    if (timer_) return;
    timer_ = std::make_unique<wxTimer>(this);
    Bind(wxEVT_TIMER, &BlinkingStatusBar::onBlinkTimer, this, timer_->GetId());
    timer_->Start(periodMs);
}

void BlinkingStatusBar::stopBlinking() {
    if (timer_) {
        timer_->Stop();
        // Unbinding needs the timer's id, so it comes before the reset.
        Unbind(wxEVT_TIMER, &BlinkingStatusBar::onBlinkTimer, this, timer_->GetId());
        timer_.reset();
    }
    show(fields_.stop(GetFieldsCount()));
}

void BlinkingStatusBar::showStoredText(int field) {
    if (field >= 0 && field < GetFieldsCount() && field < StatusBarFields::kFieldCount)
        SetStatusText(toWxString(fields_.storedText(field)), field);
}

void BlinkingStatusBar::onBlinkTimer(wxTimerEvent&) { show(fields_.tick(GetFieldsCount())); }

void BlinkingStatusBar::show(const StatusBarFields::Shown& shown) {
    for (const auto& [field, text] : shown) {
        wxString wanted = toWxString(text);
        // Writes only a text that differs, which spares a redraw on ticks without a change.
        if (GetStatusText(field) != wanted) SetStatusText(wanted, field);
    }
}
