/*
 * Computes a recoloured copy of an RGB buffer and leaves the input untouched. A picture with alpha
 * is blended by its transparency and returned at once, so key and tolerance count only for a
 * picture without alpha.
 */
#include "widgets/ImageRecolour.h"

#include <cstdlib>

std::vector<uint8_t> recolourPixels(const RecolourInput& input, const Colour& newColour, int tolerance, int keyX,
                                    int keyY, const Colour& keyColour) {
    if (input.rgb == nullptr || input.width <= 0 || input.height <= 0) return {};
    const size_t pixels = size_t(input.width) * size_t(input.height);
    const uint8_t replacement[3] = {newColour.red, newColour.green, newColour.blue};
    std::vector<uint8_t> out(input.rgb, input.rgb + pixels * 3);

    if (input.alpha != nullptr) {
        for (size_t i = 0; i < pixels; ++i) {
            const int a = input.alpha[i];
            if (a == 255) continue;
            // The sum is formed in int and narrowed only after the division: alpha 51, old 100 and
            // new 200 give (204 * 200 + 100 * 51) / 255 = 180.
            for (int c = 0; c < 3; ++c) out[i * 3 + c] = uint8_t(((255 - a) * replacement[c] + out[i * 3 + c] * a) / 255);
        }
        return out;
    }

    uint8_t key[3];
    if (keyColour.isSet()) {
        key[0] = keyColour.red, key[1] = keyColour.green, key[2] = keyColour.blue;
    } else if (keyX >= 0 && keyY >= 0 && keyX < input.width && keyY < input.height) {
        const uint8_t* at = input.rgb + (size_t(keyY) * size_t(input.width) + size_t(keyX)) * 3;
        key[0] = at[0], key[1] = at[1], key[2] = at[2];
    } else {
        return out;  // no key: nothing to replace
    }
    if (tolerance < 0) return out;
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t* pixel = &out[i * 3];
        // Differences add up over the channels: key (10, 20, 30) and pixel (12, 17, 30) are 5
        // apart, so tolerance 5 replaces the pixel and 4 keeps it.
        const int distance = std::abs(pixel[0] - key[0]) + std::abs(pixel[1] - key[1]) + std::abs(pixel[2] - key[2]);
        if (distance <= tolerance)
            for (int c = 0; c < 3; ++c) pixel[c] = replacement[c];
    }
    return out;
}
