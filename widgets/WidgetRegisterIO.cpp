#include "widgets/WidgetRegisterIO.h"

#include "core/FormatCheck.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

#include <algorithm>

namespace {

// The next UTF-8 character at `at` (advanced past it); a malformed byte reads as itself.
uint32_t nextCodePoint(const std::string& text, size_t& at, std::string& raw) {
    const auto byte = [&](size_t i) { return uint8_t(text[i]); };
    size_t start = at;
    uint32_t lead = byte(at++);
    int follow = lead >= 0xf0 && lead < 0xf8 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
    uint32_t code = follow == 3 ? lead & 0x07 : follow == 2 ? lead & 0x0f : follow == 1 ? lead & 0x1f : lead;
    for (int i = 0; i < follow; ++i) {
        if (at >= text.size() || (byte(at) & 0xc0) != 0x80) {
            at = start + 1;
            raw = text.substr(start, 1);
            return 0xfffd;  // not UTF-8: no character of the code page
        }
        code = (code << 6) | (byte(at++) & 0x3f);
    }
    raw = text.substr(start, at - start);
    return code;
}

// The translation of a format key, used only when it takes the key's arguments.
std::string translatedFormat(const char* key) {
    const std::string builtIn = key;
    const std::string translated = TranslateString(builtIn);
    return checkedFormat(translated, builtIn);
}

void showError(const std::string& message) {
    messageFunction(message, TranslateString("Error"), kErrorBoxStyle);
}

bool is32BitRegister(const ZolmarPort& port, const Regid& regid) {
    return !regid.isLowHalf() && !regid.isHighHalf() && port.is32Bit(regid);
}

}  // namespace

void warnValueChanged(const std::string& before, const std::string& after, const Regid& regid) {
    const std::string format = translatedFormat(kValueChangedText);
    messageFunction(stringPrintf(format.c_str(), before.c_str(), after.c_str()) + " id=" + regid.toString(),
                    TranslateString("Warning"), kWarningStyle);
}


bool utf8ToWindows1252(const std::string& text, std::string& bytes, std::string* bad) {
    std::string out;
    size_t at = 0;
    while (at < text.size()) {
        std::string raw;
        uint32_t code = nextCodePoint(text, at, raw);
        int byte = -1;
        if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) byte = int(code);
        for (int high = 0x80; byte < 0 && high < 0xa0; ++high)
            if (windows1252CodePoint((unsigned char)high) == code) byte = high;
        if (byte < 0) {
            if (bad) *bad = raw;
            return false;
        }
        out += char(byte);
    }
    bytes = out;
    return true;
}

std::string windows1252ToUtf8(const std::string& bytes) {
    std::string out;
    for (char c : bytes) {
        uint8_t byte = uint8_t(c);
        appendUtf8(out, windows1252CodePoint(byte));
    }
    return out;
}

namespace {

// A hexadecimal entry on a signed register (or signed bits) taken as its bit pattern:
// 0x8000..0xffff become -32768..-1 on 16 bits, 0x80000000..0xffffffff -2147483648..-1 on 32
// bits. A pattern wider than the register is cut to its widest pattern (0x1ffff to 0xffff,
// -1), and `cut` says so.
int64_t hexEntryAsPattern(int64_t entry, const Regid& regid, const RegistersInfo& info, const BitField* bits,
                          bool* cut = nullptr);

}  // namespace

void warnValueLimited(const std::string& before, const std::string& after, const Regid& regid) {
    const std::string format = translatedFormat(kValueLimitedText);
    messageFunction(stringPrintf(format.c_str(), before.c_str(), after.c_str()) + " id=" + regid.toString(),
                    TranslateString("Warning"), kWarningStyle);
}

namespace {

int64_t hexEntryAsPattern(int64_t entry, const Regid& regid, const RegistersInfo& info, const BitField* bits,
                          bool* cut) {
    int32_t width = 32;
    bool isSigned = !info.isUnsigned(regid);
    if (bits && selectsBits(*bits)) {
        width = bitFieldWidth(*bits);
        isSigned = bits->isSigned;
    } else if (regid.isLowHalf() || regid.isHighHalf() || !info.is32Bit(regid)) {
        width = 16;
    }
    if (!isSigned || width <= 0 || width > 32) return entry;
    const int64_t span = int64_t(1) << width;
    if (entry < span / 2) return entry;
    if (entry >= span) {
        if (cut != nullptr) *cut = true;
        return -1;  // the widest pattern, all bits set
    }
    return entry - span;
}

}  // namespace

int64_t clampToFieldRange(int64_t value, const Regid& regid, const RegistersInfo& info, const BitField* bits) {
    const int32_t bitCount = bits && selectsBits(*bits) ? bitFieldWidth(*bits) : 0;
    return clampToRegisterRange(value, regid, info, bitCount, bits && bits->isSigned);
}

bool readRegisterBits(ZolmarPort& port, const Regid& regid, int32_t& value, uint32_t& raw, bool showErr,
                      const BitField* bits, bool* missing) {
    if (regid.id() == 0) return true;
    int32_t readValue = 0;
    uint32_t readRaw = 0;
    if (!port.readRegisterLocked(regid, readValue, readRaw, showErr, missing)) return false;
    if (bits && selectsBits(*bits)) {
        readRaw = extractBits(*bits, readRaw);
        readValue = bitsToValue(*bits, readRaw);
    }
    value = readValue;
    raw = readRaw;
    return true;
}

bool readsUnsigned(const RegistersInfo& info, const Regid& regid, const BitField* bits) {
    return bits && selectsBits(*bits) ? !bits->isSigned : info.isUnsigned(regid);
}

bool readRegisterBitsNumber(ZolmarPort& port, const Regid& regid, const BitField* bits, int32_t& number) {
    int32_t value = 0;
    uint32_t raw = 0;
    if (regid.id() == 0) return true;
    if (!readRegisterBits(port, regid, value, raw, false, bits)) return false;
    number = readsUnsigned(port, regid, bits) ? int32_t(raw) : value;
    return true;
}

bool readRegisterNumber(ZolmarPort& port, const Regid& regid, int32_t& number, bool showErr) {
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(regid, value, raw, showErr)) return false;
    number = port.readingNumber(regid, value, raw);
    return true;
}

bool readRegisterText(ZolmarPort& port, const Regid& regid, const FieldRegisters& field, std::string& text) {
    if (regid.id() == 0) return true;
    int32_t value = 0;
    uint32_t raw = 0;
    bool missing = false;
    if (!readRegisterBits(port, regid, value, raw, true, field.bits, &missing)) return false;
    if (missing) {
        text = regid.toString();
        return true;
    }
    if (field.format) {
        text = field.format->format(value, raw, field.units);
        return true;
    }
    // Without a format: plain decimal, signed as the bit selection or the register says.
    NumberStyle style;
    style.isSigned = !readsUnsigned(port, regid, field.bits);
    text = formatRegisterNumber(value, raw, style);
    return true;
}

bool readRegistersText(ZolmarPort& port, const FieldRegisters& field, std::string& text) {
    if (field.regids.size() < 2) return readRegisterText(port, field.regids.at(0), field, text);
    if (field.formatText == nullptr) {
        // The field's format was refused when the settings were read: it shows its register.
        text = field.regids.at(0).toString();
        return true;
    }
    FieldFormatText::Values values{};
    FieldFormatText::Raws raws{};
    const size_t count = std::min(field.regids.size(), FieldFormatText::kMaxConversions);
    for (size_t i = 0; i < count; ++i) {
        if (!readRegisterBits(port, field.regids.at(i), values[i], raws[i], true, nullptr)) return false;
    }
    text = field.formatText->print(values, raws);
    return true;
}

bool readRegisterChars(ZolmarPort& port, const Regid& regid, std::string& text) {
    if (regid.id() == 0) return true;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(regid, value, raw, true)) return false;
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        char byte = char((raw >> (8 * i)) & 0xffu);
        if (byte == 0) break;
        bytes += byte;
    }
    text = windows1252ToUtf8(bytes);
    return true;
}

bool writeRegisterBits(ZolmarPort& port, int32_t value, const Regid& regid, const BitField* bits) {
    if (!port.isOpen()) return false;
    if (bits && selectsBits(*bits)) {
        // The other bits come from the drive now, never from a refresh cycle's cache.
        Regid fresh = regid;
        fresh.setCacheAllowed(false);
        return port.writeBitsMasked(fresh, insertBits(*bits, uint32_t(value), 0), insertBits(*bits, 0xffffffffu, 0),
                                    true);
    }
    return port.writeRegisterLocked(regid, value, true);
}

bool writeRegisterText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                       const std::string& entered, std::string& shown) {
    const Regid regid = field.regids.at(0);
    if (regid.id() == 0) return true;
    RegisterValueFormat plain(&port, regid, "", "", "", kKindDecimal,
                              field.bits && selectsBits(*field.bits) ? std::optional<uint8_t>(field.bits->isSigned)
                                                                  : std::nullopt);
    RegisterValueFormat& format = field.format ? *field.format : plain;
    // The number as entered, not yet its 32-bit pattern: "-1" on an unsigned 32-bit register
    // is below its range and is limited like a 16-bit entry, not written as 0xffffffff.
    int64_t entry = 0;
    if (!format.parse(entered, entry, prefix, field.limits, field.units)) return false;
    // A hexadecimal entry is a bit pattern: "ffff" on a signed 16-bit register is -1, which it
    // shows as "ffff" again, not a number beyond the register's range.
    const size_t first = entered.find_first_not_of(" \t");
    const std::string trimmedEntry = first == std::string::npos ? std::string() : entered.substr(first);
    const bool hexEntry = (format.hexDefault() && trimmedEntry.rfind("0z", 0) != 0 && trimmedEntry.rfind("0Z", 0) != 0) ||
                          trimmedEntry.rfind("0x", 0) == 0 || trimmedEntry.rfind("0X", 0) == 0;
    bool cut = false;
    if (hexEntry && format.floatdivisor() == 0.0) entry = hexEntryAsPattern(entry, regid, port, field.bits, &cut);
    const int64_t limited = clampToFieldRange(entry, regid, port, field.bits);
    const int32_t written = int32_t(uint32_t(uint64_t(limited)));
    if (!writeRegisterBits(port, written, regid, field.bits)) return false;
    FieldRegisters readBack = field;
    readBack.format = &format;
    if (!readRegisterText(port, regid, readBack, shown)) return false;
    int64_t stored = 0;
    if (!format.parse(shown, stored, prefix, nullptr, field.units)) return false;
    if (hexEntry && format.floatdivisor() == 0.0) stored = hexEntryAsPattern(stored, regid, port, field.bits);
    // The user sees what was kept, and who decided it: the drive, or the register's range
    // before anything was written.
    if (int32_t(uint32_t(uint64_t(stored))) != written) {
        warnValueChanged(entered, shown, regid);
    } else if (limited != entry || cut) {
        warnValueLimited(entered, shown, regid);
    }
    return true;
}

bool writeRegistersText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                        const std::string& entered, std::string& shown) {
    if (field.regids.size() < 2) return writeRegisterText(port, field, prefix, entered, shown);
    const size_t registers = std::min(field.regids.size(), FieldFormatText::kMaxConversions);
    const size_t needed = field.formatText ? std::min(registers, field.formatText->conversionCount()) : 0;
    const std::vector<int32_t> numbers = field.formatText ? field.formatText->scan(entered) : std::vector<int32_t>{};
    if (field.formatText == nullptr || numbers.size() < needed || needed == 0) {
        messageFunction(prefix + TranslateString(kBadEntryText), TranslateString("Error"), kErrorBoxStyle);
        return false;
    }
    for (size_t i = 0; i < needed; ++i) {
        if (!writeRegisterBits(port, numbers[i], field.regids.at(i), nullptr)) return false;
    }
    if (!readRegistersText(port, field, shown)) return false;
    if (shown != entered) warnValueChanged(entered, shown, field.regids.at(0));
    return true;
}

bool writeRegisterChars(ZolmarPort& port, const Regid& regid, const std::string& entered, std::string& shown) {
    if (regid.id() == 0) return true;
    const size_t n = is32BitRegister(port, regid) ? 4 : 2;
    std::string bytes, bad;
    if (!utf8ToWindows1252(entered, bytes, &bad)) {
        showError(stringPrintf(translatedFormat(kCharacterNotAllowedText).c_str(),
                               bad.c_str()));
        return false;
    }
    if (bytes.size() > n) {
        showError(stringPrintf(translatedFormat(kTooManyCharactersText).c_str(),
                               int(n)));
        return false;
    }
    bytes.resize(n, ' ');
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    if (!port.writeRegisterLocked(regid, int32_t(value), true)) return false;
    if (!readRegisterChars(port, regid, shown)) return false;
    const std::string padded = windows1252ToUtf8(bytes);
    if (shown != padded) warnValueChanged(padded, shown, regid);
    return true;
}
