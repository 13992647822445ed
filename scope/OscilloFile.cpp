/*
 * Turns one oscilloscope capture into file bytes and back, in a binary and a text form. For
 * writing, the header has to be appended before the samples, with the same form flag, and its
 * counts decide how many samples follow. Reading runs through readOscilloFile: it tries the header
 * as text, falls back to fixed binary offsets, checks the counts, then reads samples from where
 * the header ended. Text lines are matched against a key table, so a new field belongs in both
 * encodings and in that table. The maker line is the one piece of changeable shared state, and a
 * mutex guards it.
 */
#include "scope/OscilloFile.h"

#include "core/FileUtil.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "drive/RegidTextList.h"
#include "scope/ChannelSourceList.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

// ---- identifier ----

namespace {

// Held for each access to the maker line. It is not recursive, so a function that holds it must
// not call makerLine() or setMakerLine().
std::mutex identifierLock;
// Hands out a reference to the string itself, so the caller must hold identifierLock for as long
// as it uses it. The static is built on the first call, which makes the line usable even from
// other static initialisers.
std::string& makerLineStorage() {
    static std::string line = kOscilloMakerLine;
    return line;
}

}  // namespace

// Returns a copy made under the lock, so a later setMakerLine cannot change the text a caller is
// working with.
std::string OscilloFileIdentifier::makerLine() {
    std::lock_guard guard(identifierLock);
    return makerLineStorage();
}

// The length is not tested here. A line of the wrong length is stored and shows up when
// sanityCheckZolmarLoadSaveIdentifier runs.
void OscilloFileIdentifier::setMakerLine(const std::string& line) {
    std::lock_guard guard(identifierLock);
    makerLineStorage() = line.empty() ? std::string(kOscilloMakerLine) : line;
}

// Takes no lock of its own: makerLine() locks and returns a copy, and the version text is a
// constant.
std::string OscilloFileIdentifier::fullIdentifier() { return makerLine() + kOscilloVersionText; }

// The built-in line gives 32 + 22 = 54. The count is in bytes, so a translated line with
// multi-byte characters has fewer than 32 visible ones.
bool sanityCheckZolmarLoadSaveIdentifier() {
    if (OscilloFileIdentifier::makerLine().size() + std::strlen(kOscilloVersionText) == kOscilloIdentifierLength)
        return true;
    logPrintf("ERROR sanityCheckZolmarLoadSaveIdentifier "
              "(easyLoadSaveIdentifierV1_0.getLength()!=strlen(identifierV1_0))\n");
    return false;
}

// strnlen stops at the end of the 100-byte field, so a field without a zero byte is not read past.
std::string OscilloFileHeader::identifierText() const {
    return std::string(identifier.data(), strnlen(identifier.data(), identifier.size()));
}

void OscilloFileHeader::setIdentifier(std::string_view text) {
    // Zeroes all 100 bytes first, because a shorter text would otherwise keep the tail of the old
    // one. It also supplies the closing zero, which the copy below does not write.
    identifier.fill(0);
    const size_t length = std::min(text.size(), identifier.size() - 1);
    std::memcpy(identifier.data(), text.data(), length);
}

// Compares the last three characters without asking for a dot, so "a.TXT" and "mytxt" both count
// as text names.
bool isOscilloTextFileName(const std::string& name) {
    // Without this test, size() - 3 would wrap around for a shorter name and substr would throw.
    if (name.size() < 3) return false;
    return equalsNoCase(name.substr(name.size() - 3), "txt");
}

// ---- binary header ----

namespace {

// Little-endian field access at fixed offsets, whatever the host's byte order and alignment.
class LittleEndianWriter {
public:
    // Keeps a reference to the caller's string and does not grow it: the string must outlive the
    // writer and already reach past the last offset written.
    explicit LittleEndianWriter(std::string& bytes) : bytes_(bytes) {}
    template <typename T>
    void put(size_t offset, T value) {
        static_assert(std::is_integral_v<T>);
        // Shifting is done on the unsigned pattern, so negative values come out as two's
        // complement bytes.
        auto bits = static_cast<std::make_unsigned_t<T>>(value);
        // The lowest byte goes first: 0x12345678 at offset 0x0A8 is stored as 78 56 34 12 in 0x0A8
        // to 0x0AB.
        for (size_t i = 0; i < sizeof(T); ++i) bytes_[offset + i] = char(uint8_t(bits >> (8 * i)));
    }
    // Copies the bit pattern instead of converting the number, so the value survives exactly: 1.0f
    // is 0x3F800000 and is stored as 00 00 80 3F.
    void putFloat(size_t offset, float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        put(offset, bits);
    }
    void putDouble(size_t offset, double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        put(offset, bits);
    }
    template <typename T, size_t N>
    void putArray(size_t offset, const std::array<T, N>& values) {
        // Elements are packed by their own size: udiv[1] lands at 0x064 + 4 = 0x068, while red[1]
        // lands at 0x084 + 1 = 0x085.
        for (size_t i = 0; i < N; ++i) put(offset + i * sizeof(T), values[i]);
    }

private:
    std::string& bytes_;
};

// The counterpart of LittleEndianWriter. It does not check offsets, so the caller must have made
// sure that the bytes reach far enough; it keeps a view, so they must also stay alive.
class LittleEndianReader {
public:
    explicit LittleEndianReader(std::string_view bytes) : bytes_(bytes) {}
    template <typename T>
    T get(size_t offset) const {
        // Each byte passes through uint8_t first, since a negative char would otherwise set all
        // the higher bits. It is then widened to the full type before the shift, so that byte 7 of
        // a 64-bit value can move up by 56.
        std::make_unsigned_t<T> bits = 0;
        for (size_t i = 0; i < sizeof(T); ++i)
            bits |= static_cast<std::make_unsigned_t<T>>(uint8_t(bytes_[offset + i])) << (8 * i);
        // The cast back restores the sign: FF FF FF FF gives 4294967295 as uint32_t and -1 as
        // int32_t.
        return static_cast<T>(bits);
    }
    template <typename T, size_t N>
    void getArray(size_t offset, std::array<T, N>& values) const {
        for (size_t i = 0; i < N; ++i) values[i] = get<T>(offset + i * sizeof(T));
    }

private:
    std::string_view bytes_;
};

}  // namespace

// Writes field by field at fixed offsets, because the compiler may pad the struct differently from
// the file. The number of bytes written follows from each member's declared type, so changing a
// type in the struct changes the file layout.
std::string encodeOscilloHeader(const OscilloFileHeader& h) {
    // Starting from zeros fills the reserved part: the last field ends at 0x16C + 4 = 0x170 (368),
    // and the 428 bytes after it stay zero.
    std::string bytes(kOscilloHeaderSize, '\0');
    // Copies the whole 100-byte field including its padding, which ends exactly where udiv starts
    // at 0x064.
    std::memcpy(bytes.data(), h.identifier.data(), h.identifier.size());
    LittleEndianWriter w(bytes);
    w.putArray(0x064, h.udiv);
    w.putArray(0x084, h.red);
    w.putArray(0x08F, h.green);
    w.putArray(0x09A, h.blue);
    w.putArray(0x0A5, h.rgb_filler);
    w.put(0x0A8, h.comboTimeScaleVal);
    w.putArray(0x0AC, h.comboDataChannelVal);
    w.put(0x0CC, h.comboTriggerEdgeVal);
    w.put(0x0D0, h.comboTriggerOnVal);
    w.put(0x0D4, h.comboTriggerBufVal);
    w.put(0x0D8, h.comboTriggerRunVal);
    w.put(0x0DC, h.triggerLevel);
    w.put(0x0E0, h.comboStepVal);
    w.put(0x0E4, h.step1);
    w.put(0x0E8, h.time1);
    w.put(0x0EC, h.step2);
    w.put(0x0F0, h.time2);
    w.put(0x0F4, h.stepStop);
    w.put(0x0F8, h.stepStopTime);
    w.put(0x0FC, h.join);
    w.put(0x0FD, h.zero);
    w.put(0x0FE, h.over);
    w.put(0x0FF, h.trig);
    w.putArray(0x100, h.pos);
    w.put(0x120, h.numberOfChannelsCaptured);
    w.put(0x124, h.numberOfValuesCaptured);
    w.put(0x128, h.speedRPMmax);
    w.put(0x12A, h.iDevice);
    w.put(0x12C, h.current200percent);
    // This offset is not a multiple of 4. The byte-wise writer copes with that, and the next field
    // follows directly at 0x12E + 4 = 0x132.
    w.put(0x12E, h.comboTriggerPreVal);
    w.put(0x132, h.version);
    w.putArray(0x136, h.checkboxChannel);
    w.put(0x13E, h.step2x);
    w.put(0x140, h.firmware_version);
    w.putArray(0x144, h.unitsIndexValueChannel);
    w.putFloat(0x14C, h.xstep);
    w.put(0x150, h.lineMode);
    w.put(0x154, h.pointMode);
    w.put(0x158, h.channelDeltaRefsState);
    w.put(0x15C, h.channelValuesHoldCount);
    w.put(0x160, h.channelValuesXRef);
    w.putDouble(0x164, h.channelValuesTimeRefDouble);
    w.put(0x16C, h.channelDeltasHoldCount);
    return bytes;
}

// Mirrors encodeOscilloHeader offset by offset, so the two must be changed together. All fields
// are read whatever the stored version says, and no value is judged here; the checks are in
// readOscilloFile.
OscilloFileHeader decodeOscilloHeader(std::string_view bytes) {
    OscilloFileHeader h;
    std::memcpy(h.identifier.data(), bytes.data(), h.identifier.size());
    h.identifier.back() = 0;  // a full field without its zero byte must not run into the next
    LittleEndianReader r(bytes);
    r.getArray(0x064, h.udiv);
    r.getArray(0x084, h.red);
    r.getArray(0x08F, h.green);
    r.getArray(0x09A, h.blue);
    r.getArray(0x0A5, h.rgb_filler);
    // The type given to get() sets how many bytes are read and whether the sign is kept, so it has
    // to match the member's type.
    h.comboTimeScaleVal = r.get<uint32_t>(0x0A8);
    r.getArray(0x0AC, h.comboDataChannelVal);
    h.comboTriggerEdgeVal = r.get<uint32_t>(0x0CC);
    h.comboTriggerOnVal = r.get<int32_t>(0x0D0);
    h.comboTriggerBufVal = r.get<uint32_t>(0x0D4);
    h.comboTriggerRunVal = r.get<uint32_t>(0x0D8);
    h.triggerLevel = r.get<int32_t>(0x0DC);
    h.comboStepVal = r.get<uint32_t>(0x0E0);
    h.step1 = r.get<int32_t>(0x0E4);
    h.time1 = r.get<int32_t>(0x0E8);
    h.step2 = r.get<int32_t>(0x0EC);
    h.time2 = r.get<int32_t>(0x0F0);
    h.stepStop = r.get<int32_t>(0x0F4);
    h.stepStopTime = r.get<int32_t>(0x0F8);
    h.join = r.get<int8_t>(0x0FC);
    h.zero = r.get<int8_t>(0x0FD);
    h.over = r.get<int8_t>(0x0FE);
    h.trig = r.get<int8_t>(0x0FF);
    r.getArray(0x100, h.pos);
    h.numberOfChannelsCaptured = r.get<uint32_t>(0x120);
    h.numberOfValuesCaptured = r.get<uint32_t>(0x124);
    h.speedRPMmax = r.get<int16_t>(0x128);
    h.iDevice = r.get<int16_t>(0x12A);
    h.current200percent = r.get<int16_t>(0x12C);
    h.comboTriggerPreVal = r.get<uint32_t>(0x12E);
    h.version = r.get<uint32_t>(0x132);
    r.getArray(0x136, h.checkboxChannel);
    h.step2x = r.get<int16_t>(0x13E);
    h.firmware_version = r.get<uint32_t>(0x140);
    r.getArray(0x144, h.unitsIndexValueChannel);
    // Fetched as an integer and copied bit by bit, the reverse of putFloat. Patterns such as NaN
    // or infinity get through here, which is why readOscilloFile tests the spacing.
    const uint32_t xstepBits = r.get<uint32_t>(0x14C);
    std::memcpy(&h.xstep, &xstepBits, 4);
    h.lineMode = r.get<uint32_t>(0x150);
    h.pointMode = r.get<uint32_t>(0x154);
    h.channelDeltaRefsState = r.get<uint32_t>(0x158);
    h.channelValuesHoldCount = r.get<int32_t>(0x15C);
    h.channelValuesXRef = r.get<uint32_t>(0x160);
    const uint64_t timeBits = r.get<uint64_t>(0x164);
    std::memcpy(&h.channelValuesTimeRefDouble, &timeBits, 8);
    h.channelDeltasHoldCount = r.get<int32_t>(0x16C);
    return h;
}

// ---- text header ----

namespace {

// Writes the key, which already ends in "=", and the elements with single blanks between them, for
// example "rgb_filler=0 0 0". The casts make byte elements come out as numbers, not as characters.
template <typename T, size_t N>
void appendList(std::string& out, const char* key, const std::array<T, N>& values) {
    out += key;
    for (size_t i = 0; i < N; ++i) {
        if (i > 0) out += ' ';
        if constexpr (std::is_signed_v<T>) out += std::to_string(int32_t(values[i]));
        else out += std::to_string(uint32_t(values[i]));
    }
    out += '\n';
}

// Also takes the int8_t and int16_t fields, which widen to int32_t on the call and so keep their
// sign.
void appendSigned(std::string& out, const char* key, int32_t value) {
    out += key;
    out += std::to_string(value);
    out += '\n';
}

void appendUnsigned(std::string& out, const char* key, uint32_t value) {
    out += key;
    out += std::to_string(value);
    out += '\n';
}

}  // namespace

void appendOscilloHeader(std::string& out, const OscilloFileHeader& h, bool binary) {
    if (binary) {
        out += encodeOscilloHeader(h);
        return;
    }
    // The text reader accepts a file only when an identifier has been set, so without this line
    // the saved file would be taken for the binary form.
    out += "identifier=";
    out += kOscilloVersionText;
    out += '\n';
    appendList(out, "udiv=", h.udiv);
    appendList(out, "red=", h.red);
    appendList(out, "green=", h.green);
    appendList(out, "blue=", h.blue);
    appendList(out, "rgb_filler=", h.rgb_filler);
    appendUnsigned(out, "comboTimeScaleVal=", h.comboTimeScaleVal);
    // Source codes go out as register texts, not as plain numbers; readRegisters is the matching
    // reader and expects the same 8 entries.
    out += "comboDataChannelVal=" +
           regidsToText(std::vector<int32_t>(h.comboDataChannelVal.begin(), h.comboDataChannelVal.end()), 8, " ") +
           "\n";
    appendUnsigned(out, "comboTriggerEdgeVal=", h.comboTriggerEdgeVal);
    out += "comboTriggerOnVal=" + regidsToText({h.comboTriggerOnVal}, 1, " ") + "\n";
    appendUnsigned(out, "comboTriggerBufVal=", h.comboTriggerBufVal);
    appendUnsigned(out, "comboTriggerRunVal=", h.comboTriggerRunVal);
    appendSigned(out, "triggerLevel=", h.triggerLevel);
    appendUnsigned(out, "comboStepVal=", h.comboStepVal);
    appendSigned(out, "step1=", h.step1);
    appendSigned(out, "time1=", h.time1);
    appendSigned(out, "step2=", h.step2);
    appendSigned(out, "time2=", h.time2);
    appendSigned(out, "stepStop=", h.stepStop);
    appendSigned(out, "stepStopTime=", h.stepStopTime);
    appendSigned(out, "join=", h.join);
    appendSigned(out, "zero=", h.zero);
    appendSigned(out, "over=", h.over);
    appendSigned(out, "trig=", h.trig);
    appendList(out, "pos=", h.pos);
    appendUnsigned(out, "numberOfChannelsCaptured=", h.numberOfChannelsCaptured);
    appendUnsigned(out, "numberOfValuesCaptured=", h.numberOfValuesCaptured);
    appendSigned(out, "speedRPMmax=", h.speedRPMmax);
    appendSigned(out, "iDevice=", h.iDevice);
    appendSigned(out, "current200percent=", h.current200percent);
    appendUnsigned(out, "comboTriggerPreVal=", h.comboTriggerPreVal);
    appendUnsigned(out, "version=", h.version);
    appendList(out, "checkboxChannel=", h.checkboxChannel);
    appendSigned(out, "step2x=", h.step2x);
    appendUnsigned(out, "firmware_version=", h.firmware_version);
    appendList(out, "unitsIndexValueChannel=", h.unitsIndexValueChannel);
    // "%f" keeps six decimals, so a finer fraction is rounded in the text form while the binary
    // form keeps the exact bits.
    out += stringPrintf("xstep=%f\n", double(h.xstep));
    appendUnsigned(out, "lineMode=", h.lineMode);
    appendUnsigned(out, "pointMode=", h.pointMode);
    appendUnsigned(out, "channelDeltaRefsState=", h.channelDeltaRefsState);
    // These last lines stand in another order than in the binary layout. Reading does not mind,
    // since each line is matched against the whole key table.
    out += stringPrintf("channelValuesTimeRefDouble=%lf\n", h.channelValuesTimeRefDouble);
    appendUnsigned(out, "channelValuesXRef=", h.channelValuesXRef);
    appendSigned(out, "channelValuesHoldCount=", h.channelValuesHoldCount);
    appendSigned(out, "channelDeltasHoldCount=", h.channelDeltasHoldCount);
}

// `values` holds the samples instant by instant, with one value per channel in each instant. The
// checks come before the first append of either form, so a refusal leaves `out` as it was.
bool appendOscilloSamples(std::string& out, const OscilloFileHeader& h, const int32_t* values, size_t available,
                          bool binary) {
    const uint32_t count = h.numberOfValuesCaptured;
    if (available < count) return false;
    if (binary) {
        const size_t start = out.size();
        // Grows once to the final size and takes the pointer afterwards, because resizing may move
        // the string's storage.
        out.resize(start + size_t(count) * 4);
        char* at = out.data() + start;
        for (uint32_t i = 0; i < count; ++i, at += 4) {
            // Converted to unsigned so that the shifts below work on the plain bit pattern,
            // whatever the sign.
            const uint32_t bits = uint32_t(values[i]);
            at[0] = char(bits);
            at[1] = char(bits >> 8);
            at[2] = char(bits >> 16);
            at[3] = char(bits >> 24);
        }
        return true;
    }
    const uint32_t channels = h.numberOfChannelsCaptured;
    // Guards the division below. The binary form needs no channel count and has returned by now.
    if (channels == 0) return false;
    // Whole instants: 10 values of 3 channels give 3 lines, and the tenth value is not written.
    // readOscilloSamples divides in the same way.
    const uint32_t instants = count / channels;
    // An estimate of 4 characters for "raw=" and 8 for each channel. Longer numbers are still
    // correct and merely cost another allocation.
    out.reserve(out.size() + size_t(instants) * (4 + channels * 8));
    // The longest value, -2147483648, takes 11 characters, so to_chars cannot run out of room and
    // its error code needs no test.
    char number[16];
    for (uint32_t instant = 0; instant < instants; ++instant) {
        out += "raw=";
        for (uint32_t c = 0; c < channels; ++c) {
            if (c > 0) out += ' ';
            // With 2 channels, channel 1 of instant 3 is values[3 * 2 + 1] = values[7]. to_chars
            // writes no closing zero, hence the append up to result.ptr.
            const auto result = std::to_chars(number, number + sizeof number, values[instant * channels + c]);
            out.append(number, result.ptr);
        }
        out += '\n';
    }
    return true;
}

namespace {

// The header keys in the order they are tried. A line is matched against them one after the
// other, and the first whose value parses wins.
enum class Key {
    identifier, udiv, red, green, blue, rgb_filler, comboTimeScaleVal, comboDataChannelVal, comboTriggerEdgeVal,
    comboTriggerOnVal, comboTriggerBufVal, comboTriggerRunVal, triggerLevel, comboStepVal, step1, time1, step2,
    time2, stepStop, stepStopTime, join, zero, over, trig, pos, numberOfChannelsCaptured, numberOfValuesCaptured,
    speedRPMmax, iDevice, current200percent, comboTriggerPreVal, version, checkboxChannel, step2x,
    firmware_version, unitsIndexValueChannel, xstep, lineMode, pointMode, channelDeltaRefsState,
    channelValuesHoldCount, channelValuesXRef, channelValuesTimeRefDouble, channelDeltasHoldCount,
};

// The text includes the "=", which keeps similar names apart: "step2=" is not a prefix of
// "step2x=", nor "stepStop=" of "stepStopTime=".
struct KeyName {
    Key key;
    const char* text;
};

// The order of this table, not that of the enum, decides which key is tried first. A new field
// needs an enum value, an entry here, a case in applyKey and a line in appendOscilloHeader.
constexpr KeyName kKeys[] = {
    {Key::identifier, "identifier="},
    {Key::udiv, "udiv="},
    {Key::red, "red="},
    {Key::green, "green="},
    {Key::blue, "blue="},
    {Key::rgb_filler, "rgb_filler="},
    {Key::comboTimeScaleVal, "comboTimeScaleVal="},
    {Key::comboDataChannelVal, "comboDataChannelVal="},
    {Key::comboTriggerEdgeVal, "comboTriggerEdgeVal="},
    {Key::comboTriggerOnVal, "comboTriggerOnVal="},
    {Key::comboTriggerBufVal, "comboTriggerBufVal="},
    {Key::comboTriggerRunVal, "comboTriggerRunVal="},
    {Key::triggerLevel, "triggerLevel="},
    {Key::comboStepVal, "comboStepVal="},
    {Key::step1, "step1="},
    {Key::time1, "time1="},
    {Key::step2, "step2="},
    {Key::time2, "time2="},
    {Key::stepStop, "stepStop="},
    {Key::stepStopTime, "stepStopTime="},
    {Key::join, "join="},
    {Key::zero, "zero="},
    {Key::over, "over="},
    {Key::trig, "trig="},
    {Key::pos, "pos="},
    {Key::numberOfChannelsCaptured, "numberOfChannelsCaptured="},
    {Key::numberOfValuesCaptured, "numberOfValuesCaptured="},
    {Key::speedRPMmax, "speedRPMmax="},
    {Key::iDevice, "iDevice="},
    {Key::current200percent, "current200percent="},
    {Key::comboTriggerPreVal, "comboTriggerPreVal="},
    {Key::version, "version="},
    {Key::checkboxChannel, "checkboxChannel="},
    {Key::step2x, "step2x="},
    {Key::firmware_version, "firmware_version="},
    {Key::unitsIndexValueChannel, "unitsIndexValueChannel="},
    {Key::xstep, "xstep="},
    {Key::lineMode, "lineMode="},
    {Key::pointMode, "pointMode="},
    {Key::channelDeltaRefsState, "channelDeltaRefsState="},
    {Key::channelValuesHoldCount, "channelValuesHoldCount="},
    {Key::channelValuesXRef, "channelValuesXRef="},
    {Key::channelValuesTimeRefDouble, "channelValuesTimeRefDouble="},
    {Key::channelDeltasHoldCount, "channelDeltasHoldCount="},
};

// Succeeds when all N numbers were found. With fewer the key counts as not matched, and the caller
// goes on to the next one.
template <size_t N>
bool readInts(KeyValueExtractor& kv, const std::string& line, const char* key, std::array<int32_t, N>& values) {
    return kv.extractNumbers(line, key, values) == int(N);
}

template <typename T, size_t N>
bool readBytes(KeyValueExtractor& kv, const std::string& line, const char* key, std::array<T, N>& values) {
    // A uint8_t buffer stands between, because the extractor is given unsigned bytes while some
    // fields, such as checkboxChannel, are int8_t.
    std::array<uint8_t, N> bytes;
    for (size_t i = 0; i < N; ++i) bytes[i] = uint8_t(values[i]);
    const int count = kv.extractBytes(line, key, bytes);
    // Numbers read before a missing one stay stored, as the typed readers leave them.
    for (int i = 0; i < count; ++i) values[size_t(i)] = T(bytes[size_t(i)]);
    // A short list still fails as a whole, although the numbers found before the gap have already
    // been stored.
    return count == int(N);
}

bool readSigned(KeyValueExtractor& kv, const std::string& line, const char* key, int32_t& value) {
    return kv.extractInt(line, key, value);
}

bool readUnsigned(KeyValueExtractor& kv, const std::string& line, const char* key, uint32_t& value) {
    return kv.extractUnsigned(line, key, value);
}

bool readShort(KeyValueExtractor& kv, const std::string& line, const char* key, int16_t& value) {
    return kv.extractShort(line, key, value);
}

// Reads into a plain char and stores it after success, so a failed read leaves the field at its
// earlier value.
bool readByte(KeyValueExtractor& kv, const std::string& line, const char* key, int8_t& value) {
    char c = 0;
    if (!kv.extractChar(line, key, c)) return false;
    value = int8_t(c);
    return true;
}

// Reads a list of source codes as regidsToText wrote it. `values` must have room for `count`
// entries.
bool readRegisters(KeyValueExtractor& kv, const std::string& line, const char* key, int32_t* values, size_t count) {
    std::string text;
    // The entries are themselves separated by blanks, so the options ask for the rest of the line
    // instead of a single word.
    if (!kv.extractString(line, key, text, KeyValueExtractor::Options{.separator = 0, .takeRest = true}))
        return false;
    // Parsed into a separate vector first, so a list that fails to parse leaves the header's codes
    // untouched.
    std::vector<int32_t> codes;
    if (!parseChannelSourceList(text, codes, count)) return false;
    std::copy(codes.begin(), codes.end(), values);
    return true;
}

// Tries one key on one line. False means that the key gave no usable value, which is no error by
// itself: the caller tries the next key.
bool applyKey(OscilloFileHeader& h, KeyValueExtractor& kv, const std::string& line, const KeyName& k) {
    switch (k.key) {
        case Key::identifier: {
            std::string text;
            if (!kv.extractString(line, k.text, text,
                                  KeyValueExtractor::Options{.separator = 0, .takeRest = true, .skipBlanks = true}))
                return false;
            // Cut to 99 characters by setIdentifier. In the text form any non-empty identifier
            // will do; its wording is compared for binary files alone.
            h.setIdentifier(text);
            return true;
        }
        case Key::udiv: return readInts(kv, line, k.text, h.udiv);
        case Key::red: return readBytes(kv, line, k.text, h.red);
        case Key::green: return readBytes(kv, line, k.text, h.green);
        case Key::blue: return readBytes(kv, line, k.text, h.blue);
        case Key::rgb_filler: return readBytes(kv, line, k.text, h.rgb_filler);
        case Key::comboTimeScaleVal: return readUnsigned(kv, line, k.text, h.comboTimeScaleVal);
        case Key::comboDataChannelVal: return readRegisters(kv, line, k.text, h.comboDataChannelVal.data(), 8);
        case Key::comboTriggerEdgeVal: return readUnsigned(kv, line, k.text, h.comboTriggerEdgeVal);
        // A single register goes through the same list reader as the channels, as a list of length
        // 1.
        case Key::comboTriggerOnVal: return readRegisters(kv, line, k.text, &h.comboTriggerOnVal, 1);
        case Key::comboTriggerBufVal: return readUnsigned(kv, line, k.text, h.comboTriggerBufVal);
        case Key::comboTriggerRunVal: return readUnsigned(kv, line, k.text, h.comboTriggerRunVal);
        case Key::triggerLevel: return readSigned(kv, line, k.text, h.triggerLevel);
        case Key::comboStepVal: return readUnsigned(kv, line, k.text, h.comboStepVal);
        case Key::step1: return readSigned(kv, line, k.text, h.step1);
        case Key::time1: return readSigned(kv, line, k.text, h.time1);
        case Key::step2: return readSigned(kv, line, k.text, h.step2);
        case Key::time2: return readSigned(kv, line, k.text, h.time2);
        case Key::stepStop: return readSigned(kv, line, k.text, h.stepStop);
        case Key::stepStopTime: return readSigned(kv, line, k.text, h.stepStopTime);
        case Key::join: return readByte(kv, line, k.text, h.join);
        case Key::zero: return readByte(kv, line, k.text, h.zero);
        case Key::over: return readByte(kv, line, k.text, h.over);
        case Key::trig: return readByte(kv, line, k.text, h.trig);
        case Key::pos: return readInts(kv, line, k.text, h.pos);
        case Key::numberOfChannelsCaptured: return readUnsigned(kv, line, k.text, h.numberOfChannelsCaptured);
        case Key::numberOfValuesCaptured: return readUnsigned(kv, line, k.text, h.numberOfValuesCaptured);
        case Key::speedRPMmax: return readShort(kv, line, k.text, h.speedRPMmax);
        case Key::iDevice: return readShort(kv, line, k.text, h.iDevice);
        case Key::current200percent: return readShort(kv, line, k.text, h.current200percent);
        case Key::comboTriggerPreVal: return readUnsigned(kv, line, k.text, h.comboTriggerPreVal);
        case Key::version: return readUnsigned(kv, line, k.text, h.version);
        case Key::checkboxChannel: return readBytes(kv, line, k.text, h.checkboxChannel);
        case Key::step2x: return readShort(kv, line, k.text, h.step2x);
        case Key::firmware_version: return readUnsigned(kv, line, k.text, h.firmware_version);
        case Key::unitsIndexValueChannel: return readBytes(kv, line, k.text, h.unitsIndexValueChannel);
        case Key::xstep: return kv.extractFloat(line, k.text, h.xstep);
        case Key::lineMode: return readUnsigned(kv, line, k.text, h.lineMode);
        case Key::pointMode: return readUnsigned(kv, line, k.text, h.pointMode);
        case Key::channelDeltaRefsState: return readUnsigned(kv, line, k.text, h.channelDeltaRefsState);
        case Key::channelValuesHoldCount: return readSigned(kv, line, k.text, h.channelValuesHoldCount);
        case Key::channelValuesXRef: return readUnsigned(kv, line, k.text, h.channelValuesXRef);
        case Key::channelValuesTimeRefDouble: return kv.extractDouble(line, k.text, h.channelValuesTimeRefDouble);
        case Key::channelDeltasHoldCount: return readSigned(kv, line, k.text, h.channelDeltasHoldCount);
    }
    return false;
}

// Lines as the file reader of the original format hands them out: at most 1023 characters
// (a longer line goes on as the next one), cut at the first "\r".
class LineReader {
public:
    static constexpr size_t kMaxLine = 1023;
    // A start beyond the end is pulled back to the end, so next() returns false at once. The
    // reader hands out views into these bytes, which must outlive it.
    LineReader(std::string_view bytes, size_t start) : bytes_(bytes), position_(std::min(start, bytes.size())) {}

    // Where the next call of next() will begin. Taken before a call it marks the start of that
    // line; taken after, the first byte behind it.
    size_t position() const { return position_; }
    // False at the end of the bytes.
    bool next(std::string_view& line) {
        if (position_ >= bytes_.size()) return false;
        // A line of 1500 characters comes out as 1023 and then 477. With exactly 1023 characters
        // the "\n" lies just beyond the limit, so an empty line follows, which the callers skip.
        const size_t limit = std::min(bytes_.size(), position_ + kMaxLine);
        const void* found = std::memchr(bytes_.data() + position_, '\n', limit - position_);
        size_t end = found ? size_t(static_cast<const char*>(found) - bytes_.data()) : limit;
        line = bytes_.substr(position_, end - position_);
        // Steps over the "\n" when there was one. The position moves before the cuts below, so
        // what follows a "\r" or zero byte in the line is dropped and does not return as a line of
        // its own.
        position_ = found ? end + 1 : end;
        if (const size_t cr = line.find('\r'); cr != std::string_view::npos) line = line.substr(0, cr);
        // A zero byte ends the text as it would for the C library's reader.
        if (const size_t zero = line.find('\0'); zero != std::string_view::npos) line = line.substr(0, zero);
        return true;
    }

private:
    std::string_view bytes_;
    size_t position_;
};

// A comment must start in the first column. A line of blanks is not empty and is not skipped.
bool isSkippedLine(std::string_view line) { return line.empty() || line.starts_with("//"); }

// Whether nothing stands from `start` on but, in the text form, empty lines and comment
// lines ("//"). Taken as written, not as the line reader cuts them: a zero byte or a "\r"
// within a line is data.
bool onlySkippedLinesFrom(std::string_view bytes, size_t start, bool binary) {
    // Nothing left at all is the normal end for both forms.
    if (start >= bytes.size()) return true;
    // In the binary form a single byte after the last value is already too much.
    if (binary) return false;
    for (size_t at = start; at < bytes.size();) {
        size_t end = bytes.find('\n', at);
        if (end == std::string_view::npos) end = bytes.size();
        std::string_view line = bytes.substr(at, end - at);
        // Takes off one "\r" at the end, so that files with "\r\n" line ends pass.
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (!line.empty() && !line.starts_with("//")) return false;
        // For a last line without "\n", `end` is the size, so this steps past it and ends the
        // loop.
        at = end + 1;
    }
    return true;
}

// "raw=" and exactly `channels` decimal numbers separated by blanks or tabs.
bool parseRawLine(std::string_view line, uint32_t channels, int32_t* values) {
    if (!line.starts_with("raw=")) return false;
    const char* at = line.data() + 4;
    const char* end = line.data() + line.size();
    auto skipBlanks = [&] {
        while (at < end && (*at == ' ' || *at == '\t')) ++at;
    };
    for (uint32_t c = 0; c < channels; ++c) {
        skipBlanks();
        // from_chars does not accept a leading "+", so it is stepped over here.
        if (at < end && *at == '+') ++at;
        // Read with 64 bits: 3000000000 parses as a number and is then refused by the int32_t
        // range test, while anything beyond 64 bits fails in from_chars.
        int64_t value = 0;
        const auto [next, error] = std::from_chars(at, end, value);
        if (error != std::errc() || next == at) return false;
        if (value < INT32_MIN || value > INT32_MAX) return false;
        // A number must end at a blank, a tab or the end of the line, so "1.5" and "1,2" are
        // refused instead of being read as 1.
        if (next < end && *next != ' ' && *next != '\t') return false;
        // Stored at once, so a line refused further on has already changed part of `values`;
        // readOscilloFile clears the block in that case.
        values[c] = int32_t(value);
        at = next;
    }
    skipBlanks();
    // Blanks at the end are fine, but anything else is not: with 2 channels "raw=1 2 3" fails.
    return at == end;
}

}  // namespace

// On false the header may still have changed, as a list that is too short leaves its first numbers
// stored.
bool parseOscilloFileHeaderLine(OscilloFileHeader& header, const std::string& line) {
    KeyValueExtractor kv;
    // Built once for each line as a quick filter, so that the full extraction runs just for keys
    // that may stand in it.
    const WordStartKeys words(line);
    for (const KeyName& key : kKeys) {
        if (!words.mayHold(key.text)) continue;
        // A key whose value does not parse does not end the search; the keys after it still get
        // their turn.
        if (applyKey(header, kv, line, key)) return true;
    }
    return false;
}

// Takes lines until the first one that gives no header value. The caller must clear the identifier
// beforehand, since a leftover one would make any accepted line count as a valid text header.
bool readOscilloHeaderText(std::string_view bytes, OscilloFileHeader& header, size_t& samplesStart,
                           OscilloCountTexts* counts) {
    // A byte order mark would otherwise stick to the first key, so reading starts behind it.
    LineReader reader(bytes, hasByteOrderMark(bytes) ? kByteOrderMark.size() : 0);
    KeyValueExtractor kv;
    bool result = false;
    std::string_view view;
    std::string line;
    // Stays in force when the bytes end within the header, as for a file that holds settings
    // without samples.
    samplesStart = bytes.size();
    bool ended = false;
    while (true) {
        // Noted before the line is read, so the sample reader can start again on the very line
        // that ended the header, normally the first "raw=".
        const size_t lineStart = reader.position();
        if (!reader.next(view)) break;
        if (isSkippedLine(view)) continue;
        line.assign(view);
        if (parseOscilloFileHeaderLine(header, line)) {
            // Fields standing before the identifier line are stored too; they just do not make the
            // result true yet. Once true, it stays true.
            if (header.identifier[0] != 0) result = true;
            if (counts) {
                kv.extractString(line, "numberOfChannelsCaptured=", counts->channels);
                kv.extractString(line, "numberOfValuesCaptured=", counts->values);
            }
            continue;
        }
        samplesStart = lineStart;
        ended = true;
        break;
    }
    // This logs and does not refuse. An unknown line fails later in readOscilloFile: as a bad
    // sample line when values are expected, otherwise as data after the values. A file that is not
    // text gives no message here.
    if (result && ended && !line.starts_with("raw=")) logPrintf("ERROR Bad oscillo file text: %s\n", line.c_str());
    return result;
}

// Fills the block's values but not its count or channels, which readOscilloFile sets. On false
// some values may already have been overwritten.
bool readOscilloSamples(std::string_view bytes, size_t start, const OscilloFileHeader& header, bool binary,
                        SampleBlock& block, size_t* end) {
    // Set up front, so that with a count of 0 the check for trailing data begins right behind the
    // header.
    if (end) *end = start;
    const uint32_t count = header.numberOfValuesCaptured;
    if (count == 0) return true;
    if (count > block.capacity()) return false;
    if (binary) {
        // The size is compared by subtraction, which cannot wrap because `start` was tested first.
        // For 4 values from offset 796 the file needs at least 812 bytes.
        if (start > bytes.size() || bytes.size() - start < size_t(count) * 4) return false;
        LittleEndianReader r(bytes);
        for (uint32_t i = 0; i < count; ++i) block.values[i] = r.get<int32_t>(start + size_t(i) * 4);
        if (end) *end = start + size_t(count) * 4;
        return true;
    }
    const uint32_t channels = header.numberOfChannelsCaptured;
    if (channels == 0 || channels > block.capacity()) return false;
    // instants * channels is at most `count`, which was checked against the capacity, so the
    // writes below stay inside the block.
    const uint32_t instants = count / channels;
    LineReader reader(bytes, start);
    std::string_view line;
    // The counter moves on after a good "raw=" line, so empty and comment lines between samples
    // cost nothing.
    for (uint32_t instant = 0; instant < instants;) {
        if (!reader.next(line)) return false;
        if (isSkippedLine(line)) continue;
        if (!parseRawLine(line, channels, block.values.data() + size_t(instant) * channels)) return false;
        ++instant;
    }
    // Just behind the last "raw=" line, where onlySkippedLinesFrom goes on.
    if (end) *end = reader.position();
    return true;
}

// ---- loading ----

namespace {

constexpr const char* kReadError = "ERROR Unable to read datas from file: ";

}  // namespace

// The order of the checks matters: the counts are tested before any sample is read with them, and
// trailing data can be judged only once the end of the samples is known.
OscilloReadResult readOscilloFile(std::string_view bytes, const OscilloFileHeader& defaults,
                                  OscilloFileHeader& header, SampleBlock& block, bool* textForm, std::string* why) {
    // Each refusal logs its reason and hands it to the caller for its box.
    auto refuse = [why](OscilloReadResult result, const std::string& reason) {
        logPrintf("%s%s!\n", kReadError, reason.c_str());
        if (why) *why = reason;
        return result;
    };
    // Emptied before anything can fail, so an early refusal does not leave the previous capture in
    // the block.
    block.clear();
    // The count is tested against this capacity further down, so the room has to be there first.
    if (block.capacity() < kSampleBlockCapacity) block.values.assign(kSampleBlockCapacity, 0);

    header = defaults;
    // Without this the page's own identifier would make the first accepted line look like a
    // complete text header.
    header.identifier.fill(0);
    size_t samplesStart = 0;
    bool binary = false;
    OscilloCountTexts written;
    if (!readOscilloHeaderText(bytes, header, samplesStart, &written)) {
        // The failed text attempt may have stored fields and count texts. Both are reset, so that
        // messages about a binary file show its own numbers.
        written = {};
        binary = true;
        header = defaults;
        header.identifier.fill(0);
        // decodeOscilloHeader does not check the length itself, so fewer than 796 bytes must be
        // turned away here.
        if (bytes.size() < kOscilloHeaderSize) {
            return refuse(OscilloReadResult::noHeader, "unable to read header");
        }
        header = decodeOscilloHeader(bytes);
        samplesStart = kOscilloHeaderSize;
    }
    // Set before the remaining checks, so it is also valid after later refusals, but it is left
    // untouched when no header was found.
    if (textForm) *textForm = !binary;

    if (binary) {
        // The maker line may differ (translated makers); its length and the version may not.
        const std::string identifier = header.identifierText();
        // The length is compared with the fixed 54 and the ending with the version text; the 32
        // characters in front may be anything.
        if (!sanityCheckZolmarLoadSaveIdentifier() || identifier.size() != kOscilloIdentifierLength ||
            !identifier.ends_with(kOscilloVersionText)) {
            return refuse(OscilloReadResult::badIdentifier, "bad header id");
        }
    }

    const uint32_t count = header.numberOfValuesCaptured;
    const uint32_t channels = header.numberOfChannelsCaptured;
    // A count is named as the file wrote it ("-1", not the 4294967295 it reads as).
    auto asWritten = [](const std::string& text, uint32_t value) { return text.empty() ? std::to_string(value) : text; };
    // With a capacity of 5000 the largest count accepted is 4999. A count written as "-1" reads as
    // 4294967295 and is stopped here too.
    if (count >= block.capacity()) {
        return refuse(OscilloReadResult::tooManyValues, "too many captured values " + asWritten(written.values, count));
    }
    // A file without values may carry no channels (settings only); values need 1..8 channels,
    // at least one instant's worth.
    if (channels > 8 || (count > 0 && (channels == 0 || count < channels))) {
        // For example, 6 values with 8 channels are refused, as they do not fill one instant,
        // while 0 values with 0 channels pass.
        return refuse(OscilloReadResult::badChannels, "bad number of channels " + asWritten(written.channels, channels));
    }
    // Earlier versions do not carry a spacing, so whatever stands in the field is not judged.
    if (header.version >= 5) {
        // Below 1 is lifted to 1 when applied; what is left must be a usable spacing.
        const float xstep = std::max(header.xstep, 1.0f);
        // The finite test looks at the raw value, because std::max would lift minus infinity to 1
        // and let it pass. A spacing of 0.25 is accepted and stays 0.25 in the header; 8001 is
        // refused.
        if (!std::isfinite(header.xstep) || !(xstep <= 8000.0f)) {
            return refuse(OscilloReadResult::badXstep, "bad sample spacing");
        }
    }
    // Set before the samples are read; both refusals below clear the block again, so the counts do
    // not outlive a failed read.
    block.count = count;
    block.channels = channels;
    size_t samplesEnd = 0;
    if (!readOscilloSamples(bytes, samplesStart, header, binary, block, &samplesEnd)) {
        block.clear();
        return refuse(OscilloReadResult::badSamples, "unable to read all captured values " + std::to_string(count));
    }
    // The header's counts say how much the file holds: more is another file's data or a
    // damaged one, not values to show.
    if (!onlySkippedLinesFrom(bytes, samplesEnd, binary)) {
        // The values themselves were read without error, but a refused file must leave the block
        // empty.
        block.clear();
        return refuse(OscilloReadResult::dataAfterValues, "data after the " + std::to_string(count) + " captured values");
    }
    return OscilloReadResult::ok;
}
