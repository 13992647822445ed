#pragma once
// The oscilloscope page's state that the capture engine, the step generator, the register
// answers and the drawing share. The data lock guards the two fixed blocks, the block in use
// with its counts and the roll blocks (the capture thread fills them, the user-interface
// thread reads them); the thread lock guards the rerun flag. Everything else belongs to the
// user-interface thread. The page's window holds one of these.

#include "scope/CaptureConfiguration.h"
#include "scope/RollBlockList.h"
#include "scope/SampleBlock.h"
#include "scope/SampleTiming.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

// The time window a roll view shows, in seconds since program start.
struct RollView {
    double leftSpan = 0, lagSpan = 0, virtualSpan = 0, startTime = 0, sampleInterval = 0;
    double stopTime = 0, rightEdge = 0, leftEdge = 0;
    uint32_t channels = 0;
    bool startLeftToRight = false;
};

class ScopePageState {
public:
    ScopePageState();
    ScopePageState(const ScopePageState&) = delete;
    ScopePageState& operator=(const ScopePageState&) = delete;

    // ---- under dataLock ----
    mutable std::mutex dataLock;
    SampleBlock sampleBuffer{kSampleBlockCapacity};
    SampleBlock sampleBuffer2{kSampleBlockCapacity};
    SampleBlock* blockInUse = &sampleBuffer;
    uint32_t numberOfValuesCaptured = 0;
    uint32_t numberOfChannelsCaptured = 0;
    RollBlockList rollBlocks;
    // Per instant of the block in use, 1 where a live roll view had no block (empty for
    // every other block).
    std::vector<uint8_t> gapInstants;
    // Where the scripts' next continued register-23 read starts.
    uint32_t readPosition = 0;

    // Makes the block the one in use and copies its counts (caller holds dataLock).
    void publish(SampleBlock& block);
    // The fixed block not in use: the one a capture fills next (caller holds dataLock).
    SampleBlock& freeFixedBlock();

    // ---- under threadLock ----
    std::mutex threadLock;
    bool rerunPending = false;

    // ---- user-interface thread ----
    uint32_t bufferSize = 0;  // values per capture
    uint32_t readSize = 0;    // values per read (per block in roll mode)
    SampleTiming timing;
    std::atomic<int32_t> captureCapabilities{0};
    bool channelSourcesExtended = false;
    bool triggerSourceExtended = false;
    bool rolling = false;  // the running (or last) capture is a roll capture
    RollView roll;
    // Source codes (32-bit) of the channel rows with a source, packed to the front, and per
    // row the column of its source within an instant (-1 without a source).
    std::array<uint32_t, kScopeChannels> capturedSources{};
    std::array<int32_t, kScopeChannels> channelColumn{};

    void collectCapturedSources(const CaptureSelections& selections);
    // True when a column changed.
    bool updateChannelColumns(const CaptureSelections& selections);

    // The value at a value index of what is shown (caller holds dataLock). Status 1 a value,
    // 0 a gap between roll blocks, 2 past the end. as16: the low 16 bits, unsigned (not in
    // roll mode, whose values are always whole).
    int32_t sampleValue(uint32_t index, bool as16, int32_t& status);
    // Roll mode: moves the view to `now` and drops the blocks that left it (takes dataLock).
    void updateRollWindow(double now);
    // The roll blocks resampled into the free fixed block, which becomes the block in use;
    // true when it holds more than one instant (takes dataLock). `live`: the view while
    // rolling, whose instants keep their places and whose gaps are flagged in gapInstants;
    // otherwise gaps repeat the instant before them (the view left behind by a stop). The live
    // view keeps its newest instants: when the span from the left edge holds more instants
    // than the block (or `maxLiveInstants`, when non-zero) takes, it starts later instead of
    // losing its right end.
    bool resampleRollView(bool live = false, uint32_t maxLiveInstants = 0);
    // Leaves the roll view: the roll blocks up to the stop time, resampled, stay as the block
    // in use (what the picture, the readouts and a save show). Called once the capture thread
    // has ended and the stop time is known; false when no roll view was active.
    bool leaveRoll();
};
