/*
 * Converts between register texts, 32-bit codes and names, works out which values a register can
 * hold, and keeps indexes that depend on variables up to date. The range functions all rest on
 * registerRange, so clamping and the error message agree on the limits. For variable indexes,
 * control runs from the list refresh to the single refresh, which binds the variable on first use,
 * reads it and recomputes the index. The variables come from the global expression list, except
 * where a caller passes a list of its own.
 */
#include "drive/RegidTextList.h"

#include "core/ExpressionItemList.h"
#include "core/FormatCheck.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/GlobalExpressionLists.h"
#include "core/NumberText.h"
#include "drive/RegistersInfo.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

Regid regidFromText(const std::string& text) { return Regid::fromText(text); }

bool regidsFromTexts(const std::vector<std::string>& texts, std::vector<int32_t>& codes, size_t count) {
    // The count is checked before the clear, so on a mismatch `codes` keeps its old contents.
    if (texts.size() != count) return false;
    codes.clear();
    for (const auto& text : texts) codes.push_back(int32_t(regidFromText(text).code32()));
    return true;
}

std::string regidsToText(const std::vector<int32_t>& codes, size_t count, const std::string& separator) {
    std::string text;
    // Asking for more codes than the vector holds quotes just those present; without this cap the
    // loop would read past the end.
    count = std::min(count, codes.size());
    for (size_t i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += '"' + Regid(codes[i]).toString() + '"';
    }
    return text;
}

RegisterRange registerRange(const Regid& regid, const RegistersInfo& info, int32_t bitCount, bool bitsSigned) {
    if (bitCount > 0) {
        // Capping at 32 keeps the 64-bit shifts in range. For 8 bits the result is -128..127
        // signed or 0..255 unsigned; a request for 40 bits is treated as 32.
        const int32_t n = std::min(bitCount, 32);
        if (bitsSigned) return {-(int64_t(1) << (n - 1)), (int64_t(1) << (n - 1)) - 1};
        return {0, (int64_t(1) << n) - 1};
    }
    // A half holds 16 bits even when its register is 32 bits wide, so either half flag rules out
    // the wide range before the register's own width is asked.
    const bool wide = !regid.isLowHalf() && !regid.isHighHalf() && info.is32Bit(regid);
    if (info.isUnsigned(regid)) return {0, wide ? int64_t(UINT32_MAX) : 65535};
    return wide ? RegisterRange{INT32_MIN, INT32_MAX} : RegisterRange{-32768, 32767};
}

int64_t clampToRegisterRange(int64_t value, const Regid& regid, const RegistersInfo& info, int32_t bitCount,
                             bool bitsSigned) {
    const RegisterRange range = registerRange(regid, info, bitCount, bitsSigned);
    // std::clamp needs lowest <= highest, which each branch of registerRange provides; even a
    // single signed bit gives -1..0.
    return std::clamp(value, range.lowest, range.highest);
}

std::string registerRangeProblem(int64_t value, const Regid& regid, const RegistersInfo& info, int32_t bitCount,
                                 bool bitsSigned) {
    return registerRangeProblem(value, regid, registerRange(regid, info, bitCount, bitsSigned));
}

std::string registerRangeProblem(int64_t value, const Regid& regid, const RegisterRange& range) {
    if (range.holds(value)) return "";
    // The translated text becomes a printf format that receives four strings, so it goes through
    // checkedFormat together with the built-in text. A new translation must keep four %s in the
    // order value, register, lowest, highest.
    const std::string format = checkedFormat(TranslateString(kValueDoesNotFitText), kValueDoesNotFitText);
    return stringPrintf(format.c_str(), std::to_string(value).c_str(), regid.toString().c_str(),
                        std::to_string(range.lowest).c_str(), std::to_string(range.highest).c_str());
}

namespace {

RegidExpansionVariableIndex* variableIndexOf(const Regid& regid) {
    // The cast gives null both for a regid without expansion and for another kind of expansion; an
    // expansion without a name counts as none too, since there is no variable to look up.
    auto* expansion = dynamic_cast<RegidExpansionVariableIndex*>(regid.expansion().get());
    return expansion && expansion->hasName() ? expansion : nullptr;
}

}  // namespace

wzvariable* resolveRegidExpansionVariable(Regid& regid) {
    RegidExpansionVariableIndex* expansion = variableIndexOf(regid);
    if (!expansion) return nullptr;
    // The binding is kept in the expansion, so the lookup by name is done once and later refreshes
    // go straight to the variable.
    if (!expansion->binding()) {
        ExpressionItemList& globals = getGlobalExpressionItemList();
        int32_t value = 0;
        wzvariable* variable = globals.getNumber(expansion->name(), value);
        if (!variable) variable = globals.setNumber(expansion->name(), 0);
        expansion->setBinding(variable);
    }
    return expansion->binding();
}

bool refreshRegidExpansionIndex(Regid& regid) {
    wzvariable* variable = resolveRegidExpansionVariable(regid);
    if (!variable) return false;
    RegidExpansionVariableIndex* expansion = variableIndexOf(regid);
    // Starting from the last value means that a read which leaves `value` alone repeats the
    // previous index.
    int32_t value = expansion->lastValue();
    getGlobalExpressionItemList().getNumber(expansion->name(), value, variable);
    expansion->setLastValue(value);
    // evaluate() takes no argument and works from the expansion's own state, so the new value has
    // to be stored first. For "0x805[ax*2+1]" with ax = 3 the index becomes 7.
    int32_t index = expansion->evaluate();
    if (index == regid.index()) return false;
    regid.setIndex(index);
    return true;
}

bool refreshRegidExpansionIndexes(RegidList& regids) {
    // In place: this runs for every field between two refresh cycles, and mostly changes nothing.
    bool changed = false;
    // The refresh stands left of the ||, so it runs for each regid; with the operands swapped, the
    // first change would stop the rest from being refreshed.
    regids.forEach([&](Regid& regid) { changed = refreshRegidExpansionIndex(regid) || changed; });
    return changed;
}

bool parseFactorAndDivisor(const std::string& factorText, const std::string& divisorText, double& factor,
                           int32_t& divisor) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    const char* end = nullptr;
    double number = scanDouble(factorText.c_str(), &end);
    // Only a text consumed to its end counts as a number; with anything left over, the whole text
    // is looked up as a variable name.
    if (end && *end == '\0') {
        factor = number;
    } else {
        double variable = 0;
        factor = globals.getDouble(factorText, variable) ? variable : 0;
    }
    char* divisorEnd = nullptr;
    long parsed = std::strtol(divisorText.c_str(), &divisorEnd, 10);
    // Unlike the factor, leading digits are enough here: "10x" gives 10. The variable is asked
    // only when strtol finds no number at all.
    if (!divisorText.empty() && divisorEnd != divisorText.c_str()) {
        divisor = int32_t(parsed);
    } else {
        int32_t variable = 1;
        divisor = globals.getNumber(divisorText, variable) ? variable : 1;
    }
    // The result speaks of the factor alone; the divisor is passed on as read, and a text "0"
    // gives 0.
    return factor != 0;
}

bool getVariableNumber(const std::string& name, int32_t& value, ExpressionItemList* variables) {
    ExpressionItemList& list = variables ? *variables : getGlobalExpressionItemList();
    return list.getNumber(name, value) != nullptr;
}

bool getVariableNumberText(const std::string& name, std::string& text, ExpressionItemList* variables) {
    int32_t value = 0;
    // On failure `text` is left as the caller had it.
    if (!getVariableNumber(name, value, variables)) return false;
    text = std::to_string(value);
    return true;
}
