#include "drive/ZolmarLoadSave.h"

#include "core/FileUtil.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/RegisterWriteGenerations.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarPort.h"
#include "platform/Path.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <strings.h>
#include <sys/stat.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

std::mutex makerLineMutex;
std::string replacementMakerLine;  // empty: the built-in one

ZolmarLoadSave::OutputFunction progressOutput = nullptr;

std::string makerLine() {
    std::lock_guard<std::mutex> hold(makerLineMutex);
    return replacementMakerLine.empty() ? std::string(ZolmarLoadSave::kMakerLine) : replacementMakerLine;
}

bool isVersion11(double version) { return std::fabs(version - ZolmarLoadSave::kVersion11) < 1e-6; }

void appendBig16(std::string& out, uint32_t value) {
    out += char((value >> 8) & 0xff);
    out += char(value & 0xff);
}

void appendBig32(std::string& out, uint32_t value) {
    appendBig16(out, value >> 16);
    appendBig16(out, value & 0xffff);
}

// Reads big-endian numbers from the bytes of a file, from an offset on; false when too few
// bytes are left.
class ByteReader {
public:
    ByteReader(const std::string& bytes, size_t start) : bytes_(bytes), at_(std::min(start, bytes.size())) {}
    bool atEnd() const { return at_ >= bytes_.size(); }
    size_t offset() const { return at_; }
    bool read(size_t count, uint32_t& value) {
        if (!enough(count)) return false;
        value = 0;
        for (size_t i = 0; i < count; ++i) value = value << 8 | uint8_t(bytes_[at_ + i]);
        at_ += count;
        return true;
    }

private:
    bool enough(size_t count) {
        if (bytes_.size() - at_ >= count) return true;
        at_ = bytes_.size();
        return false;
    }

    const std::string& bytes_;
    size_t at_;
};

// A whole 32-bit register; its halves are kept as 16-bit values.
bool isWhole32(const RegistersInfo& info, const Regid& regid) {
    return info.is32Bit(regid) && !regid.isLowHalf() && !regid.isHighHalf();
}

// A file that does not check out: the reader's code and where and why, for the message.
struct Refusal {
    int code = 0;
    std::string where;  // "offset 48" or "line 3"
    std::string why;
};

Refusal refuse(int code, std::string where, std::string why) { return Refusal{code, std::move(where), std::move(why)}; }

std::string offsetText(size_t offset) { return "offset " + std::to_string(offset); }

bool isHalf(const Regid& regid) { return regid.isLowHalf() || regid.isHighHalf(); }

// A half carries 16 bits whatever its record's length: a longer value would reach the
// other half or the whole register. A record flagged as both halves says neither which half
// nor the whole register is meant: it is refused, never written as a guess. Empty when the
// record names one register or half and the value fits.
std::string halfProblem(const Regid& regid, uint32_t value) {
    if (regid.isLowHalf() && regid.isHighHalf())
        return stringPrintf("register 0x%02x is flagged as both its low and its high half", unsigned(regid.idWithoutHalf()));
    if (!isHalf(regid) || value <= 0xffff) return {};
    return stringPrintf("value 0x%lx does not fit register %s of 16 bits", (unsigned long)value, regid.toString().c_str());
}

// One "name=value" word of a text register line; a value in double quotes may hold blanks.
struct LineWord {
    std::string name;
    std::string value;
};

// The words of a register line, or the reason it is not made of words: a line cut in the
// middle leaves a word without its "=" or a quote without its end.
bool splitRegisterLine(const std::string& line, std::vector<LineWord>& words, std::string& why) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    size_t at = 0;
    while (at < line.size()) {
        if (blank(line[at])) {
            ++at;
            continue;
        }
        size_t start = at;
        while (at < line.size() && !blank(line[at]) && line[at] != '=') ++at;
        if (at >= line.size() || line[at] != '=' || at == start) {
            while (at < line.size() && !blank(line[at])) ++at;
            why = "\"" + line.substr(start, at - start) + "\" is no name=value word";
            return false;
        }
        LineWord word{line.substr(start, at - start), {}};
        ++at;
        if (at < line.size() && line[at] == '"') {
            size_t close = line.find('"', at + 1);
            if (close == std::string::npos) {
                why = word.name + "= has no closing quote";
                return false;
            }
            word.value = line.substr(at + 1, close - at - 1);
            at = close + 1;
            if (at < line.size() && !blank(line[at])) {
                why = word.name + "= goes on after its closing quote";
                return false;
            }
        } else {
            size_t end = at;
            while (end < line.size() && !blank(line[end])) ++end;
            word.value = line.substr(at, end - at);
            at = end;
        }
        for (const LineWord& earlier : words) {
            if (earlier.name == word.name) {
                why = word.name + "= stands twice";
                return false;
            }
        }
        words.push_back(std::move(word));
    }
    return true;
}

bool isTypeName(const std::string& name) {
    if (name == "??") return true;
    for (int32_t code = 0; code < 8; ++code)
        if (registerTypeName(code) != "??" && registerTypeName(code) == name) return true;
    return false;
}

// One register line of the text form read whole into `regid`, `value` and `size`; the
// reason when it does not check out. "type=", "isSigned=" and "isHighLow=" are not used,
// but a value that is none of theirs shows a line cut short or damaged.
bool readRegisterLine(const std::string& line, Regid& regid, uint32_t& value, int32_t& size, std::string& why) {
    std::vector<LineWord> words;
    if (!splitRegisterLine(line, words, why)) return false;
    auto find = [&](const char* name) -> const std::string* {
        for (const LineWord& word : words)
            if (word.name == name) return &word.value;
        return nullptr;
    };
    const std::string* regidText = find("regid");
    const std::string* valueText = find("value");
    const std::string* sizeText = find("size");
    if (!regidText || !valueText || !sizeText) {
        why = "not a register line with regid=, value= and size=";
        return false;
    }
    std::string problem;
    if (!Regid::fromWholeText(*regidText, regid, problem)) {
        why = "regid=\"" + *regidText + "\": " + problem;
        return false;
    }
    uint64_t number = 0;
    if (!parseWholeUnsigned(*valueText, NumberForm::DecimalOrHexadecimal, 0xffffffffULL, number)) {
        why = "value=" + *valueText + " is no 32-bit unsigned number";
        return false;
    }
    value = uint32_t(number);
    uint64_t sizeNumber = 0;
    if (!parseWholeUnsigned(*sizeText, NumberForm::Decimal, 4, sizeNumber) || (sizeNumber != 2 && sizeNumber != 4)) {
        why = "size=" + *sizeText + ", not 2 or 4";
        return false;
    }
    size = int32_t(sizeNumber);
    if (size == 2 && value > 0xffff) {
        why = "value=" + *valueText + " does not fit size=2";
        return false;
    }
    if (const std::string* type = find("type"); type && !isTypeName(*type)) {
        why = "type=" + *type + " is no access type";
        return false;
    }
    for (const char* flag : {"isSigned", "isHighLow"}) {
        if (const std::string* text = find(flag); text && *text != "0" && *text != "1") {
            why = std::string(flag) + "=" + *text + ", not 0 or 1";
            return false;
        }
    }
    why = halfProblem(regid, value);
    return why.empty();
}

// The text form: 3 when the first line does not hold "identifier=" (not a text file).
// Every further line that is not blank must be a whole register line, and there must be one.
Refusal registersFromText(const std::string& bytes, RegisterMaps& maps, double* version) {
    std::vector<std::string> lines = splitLines(bytes);
    // The first line is read through a 1024-byte buffer.
    std::string first = lines.empty() ? std::string() : lines.front().substr(0, 1023);
    KeyValueExtractor reader;
    std::string identifier;
    if (!reader.extractString(first, "identifier=", identifier, KeyValueExtractor::Options{.takeRest = true}))
        return refuse(3, "line 1", "no identifier");
    RegisterMaps read;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.find_first_not_of(" \t") == std::string::npos) continue;
        Regid regid;
        uint32_t value = 0;
        int32_t size = 0;
        std::string why;
        const std::string where = "line " + std::to_string(i + 1);
        if (!readRegisterLine(line, regid, value, size, why)) return refuse(5, where, why);
        if (size == 2 || isHalf(regid)) {
            read.values16.emplace(regid, uint16_t(value));
        } else if (read.values32.emplace(regid, value).second) {
            read.origins32.emplace(regid, where);
        }
    }
    // Loading nothing must not pass for a load.
    if (read.empty()) return refuse(5, "line " + std::to_string(lines.size() + 1), "no register line after the identifier");
    if (version && strcasecmp(identifier.c_str(), ZolmarLoadSave::kVersion10Text) == 0) *version = 1.0;
    if (version && strcasecmp(identifier.c_str(), ZolmarLoadSave::kVersion11Text) == 0) *version = 1.1;
    maps = std::move(read);
    return {};
}

bool isKnownType(uint32_t type) { return registerTypeName(int32_t(type)) != "??"; }

// Why a record's 16-bit code names no register: code 0, or a code whose regid is invalid
// (a plain id past 0x3ff, a half of an id past 0xff). Empty for a register.
std::string registerCodeProblem(uint32_t code, Regid& regid) {
    regid.setFromCode16(int32_t(code));
    if (!regid.isIndexed() && regid.idWithoutHalf() == 0)
        return stringPrintf("register code 0x%04x is no register", unsigned(code));
    std::string problem = regid.validate();
    if (!problem.empty()) return stringPrintf("register code 0x%04x: ", unsigned(code)) + problem;
    return {};
}

// The binary form, checked whole before anything reaches the maps. The versions read here
// (1.0 and 1.1) know values of 2 and 4 bytes only: a record of any other length, a record
// cut short, a code that names no register or, in version 1.1, a type byte that is no
// access type refuses the file, for a length read out of step would turn every later
// record into a misread register and value. The last record must end where the file ends,
// and a header with no record after it is refused too.
Refusal registersFromBinary(const std::string& bytes, RegisterMaps& maps, double* version) {
    if (bytes.size() < ZolmarLoadSave::kIdentifierSize)
        return refuse(2, offsetText(0), "header shorter than " + std::to_string(ZolmarLoadSave::kIdentifierSize) + " bytes");
    std::string identifier(bytes.c_str(), strnlen(bytes.c_str(), ZolmarLoadSave::kIdentifierSize));
    const std::string v10 = ZolmarLoadSave::kVersion10Text;
    const std::string v11 = ZolmarLoadSave::kVersion11Text;
    if (ZolmarLoadSave::kMakerLineSize + v10.size() != ZolmarLoadSave::kIdentifierSize - 1) {
        logPrintf("ERROR ZolmarLoadSave::registersFromFileToMaps (sizeof_IDENTIFIER!=SIZEOF_IDENTIFIER)\n");
        return refuse(3, offsetText(0), "identifier not recognised");
    }
    // Only the version text is compared: files with any maker line are read.
    auto matches = [&](const std::string& versionText) {
        return identifier.size() == ZolmarLoadSave::kIdentifierSize - 1 &&
               identifier.compare(ZolmarLoadSave::kMakerLineSize, std::string::npos, versionText) == 0;
    };
    int32_t format = 0;
    double fileVersion = 0;
    if (matches(v10)) {
        format = ZolmarLoadSave::kFormatPlain;
        fileVersion = ZolmarLoadSave::kVersion10;
    } else if (matches(v11)) {
        format = ZolmarLoadSave::kFormatWithType;
        fileVersion = ZolmarLoadSave::kVersion11;
    } else {
        return refuse(3, offsetText(0), "identifier not recognised");
    }
    if (bytes.size() == ZolmarLoadSave::kIdentifierSize)
        return refuse(5, offsetText(bytes.size()), "no register record after the header");

    RegisterMaps read;
    ByteReader reader(bytes, ZolmarLoadSave::kIdentifierSize);
    for (size_t at = ZolmarLoadSave::kIdentifierSize; !reader.atEnd(); at = reader.offset()) {
        uint32_t code = 0, length = 0, value = 0, type = 0;
        const std::string where = offsetText(at);
        auto cutShort = [&] { return refuse(4, where, "record cut short by the end of the file"); };
        if (!reader.read(2, code) || !reader.read(2, length)) return cutShort();
        if (length != 2 && length != 4) return refuse(5, where, "value length " + std::to_string(length) + ", not 2 or 4");
        if (!reader.read(length, value)) return cutShort();
        if (format == ZolmarLoadSave::kFormatWithType) {
            if (!reader.read(1, type)) return cutShort();
            if (!isKnownType(type)) return refuse(5, where, stringPrintf("type byte 0x%02x is no access type", unsigned(type)));
        }
        Regid regid;
        if (std::string problem = registerCodeProblem(code, regid); !problem.empty()) return refuse(5, where, problem);
        if (std::string problem = halfProblem(regid, value); !problem.empty()) return refuse(5, where, problem);
        if (length == 2 || isHalf(regid)) {
            read.values16.emplace(regid, uint16_t(value));
        } else if (read.values32.emplace(regid, value).second) {
            read.origins32.emplace(regid, where);
        }
        if (format == ZolmarLoadSave::kFormatWithType) read.types.emplace(regid, uint8_t(type));
    }
    if (version) *version = fileVersion;
    maps = std::move(read);
    return {};
}

bool hasTextExtension(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return false;
    return strcasecmp(fileName.c_str() + dot + 1, "txt") == 0;
}

void appendRecord(std::string& out, const Regid& regid, uint32_t raw, bool is32, int32_t format, int32_t type) {
    appendBig16(out, uint32_t(regid.code16()) & 0xffff);
    appendBig16(out, is32 ? 4 : 2);
    if (is32) {
        appendBig32(out, raw);
    } else {
        appendBig16(out, raw & 0xffff);
    }
    if (format == ZolmarLoadSave::kFormatWithType) out += char(uint8_t(type));
}

// How often one register is asked again because stray bytes touched its reading: a drive
// that repeats or delays some answers touches one register a few times at most.
constexpr int kDoubtedRetries = 8;

// Reads each regid with a locked read without message and hands the proven ones to `store`
// (regid, raw value) in order. A reading is proven by the request after it: bytes found
// where no reply was due doubt the reading before that request and fail the one it begins
// (RegisterWriteGenerations::doubted), and both registers are asked again, in order; the last
// reading is proven by a drain of its own. A read that timed out is asked again once, after
// the line was quiet; when it times out again, its answer is waited for (within the silence
// rule), and a drive that answered late is asked again as often as a doubted reading is,
// while it keeps answering. A register that still cannot be read is left out and added to
// `missing`, and so is every register after the port closed (the connection was given up
// for failures: a silent drive must not hold the transfer for a time-out per register), the
// line began to send without pause, or the drive stopped answering (ZolmarPort::silenceText). A
// register that a shown file does not hold is no value of the drive: with `skipNotHeld` it
// is left out without counting as missing. Returns the count of registers stored; `endedWhy`
// (may be null) names the flood or the silence that ended the reads early, or the late
// answers that left registers out.
template <typename Store>
size_t readEach(ZolmarPort& port, const std::vector<Regid>& regids, Store store, std::vector<Regid>& missing,
                bool skipNotHeld, const ZolmarLoadSave::SaveProgress& progress = {}, bool* cancelled = nullptr,
                std::string* endedWhy = nullptr) {
    struct Reading {
        bool ok = false;
        bool notHeld = false;
        bool retriedTimeOut = false;
        // A read of it timed out and its answer came after all.
        bool answeredLate = false;
        int32_t doubts = 0;
        uint32_t raw = 0;
        RegisterWriteGenerations::Stamp since = 0;
    };
    RegisterWriteGenerations& ledger = registerWriteGenerations();
    const size_t count = regids.size();
    std::vector<Reading> readings(count);
    // A reading that stray bytes touched is no value of the drive, and a read that failed
    // before its answer came late is no silence: either is asked again, unless it was asked
    // too often already.
    auto askAgainDoubted = [&](size_t j) {
        Reading& reading = readings[j];
        if (!ledger.doubtedSince(regids[j], reading.since)) return false;
        reading.ok = false;
        return ++reading.doubts <= kDoubtedRetries;
    };
    size_t end = count;  // the registers from here on were not read
    size_t i = 0;
    for (;;) {
        while (i < count) {
            // A line that keeps sending answers nothing that can be trusted, and a drive that
            // stopped answering would hold the transfer a time-out per register: the rest is missing.
            const std::string lineFault = port.floodText().empty() ? port.silenceText() : port.floodText();
            if (!port.isOpen() || !lineFault.empty()) {
                end = i;
                if (endedWhy) *endedWhy = lineFault;
                break;
            }
            Reading& reading = readings[i];
            reading.since = ledger.now();
            int32_t value = 0;
            reading.ok = port.readRegisterLocked(regids[i], value, reading.raw, false, &reading.notHeld);
            // The request found the line out of step: the reading before it goes first.
            if (i > 0 && askAgainDoubted(i - 1)) {
                --i;
                continue;
            }
            if (!reading.ok) {
                const bool doubted = ledger.doubtedSince(regids[i], reading.since);
                bool again = false;
                if (doubted) {
                    again = ++reading.doubts <= kDoubtedRetries;
                } else if (!std::exchange(reading.retriedTimeOut, true)) {
                    again = true;
                } else if (port.awaitLateAnswer()) {
                    // Timed out again, and the drive's answer came after all: it keeps
                    // answering, late. Asked again, once its answer is gone, as often as a
                    // doubted reading is.
                    reading.answeredLate = true;
                    again = ++reading.doubts <= kDoubtedRetries;
                }
                if (again) {
                    // A stop between a failed read and its retry ends the work as one between two
                    // registers does: a close never waits for a silent drive's second time-out.
                    if (progress && !progress(i, count)) {
                        end = i;
                        if (cancelled) *cancelled = true;
                        break;
                    }
                    continue;
                }
                // Waiters for the drive-access lock poll every 2 ms: without a pause this loop
                // takes it again at once, and the refresh cycle, which gives up a silent drive
                // after its failures, would never get its turn.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (progress && !progress(i + 1, count)) {
                // The registers a stop leaves unread are missing too.
                end = i + 1;
                if (cancelled) *cancelled = true;
                break;
            }
            ++i;
        }
        if (end != count || count == 0) break;
        // No request follows the last reading: it is proven as the next request would.
        port.proveLastReading();
        if (!askAgainDoubted(count - 1)) break;
        i = count - 1;
    }
    size_t stored = 0;
    std::vector<Regid> late;
    for (size_t j = 0; j < count; ++j) {
        const Reading& reading = readings[j];
        if (j >= end || !reading.ok) {
            missing.push_back(regids[j]);
            if (reading.answeredLate) late.push_back(regids[j]);
        } else if (!reading.notHeld || !skipNotHeld) {
            store(regids[j], reading.raw);
            ++stored;
        }
    }
    // A flood fails every read it meets, the last ones too.
    if (endedWhy && endedWhy->empty() && !missing.empty()) *endedWhy = port.floodText();
    // Registers the drive kept answering too late for: named when they are all that is missing.
    if (endedWhy && endedWhy->empty() && !late.empty())
        *endedWhy = late.size() == missing.size() ? std::string("the drive answered late")
                                                  : "the drive answered late: " + ZolmarLoadSave::registerNames(late);
    return stored;
}

// Why the last save of this thread could not write its file: the saves return codes only,
// and their callers name the reason.
thread_local std::string lastWriteProblem;

// `besideOf`: the name the caller asked for, when the file written is another one beside it.
bool writeSaved(const std::string& fileName, const std::string& bytes, const std::string& besideOf = {}) {
    lastWriteProblem.clear();
    std::string why;
    if (writeFileReplacing(fileName, bytes, &why)) return true;
    // The caller names its own file; a file beside it is named here.
    lastWriteProblem = besideOf.empty() ? why : fileName + ": " + why;
    return false;
}

// The common end of the saves. A save stopped by its caller writes nothing. Only a whole set
// takes the chosen name: with registers missing, the registers read always go beside it
// (a partial set at the name would later load as a whole one), and a file that stood there
// stays as it is. Nothing read writes nothing.
int32_t finishSave(const std::string& fileName, const std::string& bytes, size_t stored, bool complete,
                   bool cancelled = false) {
    lastWriteProblem.clear();
    if (cancelled) return ZolmarLoadSave::kSaveCancelled;
    if (stored == 0) return complete ? ZolmarLoadSave::kSaveNothingToWrite : ZolmarLoadSave::kSaveNothingRead;
    if (complete) return writeSaved(fileName, bytes) ? ZolmarLoadSave::kSaveComplete : ZolmarLoadSave::kSaveFileError;
    struct stat status {};
    const std::string target = followLinks(platform::resolvePath(fileName));
    const bool nameTaken = ::stat(target.c_str(), &status) == 0;
    // A name that is a device or a folder is refused (the write that refuses it says why),
    // where a file beside it would land in a folder that is no place for it
    // ("/dev/full.incomplete").
    if (nameTaken && !S_ISREG(status.st_mode)) {
        writeSaved(fileName, bytes);  // refused, as the write refuses every name that is no regular file
        return ZolmarLoadSave::kSaveFileError;
    }
    if (!writeSaved(ZolmarLoadSave::incompleteFileName(fileName), bytes, fileName))
        return ZolmarLoadSave::kSaveFileError;
    return nameTaken ? ZolmarLoadSave::kSaveBeside : ZolmarLoadSave::kSavePartly;
}

}  // namespace

void ZolmarLoadSave::setMakerLine(const std::string& text) {
    std::lock_guard<std::mutex> hold(makerLineMutex);
    replacementMakerLine = text.empty() ? std::string() : text.substr(0, kMakerLineSize);
    if (!replacementMakerLine.empty()) replacementMakerLine.resize(kMakerLineSize, ' ');
}

bool ZolmarLoadSave::getVersionInfo(double version, int32_t& format, std::string& identifier) {
    format = isVersion11(version) ? kFormatWithType : kFormatPlain;
    identifier = makerLine() + (isVersion11(version) ? kVersion11Text : kVersion10Text);
    if (identifier.size() + 1 != kIdentifierSize) {
        logPrintf("ERROR ZolmarLoadSave::getVersionInfo (int(strlen(identifier.cString())+1)!=sizeofIdentifier())\n");
        return false;
    }
    return true;
}

int ZolmarLoadSave::registersFromFileToMaps(const std::string& fileName, RegisterMaps& maps, double* version,
                                            std::string* problem) {
    maps.clear();
    std::string bytes;
    std::string unreadable;
    if (readWholeFile(fileName, bytes, &unreadable, kLargestFileSize) != 0) {
        if (problem) *problem = fileName + ": " + unreadable;
        return 1;
    }
    int result = registersFromBytesToMaps(bytes, maps, version, problem);
    if (result != 0 && problem) *problem = fileName + ", " + *problem;
    return result;
}

int ZolmarLoadSave::registersFromBytesToMaps(const std::string& bytes, RegisterMaps& maps, double* version,
                                             std::string* problem) {
    maps.clear();
    Refusal refusal = hasByteOrderMark(bytes) ? registersFromText(bytes.substr(kByteOrderMark.size()), maps, version)
                                              : registersFromText(bytes, maps, version);
    if (refusal.code == 3) refusal = registersFromBinary(bytes, maps, version);
    if (refusal.code != 0 && problem) *problem = refusal.where + ": " + refusal.why;
    return refusal.code;
}

std::string ZolmarLoadSave::mapsToBytes(const RegisterMaps& maps, double version, const RegistersInfo* info,
                                        int& result) {
    result = 0;
    int32_t format = 0;
    std::string identifier;
    if (!getVersionInfo(version, format, identifier)) {
        result = -1;
        return {};
    }
    std::string out = identifier;
    out += '\0';
    // Register 0 is the "no register" id, which no file may hold.
    for (int32_t id = 1; id < 255; ++id) {
        Regid regid(id);
        uint32_t raw = 0;
        bool is32 = false;
        if (auto it = maps.values16.find(regid); it != maps.values16.end()) {
            raw = it->second;
        } else if (auto it32 = maps.values32.find(regid); it32 != maps.values32.end()) {
            raw = it32->second;
            is32 = true;
        } else {
            continue;
        }
        int32_t type = 0;
        if (format == kFormatWithType) {
            if (auto it = maps.types.find(regid); it != maps.types.end()) {
                type = it->second;
            } else if (info) {
                type = info->registerType(regid);
            } else {
                result = 5;
                return {};
            }
        }
        appendRecord(out, regid, raw, is32, format, type);
    }
    return out;
}

int ZolmarLoadSave::registersFromMapsToFile(const std::string& fileName, const RegisterMaps& maps, double version,
                                            const RegistersInfo* info) {
    int result = 0;
    std::string bytes = mapsToBytes(maps, version, info, result);
    if (result != 0) return result;
    return finishSave(fileName, bytes, maps.values16.size() + maps.values32.size(), maps.unread.empty());
}

std::string ZolmarLoadSave::saveFailureText(int32_t result) {
    switch (result) {
        case kSaveFileError:
            return lastWriteProblem.empty() ? std::string("the file could not be written") : lastWriteProblem;
        case kSavePortClosed:
            return "the drive is offline";
        case kSaveNothingRead:
            return "no register could be read from the drive";
        case kSaveNothingToWrite:
            return "no register to save";
        case kSaveCancelled:
            return "the save was stopped";
        default:
            return std::string();
    }
}

std::string ZolmarLoadSave::incompleteFileName(const std::string& fileName) {
    size_t slash = fileName.find_last_of("/\\");
    size_t dot = fileName.find_last_of('.');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A leading dot starts a name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) return fileName + kIncompleteMark;
    return fileName.substr(0, dot) + kIncompleteMark + fileName.substr(dot);
}

std::string ZolmarLoadSave::registerNames(const std::vector<Regid>& regids) {
    std::string names;
    for (const Regid& regid : regids) {
        if (!names.empty()) names += ", ";
        names += regid.toString();
    }
    return names;
}

bool ZolmarLoadSave::saveFilter(int32_t type, bool withRO, bool withSP, bool withUK) {
    switch (type) {
        case kRegisterTypeReadWrite:
        case kRegisterTypeReadOnlyExtra:
            return true;
        case kRegisterTypeSpecial:
            return withSP;
        case kRegisterTypeUnknown:
            return withUK;
        case kRegisterTypeReadOnly:
            return withRO;
        default:
            return false;
    }
}

void ZolmarLoadSave::selectRegisters(const RegistersInfo& info, std::vector<Regid>& regids, bool withRO, bool withSP,
                                     bool withUK) {
    regids.clear();
    for (int32_t id = 0; id < 255; ++id)
        if (saveFilter(info.registerType(Regid(id)), withRO, withSP, withUK)) regids.emplace_back(id);
}

void ZolmarLoadSave::collectRegisterList(const RegistersInfo& info, std::vector<Regid>& regids, bool withRO,
                                         bool withSP, bool withUK) {
    regids.clear();
    for (int32_t id = 1; id <= 255; ++id)
        if (saveFilter(info.registerType(Regid(id)), withRO, withSP, withUK)) regids.emplace_back(id);
    const MorvexSettingsRegList* list = RegistersInfo::definitionList();
    if (!list) return;
    const std::vector<MorvexSettingsReg>& definitions =
        list->driveTable().empty() ? list->definitions() : list->driveTable();
    for (const MorvexSettingsReg& definition : definitions) {
        if (!definition.matchesFirmware(info.firmwareVersion())) continue;
        const Regid& regid = definition.regid;
        bool wanted = definition.array > 0 || regid.idWithoutHalf() > 255 || regid.isIndexed();
        if (!wanted || !saveFilter(definition.type, withRO, withSP, withUK)) continue;
        if (definition.array <= 0) {
            regids.push_back(regid);
            continue;
        }
        for (int32_t k = 0; k < definition.array; ++k) {
            Regid element = regid;
            element.setIndexed(true);
            element.setIndex(regid.index() + k);
            regids.push_back(element);
        }
    }
}

std::string ZolmarLoadSave::textLine(const RegistersInfo& info, const Regid& regid, uint32_t raw) {
    bool is32 = isWhole32(info, regid);
    return stringPrintf("regid=\"%s\" value=0x%lx size=%d type=%s isSigned=%d isHighLow=%d\n",
                        regid.toString().c_str(), (unsigned long)(is32 ? raw : raw & 0xffff), is32 ? 4 : 2,
                        registerTypeName(info.registerType(regid)).c_str(), info.isUnsigned(regid) ? 0 : 1,
                        info.isHighLow(regid) ? 1 : 0);
}

// ---- between the drive and maps or files ----

std::string ZolmarLoadSave::valuesProblem(const RegistersInfo& drive, const RegisterMaps& maps) {
    // A 16-bit value fits every register; a 4-byte one may be too wide for a register the
    // drive keeps in 16 bits.
    for (const auto& [regid, value] : maps.values32) {
        if (drive.registerType(regid) != kRegisterTypeReadWrite) continue;
        std::string problem = drive.valueProblem(regid, value, RegistersInfo::ValueForm::Bits);
        if (problem.empty()) continue;
        const auto origin = maps.origins32.find(regid);
        return origin == maps.origins32.end() ? problem : origin->second + ": " + problem;
    }
    return {};
}

std::string ZolmarLoadSave::partialLoadText(const std::string& fileName, const LoadReport& report) {
    const std::string failed = report.failed ? "register " + report.failed->toString() + " was not written" : "";
    if (report.reached == 0) return fileName.empty() || failed.empty() ? failed : fileName + ": " + failed;
    return stringPrintf("%zu of %zu registers%s reached the drive before the load ended; the drive now holds part of it",
                        report.reached, report.total, fileName.empty() ? "" : (" of " + fileName).c_str()) +
           (failed.empty() ? "" : "; " + failed);
}

int ZolmarLoadSave::registersFromMapsToDrive(ZolmarPort& port, const RegisterMaps& maps, int32_t progressWidth,
                                             std::string* problem, const GoOn& goOn, LoadReport* report) {
    // Every write holds the drive lock on its own: a transfer lasts, and a Stop or another
    // write the user asks meanwhile goes out between two of its registers. Every write goes
    // through the port's own write paths, so the read caches and the written set follow it.
    constexpr const char* kLabel = "ZolmarLoadSave::registersFromMapsToDrive";
    // The widths are the connected drive's, known now and not when the file was read.
    if (std::string refused = valuesProblem(port, maps); !refused.empty()) {
        if (problem) *problem = refused;
        return kValueRefused;
    }
    Progress progress;
    const int32_t steps = int32_t(2 * (maps.values16.size() + maps.values32.size()));
    // The program's own definition decides what is writable; a file's type byte may only
    // hold a register back.
    // The high half of a register the drive keeps in 16 bits has no bits to go to: it is
    // left out and named, never passed off as written.
    auto noHighHalf = [&](const Regid& regid) { return regid.isHighHalf() && !port.is32Bit(regid); };
    auto writable = [&](const Regid& regid) {
        if (noHighHalf(regid) || port.registerType(regid) != kRegisterTypeReadWrite) return false;
        auto it = maps.types.find(regid);
        return it == maps.types.end() || it->second == kRegisterTypeReadWrite;
    };
    // One hold of the lock for one write; false too when the write was dropped unrun.
    auto inOwnHold = [&](auto write) {
        bool written = false;
        port.inTransaction(kLabel, [&](ZolmarPort::Transaction& drive) { written = write(drive); });
        return written;
    };
    auto write16 = [&](const Regid& regid, uint16_t value) {
        bool lowHalfOnly = false;
        uint32_t promoted = port.promoteValue(regid, value, lowHalfOnly);
        if (lowHalfOnly) return port.writeLowLocked(regid, value, false);
        return inOwnHold(
            [&](ZolmarPort::Transaction& drive) { return drive.writeRegister(regid, int32_t(promoted), false); });
    };
    auto write32 = [&](const Regid& regid, uint32_t value) {
        // A 4-byte value for a register of 16 bits (checked above) goes out as its 16 bits.
        if (!isWhole32(port, regid)) return write16(regid, uint16_t(value));
        return inOwnHold([&](ZolmarPort::Transaction& drive) { return drive.writeWhole32(regid, value); });
    };
    LoadReport reached;
    for (const auto& [regid, value] : maps.values16) reached.total += writable(regid) ? 1 : 0;
    for (const auto& [regid, value] : maps.values32) reached.total += writable(regid) ? 1 : 0;
    // Ends the load early: what reached the drive is said whenever any of it did.
    auto endEarly = [&](int result, std::optional<Regid> failed = std::nullopt) {
        reached.failed = failed;
        if (problem && (reached.reached > 0 || failed)) *problem = partialLoadText({}, reached);
        if (report) *report = reached;
        return result;
    };
    for (int pass = 0; pass < 2; ++pass) {
        for (const auto& [regid, value] : maps.values16) {
            if (writable(regid)) {
                if (goOn && !goOn()) return endEarly(kLoadStopped);
                if (!write16(regid, value)) return endEarly(2, regid);
                if (pass == 0) ++reached.reached;
            }
            progressStep(progress, progressWidth, steps, pass == 0 ? '1' : '3');
        }
        for (const auto& [regid, value] : maps.values32) {
            if (writable(regid)) {
                if (goOn && !goOn()) return endEarly(kLoadStopped);
                if (!write32(regid, value)) return endEarly(3, regid);
                if (pass == 0) ++reached.reached;
            }
            progressStep(progress, progressWidth, steps, pass == 0 ? '2' : '4');
        }
    }
    if (report) *report = reached;
    std::vector<Regid> dropped;
    for (const auto& [regid, value] : maps.values16)
        if (noHighHalf(regid) && port.registerType(regid) == kRegisterTypeReadWrite) dropped.push_back(regid);
    if (problem && !dropped.empty())
        *problem = "not written, the drive keeps these registers in 16 bits without a high half: " + registerNames(dropped);
    return 0;
}

size_t ZolmarLoadSave::readRegisters(ZolmarPort& port, const std::vector<Regid>& regids, const StoreReading& store,
                                     std::vector<Regid>& missing, const SaveProgress& progress, bool* cancelled,
                                     std::string* endedWhy) {
    return readEach(port, regids, store, missing, false, progress, cancelled, endedWhy);
}

int32_t ZolmarLoadSave::registersFromDriveToMaps(ZolmarPort& port, const std::vector<Regid>& regids, RegisterMaps& maps,
                                                 int32_t progressWidth, const GoOn& goOn) {
    maps.clear();
    Progress progress;
    std::vector<Regid> missing;
    const SaveProgress goingOn = [&goOn](size_t, size_t) { return !goOn || goOn(); };
    readEach(port, regids, [&](const Regid& regid, uint32_t raw) {
        if (isWhole32(port, regid)) {
            maps.values32.emplace(regid, raw);
        } else {
            maps.values16.emplace(regid, uint16_t(raw));
        }
        progressStep(progress, progressWidth, int32_t(regids.size()), 'R');
    }, missing, false, goingOn, nullptr, &maps.unreadWhy);
    maps.unread = missing;
    return missing.empty() ? 0 : missing.front().id();
}

int32_t ZolmarLoadSave::saveRegistersToFile(ZolmarPort& port, const std::string& fileName,
                                            const std::vector<Regid>& regids, double version,
                                            std::vector<Regid>* missing, const SaveProgress& progress,
                                            std::string* endedWhy) {
    if (hasTextExtension(fileName)) return saveRegistersToTextFile(port, fileName, regids, missing, progress, endedWhy);
    if (!port.isOpen()) return kSavePortClosed;
    int32_t format = 0;
    std::string out;
    if (!getVersionInfo(version, format, out)) return kSaveFileError;
    out += '\0';
    std::vector<Regid> failed;
    bool cancelled = false;
    size_t stored = readEach(port, regids, [&](const Regid& regid, uint32_t raw) {
        appendRecord(out, regid, raw, isWhole32(port, regid), format, port.registerType(regid));
    }, failed, true, progress, &cancelled, endedWhy);
    if (missing) *missing = failed;
    return finishSave(fileName, out, stored, failed.empty(), cancelled);
}

int32_t ZolmarLoadSave::saveDriveRegistersToFile(ZolmarPort& port, const std::string& fileName, bool withRO,
                                                 double version, bool withSP, bool withUK,
                                                 std::vector<Regid>* missing) {
    std::vector<Regid> regids;
    collectRegisterList(port, regids, withRO, withSP, withUK);
    return saveRegistersToFile(port, fileName, regids, version, missing);
}

int32_t ZolmarLoadSave::saveRegistersToTextFile(ZolmarPort& port, const std::string& fileName,
                                                const std::vector<Regid>& regids, std::vector<Regid>* missing,
                                                const SaveProgress& progress, std::string* endedWhy) {
    if (!port.isOpen()) return kSavePortClosed;
    std::string out = stringPrintf("identifier=%s\n", kVersion10Text);
    std::vector<Regid> failed;
    bool cancelled = false;
    size_t stored = readEach(
        port, regids, [&](const Regid& regid, uint32_t raw) { out += textLine(port, regid, raw); }, failed, true,
        progress, &cancelled, endedWhy);
    if (missing) *missing = failed;
    return finishSave(fileName, out, stored, failed.empty(), cancelled);
}

// ---- console progress ----

void ZolmarLoadSave::setProgressOutput(OutputFunction output) { progressOutput = output; }

void ZolmarLoadSave::progressStep(Progress& progress, int32_t width, int32_t steps, char ch) {
    if (width <= 0 || steps <= 0 || progress.printed >= width) return;
    ++progress.counter;
    std::string text;
    while (int64_t(progress.printed) < int64_t(width) * progress.counter / steps && progress.printed < width) {
        text += ch;
        ++progress.printed;
    }
    if (progress.printed == width && !text.empty()) text += '\n';
    if (text.empty()) return;
    if (progressOutput) {
        progressOutput(text);
    } else {
        std::fputs(text.c_str(), stdout);
        std::fflush(stdout);
    }
}
