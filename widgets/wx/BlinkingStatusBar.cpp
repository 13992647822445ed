#include "widgets/wx/BlinkingStatusBar.h"

#include "widgets/wx/WxText.h"


BlinkingStatusBar::BlinkingStatusBar(wxWindow* parent, wxWindowID id, long style, const wxString& name)
    : wxStatusBar(parent, id, style, name), handOff_(this) {}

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
        if (shown && field < GetFieldsCount()) SetStatusText(toWxString(*shown), field);
    });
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
