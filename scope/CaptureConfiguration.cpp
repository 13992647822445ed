/*
 * Turns the page's raw selections and typed settings into values the capture can use. Settings are
 * copied field by field and then forced into range by normalise(), so the engine can divide by and
 * allocate from them. The helpers at the end read the trigger level and build a message without
 * going through printf.
 */
#include "scope/CaptureConfiguration.h"

#include "core/NumberText.h"

#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "settings/StatusTextColours.h"

#include <algorithm>
#include <cmath>

CaptureSelections::CaptureSelections() {
    // Every row starts as "off", not as an empty optional: the engine refuses a trigger on an
    // empty row with a message, but takes one that is off quietly.
    for (auto& source : channelSource) source = Regid(0);
}

Regid CaptureSelections::sourceOf(int32_t channel) const {
    if (channel < 0 || channel >= kScopeChannels) return Regid(0);
    return channelSource[size_t(channel)].value_or(Regid(0));
}

int32_t CaptureSelections::countChannelsWithSource() const {
    int32_t n = 0;
    for (int32_t channel = 0; channel < kScopeChannels; ++channel) n += sourceOf(channel).id() != 0 ? 1 : 0;
    return n;
}

void CaptureSettings::fromSettings(const MorvexSettings& s) {
    // A chunk of 0 or less keeps the value already held, while the other fields are copied as
    // given and corrected by normalise().
    if (s.osciCaptureChunk > 0) chunk = s.osciCaptureChunk;
    combos = s.osciCaptureCombos;
    rollTimeDivisionsLeft = s.osciRollTimeDivisionsLeft;
    rollTimeDivisionsLag = s.osciRollTimeDivisionsLag;
    rollBufferDataCount = s.osciRollBufferDataCount;
    rollBufferDataSets = s.osciRollBufferDataSets;
    rollUpdateGraphFreq = s.osciRollUpdateGraphFreq;
    rollStartLeftToRight = s.osciRollStartLeftToRight;
    rollMode = s.osciRollMode;
    hiResMode = s.osciHiResMode;
    normalise();
}

void CaptureSettings::normalise() {
    // One chunk is one locked port operation: larger ones would hold other threads off the
    // drive, and the drive answers at most 256 words per request.
    if (chunk <= 0) chunk = 50;
    chunk = std::min(chunk, 256);
    // Spans in divisions: a non-finite or absurd value would make every roll block expire
    // at once or none ever.
    auto divisions = [](double value, double fallback) {
        // The finite test must come first, because std::clamp hands a NaN back unchanged.
        return std::isfinite(value) ? std::clamp(value, -1000.0, 1000.0) : fallback;
    };
    rollTimeDivisionsLeft = divisions(rollTimeDivisionsLeft, 4.0);
    rollTimeDivisionsLag = divisions(rollTimeDivisionsLag, 0.5);
    rollBufferDataCount = std::clamp(rollBufferDataCount, 0, 5000);
    rollBufferDataSets = std::clamp(rollBufferDataSets, 0, 5000);
    rollUpdateGraphFreq = std::max(rollUpdateGraphFreq, 1);
}

// The frequency is limited here too, so a zero cannot divide: 10 Hz gives 100 ms, 50 and above
// give 20 ms.
int32_t CaptureSettings::tickerPeriodMs() const { return 1000 / std::min(std::max(rollUpdateGraphFreq, 1), 50); }

namespace {
int32_t colourInt(const Colour& colour) {
    return int32_t(colour.red) + int32_t(colour.green) * 256 + int32_t(colour.blue) * 65536;
}
}  // namespace

void StatusColours::fromSettings(const MorvexSettings& s) {
    StatusTextColours given{s.osciStatusColourIdle, s.osciStatusColourWaiting, s.osciStatusColourWaitingN,
                            s.osciStatusColourReading, s.osciStatusColourInfo};
    given.setDefaults();
    idle = colourInt(given.idle);
    waiting = colourInt(given.waiting);
    waitingCount = colourInt(given.waitingCount);
    reading = colourInt(given.reading);
    info = colourInt(given.info);
}

bool parseTriggerLevel(const std::string& text, int32_t& value) {
    int64_t number = 0;
    // An empty text skips the parser and leaves 0; on failure `value` is not touched.
    if (!text.empty() && !parseWholeSigned(text, INT32_MIN, INT32_MAX, number)) return false;
    value = int32_t(number);
    return true;
}

std::string nothingSelectedInChannel(int32_t channel) {
    std::string text = TranslateString("Nothing selected in Channel %d!");
    const size_t at = text.find("%d");
    if (at != std::string::npos) text.replace(at, 2, std::to_string(channel));
    return text;
}
