/*
 * Keeps the value behind a button and carries a click through to the register. A register write
 * has three steps: beginWrite checks and packs the request, Write::run talks to the drive, and
 * finishWrite takes the result back into the button. changeAndWrite does them in one go. Without a
 * register or port, the value just changes locally and feeds the button's expression, if it has
 * one.
 */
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
    // An unknown value counts as off, so the first toggle writes 1.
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
    // An unknown value is never passed on, so the expression keeps what it had.
    if (!expressions_ || expression_ < 0 || value_ == kUnknown) return;
    expressions_->evaluateNumber(expression_, value_, true);
}

bool ButtonLogic::refreshFromRegister(ZolmarPort& port) {
    // An unbound button has nothing to read, which counts as success.
    if (!bound()) return true;
    int32_t value = 0;
    if (!readRegisterBitsNumber(port, regid_, bits_ ? &*bits_ : nullptr, value)) return false;
    setValue(value);
    return true;
}

ButtonLogic::Outcome ButtonLogic::onClick(ZolmarPort* port, const void* writer) {
    std::optional<int32_t> next = clickValue();
    // A button without a click action returns before the question is asked.
    if (!next) return {};
    if (!confirmClick(popup_)) {
        Outcome declined;
        declined.declined = true;
        return declined;
    }
    return changeAndWrite(*next, port, writer);
}

bool ButtonLogic::selectionChanges(bool on) const {
    const int32_t current = requestedValue();
    // While the value is unknown either choice counts as a change, so the selection is not
    // dropped.
    return current == kUnknown || (current != 0) != on;
}

ButtonLogic::Outcome ButtonLogic::changeAndWrite(int32_t value, ZolmarPort* port, const void* writer) {
    Outcome immediate;
    const std::optional<Write> write = beginWrite(value, port, immediate);
    if (!write) return immediate;
    // The port is not null here, since beginWrite returns a Write only when it has one.
    return finishWrite(*write, write->run(*port), writer);
}

std::optional<ButtonLogic::Write> ButtonLogic::beginWrite(int32_t value, ZolmarPort* port, Outcome& immediate,
                                                          bool toggleDriveState) {
    immediate = {};
    if (!bound() || !port) {
        // Only a shared variable (or nothing) behind the button.
        immediate.changed = setValue(value);
        return std::nullopt;
    }
    if (!port->checkOnline(true)) return std::nullopt;  // the box says so; the value stays the drive's
    Write write;
    write.regid = regid_;
    // A cached value could be stale, so the request's copy of the register bypasses the cache.
    write.regid.setCacheAllowed(false);
    write.bits = bits_;
    write.value = value;
    write.toggleDriveState = toggleDriveState;
    // For a toggle of the drive's state the target is unknown until run has read the register.
    requested_ = toggleDriveState ? kUnknown : value;
    // Each Write handed out must come back through finishWrite, even after a failure, or this
    // count stays too high.
    ++writesOnTheirWay_;
    return write;
}

// Uses only the port and the copies held in the Write, not the button's own state, which changes
// in finishWrite.
ButtonLogic::Write::Result ButtonLogic::Write::run(ZolmarPort& port) const {
    Result result;
    const BitField* selection = bits ? &*bits : nullptr;
    result.value = value;
    int32_t held = 0;
    if (toggleDriveState) {
        // Without the present state there is nothing to invert: the result stays unwritten with no
        // held value, and the button keeps its value.
        if (!readRegisterBitsNumber(port, regid, selection, held)) return result;
        result.value = held != 0 ? 0 : 1;
    }
    result.wrote = writeRegisterBits(port, result.value != 0 ? 1 : 0, regid, selection);
    // After a failed write the register is read back so that the button can show the drive's real
    // state.
    if (!result.wrote && readRegisterBitsNumber(port, regid, selection, held)) result.held = held;
    return result;
}

ButtonLogic::Outcome ButtonLogic::finishWrite(const Write& write, const Write::Result& result, const void* writer) {
    if (writesOnTheirWay_ > 0) --writesOnTheirWay_;
    Outcome outcome;
    if (result.wrote) {
        outcome.changed = setValue(result.value);
        outcome.wrote = true;
        Regid written = write.regid;
        // Caching was switched off for the write alone; the notice carries a register that allows
        // it again.
        written.setCacheAllowed(true);
        outcome.notice = noticeOfWrite(written, writer);
        return outcome;
    }
    // The port's box said the write failed: show what the drive holds, or keep the value
    // when even that cannot be read.
    if (result.held) setValue(*result.held);
    return outcome;
}
