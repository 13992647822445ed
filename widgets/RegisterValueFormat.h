#pragma once
// The conversion between a register's raw value and the text a field shows and the user
// types: decimal or one of three hexadecimal forms, signed or unsigned, scaled by a divisor
// with decimals or as a percentage, or converted by a units definition of the selected
// units system (which wins over the field's own scaling). Entered texts are read as 32-bit
// numbers ("0x" hexadecimal, "0z" decimal, "." or "," as decimal separator), checked
// against the register's limits, and refused with a message box through the message
// function; a refused entry never becomes a raw value.

#include "widgets/ValueHolder.h"

#include "core/MessageFunction.h"

#include "drive/Regid.h"

#include <cstdint>
#include <optional>
#include <string>

class MorvexSettingsUnits;
class RegisterMinMax;
class RegistersInfo;

// The entry error texts (translation keys) and their caption.
inline constexpr const char* kBadEntryText = "Falsche Eingabe (keine Nummer)!";
inline constexpr const char* kTooLargeText = "Zahl zu gross, max. %ld!";
inline constexpr const char* kTooSmallText = "Zahl zu klein, min. %ld!";
inline constexpr const char* kTooLargeOneDecimalText = "Zahl zu gross, max. %.1f!";
inline constexpr const char* kTooSmallOneDecimalText = "Zahl zu klein, min. %.1f!";
inline constexpr const char* kTooLargeNoDecimalText = "Zahl zu gross, max. %.0f!";
inline constexpr const char* kTooSmallNoDecimalText = "Zahl zu klein, min. %.0f!";
inline constexpr int32_t kErrorBoxStyle = kMessageErrorStyle;

// Display kinds of a field ("isHex="): 0 decimal, 1 "%x", 2 "0x%x", 3 "0x%04x" for 16-bit
// and "0x%08x" for 32-bit registers.
enum ValueKind : int32_t { kKindDecimal = 0, kKindHex = 1, kKindHexPrefixed = 2, kKindHexFullWidth = 3 };

// The text of `value` with `decimals` decimals ("%.0lf" for 0, below 0 or above 10).
std::string formatWithDecimals(double value, int32_t decimals);

// How a field shows a number once units are out of the way.
struct NumberStyle {
    bool isSigned = true;
    bool is32Bit = false;
    int32_t kind = kKindDecimal;
    double floatdivisor = 0.0;  // display = raw / floatdivisor; 0: none
    int32_t percent100 = 0;     // raw value standing for 100 %; 0: none
    int32_t decimals = 0;       // with a divisor, or with a given double
};

// The display text without unit. `given` (when set) is shown instead of the raw value in
// the decimal kinds.
std::string formatRegisterNumber(int32_t value, uint32_t raw, const NumberStyle& style,
                                 std::optional<double> given = std::nullopt);

// Reads an entered number: "0x"/"0X" selects hexadecimal, "0z"/"0Z" decimal, otherwise
// `hexDefault` decides. With a divisor the text is a decimal number ("." or ",") times
// the divisor, cut toward zero; with a percentage the number is a percentage of
// `percent100`. The result is the number entered (-1 stays -1, 4294967295 stays
// 4294967295), so that a caller can tell whether the register holds it, also past both
// 32-bit ranges ("99999999999"), for the caller to limit or refuse by the register's
// range; at most 2^62 either way. When the text is no number the message
// function shows `prefix` + "Falsche Eingabe (keine Nummer)!" and `out` is unchanged.
bool parseNumberText(const std::string& text, bool hexDefault, double floatdivisor, int32_t percent100,
                     int64_t& out, const std::string& prefix);
// The same as the entry's 32-bit pattern (values above 0x7fffffff become negative); a
// number past both 32-bit ranges is refused as no number, for no pattern holds it.
bool parseNumberText(const std::string& text, bool hexDefault, double floatdivisor, int32_t percent100,
                     int32_t& out, const std::string& prefix);

class RegisterValueFormat {
public:
    // `info` answers the register's width and signedness (a port, or none); the three texts
    // are numbers, shared variables or expressions. `signOverride`: 0 unsigned, else signed.
    RegisterValueFormat(const RegistersInfo* info, const Regid& regid, const std::string& percent100,
                        const std::string& floatdivisor, const std::string& decimals, int32_t kind,
                        std::optional<uint8_t> signOverride = std::nullopt);

    // The display text of a raw value (`value` signed, `raw` the same bits unsigned).
    std::string format(int32_t value, uint32_t raw, const MorvexSettingsUnits* units,
                       std::optional<double> given = std::nullopt);
    // True with the raw value in `out` as entered (see parseNumberText); false after a
    // message box. After a limit error `out` holds the value read, after a number error it
    // is unchanged.
    bool parse(const std::string& text, int64_t& out, const std::string& prefix, const RegisterMinMax* limits,
               const MorvexSettingsUnits* units);
    // The same as the raw value's 32-bit pattern.
    bool parse(const std::string& text, int32_t& out, const std::string& prefix, const RegisterMinMax* limits,
               const MorvexSettingsUnits* units);

    const Regid& regid() const { return regid_; }
    int32_t kind() const { return kind_; }
    // A page that shows one register in the base its drive's firmware asks for switches it
    // here, on the thread that formats and parses the field's text.
    void setKind(int32_t kind) { kind_ = kind; }
    bool hexDefault() const { return kind_ != kKindDecimal; }
    bool is32Bit() const;
    // The signedness the decimal kinds use without units.
    bool isSigned() const;
    double floatdivisor() { return floatdivisor_.get(); }
    // A divisor taken from another register's shown text (a number, variable or
    // expression): with `decimals` and percent100 1 when it reads and is not an immediate
    // 0; else divisor 0, decimals 0 and percent100 0, so the field shows a plain whole number.
    void setFloatDivisorText(const std::string& text, int32_t decimals);
    int32_t decimals() { return decimals_.get(); }
    int32_t percent100() { return percent100_.get(); }

private:
    bool checkLimits(int64_t value, const RegisterMinMax& limits, const std::string& prefix);

    const RegistersInfo* info_;
    Regid regid_;
    ImmmediateOrVariableInt percent100_;
    ImmmediateOrVariableDouble floatdivisor_;
    ImmmediateOrVariableInt decimals_;
    int32_t kind_;
    std::optional<uint8_t> signOverride_;
};
