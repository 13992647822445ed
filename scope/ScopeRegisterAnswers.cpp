/*
 * Answers register reads from the page's selections, timing and captured samples instead of from a
 * drive. One method returns single settings with a signedness flag; the other decodes a
 * sub-command word into a status value, a channel's register code or a run of samples. Sample
 * reads are stateful: the read position lives in the page, so a chunked read starts with a word
 * without the continue flag and goes on with words that carry it.
 */
#include "scope/ScopeRegisterAnswers.h"

#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "scope/CaptureConfiguration.h"
#include "scope/ScopePageState.h"

#include <algorithm>
#include <cmath>

ScopeRegisterAnswers::ScopeRegisterAnswers(ScopePageState& page, const CaptureSelections& selections,
                                           const RegistersInfo& registers)
    : page_(page), selections_(selections), registers_(registers) {}

// The outputs are written only after the switch has found an answer, so on false the caller's
// variables keep what they held.
bool ScopeRegisterAnswers::answerSettingRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned) {
    int32_t answer = 0;
    bool signedAnswer = false;
    switch (regid.idWithoutHalf()) {
    case 27:
        answer = registers_.firmwareVersion();
        break;
    case CaptureRegister::kTriggerSource: {
        if (!selections_.triggerEntry) return false;
        const int32_t entry = *selections_.triggerEntry;
        // An entry in the channel range answers with that channel's own source; any other entry,
        // negative ones included, answers with the separately kept trigger register.
        if (entry >= 0 && entry < kScopeChannels) {
            if (!selections_.channelSource[size_t(entry)]) return false;
            answer = selections_.channelSource[size_t(entry)]->code16();
        } else {
            answer = selections_.triggerRegister.code16();
        }
        break;
    }
    case CaptureRegister::kTriggerMode:
        if (!selections_.edge) return false;
        answer = *selections_.edge;
        break;
    case CaptureRegister::kTriggerLevel:
        if (!parseTriggerLevel(selections_.triggerLevel, answer)) return false;
        signedAnswer = true;
        break;
    case CaptureRegister::kDivider:
        answer = page_.timing.divider < 0 ? 0 : page_.timing.divider;
        break;
    case CaptureRegister::kChannels: {
        const int32_t n = selections_.countChannelsWithSource();
        // With a pretrigger of 8 and 3 channels the answer is 8 + 3 - 1 = 10. No sources or no
        // pretrigger gives 0 and still succeeds, unlike the missing selections above.
        answer = (n == 0 || !selections_.pretrigger) ? 0 : *selections_.pretrigger + n - 1;
        break;
    }
    default:
        return false;
    }
    value = answer;
    raw = uint32_t(answer);
    // Only the trigger level is a signed number; the others are codes and counts.
    isUnsigned = !signedAnswer;
    return true;
}

int32_t ScopeRegisterAnswers::answerCaptureRegister(const Regid& regid, uint32_t word, int32_t* words, int32_t count) {
    if (regid.idWithoutHalf() != CaptureRegister::kBuffer || !words || count <= 0) return 0;
    word &= 0xffffu;
    if (word >= 0x4000 && word <= 0x7fff) {
        switch (word) {
        case CaptureRegister::kCount: {
            std::lock_guard<std::mutex> hold(page_.dataLock);
            words[0] = int32_t(page_.numberOfValuesCaptured);
            return 1;
        }
        case CaptureRegister::kCapabilities:
            words[0] = 0;
            return 1;
        case CaptureRegister::kTimeScale:
            if (!selections_.microsPerDivision) return 0;
            words[0] = int32_t(*selections_.microsPerDivision);
            return 1;
        case CaptureRegister::kDividerQuery:
            words[0] = page_.timing.divider < 0 ? 0 : page_.timing.divider;
            return 1;
        case CaptureRegister::kXstep:
            // Thousandths, cut rather than rounded: an xstep of 0.0625 gives 62.
            words[0] = int32_t(std::trunc(double(page_.timing.xstep) * 1000));
            return 1;
        default:
            return 0;
        }
    }
    if (word >= CaptureRegister::kChannelCode) {
        const int32_t channel = int32_t(word & 7);
        if (!selections_.channelSource[size_t(channel)]) {
            messageFunction(nothingSelectedInChannel(channel), TranslateString("Error"), kMessageErrorStyle);
            return 0;
        }
        words[0] = selections_.channelSource[size_t(channel)]->code16() & 0xffff;
        return 1;
    }

    // A data read, as the drive's buffer answers it.
    const bool continued = (word & CaptureRegister::kContinue) != 0;
    // The length coded in the word must equal count; a mismatch is refused before the read
    // position changes.
    if (int32_t(word & CaptureRegister::kMaxChunkWords) != count) return 0;
    // Signedness per column, from the channel that shows it (signed for an unused column).
    bool columnUnsigned[kScopeChannels] = {};
    // Counting down lets the lowest-numbered channel decide when several share a column, because
    // its write comes last.
    for (int32_t channel = kScopeChannels - 1; channel >= 0; --channel) {
        const int32_t column = page_.channelColumn[size_t(channel)];
        if (column >= 0 && column < kScopeChannels)
            columnUnsigned[column] = registers_.isUnsigned(selections_.sourceOf(channel));
    }
    std::lock_guard<std::mutex> hold(page_.dataLock);
    const uint32_t n = page_.numberOfChannelsCaptured;
    // Keeps index % n below from dividing by zero or reaching past columnUnsigned.
    if (n < 1 || n > uint32_t(kScopeChannels)) return 0;
    if (!continued) page_.readPosition = 0;
    // A position left behind by a longer capture gives nothing rather than a wrapped count.
    const uint32_t available = page_.numberOfValuesCaptured > page_.readPosition
                                   ? page_.numberOfValuesCaptured - page_.readPosition
                                   : 0;
    const uint32_t take = std::min<uint32_t>(uint32_t(count), available);
    for (uint32_t i = 0; i < take; ++i) {
        int32_t status = 0;
        const uint32_t index = page_.readPosition + i;
        const int32_t value = page_.sampleValue(index, false, status);
        // Samples lie interleaved by instant: with n = 3, index 7 belongs to column 1. An unsigned
        // column keeps only the low 16 bits, so -1 becomes 65535.
        words[i] = columnUnsigned[index % n] ? int32_t(uint16_t(value)) : value;
    }
    // Advances by what was delivered, not by what was asked: 10 captured values read in chunks of
    // 8 give 8, then 2, then 0.
    page_.readPosition += take;
    return int32_t(take);
}
