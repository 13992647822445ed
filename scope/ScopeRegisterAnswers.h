#pragma once
// The oscilloscope's answers to the scripts' page reads: its own capture configuration
// (registers 16, 18, 19, 20, 22 and 27) as it would write it, and register 23 read as the
// drive's capture buffer, but from the captured data. Scripts can so read what the page
// captured without a drive. User-interface thread; the data reads take the data lock.

#include "drive/Regid.h"

#include <cstdint>

class RegistersInfo;
class ScopePageState;
struct CaptureSelections;

class ScopeRegisterAnswers {
public:
    // `registers`: the connected drive's definitions (its firmware, signedness of sources).
    ScopeRegisterAnswers(ScopePageState& page, const CaptureSelections& selections, const RegistersInfo& registers);

    // A page read. The script takes `value` when `isUnsigned` is clear, else `raw`; both
    // hold the same number. False for any register but 16, 18, 19, 20, 22 and 27, and for a
    // selection that is missing.
    bool answerSettingRegister(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned);
    // A page write-and-read of register 23 with the sub-command `word`: the number of values
    // put into `words` (at most `count`); 0 for another register or a request that does not fit.
    int32_t answerCaptureRegister(const Regid& regid, uint32_t word, int32_t* words, int32_t count);

private:
    ScopePageState& page_;
    const CaptureSelections& selections_;
    const RegistersInfo& registers_;
};
