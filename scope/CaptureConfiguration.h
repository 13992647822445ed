#pragma once
// What a capture is configured from: the drive's capture registers and their sub-commands,
// the page's selections (what its lists and fields hold, filled by the page's window), the
// typed settings copied into the page with their ranges enforced, and the status colours.

#include "drive/Regid.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

class MorvexSettings;

inline constexpr int32_t kScopeChannels = 8;

// The run modes as the run list's item data.
enum CaptureRunMode : int32_t { kRunAuto = 0, kRunSingle = 1, kRunNormal = 2, kRunRoll = 3 };

// The drive's recorder: registers and the sub-commands of register 23.
namespace CaptureRegister {
inline constexpr int32_t kChannels = 16;       // pretrigger quarter << 8 | channels - 1
inline constexpr int32_t kTriggerLevel = 18;
inline constexpr int32_t kTriggerMode = 19;
inline constexpr int32_t kTriggerSource = 20;  // source word, slot 0
inline constexpr int32_t kChannelSource = 21;  // one source word per captured channel
inline constexpr int32_t kDivider = 22;
inline constexpr int32_t kBuffer = 23;
inline constexpr int32_t kArm = 24;            // 1 continuous, 0 one buffer
inline constexpr int32_t kCycleCode = 175;
inline constexpr uint32_t kCount = 0x4001;
inline constexpr uint32_t kCapabilities = 0x4005;
inline constexpr uint32_t kNoCapabilities = 0xFACE;  // the answer of a drive without the flags
inline constexpr uint32_t kContinue = 0x8000;
inline constexpr uint32_t kMaxChunkWords = 0x3FFF;
// Answered only by the page, for scripts.
inline constexpr uint32_t kTimeScale = 0x400A, kDividerQuery = 0x400B, kXstep = 0x400C, kChannelCode = 0xC000;
// Capability bit 0: the drive records continuously.
inline constexpr int32_t kCanRoll = 1;
}  // namespace CaptureRegister

// "osciRollMode=" bits: 0 roll with any drive (each block armed on its own), 1 continuous
// recording where the drive can.
inline constexpr int32_t kRollModeArmEach = 1, kRollModeContinuous = 2;

// The page's selections. An empty optional is a list with nothing selected.
struct CaptureSelections {
    // Per channel row; Regid(0) is "--Off--".
    std::array<std::optional<Regid>, kScopeChannels> channelSource;
    // Trigger-source entry: 0..7 "Chan 1".."Chan 8", 8 and above a register entry whose
    // register is triggerRegister.
    std::optional<int32_t> triggerEntry = 0;
    Regid triggerRegister;
    std::optional<int32_t> edge = 0;              // item data of the edge list
    std::optional<int32_t> runMode = kRunNormal;  // item data of the run list
    std::optional<uint32_t> microsPerDivision;    // item data of the time scale
    std::optional<int32_t> pretrigger = 0;        // 0, 256, 512, 768
    std::optional<uint32_t> buffer = 1000;        // 250, 500, 1000, 2000
    std::string triggerLevel = "0";
    // The canvas, for the roll view: its scrollable width in pixels and its client width.
    int32_t canvasVirtualWidth = 8000;
    int32_t canvasClientWidth = 800;

    CaptureSelections();
    // A channel row's source: nothing selected and "--Off--" both give Regid(0).
    Regid sourceOf(int32_t channel) const;
    int32_t countChannelsWithSource() const;
};

// The page's copies of the typed oscilloscope settings, within the ranges the capture can
// take: a chunk of 1..256 values, a block of at most 5000 values, a ticker of 1..50 Hz.
struct CaptureSettings {
    int32_t chunk = 50;
    bool combos = true;
    double rollTimeDivisionsLeft = 4.0;
    double rollTimeDivisionsLag = 0.5;
    int32_t rollBufferDataCount = 24;
    int32_t rollBufferDataSets = 3;
    int32_t rollUpdateGraphFreq = 10;
    bool rollStartLeftToRight = false;
    int32_t rollMode = 0;
    int32_t hiResMode = 0;

    void fromSettings(const MorvexSettings& settings);
    // Brings every value into its range; what is out of range takes the nearest valid value
    // (a chunk of 0 or less its default 50).
    void normalise();
    bool highResolution() const { return hiResMode == 1 || hiResMode == 2; }
    // Ticker period of the roll view in ms: 1000 / the update frequency (1..50 Hz).
    int32_t tickerPeriodMs() const;
};

// Colours of the status texts as red + green * 256 + blue * 65536; kKeepColour leaves the
// status line's colour as it is.
struct StatusColours {
    static constexpr int32_t kKeepColour = 0x1000000;
    int32_t idle = 0xFFFFFF;
    int32_t waiting = 0x0000FF;
    int32_t waitingCount = 0x25742D;
    int32_t reading = 0xFF0000;
    int32_t info = 0xFFFFFF;

    void fromSettings(const MorvexSettings& settings);
};

// The trigger level field as a whole base-10 number (optional sign); an empty text is 0.
// False for anything else or a number beyond 32 bits.
bool parseTriggerLevel(const std::string& text, int32_t& value);

// "Nothing selected in Channel %d!" (translated) for a zero-based channel. The number goes in
// by hand, so a translated text is never used as a printf format.
std::string nothingSelectedInChannel(int32_t channel);
