#include "widgets/ButtonLogic.h"

#include "core/ExpressionItemList.h"
#include "core/MessageFunction.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"
#include "widgets/WidgetRegisterIO.h"

ButtonClick buttonClickOf(int32_t clickable) {
    return clickable >= 1 && clickable <= 3 ? ButtonClick(clickable) : ButtonClick::kNone;
}

std::optional<int32_t> buttonClickValue(ButtonClick kind, int32_t value) {
    switch (kind) {
    case ButtonClick::kNone: return std::nullopt;
    case ButtonClick::kToggle: return value != 0 && value != ButtonLogic::kUnknown ? 0 : 1;
    case ButtonClick::kSet: return 1;
    case ButtonClick::kReset: return 0;
    }
    return std::nullopt;
}

bool confirmClick(const std::string& popup) { return askQuestion(popup); }

ButtonLogic::ButtonLogic(const Regid& regid, const BitField* bits, ButtonClick click, std::string popup)
    : regid_(regid), click_(click), popup_(std::move(popup)) {
    if (bits) bits_ = *bits;
}

bool ButtonLogic::refreshRegidIndex() { return refreshRegidExpansionIndex(regid_); }

bool ButtonLogic::setValue(int32_t value) {
    if (value == value_) return false;
    value_ = value;
    updateVariable();
    return true;
}

void ButtonLogic::updateVariable() {
    if (!expressions_ || expression_ < 0 || value_ == kUnknown) return;
    expressions_->evaluateNumber(expression_, value_, true);
}

bool ButtonLogic::refreshFromRegister(ZolmarPort& port) {
    if (!bound()) return true;
    int32_t value = 0;
    if (!readRegisterBitsNumber(port, regid_, bits_ ? &*bits_ : nullptr, value)) return false;
    setValue(value);
    return true;
}

ButtonLogic::Outcome ButtonLogic::onClick(ZolmarPort* port, const void* writer) {
    std::optional<int32_t> next = buttonClickValue(click_, value_);
    if (!next) return {};
    if (!confirmClick(popup_)) {
        Outcome declined;
        declined.declined = true;
        return declined;
    }
    return changeAndWrite(*next, port, writer);
}

ButtonLogic::Outcome ButtonLogic::setSelected(bool on, ZolmarPort* port, const void* writer) {
    if (value_ != kUnknown && (value_ != 0) == on) return {};
    return changeAndWrite(on ? 1 : 0, port, writer);
}

ButtonLogic::Outcome ButtonLogic::changeAndWrite(int32_t value, ZolmarPort* port, const void* writer) {
    Outcome outcome;
    const int32_t previous = value_;
    if (!bound() || !port) {
        // Only a shared variable (or nothing) behind the button.
        outcome.changed = setValue(value);
        return outcome;
    }
    if (!port->checkOnline(true)) return outcome;  // the box says so; the value stays the drive's
    Regid fresh = regid_;
    fresh.setCacheAllowed(false);
    if (writeRegisterBits(*port, value != 0 ? 1 : 0, fresh, bits_ ? &*bits_ : nullptr)) {
        outcome.changed = setValue(value);
        outcome.wrote = true;
        outcome.notice = noticeOfWrite(regid_, "", writer);
        return outcome;
    }
    // The port's box said the write failed: show what the drive holds, or keep the old value
    // when even that cannot be read.
    if (!refreshFromRegister(*port)) value_ = previous;
    return outcome;
}
