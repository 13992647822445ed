#pragma once
// Pictures by name: "led_green" or "messageBox\error.bmp", optionally followed by image
// modifiers ("button#invert=1#alpha=128"), looked up in the folders of "imagesPath=" (each
// a prefix joined by plain concatenation) through the path helper, so that letter case and
// "\" separators of settings written on Windows do not matter. The formats are tried in a
// fixed order (.bmp, .png, .gif, .jpg, .ico) whatever extension the name carries.
//
// One process-wide cache (ImageItemList) keeps every picture loaded once. It and its
// placeholder (a 1x1 monochrome bitmap standing for a picture that did not load) are made
// by startImageCache() once the toolkit runs, and freed by stopImageCache() before it ends;
// the batch mode never makes them.

#include "settings/Colour.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/image.h>

#include <memory>
#include <string>
#include <vector>

// The toolkit's picture formats, registered once whoever asks first (user-interface thread).
void registerImageHandlers();
// The search over all image folders: the bitmap, or null with one WARN (for a name
// beginning with "<optional>") or ERROR log line.
std::unique_ptr<wxBitmap> loadBitmapFromFile(const std::string& name);
// The same search by file name only, nothing loaded: false, with the same log line as a failed
// load (unless `logMissing` is false), when no folder holds a file of the name in any of the
// formats. Cheap enough to check the pictures of pages that are not built yet.
bool checkPictureFile(const std::string& name, bool logMissing = true);
// The search in one folder; null when no format gave a valid bitmap (nothing logged).
std::unique_ptr<wxBitmap> loadBitmapFromFile(const std::string& folder, const std::string& name);

// Applies a modifier list; a new bitmap when a modifier changed a pixel, else null (the
// given bitmap stays as it is).
std::unique_ptr<wxBitmap> applyBitmapModifiers(const wxBitmap& bitmap, const std::string& modifiers,
                                               const std::string& separator);
// One modifier ("invert=1", "transparent=RGB(255,0,255)", "alpha*=128", ...); true when it
// changed at least one pixel.
bool applyBitmapModifier(wxImage& image, const std::string& modifier);

// Pixel operations; each returns the number of pixels it handled.
enum AlphaMode : int {
    kAlphaSet = 1, kAlphaAdd = 2, kAlphaSubtract = 3, kAlphaMultiply = 4,
    kAlphaWhereEqual = 6, kAlphaWhereDifferent = 7, kAlphaWhereNotBrighter = 8, kAlphaWhereNotDarker = 9,
};
int invertImageColours(wxImage& image);
int setAlphaByColour(wxImage& image, int mode, const Colour& key, const Colour& replacement);
int setLinearAlpha(wxImage& image, const Colour& key);
int modifyAlpha(wxImage& image, int32_t value, int mode);

// A 1x1 bitmap of the colour (with alpha when it is not opaque); null for a colour not set.
std::unique_ptr<wxBitmap> bitmapFromColour(const Colour& colour);
// Draws the bitmap at every integer position of the rectangle, both ends included.
void tileBitmap(wxDC& dc, int x1, int y1, int x2, int y2, const wxBitmap* bitmap, bool useMask);

// The cache: entries in insertion order, each a name and an owned bitmap (or the
// placeholder). User-interface thread only.
class ImageItemList {
public:
    ImageItemList();
    ~ImageItemList();
    ImageItemList(const ImageItemList&) = delete;
    ImageItemList& operator=(const ImageItemList&) = delete;

    // The cached picture (name compared ignoring case), else loaded and appended; the
    // placeholder when it did not load (and then it is loaded again next time).
    const wxBitmap& get(const std::string& name);
    const wxBitmap& placeholder() const { return placeholder_; }
    bool isPlaceholder(const wxBitmap& bitmap) const { return &bitmap == &placeholder_; }
    size_t size() const { return items_.size(); }

private:
    struct Item {
        std::string name;
        std::unique_ptr<wxBitmap> bitmap;  // null: the placeholder
    };
    wxBitmap placeholder_;
    std::vector<Item> items_;
};

void startImageCache();
void stopImageCache();
// The cache, or null outside the toolkit's lifetime.
ImageItemList* getImageItemList();
// getImageItemList()->get(name); without a cache an invalid bitmap and an ERROR line.
const wxBitmap& getImageFromList(const std::string& name);
