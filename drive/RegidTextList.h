#pragma once
// Register ids in the texts of widgets and page descriptions: lists of regid texts and
// their numeric codes, the value range a register can hold, and the binding of regids
// whose index comes from a variable ("0x805[ax*2+1]") to the shared variable of that name.

#include "drive/Regid.h"

#include <cstdint>
#include <string>
#include <vector>

class ExpressionItemList;
class RegistersInfo;
struct wzvariable;

// The regid text read into a register id (problems are logged by Regid::fromText).
Regid regidFromText(const std::string& text);
// False when `texts` does not hold exactly `count` texts; else `codes` gets each regid's
// 32-bit code (the form Regid(int32_t) reads back).
bool regidsFromTexts(const std::vector<std::string>& texts, std::vector<int32_t>& codes, size_t count);
// For the first `count` codes the register's name in double quotes, joined by `separator`.
std::string regidsToText(const std::vector<int32_t>& codes, size_t count, const std::string& separator);

// The values a register can hold: a half or a 16-bit register -32768..32767 (0..65535
// unsigned), a whole 32-bit register the signed (or unsigned) 32-bit range. A bit selection
// of `bitCount` bits (0 = none) replaces the range by 0..2^n-1, or -2^(n-1)..2^(n-1)-1 when
// signed.
struct RegisterRange {
    int64_t lowest = 0;
    int64_t highest = 0;
    bool holds(int64_t value) const { return value >= lowest && value <= highest; }
};
RegisterRange registerRange(const Regid& regid, const RegistersInfo& info, int32_t bitCount = 0,
                            bool bitsSigned = false);
// `value` clamped into registerRange.
int64_t clampToRegisterRange(int64_t value, const Regid& regid, const RegistersInfo& info, int32_t bitCount = 0,
                             bool bitsSigned = false);
// The message that names register, value and range when the register cannot hold `value`
// ("Value 70000 does not fit register 0x64 (-32768..32767)!", translated); empty when it can.
inline constexpr const char* kValueDoesNotFitText = "Value %s does not fit register %s (%s..%s)!";
std::string registerRangeProblem(int64_t value, const Regid& regid, const RegistersInfo& info, int32_t bitCount = 0,
                                 bool bitsSigned = false);
// The same message for a range the caller gives.
std::string registerRangeProblem(int64_t value, const Regid& regid, const RegisterRange& range);

// For a regid whose index comes from a variable: binds it (once) to the global variable of
// that name, creating it as the number 0 when it does not exist; the bound variable, or
// null for any other regid.
wzvariable* resolveRegidExpansionVariable(Regid& regid);
// Re-reads the bound variable (binding first when needed), recomputes the index and stores
// it in `regid`; true only when the index changed.
bool refreshRegidExpansionIndex(Regid& regid);
// The same for every regid of a list; true when any index changed.
bool refreshRegidExpansionIndexes(RegidList& regids);

// The factor is the number in `factorText` ("." or ",") or else the global variable of that
// name, else 0; the divisor is the decimal in `divisorText` or else the global variable of
// that name (1 when neither). True when the factor is not 0.
bool parseFactorAndDivisor(const std::string& factorText, const std::string& divisorText, double& factor,
                           int32_t& divisor);

// The integer of a named variable in `variables` (the global list when null); false when absent.
bool getVariableNumber(const std::string& name, int32_t& value, ExpressionItemList* variables = nullptr);
// The same integer as a decimal text.
bool getVariableNumberText(const std::string& name, std::string& text, ExpressionItemList* variables = nullptr);
