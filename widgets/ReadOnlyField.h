#pragma once
// The logic of a read-only register field in its two halves. On the refresh worker, read()
// reads the registers and gives a Reading (the program event's payload: a copy, owned by
// the event); on the user-interface thread, display() turns it into the text the control
// shows. The field's value text ("format=") is a format of several registers, a special
// display format ("!ip!", "!splitnum:...") or empty; the register definition's display
// format applies when the field has none.

#include "drive/RegidTextList.h"
#include "widgets/DropDownList.h"
#include "widgets/WidgetRegisterIO.h"

#include <cstdint>
#include <optional>
#include <string>

class ReadOnlyField {
public:
    struct Reading {
        enum Kind { kFailed, kSetText, kValue, kValueText } kind = kFailed;
        int32_t value = 0;
        uint32_t unsignedValue = 0;
        std::string text;
        double number = 0.0;  // kValueText: the expression's fractional result
    };

    // `expressionIndex`: the compiled "condition" of the element in the global expression
    // list, or -1.
    ReadOnlyField(FieldRegisters field, std::string valueText, int32_t expressionIndex = -1);

    void kill() { killed_ = true; }
    bool killed() const { return killed_; }

    // Worker half: none (nothing to post, no failure) for a killed or unbound field;
    // kFailed when a read failed; kSetText with the regid text when the offline drive lacks
    // the register.
    std::optional<Reading> read(ZolmarPort& port);
    // The expression step on a reading of one register.
    Reading showValue(int32_t value, uint32_t unsignedValue, bool fieldUnsigned);
    // The reading of a field of one register from its whole register's value (a write the
    // drive took), without the drive; none for a field of several registers, or a half the
    // value does not give.
    std::optional<Reading> readingOf(const RegistersInfo& info, const TakenWrite& whole);

    // User-interface half. `info` gives the register's display format and signedness.
    std::string display(const Reading& reading, const RegistersInfo& info);

    // The field's units definition, resolved by the window on the user-interface thread.
    void setUnits(const MorvexSettingsUnits* units) { field_.units = units; }
    // Regids indexed by a shared variable follow it; true when an index changed.
    bool refreshRegidIndexes() { return refreshRegidExpansionIndexes(field_.regids); }

private:
    FieldRegisters field_;
    std::string valueText_;
    std::optional<DropDownList> valueList_;  // from a value text that starts with "#"
    int32_t expressionIndex_;
    bool killed_ = false;
};
