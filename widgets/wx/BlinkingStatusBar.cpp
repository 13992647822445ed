#include "widgets/wx/BlinkingStatusBar.h"

#include "widgets/wx/WxText.h"

#include <algorithm>


BlinkingStatusBar::BlinkingStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name), handOff_(this) {
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        fitFieldWidths();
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

void BlinkingStatusBar::setFieldText(const std::string& text, int field) {
    handOff_.runHereOrPost([this, text, field] {
        std::optional<std::string> shown = fields_.store(field, text);
        fitFieldWidths();
        if (shown && field < GetFieldsCount()) SetStatusText(toWxString(*shown), field);
    });
}

void BlinkingStatusBar::fitFieldWidths() {
    // Room for the field's frame and the toolkit's padding around the text.
    constexpr int kTextMargin = 24;
    const int count = std::min(GetFieldsCount(), StatusBarFields::kFieldCount);
    if (count <= 0) return;
    const int share = GetClientSize().x / count;
    std::vector<int> widths(size_t(GetFieldsCount()), -1);
    for (int field = 0; field < count; ++field) {
        const int needed = GetTextExtent(toWxString(fields_.storedText(field))).x + kTextMargin;
        if (needed > share) widths[size_t(field)] = needed;
    }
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
        if (GetStatusText(field) != wanted) SetStatusText(wanted, field);
    }
}
