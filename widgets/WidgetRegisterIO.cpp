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

namespace {

// The text of one register's reading (the regid text when the offline drive lacks it).
std::string registerReadingText(const RegistersInfo& info, const Regid& regid, const FieldRegisters& field,
                                const RegisterReading& reading) {
    if (reading.missing) return regid.toString();
    if (field.format) return field.format->format(reading.value, reading.raw, field.units);
    // Without a format: plain decimal, signed as the bit selection or the register says.
    NumberStyle style;
    style.isSigned = !readsUnsigned(info, regid, field.bits);
    return formatRegisterNumber(reading.value, reading.raw, style);
}

// The register's bytes, lowest first up to a zero byte, as Windows-1252 characters.
std::string charactersOf(uint32_t raw) {
    std::string bytes;
    for (int i = 0; i < 4; ++i) {
        char byte = char((raw >> (8 * i)) & 0xffu);
        if (byte == 0) break;
        bytes += byte;
    }
    return windows1252ToUtf8(bytes);
}

// The registers a job reads: none for regid 0 (as the read functions leave the text alone).
std::optional<std::vector<RegisterReading>> readJob(ZolmarPort& port, const FieldDriveJob& job) {
    // A refresh's read fails without a box: the refresh that asked counts the failure (and an
    // Offline chosen while a page is filled has told the user itself). A write's read-back
    // tells why it failed.
    const bool tell = !job.writes.empty();
    std::vector<RegisterReading> readings;
    const Regid first = job.regids.at(0);
    switch (job.kind) {
        case FieldDriveJob::Kind::Number: {
            if (first.id() == 0) return readings;
            RegisterReading reading;
            if (!readRegisterBits(port, first, reading.value, reading.raw, tell, job.bits ? &*job.bits : nullptr,
                                  &reading.missing))
                return std::nullopt;
            readings.push_back(reading);
            break;
        }
        case FieldDriveJob::Kind::Registers: {
            if (!job.readsRegisters) return readings;
            const size_t count = std::min(job.regids.size(), FieldFormatText::kMaxConversions);
            for (size_t i = 0; i < count; ++i) {
                RegisterReading reading;
                if (!readRegisterBits(port, job.regids.at(i), reading.value, reading.raw, tell, nullptr))
                    return std::nullopt;
                readings.push_back(reading);
            }
            break;
        }
        case FieldDriveJob::Kind::Characters: {
            if (first.id() == 0) return readings;
            RegisterReading reading;
            if (!port.readRegisterLocked(first, reading.value, reading.raw, tell)) return std::nullopt;
            readings.push_back(reading);
            break;
        }
    }
    return readings;
}

}  // namespace

std::optional<RegisterReading> readingOfTaken(const RegistersInfo& info, const Regid& regid, const TakenWrite& whole,
                                              const BitField* bits) {
    RegisterReading reading{whole.value, whole.raw, false};
    if (regid.isLowHalf() || regid.isHighHalf()) {
        // As the port reads a half of a 32-bit register: its 16 bits, signed as the half's
        // definition says.
        if (!info.is32Bit(regid)) return std::nullopt;
        reading.raw = regid.isHighHalf() ? whole.raw >> 16 : whole.raw & 0xffffu;
        reading.value = info.isUnsigned(regid) ? int32_t(reading.raw) : int32_t(int16_t(uint16_t(reading.raw)));
    }
    if (bits && selectsBits(*bits)) {
        reading.raw = extractBits(*bits, reading.raw);
        reading.value = bitsToValue(*bits, reading.raw);
    }
    return reading;
}

std::optional<std::vector<RegisterReading>> jobReadingsOf(
    const RegistersInfo& info, const FieldDriveJob& job, const std::function<const TakenWrite*(const Regid&)>& valueOf) {
    std::vector<RegisterReading> readings;
    auto add = [&](const Regid& regid, const BitField* bits) {
        const TakenWrite* whole = valueOf(regid);
        if (whole == nullptr) return false;
        std::optional<RegisterReading> reading = readingOfTaken(info, regid, *whole, bits);
        if (reading) readings.push_back(*reading);
        return reading.has_value();
    };
    const Regid first = job.regids.at(0);
    switch (job.kind) {
        case FieldDriveJob::Kind::Number:
            if (first.id() != 0 && !add(first, job.bits ? &*job.bits : nullptr)) return std::nullopt;
            break;
        case FieldDriveJob::Kind::Registers: {
            if (!job.readsRegisters) break;
            const size_t count = std::min(job.regids.size(), FieldFormatText::kMaxConversions);
            for (size_t i = 0; i < count; ++i)
                if (!add(job.regids.at(i), nullptr)) return std::nullopt;
            break;
        }
        case FieldDriveJob::Kind::Characters:
            if (first.id() != 0 && !add(first, nullptr)) return std::nullopt;
            break;
    }
    return readings;
}

FieldDriveJob fieldReadJob(const FieldRegisters& field, bool characters) {
    FieldDriveJob job;
    job.regids = field.regids;
    if (characters) {
        job.kind = FieldDriveJob::Kind::Characters;
    } else if (field.regids.size() >= 2) {
        job.kind = FieldDriveJob::Kind::Registers;
        // The field's format was refused when the settings were read: it shows its register.
        job.readsRegisters = field.formatText != nullptr;
    } else if (field.bits) {
        job.bits = *field.bits;
    }
    return job;
}

std::string fieldReadingText(const RegistersInfo& info, const FieldRegisters& field, bool characters,
                             const std::vector<RegisterReading>& readings) {
    const Regid first = field.regids.at(0);
    if (characters) return readings.empty() ? std::string() : charactersOf(readings.front().raw);
    if (field.regids.size() < 2) {
        return readings.empty() ? std::string() : registerReadingText(info, first, field, readings.front());
    }
    if (field.formatText == nullptr) return first.toString();
    FieldFormatText::Values values{};
    FieldFormatText::Raws raws{};
    for (size_t i = 0; i < readings.size() && i < FieldFormatText::kMaxConversions; ++i) {
        values[i] = readings[i].value;
        raws[i] = readings[i].raw;
    }
    return field.formatText->print(values, raws);
}

NumberWrite writeAndReadNumber(ZolmarPort& port, const Regid& regid, int32_t value) {
    NumberWrite result;
    result.written = port.writeRegisterLocked(regid, value, true);
    int32_t number = 0;
    if (result.written && readRegisterNumber(port, regid, number, true)) result.readBack = number;
    return result;
}

bool readRegisterText(ZolmarPort& port, const Regid& regid, const FieldRegisters& field, std::string& text) {
    FieldRegisters one = field;
    one.regids.assign(regid);
    return readRegistersText(port, one, text);
}

bool readRegistersText(ZolmarPort& port, const FieldRegisters& field, std::string& text) {
    std::optional<std::vector<RegisterReading>> readings = readJob(port, fieldReadJob(field, false));
    if (!readings) return false;
    // Id 0 reads nothing and leaves the text alone.
    if (field.regids.size() < 2 && readings->empty()) return true;
    text = fieldReadingText(port, field, false, *readings);
    return true;
}

bool readRegisterChars(ZolmarPort& port, const Regid& regid, std::string& text) {
    FieldRegisters field;
    field.regids.assign(regid);
    std::optional<std::vector<RegisterReading>> readings = readJob(port, fieldReadJob(field, true));
    if (!readings) return false;
    if (readings->empty()) return true;
    text = fieldReadingText(port, field, true, *readings);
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

namespace {

// The format a number field parses and shows its register with: its own, or plain decimal.
struct NumberFormat {
    NumberFormat(ZolmarPort& port, const FieldRegisters& field) {
        const Regid regid = field.regids.at(0);
        if (field.format == nullptr) {
            plain.emplace(&port, regid, "", "", "", kKindDecimal,
                          field.bits && selectsBits(*field.bits) ? std::optional<uint8_t>(field.bits->isSigned)
                                                                 : std::nullopt);
        }
    }
    RegisterValueFormat& of(const FieldRegisters& field) { return field.format ? *field.format : *plain; }
    std::optional<RegisterValueFormat> plain;
};

bool isHexEntry(const RegisterValueFormat& format, const std::string& entered) {
    const size_t first = entered.find_first_not_of(" \t");
    const std::string trimmedEntry = first == std::string::npos ? std::string() : entered.substr(first);
    return (format.hexDefault() && trimmedEntry.rfind("0z", 0) != 0 && trimmedEntry.rfind("0Z", 0) != 0) ||
           trimmedEntry.rfind("0x", 0) == 0 || trimmedEntry.rfind("0X", 0) == 0;
}

void prepareNumber(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix, FieldEntry& out) {
    const Regid regid = field.regids.at(0);
    if (regid.id() == 0) return;
    NumberFormat formats(port, field);
    RegisterValueFormat& format = formats.of(field);
    // The number as entered, not yet its 32-bit pattern: "-1" on an unsigned 32-bit register
    // is below its range and is limited like a 16-bit entry, not written as 0xffffffff.
    if (!format.parse(out.entered, out.entry, prefix, field.limits, field.units)) {
        out.refused = true;
        return;
    }
    // A hexadecimal entry is a bit pattern: "ffff" on a signed 16-bit register is -1, which it
    // shows as "ffff" again, not a number beyond the register's range.
    out.hexEntry = isHexEntry(format, out.entered);
    if (out.hexEntry && format.floatdivisor() == 0.0)
        out.entry = hexEntryAsPattern(out.entry, regid, port, field.bits, &out.cut);
    out.limited = clampToFieldRange(out.entry, regid, port, field.bits);
    out.written = int32_t(uint32_t(uint64_t(out.limited)));
    out.job.writes.push_back(out.written);
}

bool finishNumber(ZolmarPort& port, const FieldRegisters& field, const FieldEntry& entry,
                  const std::vector<RegisterReading>& readings, std::string& shown) {
    const Regid regid = field.regids.at(0);
    if (regid.id() == 0) return true;
    NumberFormat formats(port, field);
    RegisterValueFormat& format = formats.of(field);
    FieldRegisters readBack = field;
    readBack.format = &format;
    if (readings.empty()) return false;
    shown = registerReadingText(port, regid, readBack, readings.front());
    int64_t stored = 0;
    if (!format.parse(shown, stored, entry.prefix, nullptr, field.units)) return false;
    if (entry.hexEntry && format.floatdivisor() == 0.0) stored = hexEntryAsPattern(stored, regid, port, field.bits);
    // The user sees what was kept, and who decided it: the drive, or the register's range
    // before anything was written.
    if (int32_t(uint32_t(uint64_t(stored))) != entry.written) {
        warnValueChanged(entry.entered, shown, regid);
    } else if (entry.limited != entry.entry || entry.cut) {
        warnValueLimited(entry.entered, shown, regid);
    }
    return true;
}

void prepareRegisters(const FieldRegisters& field, const std::string& prefix, FieldEntry& out) {
    const size_t registers = std::min(field.regids.size(), FieldFormatText::kMaxConversions);
    const size_t needed = field.formatText ? std::min(registers, field.formatText->conversionCount()) : 0;
    const std::vector<int32_t> numbers = field.formatText ? field.formatText->scan(out.entered) : std::vector<int32_t>{};
    if (field.formatText == nullptr || numbers.size() < needed || needed == 0) {
        messageFunction(prefix + TranslateString(kBadEntryText), TranslateString("Error"), kErrorBoxStyle);
        out.refused = true;
        return;
    }
    out.job.writes.assign(numbers.begin(), numbers.begin() + needed);
}

void prepareCharacters(ZolmarPort& port, const Regid& regid, FieldEntry& out) {
    if (regid.id() == 0) return;
    const size_t n = is32BitRegister(port, regid) ? 4 : 2;
    std::string bytes, bad;
    if (!utf8ToWindows1252(out.entered, bytes, &bad)) {
        showError(stringPrintf(translatedFormat(kCharacterNotAllowedText).c_str(), bad.c_str()));
        out.refused = true;
        return;
    }
    if (bytes.size() > n) {
        showError(stringPrintf(translatedFormat(kTooManyCharactersText).c_str(), int(n)));
        out.refused = true;
        return;
    }
    bytes.resize(n, ' ');
    uint32_t value = 0;
    for (size_t i = 0; i < n; ++i) value |= uint32_t(uint8_t(bytes[i])) << (8 * i);
    out.padded = windows1252ToUtf8(bytes);
    out.job.writes.push_back(int32_t(value));
}

}  // namespace

FieldEntry prepareFieldEntry(ZolmarPort& port, const FieldRegisters& field, bool characters,
                             const std::string& prefix, const std::string& entered) {
    FieldEntry out;
    out.job = fieldReadJob(field, characters);
    out.entered = entered;
    out.prefix = prefix;
    if (out.job.kind == FieldDriveJob::Kind::Characters) {
        prepareCharacters(port, field.regids.at(0), out);
    } else if (out.job.kind == FieldDriveJob::Kind::Registers) {
        prepareRegisters(field, prefix, out);
    } else {
        prepareNumber(port, field, prefix, out);
    }
    return out;
}

FieldDriveResult runFieldDriveJob(ZolmarPort& port, const FieldDriveJob& job) {
    FieldDriveResult result;
    result.written = true;
    for (size_t i = 0; i < job.writes.size() && result.written; ++i) {
        const Regid regid = job.regids.at(i);
        switch (job.kind) {
            case FieldDriveJob::Kind::Number:
                result.written = writeRegisterBits(port, job.writes[i], regid, job.bits ? &*job.bits : nullptr);
                break;
            case FieldDriveJob::Kind::Registers:
                result.written = writeRegisterBits(port, job.writes[i], regid, nullptr);
                break;
            case FieldDriveJob::Kind::Characters:
                result.written = port.writeRegisterLocked(regid, job.writes[i], true);
                break;
        }
    }
    if (result.written || (job.readsAfterFailure && port.isOpen())) result.readings = readJob(port, job);
    return result;
}

bool finishFieldEntry(ZolmarPort& port, const FieldRegisters& field, const FieldEntry& entry,
                      const FieldDriveResult& result, std::string& shown) {
    if (entry.refused || !result.written || !result.readings) return false;
    const Regid regid = field.regids.at(0);
    switch (entry.job.kind) {
        case FieldDriveJob::Kind::Number: return finishNumber(port, field, entry, *result.readings, shown);
        case FieldDriveJob::Kind::Registers:
            shown = fieldReadingText(port, field, false, *result.readings);
            if (shown != entry.entered) warnValueChanged(entry.entered, shown, regid);
            return true;
        case FieldDriveJob::Kind::Characters:
            if (regid.id() == 0) return true;
            shown = fieldReadingText(port, field, true, *result.readings);
            if (shown != entry.padded) warnValueChanged(entry.padded, shown, regid);
            return true;
    }
    return false;
}

namespace {

bool writeEntry(ZolmarPort& port, const FieldRegisters& field, bool characters, const std::string& prefix,
                const std::string& entered, std::string& shown) {
    const FieldEntry entry = prepareFieldEntry(port, field, characters, prefix, entered);
    if (entry.refused) return false;
    return finishFieldEntry(port, field, entry, runFieldDriveJob(port, entry.job), shown);
}

}  // namespace

bool writeRegisterText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                       const std::string& entered, std::string& shown) {
    FieldRegisters one = field;
    one.regids.assign(field.regids.at(0));
    return writeEntry(port, one, false, prefix, entered, shown);
}

bool writeRegistersText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                        const std::string& entered, std::string& shown) {
    return writeEntry(port, field, false, prefix, entered, shown);
}

bool writeRegisterChars(ZolmarPort& port, const Regid& regid, const std::string& entered, std::string& shown) {
    FieldRegisters field;
    field.regids.assign(regid);
    return writeEntry(port, field, true, "", entered, shown);
}
