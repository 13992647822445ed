/*
 * Keeps one block in use for whatever shows captured values and switches it through publish(). In
 * roll mode updateRollWindow() moves the window and expires blocks, sampleValue() looks values up
 * in the roll blocks directly, and resampleRollView() copies them into the fixed block not in use
 * before publishing it. leaveRoll() makes a last copy and ends the mode. The methods that take
 * dataLock must not be called with it held, because the mutex is not recursive.
 */
#include "scope/ScopePageState.h"

#include <algorithm>

ScopePageState::ScopePageState() {
    channelColumn.fill(-1);
    // The block in use may be a roll block; one that is freed leaves an empty view behind
    // instead of a dangling pointer.
    rollBlocks.beforeDrop = [this](const SampleBlock& block) {
        if (blockInUse != &block) return;
        sampleBuffer.count = sampleBuffer.channels = 0;
        publish(sampleBuffer);
    };
}

void ScopePageState::publish(SampleBlock& block) {
    blockInUse = &block;
    numberOfValuesCaptured = block.count;
    numberOfChannelsCaptured = block.channels;
    gapInstants.clear();
}

SampleBlock& ScopePageState::freeFixedBlock() { return blockInUse == &sampleBuffer ? sampleBuffer2 : sampleBuffer; }

void ScopePageState::collectCapturedSources(const CaptureSelections& selections) {
    capturedSources.fill(0);
    size_t n = 0;
    for (int32_t channel = 0; channel < kScopeChannels; ++channel) {
        const Regid source = selections.sourceOf(channel);
        if (source.id() != 0) capturedSources[n++] = source.code32();
    }
}

// Rows with sources A, none, B were packed as A, B and get columns 0, -1, 1. A source that was not
// collected gets -1, and two rows with the same source share the first matching column.
bool ScopePageState::updateChannelColumns(const CaptureSelections& selections) {
    bool changed = false;
    for (int32_t channel = 0; channel < kScopeChannels; ++channel) {
        const Regid source = selections.sourceOf(channel);
        int32_t column = -1;
        if (source.id() != 0) {
            auto it = std::find(capturedSources.begin(), capturedSources.end(), source.code32());
            if (it != capturedSources.end()) column = int32_t(it - capturedSources.begin());
        }
        changed |= channelColumn[size_t(channel)] != column;
        channelColumn[size_t(channel)] = column;
    }
    return changed;
}

int32_t ScopePageState::sampleValue(uint32_t index, bool as16, int32_t& status) {
    if (rolling) {
        if (roll.channels == 0) {
            status = 2;
            return 0;
        }
        // With 2 channels, index 7 is channel 1 of instant 3, three intervals past the left edge.
        const double x = double(index / roll.channels) * roll.sampleInterval + roll.leftEdge;
        if (x >= roll.rightEdge) {
            status = 2;
            return 0;
        }
        RollPosition hit;
        // A block with fewer channels than the view counts as a gap for the channels it lacks.
        if (rollBlocks.locate(x, hit) && hit.complete() && index % roll.channels < hit.cachedBlock->channels) {
            status = 1;
            return hit.cachedValues[index % roll.channels];
        }
        status = 0;
        return 0;
    }
    if (index < numberOfValuesCaptured && index < blockInUse->capacity()) {
        status = 1;
        const int32_t value = blockInUse->values[index];
        return as16 ? int32_t(uint16_t(value)) : value;
    }
    status = 2;
    return 0;
}

void ScopePageState::updateRollWindow(double now) {
    if (!rolling) return;
    const double elapsed = now - roll.startTime;
    roll.rightEdge = roll.stopTime != 0.0 ? roll.stopTime : now - roll.lagSpan;
    // While running, the left edge stays at startTime until lagSpan + leftSpan has elapsed: with
    // 10 s of span and a start at 100, now 104 gives 100 and now 115 gives 105.
    if (roll.startLeftToRight)
        roll.leftEdge = (roll.stopTime != 0.0 ? roll.stopTime : now) - std::min(roll.lagSpan + roll.leftSpan, elapsed);
    else
        roll.leftEdge = roll.rightEdge - roll.lagSpan - roll.leftSpan - roll.virtualSpan;
    std::lock_guard<std::mutex> hold(dataLock);
    rollBlocks.dropExpired(roll.leftEdge);
}

bool ScopePageState::resampleRollView(bool live, uint32_t maxLiveInstants) {
    std::lock_guard<std::mutex> hold(dataLock);
    SampleBlock& target = freeFixedBlock();
    std::vector<uint8_t> gaps;
    // While the capture runs there is no stop time yet: the live view reaches its right edge.
    const double to = live && roll.stopTime == 0.0 ? roll.rightEdge : roll.stopTime;
    double from = roll.leftEdge;
    if (live && roll.channels != 0 && roll.sampleInterval > 0.0) {
        uint32_t fits = target.capacity() / roll.channels;
        if (maxLiveInstants != 0) fits = std::min(fits, maxLiveInstants);
        // A row of n instants spans n - 1 steps: 5000 values at 4 channels fit 1250 instants, so
        // at 0.01 s the view starts no more than 12.49 s before its end.
        if (fits > 1 && (to - from) / roll.sampleInterval >= double(fits - 1))
            from = to - double(fits - 1) * roll.sampleInterval;
    }
    const bool ok = live ? rollBlocks.resampleInto(target, from, to, roll.sampleInterval, roll.channels, gaps)
                         : rollBlocks.resampleInto(target, from, roll.stopTime, roll.sampleInterval);
    if (!ok) return false;
    target.startTime = from;
    target.sampleInterval = roll.sampleInterval;
    target.endTime = target.startTime + target.instants() * target.sampleInterval;
    publish(target);
    // publish() empties gapInstants, so the flags must be moved in after it.
    gapInstants = std::move(gaps);
    if (rolling) {
        rollBlocks.firstStartTime = target.startTime;
        rollBlocks.lastEndTime = target.endTime;
    }
    // A copy with a single instant has been published too, although the result is false.
    return target.count > target.channels;
}

bool ScopePageState::leaveRoll() {
    if (!rolling) return false;
    // Must run while rolling is still set, or the list's first and last times would not follow the
    // copy.
    resampleRollView();
    rolling = false;
    return true;
}
