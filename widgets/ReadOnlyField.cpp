/*
 * Turns register values into the text of a read-only field in two steps. read() asks the drive,
 * and readingOf() starts from a value already written; for a field of one register both end in
 * showValue(), which applies the optional expression and packs a Reading. display() then picks the
 * text from that Reading, the value text and the register's definition, without asking the drive.
 */
#include "widgets/ReadOnlyField.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/NumberText.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/ZolmarPort.h"
#include "core/TextFunctions.h"
#include "widgets/ValueText.h"

#include <cmath>

ReadOnlyField::ReadOnlyField(FieldRegisters field, std::string valueText, int32_t expressionIndex)
    : field_(std::move(field)), valueText_(std::move(valueText)), expressionIndex_(expressionIndex) {
    // A list is filled like a drop-down's (numbers from 0, ":N:" numbers, list files); a
    // file's merge factor then divides the value before it is looked up.
    if (!valueText_.empty() && valueText_[0] == '#') {
        // Filled once here; display() tests whether the list exists to tell a lookup from the
        // other value texts.
        valueList_.emplace();
        fillDropDown(*valueList_, valueText_, 0, -1, ".");
    }
}

std::optional<ReadOnlyField::Reading> ReadOnlyField::read(ZolmarPort& port) {
    const Regid regid = field_.regids.at(0);
    if (killed_ || regid.id() == 0) return std::nullopt;
    Reading reading;
    // The text of several registers is composed here at once, and the expression is not applied;
    // kind stays kFailed unless the read succeeds.
    if (field_.regids.size() >= 2) {
        if (readRegistersText(port, field_, reading.text)) reading.kind = Reading::kValue;
        return reading;
    }
    int32_t value = 0;
    uint32_t raw = 0;
    bool missing = false;
    // A failed refresh is counted by the refresh cycle, not shown in a box each time.
    if (!readRegisterBits(port, regid, value, raw, false, field_.bits, &missing)) return reading;
    if (missing) {
        reading.kind = Reading::kSetText;
        reading.text = regid.toString();
        return reading;
    }
    return showValue(value, raw, readsUnsigned(port, regid, field_.bits));
}

std::optional<ReadOnlyField::Reading> ReadOnlyField::readingOf(const RegistersInfo& info, const TakenWrite& whole) {
    const Regid regid = field_.regids.at(0);
    if (killed_ || regid.id() == 0 || field_.regids.size() >= 2) return std::nullopt;
    std::optional<RegisterReading> reading = readingOfTaken(info, regid, whole, field_.bits);
    if (!reading) return std::nullopt;
    return showValue(reading->value, reading->raw, readsUnsigned(info, regid, field_.bits));
}

ReadOnlyField::Reading ReadOnlyField::showValue(int32_t value, uint32_t unsignedValue, bool fieldUnsigned) {
    Reading reading;
    reading.kind = Reading::kValue;
    if (expressionIndex_ == -1) {
        // With value -1 and raw word 65535, an unsigned field keeps 65535 and a signed one -1.
        reading.value = fieldUnsigned ? int32_t(unsignedValue) : value;
        reading.unsignedValue = unsignedValue;
        return reading;
    }
    ExpressionResult result;
    const double number = getGlobalExpressionItemList().evaluateDouble(expressionIndex_, value, true, &result);
    reading.text = result.text();
    const int32_t integer =
        result.type == ExpressionResult::kDouble ? doubleToInt32(result.doubleValue) : result.intValue;
    reading.value = integer;
    reading.unsignedValue = uint32_t(integer);
    // A result of 2.5 becomes kValueText, so that display() formats the fraction and not the
    // converted integer; 3.0 equals its truncation and stays kValue. The finite test keeps a NaN,
    // which differs even from itself, out of this branch.
    if (std::isfinite(number) && number != std::trunc(number)) {
        reading.kind = Reading::kValueText;
        reading.number = number;
    }
    return reading;
}

// kFailed has no case of its own here: the caller must tell it apart first, or its initial 0 is
// formatted like a reading.
std::string ReadOnlyField::display(const Reading& reading, const RegistersInfo& info) {
    if (reading.kind == Reading::kSetText) return reading.text;
    const Regid regid = field_.regids.at(0);
    const bool severalRegisters = field_.regids.size() >= 2;
    RegisterValueFormat plain(&info, regid, "", "", "", kKindDecimal);
    // The fallback lives on this call's stack, so the reference must not be kept beyond it.
    RegisterValueFormat& format = field_.format ? *field_.format : plain;
    if (valueText_.empty()) {
        // The definition's display format comes before the field's units format, and applies to
        // one register only.
        const MorvexSettingsReg* definition = severalRegisters ? nullptr : info.findDefinition(regid);
        if (definition && !definition->format.empty())
            return formatSpecialValue(definition->format, reading.unsignedValue);
        if (reading.kind == Reading::kValueText)
            return format.format(reading.value, reading.unsignedValue, field_.units, reading.number);
        return format.format(reading.value, reading.unsignedValue, field_.units);
    }
    if (severalRegisters) return reading.text;
    if (isSpecialValueFormat(valueText_)) return formatSpecialValue(valueText_, reading.unsignedValue);
    if (valueList_) {
        const int32_t index = valueList_->find(reading.value, valueList_->mergeFactor);
        // A value without an entry stays visible as a number: 7 gives "<7>!".
        if (index < 0) return stringPrintf("<%d>!", reading.value);
        return valueList_->entries[size_t(index)].text;
    }
    return formatValueText(valueText_, reading.value, reading.unsignedValue, reading.text);
}
