/*
 * Computes a position figure from register values, returning 0 wherever the formula has no usable
 * result.
 */
#include "pages/PositionCalculation.h"

#include "core/NumberText.h"

#include <algorithm>
#include <cmath>

float cycleValueOfCode(int32_t code) {
    switch (code) {
        case 42: return 41.6666f;
        case 62: return 62.5f;
        case 83: return 83.3333f;
        default: return float(uint32_t(code));
    }
}

int32_t positionCalcValue(int32_t a, int32_t code, int32_t v, int32_t b, int32_t c) {
    // Widened to 64 bits before multiplying; the division truncates, so v = 101 gives 126.
    const int64_t m = std::min<int64_t>(b, int64_t(v) * 10 / 8);
    if (m == 0) return 0;
    const double d = double(cycleValueOfCode(code));
    // Evaluated left to right in double: the order fixes the rounding the figures rely on.
    const double e = double(int64_t(c) * int64_t(c)) * 3000.0 * 3000.0 * double(a) * d / 1000000.0 / 3932160.0 /
                     double(m);
    // An e of 1 or more would leave no positive value under the root; c = 0 makes e 0 and also
    // ends here.
    if (!(e > 0.0 && e < 1.0)) return 0;
    return doubleToInt32((double(a) * d / 1000.0) / (1.0 - std::sqrt(1.0 - e)));
}
