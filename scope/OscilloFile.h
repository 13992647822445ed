#pragma once
// Oscilloscope data files ("qof"): one capture with the page settings it was taken with.
// Binary form: a packed little-endian header of 796 bytes, then the values as signed 32-bit
// little-endian numbers, instant by instant. Text form (names ending in "txt"): one
// "key=value" line per header field in a fixed order, then one "raw=" line per instant.
// Reading tries the text form first and falls back to the binary form. This file holds the
// header record, both encodings and the checks a loaded file must pass; filling the header
// from the page and applying it back are in OscilloFileLoadSave.h.

#include "scope/SampleBlock.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

inline constexpr size_t kOscilloHeaderSize = 796;
inline constexpr uint32_t kOscilloFileVersion = 6;
inline constexpr const char* kOscilloVersionText = "Oscilloscope data V1.0";
inline constexpr const char* kOscilloMakerLine = "Zolmar Antriebssteuerungen GmbH ";
inline constexpr size_t kOscilloIdentifierLength = 54;  // maker line (32) and version text (22)

// The identifier written into binary files: the maker line, replaceable at start-up by a
// translated line, and the fixed version text.
class OscilloFileIdentifier {
public:
    static std::string makerLine();
    // An empty text restores the built-in line. Set once at start-up.
    static void setMakerLine(const std::string& line);
    // Maker line and version text.
    static std::string fullIdentifier();
};

// The maker line and the version text must make 54 characters; else logs and fails, which
// makes every save and every binary load fail.
bool sanityCheckZolmarLoadSaveIdentifier();

// The header, field by field in file order (offsets in the comments).
struct OscilloFileHeader {
    std::array<char, 100> identifier{};          // 0x000, zero-terminated text
    std::array<int32_t, 8> udiv{};                // 0x064
    std::array<uint8_t, 11> red{};                // 0x084: channels 1..8, background, grid, zero line
    std::array<uint8_t, 11> green{};              // 0x08F
    std::array<uint8_t, 11> blue{};               // 0x09A
    std::array<uint8_t, 3> rgb_filler{};          // 0x0A5
    uint32_t comboTimeScaleVal = 0;               // 0x0A8: microseconds per division
    std::array<int32_t, 8> comboDataChannelVal{}; // 0x0AC: source codes, 0 = off
    uint32_t comboTriggerEdgeVal = 0;             // 0x0CC
    int32_t comboTriggerOnVal = 0;                // 0x0D0: 0..7 a channel, else a register
    uint32_t comboTriggerBufVal = 0;              // 0x0D4
    uint32_t comboTriggerRunVal = 0;              // 0x0D8
    int32_t triggerLevel = 0;                     // 0x0DC
    uint32_t comboStepVal = 0;                    // 0x0E0
    int32_t step1 = 0, time1 = 0, step2 = 0, time2 = 0, stepStop = 0, stepStopTime = 0;  // 0x0E4..0x0F8
    int8_t join = 0, zero = 0, over = 0, trig = 0;  // 0x0FC..0x0FF
    std::array<int32_t, 8> pos{};                 // 0x100
    uint32_t numberOfChannelsCaptured = 0;        // 0x120
    uint32_t numberOfValuesCaptured = 0;          // 0x124
    int16_t speedRPMmax = 0, iDevice = 0, current200percent = 0;  // 0x128..0x12C
    uint32_t comboTriggerPreVal = 0;              // 0x12E (not aligned)
    uint32_t version = 0;                         // 0x132
    std::array<int8_t, 8> checkboxChannel{};      // 0x136, from version 1
    int16_t step2x = 0;                           // 0x13E, from version 2
    uint32_t firmware_version = 0;                // 0x140, from version 3
    std::array<uint8_t, 8> unitsIndexValueChannel{};  // 0x144, from version 4
    float xstep = 0.0f;                           // 0x14C, from version 5
    uint32_t lineMode = 0, pointMode = 0;         // 0x150, 0x154, from version 6
    uint32_t channelDeltaRefsState = 0;           // 0x158
    int32_t channelValuesHoldCount = 0;           // 0x15C
    uint32_t channelValuesXRef = 0;               // 0x160
    double channelValuesTimeRefDouble = 0.0;      // 0x164
    int32_t channelDeltasHoldCount = 0;           // 0x16C; reserved zeros up to 796

    // The identifier up to its zero byte.
    std::string identifierText() const;
    // Copies at most 99 characters, so the field always keeps its zero byte.
    void setIdentifier(std::string_view text);
};

// The 796 bytes of the binary form, and back.
std::string encodeOscilloHeader(const OscilloFileHeader& header);
OscilloFileHeader decodeOscilloHeader(std::string_view bytes);  // at least 796 bytes

// Appends the header in either form to `out` (the text form writes the version text alone
// as identifier).
void appendOscilloHeader(std::string& out, const OscilloFileHeader& header, bool binary);
// Appends the header's numberOfValuesCaptured values: binary all of them; text
// count / channels "raw=" lines. False (nothing appended) for the text form without
// channels, or when `values` holds fewer values than the header counts.
bool appendOscilloSamples(std::string& out, const OscilloFileHeader& header, const int32_t* values, size_t available,
                          bool binary);

// One text line into the header: the first key (in header order, standing at the start of
// the line or after a blank or tab) whose value parses is stored. False when none does.
bool parseOscilloFileHeaderLine(OscilloFileHeader& header, const std::string& line);

// The text-form header from the start of `bytes` into `header` (which holds the defaults).
// True when a line was accepted while the identifier was set. `samplesStart` is where the
// line that ended the header starts (the size at the end of the bytes).
// `counts` (when given) receives the two counts as they were written, for messages: a
// negative count reads as its 32-bit pattern, which the file never said.
struct OscilloCountTexts {
    std::string channels;
    std::string values;
};
bool readOscilloHeaderText(std::string_view bytes, OscilloFileHeader& header, size_t& samplesStart,
                           OscilloCountTexts* counts = nullptr);
// The samples of the header's counts from `bytes` at `start` into `block` (capacity checked
// by the caller). `end` (when given) receives where the bytes after the last value start.
bool readOscilloSamples(std::string_view bytes, size_t start, const OscilloFileHeader& header, bool binary,
                        SampleBlock& block, size_t* end = nullptr);

// Why a file was refused. Each refusal logs its "ERROR Unable to read datas from file: "
// line; the caller shows "Unable to read datas from file '%s'!" with the reason.
enum class OscilloReadResult {
    ok,
    noHeader,       // neither form gave a header
    badIdentifier,  // binary form with another version text or length
    tooManyValues,  // 5000 or more values
    badChannels,    // channel count not 1..8, or fewer values than channels
    badXstep,       // sample spacing not a finite number within 1..8000
    badSamples,     // values missing or not numbers
    dataAfterValues,  // bytes (binary) or lines other than comments (text) after the last value
};

// The largest oscilloscope file read: the text form's longest lines (1023 characters and the
// line end) for each of the at most 4999 sample instants, and as many again for the header
// and comment lines. The binary form needs far less (796 + 4 × 4999 bytes).
inline constexpr uint64_t kMaxOscilloFileBytes = uint64_t(2) * kSampleBlockCapacity * 1024;

// Reads a whole file's bytes. `defaults` is the page's header that text files start from
// (its identifier is cleared first). On success `header` and `block` (capacity 5000) hold
// the file; on failure the block is empty and `why` (when given) holds the reason logged.
OscilloReadResult readOscilloFile(std::string_view bytes, const OscilloFileHeader& defaults,
                                  OscilloFileHeader& header, SampleBlock& block, bool* textForm = nullptr,
                                  std::string* why = nullptr);

// A file name ending in "txt" (any letter case) is written in the text form.
bool isOscilloTextFileName(const std::string& name);
