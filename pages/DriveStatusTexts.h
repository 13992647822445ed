#pragma once
// What the drive status bar shows besides numbers, decided without a window: the connection
// text of one status cycle (no reply, port gone, read-error count, the port's error), the
// Warnings and Errors texts of the error word 0x8F, the last posted word and text (so that an
// unchanged state posts nothing), and the Test box's test types.

#include "drive/Regid.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

inline constexpr const char* kNoReplyText = "NOREPLY- No RS232 COM reply from drive";
inline constexpr const char* kNoComText = "NOCOM  - PC RS232 COM port not available";
inline constexpr int32_t kErrorWordRegister = 0x8f;

// How the cycle's read of the error word went.
enum class ErrorWordRead { PortClosed, Failed, Read };

// The connection text: the port-closed or no-reply line (translated texts given), then
// "Read errors %u\n" for a count above 0, then the port's error text and "\n" when it has one.
std::string driveConnectionText(ErrorWordRead read, uint32_t readErrors, const std::string& portError,
                                const std::string& noReplyText, const std::string& noComText);

// The sixteen warning texts ("WARNING_0" .. "WARNING_F") and error texts ("ERROR_0" ..
// "ERROR_F"), translated.
struct StatusBitTexts {
    std::array<std::string, 16> warnings;
    std::array<std::string, 16> errors;
};
// Translated once for the process, on first use (user-interface thread).
const StatusBitTexts& statusBitTexts();

struct ErrorWordTexts {
    std::string warnings;  // bits 16..31, lowest first, one line each
    std::string errors;    // the connection text, then bits 0..15, one line each
};
ErrorWordTexts errorWordTexts(uint32_t word, const std::string& connectionText, const StatusBitTexts& texts);

// The word and text the cycle posted last. The status cycle's worker and a full refresh on
// another worker may both post, so the pair is kept under a lock.
class LastPostedErrors {
public:
    // True (and the pair remembered) when it differs from the last one posted.
    bool takeIfChanged(uint32_t word, const std::string& text);
    // The shown pair was taken down (offline): the next one is posted whatever it is.
    void forget();

private:
    std::mutex mutex_;
    uint32_t word_ = 0;
    std::string text_;
    bool forgotten_ = false;
};

// One type of the Test box: "name:register:minimum:maximum:parse error:range error:unit
// name:units system"; missing trailing fields keep their defaults, further ones are ignored.
struct FeedbackTestType {
    std::string name;
    Regid regid;  // id 0: none
    int32_t minimum = 1;
    int32_t maximum = 0;  // below the minimum: no range check
    std::string parseErrorText;
    std::string rangeErrorText;
    std::string unitName;
    int32_t unitsSystem = 0;  // -1: the selected units system

    static FeedbackTestType parse(const std::string& text);
    bool hasRegister() const { return regid.id() != 0; }
    bool inRange(int64_t value) const { return maximum < minimum || (value >= minimum && value <= maximum); }
};

// The two types offered when the description names none.
std::string builtInTorqueTestText();
std::string builtInSpeedTestText();
