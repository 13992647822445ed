#pragma once
// A colour as the description language writes it: red, green, blue and alpha, or "not set"
// (the settings' "none", "transparent" and every colour key that was never given). The
// settings store and page elements keep these; the widgets turn them into the toolkit's
// colours when they apply a look.

#include <cstdint>

struct Colour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
    uint8_t alpha = 255;
    bool set = false;  // false: "not set", the toolkit's invalid colour

    static Colour rgb(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha = 255) {
        return Colour{red, green, blue, alpha, true};
    }
    bool isSet() const { return set; }
    bool isOpaque() const { return alpha == 255; }
    bool operator==(const Colour&) const = default;
};
