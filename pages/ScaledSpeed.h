#pragma once
// The reference-speed fields 0x76 and 0x77 of the Settings and Position pages show their
// register in speed units: shown = round(scale * raw / 32767), where the scale is the
// value of register 0xCE; an entry n is written as raw = round(n * 32767 / scale). Rounding
// is half away from zero. The scale starts at 0 (not yet read) and an entry is refused
// while it is 0, instead of dividing by it. Products are taken in 64 bits and the shown
// value saturates to 32 bits.

#include <cstdint>
#include <string>

// The raw values a register can hold (its 32-bit pattern is what is written).
struct RawRange {
    int64_t min = 0;
    int64_t max = 0;
};
// The range of a 16- or 32-bit register, signed or unsigned.
RawRange registerRawRange(bool is32Bit, bool isSigned);

enum class ScaledEntryStatus {
    Ok,
    NotANumber,  // not an optional sign followed by decimal digits
    NoScale,     // the scale is 0 (not read yet, or the drive holds 0)
    OutOfRange,  // the raw conversion leaves the register's range
};

struct ScaledEntry {
    ScaledEntryStatus status = ScaledEntryStatus::NotANumber;
    int32_t raw = 0;       // with Ok: the value to write (its 32-bit pattern)
    std::string shown;     // with Ok: the text the entry stands for ("%d")
};

class ScaledSpeed {
public:
    void setScale(int32_t scale) { scale_ = scale; }
    int32_t scale() const { return scale_; }

    // The shown value of a register value, and its "%d" text.
    int32_t shownValue(int32_t value) const;
    std::string shownText(int32_t value) const;

    // The raw value of a typed text. An empty text or a lone sign stands for 0.
    ScaledEntry rawOfEntry(const std::string& text, RawRange range) const;
    // A wheel or UP/DOWN step of the field: `steps` is added to the shown number (not to
    // the raw value, which would move the shown value by a fraction of a unit) and the
    // result is converted as an entry.
    ScaledEntry rawOfStep(const std::string& shownText, int32_t steps, RawRange range) const;

    // Why an entry that is not Ok was refused, translated: not a number, no scale to convert
    // with, or the largest (smallest) number the register can hold in speed units. `typed`
    // is the text the entry was made from.
    std::string refusalText(const ScaledEntry& entry, const std::string& typed, RawRange range) const;

private:
    ScaledEntry rawOfNumber(int64_t n, RawRange range) const;

    int32_t scale_ = 0;
};
