/*
 * Passes the RGB and alpha buffers of a wxImage to recolourPixels and copies the pixels it returns
 * into a new image, which gets no alpha channel.
 */
#include "widgets/wx/ImageRecolour.h"

#include "widgets/ImageRecolour.h"

#include <cstring>

std::unique_ptr<wxImage> recolourImage(const wxImage& image, const Colour& newColour, int tolerance, int keyX, int keyY,
                                       const Colour& keyColour) {
    if (!image.IsOk()) return nullptr;
    RecolourInput input{image.GetWidth(), image.GetHeight(), image.GetData(), image.HasAlpha() ? image.GetAlpha() : nullptr};
    std::vector<uint8_t> pixels = recolourPixels(input, newColour, tolerance, keyX, keyY, keyColour);
    if (pixels.empty()) return nullptr;
    auto result = std::make_unique<wxImage>(image.GetWidth(), image.GetHeight(), false);
    // wxImage holds three bytes per pixel, so pixels must not exceed width * height * 3.
    std::memcpy(result->GetData(), pixels.data(), pixels.size());
    return result;
}
