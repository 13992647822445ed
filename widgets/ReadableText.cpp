#include "widgets/ReadableText.h"

#include <algorithm>
#include <cmath>

namespace {

double linear(uint8_t channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Below the usual 3 for large text, so that the built-in pane look, white on its own blue
// (2.8), stays as designed; what falls short of it is plainly hard to read.
constexpr double kReadableContrast = 2.5;

}  // namespace

double relativeLuminance(const Colour& colour) {
    return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double contrastRatio(const Colour& first, const Colour& second) {
    const double a = relativeLuminance(first), b = relativeLuminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

Colour readableTextColour(const Colour& text, const Colour& background) {
    if (contrastRatio(text, background) >= kReadableContrast) return text;
    const Colour black = Colour::rgb(0, 0, 0), white = Colour::rgb(255, 255, 255);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

Colour meanColour(const uint8_t* rgb, size_t pixels) {
    if (rgb == nullptr || pixels == 0) return Colour::rgb(0, 0, 0);
    uint64_t sums[3] = {0, 0, 0};
    for (size_t i = 0; i < pixels; ++i)
        for (size_t c = 0; c < 3; ++c) sums[c] += rgb[i * 3 + c];
    auto mean = [&](size_t c) { return uint8_t((sums[c] + pixels / 2) / pixels); };
    return Colour::rgb(mean(0), mean(1), mean(2));
}
