#pragma once
// Pictures that follow the window scaling, and their recoloured variants. A BitmapHelper
// keeps a source picture (owned by the image cache) and a copy at the current scale
// factors; one process-wide record per source picture serves every control that shows it,
// so a picture on twenty LEDs is scaled once. Recolouring and greyscale tinting make the
// state pictures of clickable pictures (disabled, hover, normal; off and on).
//
// User-interface thread only; the records live until clearBitmapHelpers (before the
// toolkit ends).

#include "widgets/WidgetMixins.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/dc.h>
#include <wx/window.h>

#include <cstdint>
#include <memory>

// How a picture is resampled: "bitmapScaleHighQuality=" holds one digit per case (ones:
// shrink without alpha, tens: enlarge without alpha, hundreds: shrink with alpha,
// thousands: enlarge with alpha); 2 high quality, 3 bicubic, 4 box, else normal. The
// setting 1 stands for 22.
enum class ScaleMethod { kNormal, kHighQuality, kBicubic, kBox };
ScaleMethod bitmapScaleMethod(int32_t setting, bool enlarge, bool hasAlpha);

class BitmapHelper : public SetScaleItem {
public:
    explicit BitmapHelper(const wxBitmap* source = nullptr) : source_(source) {}

    // Scales the source by the factors (sizes rounded half away from zero); the source
    // itself serves at its own size or for a target of 0 pixels.
    void setScale(const float factors[2]) override;
    // Factors that make the source exactly width x height.
    void fitToSize(int width, int height);
    void setSource(const wxBitmap* source);
    // The scaled picture, else the source (null when there is none).
    const wxBitmap* shown() const { return scaled_ ? scaled_.get() : source_; }
    const wxBitmap* source() const { return source_; }
    void drawBitmap(wxDC& dc, int x, int y, bool useMask) const;

private:
    const wxBitmap* source_;
    std::unique_ptr<wxBitmap> scaled_;
    float factors_[2] = {1.0f, 1.0f};
};

// A page's background picture at the page's scale factors: scaled once when the factors
// change, so that painting the page only draws it.
class BackgroundHelper : public BitmapHelper {
public:
    using BitmapHelper::BitmapHelper;
};

// The process-wide record of a source picture, made on first use.
BitmapHelper& findBitmapHelper(const wxBitmap& bitmap);
// The picture to show for a control of `natural` size at the window's factors: a control of
// fixed size fits the picture to its scaled size, any other scales the picture itself.
const wxBitmap& scaledBitmapFor(const wxBitmap& bitmap, const wxSize& natural, const float factors[2], bool fixed);
// Frees every record (and the pictures they own); before the toolkit ends.
void clearBitmapHelpers();

// The recolouring modes of the "where" colour of a look: add signed, multiply, add.
inline const wxColour kRecolourAddSigned(1, 1, 2);
inline const wxColour kRecolourMultiply(1, 1, 3);
inline const wxColour kRecolourAdd(1, 1, 4);
// The picture recoloured by `colour` in the mode; any other (or no) mode colour replaces the
// pixels of exactly the mode colour by `colour`. Alpha stays as it was.
wxBitmap recolourBitmap(const wxBitmap& bitmap, const wxColour& colour, const wxColour& mode);
// The picture in grey ("percentButtonGreyscale=" weights), then tinted like recolourBitmap
// when the tint is valid.
wxBitmap greyscaleBitmap(const wxBitmap& bitmap, const wxColour& tint, const wxColour& mode);
