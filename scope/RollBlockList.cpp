/*
 * Keeps a time-ordered list of sample blocks for the roll view, limits its total size, and
 * resamples a time range of it into one block. Blocks are added at the back and dropped from the
 * front, and each drop repairs the remembered position that locate uses as a shortcut. Resampling
 * asks locate for the instant at each time step, so consecutive steps mostly hit the remembered
 * block or the next one. The lookup relies on firstStartTime and lastEndTime matching the blocks
 * held.
 */
#include "scope/RollBlockList.h"

#include <algorithm>
#include <cmath>

// The callback runs while the blocks still exist. The position is reset because it points into
// them.
void RollBlockList::clear() {
    firstStartTime = lastEndTime = 0.0;
    if (beforeDrop)
        for (const auto& block : blocks_) beforeDrop(*block);
    blocks_.clear();
    position.reset();
}

// An empty last block is reused, so repeated calls without filling do not pile up blocks.
// Otherwise the oldest are dropped until the new one fits: with a limit of 20000, held blocks of
// 8000 and 8000 plus a new 5000 make 21000, so one goes. A request above the limit empties the
// list and is still granted.
SampleBlock& RollBlockList::blockToFill(uint32_t capacity) {
    if (SampleBlock* last = back(); last && last->count == 0) {
        if (last->capacity() != capacity) last->values.assign(capacity, 0);
        return *last;
    }
    uint64_t total = capacity;
    for (const auto& block : blocks_) total += block->capacity();
    while (!blocks_.empty() && total > kMaxValues) {
        total -= blocks_.front()->capacity();
        dropFront();
    }
    blocks_.push_back(std::make_unique<SampleBlock>(capacity));
    return *blocks_.back();
}

// Needs a non-empty list. A position in the front block is forgotten; one further back keeps its
// block, but its index moves down, from 3 to 2 for instance.
void RollBlockList::dropFront() {
    if (position.cachedIndex == 0 || position.cachedBlock == blocks_.front().get()) position.reset();
    else if (position.complete()) --position.cachedIndex;
    if (beforeDrop) beforeDrop(*blocks_.front());
    blocks_.erase(blocks_.begin());
    if (blocks_.empty()) firstStartTime = lastEndTime = 0.0;
    else firstStartTime = blocks_.front()->startTime;
}

int32_t RollBlockList::dropExpired(double leftEdge) {
    int32_t dropped = 0;
    while (!blocks_.empty()) {
        const SampleBlock& first = *blocks_.front();
        // An empty block or one without an end time stops the loop, as it may still be filling.
        // With ends at 10, 20 and 30 and a left edge of 20, only the first block goes.
        if (first.count == 0 || first.endTime == 0.0 || leftEdge <= first.endTime) break;
        dropFront();
        ++dropped;
    }
    return dropped;
}

// Unequal times and a non-zero channel count also protect the divisions in locateInBlock.
bool RollBlockList::usable(const SampleBlock* block) {
    return block && !block->values.empty() && block->count != 0 && block->channels != 0 &&
           block->sampleInterval != 0.0 && block->startTime != block->endTime;
}

bool RollBlockList::locateInBlock(double x, int32_t index, const SampleBlock* block, RollPosition& pos) {
    pos.cachedIndex = index;
    pos.cachedBlock = block;
    pos.cachedSample = -1;
    pos.cachedValues = nullptr;
    if (!usable(block) || x < block->startTime || x >= block->endTime) return false;
    // Scales time to a value index, then rounds down to the first channel of that instant. For 30
    // values in 3 channels over 0 to 100, x = 57 gives 17 and then 15, so values 15 to 17 are
    // used.
    const int64_t sample = int64_t(std::trunc((x - block->startTime) * block->count / (block->endTime - block->startTime)));
    const int64_t aligned = int64_t(block->channels) * (sample / int64_t(block->channels));
    if (aligned < 0 || aligned + block->channels > block->count || aligned + block->channels > block->capacity())
        return false;
    pos.cachedSample = int32_t(aligned);
    pos.cachedValues = block->values.data() + aligned;
    return true;
}

// On false neither out nor the remembered position changes, because attempts go into a separate
// probe.
bool RollBlockList::locate(double x, RollPosition& out) {
    if (x < firstStartTime || x > lastEndTime) return false;
    RollPosition probe;
    if (position.complete()) {
        for (int32_t index : {position.cachedIndex, position.cachedIndex + 1}) {
            if (index >= int32_t(blocks_.size())) break;
            if (locateInBlock(x, index, blocks_[size_t(index)].get(), probe)) {
                position = out = probe;
                return true;
            }
        }
    }
    // The binary search needs blocks in ascending time order. A time between two blocks ends it
    // without a hit, and so does meeting an unusable block.
    int32_t lo = 0, hi = int32_t(blocks_.size()) - 1;
    while (lo <= hi) {
        const int32_t mid = (lo + hi) / 2;
        const SampleBlock* block = blocks_[size_t(mid)].get();
        if (!usable(block)) return false;
        if (locateInBlock(x, mid, block, probe)) {
            position = out = probe;
            return true;
        }
        if (x < block->startTime) hi = mid - 1;
        else lo = mid + 1;
    }
    return false;
}

bool RollBlockList::resampleInto(SampleBlock& target, double from, double to, double step) {
    return resample(target, from, to, step, 0, nullptr);
}

bool RollBlockList::resampleInto(SampleBlock& target, double from, double to, double step, uint32_t channels,
                                 std::vector<uint8_t>& gaps) {
    return resample(target, from, to, step, channels, &gaps);
}

// With gaps given, leading misses become zeros and misses between hits repeat the last instant,
// both flagged 1; hits at steps 2, 3 and 5 give 1,1,0,0,1,0. Without gaps, output starts at the
// first hit. Misses after the last hit add nothing. On false, count and channels of the target
// stay as they were, but its values may be overwritten.
bool RollBlockList::resample(SampleBlock& target, double from, double to, double step, uint32_t leadChannels,
                             std::vector<uint8_t>* gaps) {
    if (gaps != nullptr) gaps->clear();
    if (step <= 0.0 || target.values.empty()) return false;
    const uint32_t capacity = target.capacity();
    uint32_t written = 0, channels = 0;
    int32_t previousStep = -1;
    const int32_t* previous = nullptr;
    auto copyInstant = [&](const int32_t* values, uint8_t gap) {
        for (uint32_t c = 0; c < channels && written < capacity; ++c)
            target.values[written++] = values != nullptr ? values[c] : 0;
        if (gaps != nullptr) gaps->push_back(gap);
    };
    int32_t leadingGaps = 0;
    for (int32_t j = 0; j < kMaxResampleSteps; ++j) {
        // Computed from the step number, so rounding errors do not add up.
        const double x = j * step + from;
        if (x > to || written >= capacity) break;
        RollPosition hit;
        if (!locate(x, hit)) {
            if (previous == nullptr) ++leadingGaps;
            continue;
        }
        if (!hit.complete()) return false;
        if (previous == nullptr) {
            channels = hit.cachedBlock->channels;
            if (gaps != nullptr) {
                if (leadChannels != 0 && leadChannels != channels) return false;
                for (int32_t k = 0; k < leadingGaps; ++k) copyInstant(nullptr, 1);
            }
        } else {
            if (hit.cachedBlock->channels != channels) return false;
            for (int32_t k = previousStep + 1; k < j; ++k) copyInstant(previous, 1);
        }
        copyInstant(hit.cachedValues, 0);
        previous = hit.cachedValues;
        previousStep = j;
    }
    // Keeps one flag per whole instant: 10 values in 4 channels leave 2.
    if (gaps != nullptr) gaps->resize(channels == 0 ? 0 : written / channels);
    target.count = written;
    target.channels = channels;
    return true;
}
