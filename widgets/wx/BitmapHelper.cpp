/*
 * Scales bitmaps for drawing, keeps the results, and makes recoloured or grey copies.
 * scaledBitmapFor finds the helper of a source bitmap, gives it the factors and returns what it
 * shows. A helper rescales only when its factors change, and from the source rather than from the
 * last result, so losses do not add up. The helpers share one list until clearBitmapHelpers
 * empties it; recolouring does not touch that list.
 */
#include "widgets/wx/BitmapHelper.h"

#include "settings/MorvexSettings.h"

#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace {

// A deque, because appending leaves references to earlier helpers valid, and findBitmapHelper
// hands such references out.
std::deque<BitmapHelper>& helpers() {
    static std::deque<BitmapHelper> list;
    return list;
}

int roundAway(double value) { return int(std::lround(value)); }

wxImageResizeQuality qualityOf(ScaleMethod method) {
    switch (method) {
    case ScaleMethod::kHighQuality: return wxIMAGE_QUALITY_HIGH;
    case ScaleMethod::kBicubic: return wxIMAGE_QUALITY_BICUBIC;
    case ScaleMethod::kBox: return wxIMAGE_QUALITY_BOX_AVERAGE;
    case ScaleMethod::kNormal: break;
    }
    return wxIMAGE_QUALITY_NORMAL;
}

unsigned char clampChannel(int value) { return (unsigned char)std::clamp(value, 0, 255); }

}  // namespace

// Each decimal digit of the setting serves one case, from the lowest: shrinking, enlarging,
// shrinking with alpha, enlarging with alpha. With 4320 these give normal, high quality, bicubic
// and box. A setting of 1 counts as 22: high quality for bitmaps without alpha, normal for the
// others.
ScaleMethod bitmapScaleMethod(int32_t setting, bool enlarge, bool hasAlpha) {
    const int32_t digits = setting == 1 ? 22 : std::max(setting, 0);
    const int32_t shift = (enlarge ? 1 : 0) + (hasAlpha ? 2 : 0);
    int32_t digit = digits;
    for (int32_t i = 0; i < shift; ++i) digit /= 10;
    switch (digit % 10) {
    case 2: return ScaleMethod::kHighQuality;
    case 3: return ScaleMethod::kBicubic;
    case 4: return ScaleMethod::kBox;
    default: return ScaleMethod::kNormal;
    }
}

void BitmapHelper::setScale(const float factors[2]) {
    if (source_ == nullptr || !source_->IsOk()) return;
    if (factors[0] == factors_[0] && factors[1] == factors_[1]) return;
    factors_[0] = factors[0];
    factors_[1] = factors[1];
    scaled_.reset();
    const int width = roundAway(source_->GetWidth() * double(factors[0]));
    const int height = roundAway(source_->GetHeight() * double(factors[1]));
    if (width <= 0 || height <= 0 || (width == source_->GetWidth() && height == source_->GetHeight())) return;
    wxImage image = source_->ConvertToImage();
    // One growing side is enough to count as enlarging, even when the other shrinks.
    const bool enlarge = width > source_->GetWidth() || height > source_->GetHeight();
    const ScaleMethod method =
        bitmapScaleMethod(getMorvexSettings().bitmapScaleHighQuality, enlarge, image.HasAlpha() || image.HasMask());
    image.Rescale(width, height, qualityOf(method));
    scaled_ = std::make_unique<wxBitmap>(image);
}

void BitmapHelper::fitToSize(int width, int height) {
    if (source_ == nullptr || !source_->IsOk() || width <= 0 || height <= 0 || source_->GetWidth() <= 0 ||
        source_->GetHeight() <= 0)
        return;
    // Each axis has its own factor, so proportions may change: 32 x 16 fitted to 48 x 48 gives 1.5
    // and 3.
    const float factors[2] = {float(width) / float(source_->GetWidth()), float(height) / float(source_->GetHeight())};
    setScale(factors);
}

void BitmapHelper::setSource(const wxBitmap* source) {
    source_ = source;
    scaled_.reset();
    // Without this reset a setScale with the old factors would return early and leave the new
    // source unscaled.
    factors_[0] = factors_[1] = 1.0f;
}

void BitmapHelper::drawBitmap(wxDC& dc, int x, int y, bool useMask) const {
    const wxBitmap* bitmap = shown();
    if (bitmap != nullptr && bitmap->IsOk()) dc.DrawBitmap(*bitmap, x, y, useMask);
}

// Matches by address, not by content, so two equal bitmaps get a helper each.
BitmapHelper& findBitmapHelper(const wxBitmap& bitmap) {
    for (BitmapHelper& helper : helpers())
        if (helper.source() == &bitmap) return helper;
    return helpers().emplace_back(&bitmap);
}

// With `fixed` the target is the natural size times the factors, whatever the bitmap's own pixels:
// natural 16 at 1.5 gives 24 even from a 32-pixel source. The returned reference holds until the
// bitmap is scaled to other factors or the helpers are cleared.
const wxBitmap& scaledBitmapFor(const wxBitmap& bitmap, const wxSize& natural, const float factors[2], bool fixed) {
    BitmapHelper& helper = findBitmapHelper(bitmap);
    if (fixed) helper.fitToSize(roundAway(natural.x * double(factors[0])), roundAway(natural.y * double(factors[1])));
    else helper.setScale(factors);
    return *helper.shown();
}

void clearBitmapHelpers() { helpers().clear(); }

wxBitmap recolourBitmap(const wxBitmap& bitmap, const wxColour& colour, const wxColour& mode) {
    if (!bitmap.IsOk() || !colour.IsOk()) return bitmap;
    wxImage image = bitmap.ConvertToImage();
    unsigned char* data = image.GetData();
    const size_t pixels = size_t(image.GetWidth()) * size_t(image.GetHeight());
    const int add[3] = {colour.Red(), colour.Green(), colour.Blue()};
    if (mode == kRecolourAddSigned || mode == kRecolourAdd || mode == kRecolourMultiply) {
        for (size_t i = 0; i < pixels * 3; ++i) {
            const int channel = add[i % 3];
            // The channel byte is read as signed: 246 means -10, so 100 becomes 90.
            if (mode == kRecolourAddSigned) data[i] = clampChannel(data[i] + int(int8_t(uint8_t(channel))));
            else if (mode == kRecolourAdd) data[i] = clampChannel(data[i] + channel);
            else data[i] = clampChannel(data[i] * channel);
        }
    } else if (mode.IsOk()) {
        // A valid mode that is none of the three markers is itself the colour to replace; only
        // pixels matching it exactly change.
        image.Replace(mode.Red(), mode.Green(), mode.Blue(), colour.Red(), colour.Green(), colour.Blue());
    }
    return wxBitmap(image);
}

wxBitmap greyscaleBitmap(const wxBitmap& bitmap, const wxColour& tint, const wxColour& mode) {
    if (!bitmap.IsOk()) return bitmap;
    const Colour weights = getMorvexSettings().percentButtonGreyscale;
    // The weights are percentages, so 30 becomes 0.3. An invalid tint leaves the plain grey.
    const wxBitmap grey(bitmap.ConvertToImage().ConvertToGreyscale(weights.red / 100.0, weights.green / 100.0,
                                                                   weights.blue / 100.0));
    return tint.IsOk() ? recolourBitmap(grey, tint, mode) : grey;
}
