#pragma once
// The arithmetic behind a channel row's Pos and UDiv fields: where a value is drawn, the
// rescale rule that keeps a held reference value at its height while the user edits Pos or
// UDiv (switched by "oscilloScaleChannelMode"), and the steps of the mouse wheel and the
// UP/DOWN buttons. The page owns one ChannelScaling per row and passes the field texts in;
// the results say what to write back. Values from files, fields and the drive are combined
// in 64 bits or as doubles and clamped before they become 32-bit integers.

#include <cstdint>
#include <optional>
#include <string>

// One channel row's memory of the rescale rule.
struct ChannelScaling {
    int32_t lastPos = 0;
    int32_t lastUDiv = 0;
    bool refValid = false;  // refHeight holds the reference's height
    int32_t refHeight = 0;
};

// Bits of "oscilloScaleChannelMode".
inline constexpr int32_t kScaleUDivMovesPos = 1;
inline constexpr int32_t kScalePosSetsUDiv = 2;

// Height in pixels above the zero line at which value v is drawn: (v / udiv × 100 + pos) ×
// zoom, in single precision, rounded half away from zero and held within 32 bits; without
// the first term when udiv is 0.
int32_t valueToScreenHeight(int32_t value, int32_t udiv, int32_t pos, int32_t zoom);
// The value divided by the zoom; zoom 0 and 1 leave it.
float divideByZoom(float value, int32_t zoom);

// A field's text as a base-10 whole number (blanks around it allowed), held within 32 bits;
// none when it is no number.
std::optional<int32_t> parseFieldNumber(const std::string& text);

// What the rest of a rescale shares: the mode, whether a left marker holds a reference, the
// channel's value at the reference and the vertical zoom (below 1 counts as 1).
struct RescaleContext {
    int32_t mode = 0;
    bool referenceSet = false;  // the delta reference state is 2
    int32_t heldValue = 0;
    int32_t zoom = 1;
};

// After an edit of the Pos field: the new UDiv to write into the UDiv field, if any. A Pos
// text that is no number changes nothing.
std::optional<int32_t> rescaleChannelPos(ChannelScaling& scaling, const RescaleContext& context,
                                         const std::string& posText, const std::string& udivText);
// After an edit of the UDiv field: the new Pos to write into the Pos field, if any.
std::optional<int32_t> rescaleChannelUDiv(ChannelScaling& scaling, const RescaleContext& context,
                                          const std::string& posText, const std::string& udivText);

// The fields a step applies to.
enum class StepField { pos, udiv, other };

struct WheelFactors {
    float position = 1.0f;       // "osciWheelChannelPos="
    float unitsPerDivision = 1.0f;  // "osciWheelChannelUnitDiv="
    float interpolationLimit = 1000.0f;  // "osciWheelChannelUnitDivInterp="
};

// The value after `step` steps. Without the wheel factors (and for any field but Pos and
// UDiv) value + step. With them: Pos moves by step × position factor; UDiv by step × its
// factor, accelerated above 100 up to the interpolation limit at 100000, and never
// crosses 0 (1 and -1 stay).
int32_t stepFieldValue(StepField field, int32_t value, int32_t step, bool useWheelFactors,
                       const WheelFactors& factors);
