#pragma once
// Text colours that stay readable on what is drawn behind them. A page's text colour is
// inherited from the program-wide "pane" look, made for the pane's own background colour; a
// page picture painted over the pane may be as light as that text.

#include "settings/Colour.h"

#include <cstddef>
#include <cstdint>

// Relative luminance of a colour, 0 (black) to 1 (white), as screens show it.
double relativeLuminance(const Colour& colour);
// Contrast ratio of two colours, 1 (none) to 21 (black on white).
double contrastRatio(const Colour& first, const Colour& second);
// `text` when it stands out from `background` (contrast ratio at least 2.5),
// else black or white, whichever stands out more.
Colour readableTextColour(const Colour& text, const Colour& background);
// The mean colour of RGB pixels (three bytes each); black for none.
Colour meanColour(const uint8_t* rgb, size_t pixels);
