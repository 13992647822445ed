#pragma once
// The capture status line's texts and the colour word that travels with them: red in bits
// 0..7, green in 8..15, blue in 16..23; 0x1000000 keeps the colour the line has.

#include "settings/Colour.h"

#include <optional>

inline constexpr int kStatusKeepColour = 0x1000000;

inline std::optional<Colour> statusColour(int word) {
    if (word == kStatusKeepColour) return std::nullopt;
    return Colour::rgb(static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>((word >> 8) & 0xFF),
                       static_cast<uint8_t>((word >> 16) & 0xFF));
}

inline int statusColourWord(const Colour& colour) { return colour.red + colour.green * 256 + colour.blue * 65536; }
