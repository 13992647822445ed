#pragma once
// The blocks of a roll-mode capture: time-stamped SampleBlocks in time order, appended by the
// capture thread and read by the renderer, the readouts, the scripts and the files, which ask
// for the values at a moment (locate) or for an evenly spaced copy of a time span
// (resampleInto). The page's data lock guards the list; nothing here locks.

#include "scope/SampleBlock.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// Where the last lookup hit: the block (and its place in the list) and the instant in it.
struct RollPosition {
    int32_t cachedIndex = -1;
    const SampleBlock* cachedBlock = nullptr;
    int32_t cachedSample = -1;
    const int32_t* cachedValues = nullptr;  // the instant's first value

    bool complete() const { return cachedIndex >= 0 && cachedBlock && cachedSample >= 0 && cachedValues; }
    void reset() { *this = RollPosition(); }
};

class RollBlockList {
public:
    // Values all blocks together may hold. The capture side drops the oldest blocks beyond
    // it, so that a roll run nobody draws cannot grow without end.
    static constexpr uint64_t kMaxValues = 4'000'000;
    // Evenly spaced steps one resampling takes at most.
    static constexpr int32_t kMaxResampleSteps = 99999;

    size_t size() const { return blocks_.size(); }
    bool empty() const { return blocks_.empty(); }
    const SampleBlock* at(size_t index) const { return index < blocks_.size() ? blocks_[index].get() : nullptr; }
    SampleBlock* back() { return blocks_.empty() ? nullptr : blocks_.back().get(); }

    // Frees every block; times and the lookup position back to none.
    void clear();
    // The block the capture thread fills next: the last block when it is empty (its array
    // resized to `capacity`), else a new one appended. Old blocks beyond kMaxValues go first.
    SampleBlock& blockToFill(uint32_t capacity);
    // Drops every block from the front that ended at or before `leftEdge`; returns how many.
    int32_t dropExpired(double leftEdge);

    // The instant at time x; the hit becomes the lookup position.
    bool locate(double x, RollPosition& position);
    // The instant at time x in one block, filling the position with index and block.
    static bool locateInBlock(double x, int32_t index, const SampleBlock* block, RollPosition& position);
    // An evenly spaced copy of [from, to] with `step` seconds between instants: gaps repeat
    // the instant before them, values beyond the target's capacity are dropped.
    bool resampleInto(SampleBlock& target, double from, double to, double step);
    // The same for a live roll view, which keeps every instant in its place: with `gaps`
    // (one flag per instant written, 1 for a step no block covered) the steps before the
    // first hit are written too, as gaps of `channels` zeros, and a gap repeats the instant
    // before it but is flagged, so that the drawing can break or bridge it.
    bool resampleInto(SampleBlock& target, double from, double to, double step, uint32_t channels,
                      std::vector<uint8_t>& gaps);

    // Called before a block is freed, so that its owner can stop pointing at it.
    std::function<void(const SampleBlock&)> beforeDrop;

    double firstStartTime = 0.0;  // 0: none
    double lastEndTime = 0.0;     // 0: none
    RollPosition position;

private:
    static bool usable(const SampleBlock* block);
    // Both resamplings; `gaps` null: the plain one.
    bool resample(SampleBlock& target, double from, double to, double step, uint32_t leadChannels,
                  std::vector<uint8_t>* gaps);
    // Drops the first block, keeping the lookup position and the first time right.
    void dropFront();

    std::vector<std::unique_ptr<SampleBlock>> blocks_;
};
