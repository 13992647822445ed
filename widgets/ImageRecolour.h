#pragma once
// Tinting a picture: the pixels that match a key colour (or, in a picture with alpha, the
// transparent parts) take a new colour. Buttons tint their pictures with it. The pixel
// arithmetic works on plain buffers; recolourImage (widgets/wx/ImageRecolour.h) wraps it.

#include "settings/Colour.h"

#include <cstdint>
#include <vector>

struct RecolourInput {
    int width = 0;
    int height = 0;
    const uint8_t* rgb = nullptr;    // width * height * 3 bytes
    const uint8_t* alpha = nullptr;  // width * height bytes, or null
};

// The recoloured RGB pixels (no alpha), or an empty vector for a picture without data or
// size. With alpha: alpha 0 gives the new colour, 255 keeps the pixel, any other blends
// ((255 - a) * new + old * a) / 255 per channel. Without alpha the key is `keyColour` when
// set, else the pixel at (keyX, keyY) when both are 0 or more, else there is none and
// nothing changes; tolerance 0 replaces exact matches, above 0 every pixel whose summed
// channel distance to the key is at most the tolerance, below 0 nothing.
std::vector<uint8_t> recolourPixels(const RecolourInput& input, const Colour& newColour, int tolerance, int keyX,
                                    int keyY, const Colour& keyColour);
