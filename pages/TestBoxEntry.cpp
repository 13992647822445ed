/*
 * Parses an entry to 64 bits and, in a separate step, narrows it for writing, so the range check
 * sees the whole number before any bits are dropped.
 */
#include "pages/TestBoxEntry.h"

#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "drive/RegidTextList.h"
#include "widgets/RegisterValueFormat.h"

std::optional<int64_t> readTestEntry(const std::string& text, const Regid& regid, const RegistersInfo& info,
                                     const MorvexSettingsUnits* units, const std::string& parsePrefix) {
    RegisterValueFormat format(&info, regid, "0", "", "0", kKindDecimal);
    int64_t value = 0;
    if (!format.parse(text, value, parsePrefix, nullptr, units)) return std::nullopt;
    return value;
}

std::optional<int32_t> testValueToWrite(int64_t value, const Regid& regid, const RegistersInfo& info) {
    const std::string problem = registerRangeProblem(value, regid, info);
    if (!problem.empty()) {
        messageFunction(problem, TranslateString("Error"), kMessageErrorStyle);
        return std::nullopt;
    }
    // Keeps the low 32 bits: if the range check passes 4294967295, the result is -1 with the same
    // bit pattern.
    return int32_t(uint32_t(uint64_t(value)));
}
