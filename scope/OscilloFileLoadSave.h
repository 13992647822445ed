#pragma once
// Saving the oscilloscope page to a data file and loading one back into it, over plain data
// so that the rules run without windows.
//
// Saving: the page (on the user-interface thread) first stops the step generator, stops
// and joins the capture thread and leaves the roll view, then copies its controls into an
// OscilloPageFields record and, under its data lock, the block in use into an
// OscilloCaptureSnapshot. fillFileHeader builds the header from these two, so the counts
// in the header are those of the values written. saveOscilloFile writes beside the target
// and renames over it only when every write and the close succeeded.
//
// Loading: loadSettingsFile runs the whole sequence (the list of names, "lastused", the
// checks of the file, the drive scaling, the selections) against an OscilloLoadTarget that
// the page implements over its controls.

#include "scope/OscilloFile.h"
#include "scope/SampleBlock.h"
#include "scope/ScopeValueText.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct OscilloColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const OscilloColour&) const = default;
};

// The page's file defaults, set once when it is built: UDiv and colours of channels 1..8,
// the source entries selected by their (translated) texts, and the trigger choices.
inline constexpr std::array<int32_t, 8> kOscilloDefaultUDiv{10000, 10000, 150, 150, 1, 2, 100, 100};
inline constexpr std::array<OscilloColour, 8> kOscilloDefaultChannelColours{{
    {255, 255, 0}, {63, 255, 255}, {255, 63, 255}, {63, 255, 63},
    {255, 255, 255}, {63, 127, 255}, {255, 63, 63}, {9, 175, 0},
}};
inline constexpr OscilloColour kOscilloDefaultBackground{0, 0, 0};
inline constexpr OscilloColour kOscilloDefaultTriggerColour{255, 255, 0};
inline constexpr std::array<const char*, 8> kOscilloDefaultSources{
    "N cmd Ramp", "N actual", "I cmd Ramp", "I actual", "I_Run (Frg.)", "O_Dout1", "--Off--", "--Off--"};
inline constexpr const char* kOscilloDefaultTriggerOn = "Chan 1";
inline constexpr const char* kOscilloDefaultTriggerEdge = "Rise > Lev";
inline constexpr const char* kOscilloDefaultTriggerLevel = "100";
inline constexpr const char* kOscilloDefaultTriggerBuf = "1000";
inline constexpr const char* kOscilloDefaultTriggerPre = "0%";
inline constexpr const char* kOscilloDefaultTriggerRun = "Normal";

// One channel row as its controls stand.
struct OscilloChannelFields {
    std::string udivText;
    std::string posText;
    OscilloColour colour;
    std::optional<int32_t> source;  // item data of the selected source entry; none without selection
    bool checked = false;
    uint8_t unitsIndex = 0;
};

// The page's controls and the state a file stores besides the values. Selections are the
// item data of the selected entries, none when a list has no selection.
struct OscilloPageFields {
    std::array<OscilloChannelFields, 8> channels;
    OscilloColour background, grid, zeroLine;
    bool join = false, zero = false, over = false, step2x = false;
    std::optional<uint32_t> timeScale, triggerEdge, triggerBuf, triggerRun, triggerPre, stepType;
    std::optional<int32_t> triggerOn;
    std::string triggerLevelText;
    std::string step1Text, time1Text, step2Text, time2Text, stepStopText, stepStopTimeText;
    ScopeDriveScaling scaling;
    uint32_t firmwareVersion = 0;  // firmware the shown data belong to
    float xstep = 2.0f;
    uint32_t lineMode = 0, pointMode = 0;
    // Readout state, stored but never applied by a load.
    uint32_t channelDeltaRefsState = 0;
    int32_t channelValuesHoldCount = 0;
    uint32_t channelValuesXRef = 0;
    double channelValuesTimeRefDouble = 0.0;
    int32_t channelDeltasHoldCount = 0;
};

// The values to save, copied from the block in use under the page's data lock after the
// capture thread was stopped and joined.
struct OscilloCaptureSnapshot {
    std::vector<int32_t> values;  // all values of the block, `values.size()` is the count
    uint32_t channels = 0;
};

// Builds the header from the fields and the snapshot. The first field that is not valid
// shows its message (caption "Error") and gives false; a failed identifier check gives
// false without a message. A snapshot of 5000 or more values keeps the first 4999 whole
// instants, so that the file loads again.
bool fillFileHeader(const OscilloPageFields& fields, const OscilloCaptureSnapshot& snapshot,
                    OscilloFileHeader& header);

// The whole file (text form for names ending in "txt"), or false when the text form has no
// channels to write.
bool encodeOscilloFile(const OscilloFileHeader& header, const OscilloCaptureSnapshot& snapshot, bool textForm,
                       std::string& bytes);

// Fills the header, encodes and writes the file beside `name` and renames it over the old
// one. A failure shows "Unable to open file '%s' for writing!" or "Unable to write datas to
// file '%s'!" and leaves the old file as it was. The page, on success, stores the name in
// the "oscillo" file-name variable, counts the save and redraws when the shown name changed.
bool saveOscilloFile(const std::string& name, const OscilloPageFields& fields, const OscilloCaptureSnapshot& snapshot);

// What a loaded header sets on the page, with the version rules applied.
struct OscilloChannelSettings {
    int32_t udiv = 0;  // also the channel's last UDiv for the rescale rule
    OscilloColour colour;
    int32_t source = 0;  // to select in the channel's source list
    int32_t pos = 0;
    std::optional<bool> checked;  // from version 1
    uint8_t unitsIndex = 0;       // from version 4, else 0
};
struct OscilloAppliedSettings {
    std::array<OscilloChannelSettings, 8> channels;
    bool join = false, zero = false, over = false;
    OscilloColour background, grid, zeroLine;
    int32_t triggerLevel = 0;
    int32_t step1 = 0, time1 = 0, step2 = 0, time2 = 0, stepStop = 0, stepStopTime = 0;
    std::optional<bool> step2x;  // from version 2; Step3x is its opposite
    uint32_t firmwareOfData = 0;  // from version 3
    float xstep = 2.0f;           // from version 5 at least 1
    int32_t divider = 0;
    uint32_t lineMode = 0, pointMode = 0;  // from version 6
};
OscilloAppliedSettings settingsFromHeader(const OscilloFileHeader& header);

// The lists a load selects by item data.
enum class OscilloList { timeScale, triggerOn, triggerEdge, triggerBuf, triggerRun, triggerPre, stepType };

// What loading needs of the page; implemented by the page over its controls and calls.
class OscilloLoadTarget {
public:
    virtual ~OscilloLoadTarget() = default;
    // Stops the step generator, stops and joins the capture thread, leaves the roll view.
    virtual void stopForFileAccess() = 0;
    // The remembered folder, "\\" and the remembered file name ("lastused").
    virtual std::string rememberedFile() const = 0;
    virtual void setShownFileName(const std::string& name) = 0;
    // The file opened: "oscillo" file-name variable, the page's copy of the name, the load counter.
    virtual void fileOpened(const std::string& name) = 0;
    // Roll flag off, the first block in use, start and end times 0, roll blocks freed, the
    // rescale references of the eight channels cleared.
    virtual void resetDisplay() = 0;
    // The header filled when the page was built: the defaults of text files.
    virtual const OscilloFileHeader& fileDefaults() const = 0;
    // Makes `block` the data in use, under the page's data lock (an empty block: no traces).
    virtual void installSamples(const SampleBlock& block) = 0;
    virtual bool portOpen() const = 0;
    virtual ScopeDriveScaling driveScaling() const = 0;
    // Offline: the page takes the file's scaling; the firmware of the data (0: none) goes to
    // the port as its firmware, refilling the source lists when its version changed.
    virtual void adoptFileScaling(const ScopeDriveScaling& scaling, uint32_t firmwareOfData) = 0;
    // UDiv (and its last value), colour, Pos, check box and units of one row.
    virtual void applyChannel(int channel, const OscilloChannelSettings& settings) = 0;
    // Selects the register in the channel's source list (trying without half flags too).
    virtual bool selectChannelSource(int channel, int32_t code) = 0;
    virtual bool selectByItemData(OscilloList list, int64_t value) = 0;
    // Everything else of the settings, then the units buttons, captured sources, columns,
    // run-mode limits, grid and traces, trigger indicators, readouts and the time base.
    virtual void applyRest(const OscilloAppliedSettings& settings) = 0;
};

// Loads the first file of a ";"-separated list that opens ("lastused" is the remembered
// file). Failures log their "ERROR Unable to read datas from file: " line and show
// "Unable to read datas from file '%s'!"; an empty list or no file that opens shows
// "Unable to open file '%s' for reading!".
bool loadSettingsFile(const std::string& text, OscilloLoadTarget& page);

// The message texts, as shown.
inline constexpr const char* kOscilloOpenForReadingError = "Unable to open file '%s' for reading!";
inline constexpr const char* kOscilloReadError = "Unable to read datas from file '%s'!";
inline constexpr const char* kOscilloOpenForWritingError = "Unable to open file '%s' for writing!";
inline constexpr const char* kOscilloWriteError = "Unable to write datas to file '%s'!";
inline constexpr const char* kOscilloScalingWarning =
    "The stored values to calculate the current and speed are different than the values in the Drive. You have to "
    "go offline and reload the file to see correct units!";
