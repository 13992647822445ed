#pragma once
// The logic of a push button or check box bound to one register bit (or bit selection) and
// optionally to a shared variable, without any window: the on/off value, what a click of
// each "clickable" kind does after the "popup" confirmation, writing the value through the
// port and the register-written notice. A write that fails (or a port that is offline) says
// so and returns the button to the drive's state; a failed read never counts as 0.

#include "widgets/FieldEditor.h"

#include "drive/Regid.h"
#include "settings/BitField.h"

#include <cstdint>
#include <optional>
#include <string>

class ExpressionItemList;
class ZolmarPort;

// "clickable" of a button: 0 none, 1 toggle, 2 set, 3 reset (others: none).
enum class ButtonClick { kNone = 0, kToggle = 1, kSet = 2, kReset = 3 };
ButtonClick buttonClickOf(int32_t clickable);
// The value a click of `kind` gives a button holding `value`; none for kNone.
std::optional<int32_t> buttonClickValue(ButtonClick kind, int32_t value);

// The "popup" confirmation: the empty text and texts whose level digit is below
// "popupLevel=" count as Yes without asking; otherwise the message function is asked.
bool confirmClick(const std::string& popup);

class ButtonLogic {
public:
    static constexpr int32_t kUnknown = -999;  // no value yet: the first setValue always counts

    // `bits` may be null (the whole register); regid 0: a button without register.
    ButtonLogic(const Regid& regid, const BitField* bits, ButtonClick click, std::string popup);

    int32_t value() const { return value_; }
    bool isOn() const { return value_ != 0 && value_ != kUnknown; }
    ButtonClick click() const { return click_; }
    void setClick(ButtonClick click) { click_ = click; }
    const std::string& popup() const { return popup_; }
    void setPopup(const std::string& popup) { popup_ = popup; }
    bool bound() const { return regid_.id() != 0 && !killed_; }
    void kill() { killed_ = true; }
    // A regid indexed by a shared variable takes the variable's current value; true when the
    // index changed (user-interface thread, like every read and write of the button).
    bool refreshRegidIndex();

    // The shared variable the button's expression assigns with x = the value (-1: none).
    void setExpression(ExpressionItemList* list, int32_t index) { expressions_ = list, expression_ = index; }

    // Stores the value when it differs and updates the shared variable; true when it changed.
    bool setValue(int32_t value);

    // Reads the bit selection (no message); a failed read returns false and keeps the value.
    bool refreshFromRegister(ZolmarPort& port);

    struct Outcome {
        bool changed = false;  // the value changed (and stays changed)
        bool wrote = false;    // the drive took the value
        bool declined = false; // the popup was answered No
        std::optional<RegisterWrittenNotice> notice;
    };
    // A click: asks the popup, then sets, resets or toggles the value and writes it. Answered
    // No: nothing changes and nothing is written.
    Outcome onClick(ZolmarPort* port, const void* writer);

    // The same changes in three steps, for a window that hands the drive work to a worker:
    // what a click of the click kind gives (none for kNone), counted from the last value asked
    // for while writes are on their way, so that two quick toggles write 1 and then 0.
    std::optional<int32_t> clickValue() const { return buttonClickValue(click_, requestedValue()); }
    // Whether a write begun is still on its way to the drive.
    bool writing() const { return writesOnTheirWay_ > 0; }
    // Whether a selection of `on` changes the value asked for last.
    bool selectionChanges(bool on) const;
    // Whether the button has no value to show: the drive never filled it (not `live`), or the
    // last write asked for toggles what the drive holds and is still on its way.
    bool showsNoValue(bool live) const {
        return bound() && (!live || (writesOnTheirWay_ > 0 && requested_ == kUnknown));
    }
    // Whether a click toggles what the drive holds rather than the value shown: a toggle of a
    // button that shows no value.
    bool togglesDriveState(bool live) const { return click_ == ButtonClick::kToggle && showsNoValue(live); }
    // One write of the value's bit, made of value types only: `run` may go to any thread.
    struct Write {
        Regid regid;                  // not from a refresh cycle's cache
        std::optional<BitField> bits;
        int32_t value = 0;
        bool toggleDriveState = false;  // `value` is the inverse of what the drive holds
        struct Result {
            bool wrote = false;
            int32_t value = 0;            // the value written
            std::optional<int32_t> held;  // after a failed write: the register's bits, when read
        };
        // Writes the bit selection (the drive's other bits stay, read and written under one
        // hold of the drive) and, when that fails, reads what the drive holds. A toggle of the
        // drive's state reads the bits first, past any cache.
        Result run(ZolmarPort& port) const;
    };
    // User-interface thread, before the drive: an unbound button takes `value` at once and
    // `immediate` says so; offline the box says so and nothing is written. Otherwise the write
    // to run (of the inverse of the drive's state when `toggleDriveState`), counted as on its
    // way until finishWrite.
    std::optional<Write> beginWrite(int32_t value, ZolmarPort* port, Outcome& immediate,
                                    bool toggleDriveState = false);
    // User-interface thread, after the drive: the value taken, or the drive's state (the old
    // value when even that could not be read) after a failure.
    Outcome finishWrite(const Write& write, const Write::Result& result, const void* writer);

private:
    Outcome changeAndWrite(int32_t value, ZolmarPort* port, const void* writer);
    int32_t requestedValue() const { return writesOnTheirWay_ > 0 ? requested_ : value_; }
    void updateVariable();

    Regid regid_;
    std::optional<BitField> bits_;
    ButtonClick click_;
    std::string popup_;
    int32_t value_ = kUnknown;
    int32_t requested_ = kUnknown;  // the value of the last write asked for (none: the drive's toggled)
    int32_t writesOnTheirWay_ = 0;
    bool killed_ = false;
    ExpressionItemList* expressions_ = nullptr;
    int32_t expression_ = -1;
};
