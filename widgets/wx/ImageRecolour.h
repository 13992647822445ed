#pragma once
// Tinting a picture (see widgets/ImageRecolour.h for the rules): a new RGB image, or null
// when the image has no data or no size. The caller owns the result.

#include "settings/Colour.h"

#include <wx/image.h>

#include <memory>

std::unique_ptr<wxImage> recolourImage(const wxImage& image, const Colour& newColour, int tolerance, int keyX, int keyY,
                                       const Colour& keyColour = Colour());
