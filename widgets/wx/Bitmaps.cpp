/*
 * Finds pictures by name, alters them by the modifiers in the name and keeps the results.
 * getImageFromList asks the cache; on a miss the cache runs the search over all folders, which
 * calls the one-folder load, and that passes the text after the first "#" to applyBitmapModifiers.
 * The modifiers work on a wxImage copy through the pixel functions, whose counts tell whether a
 * new bitmap is worth making. The cache key is the whole name, so "button" and "button#invert=1"
 * are two entries. The cache exists only between startImageCache and stopImageCache, while the
 * load functions work without it.
 */
#include "widgets/wx/Bitmaps.h"

#include "widgets/wx/BitmapHelper.h"

#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "platform/Path.h"
#include "settings/MorvexSettings.h"
#include "settings/PropertyTokenizer.h"
#include "widgets/wx/WxText.h"

#include <wx/log.h>

#include <algorithm>
#include <filesystem>

namespace {

const char kOptionalMarker[] = "<optional>";

struct Format {
    const char* extension;
    wxBitmapType type;
};
// The load and checkPictureFile both walk this table, so a new format reaches both. Its order is
// the precedence: with led.bmp and led.png in one folder, led.bmp is taken.
constexpr Format kFormats[] = {
    {".bmp", wxBITMAP_TYPE_BMP}, {".png", wxBITMAP_TYPE_PNG}, {".gif", wxBITMAP_TYPE_GIF},
    {".jpg", wxBITMAP_TYPE_JPEG}, {".ico", wxBITMAP_TYPE_ICO},
};

// The sizes are compared first because std::equal reads as many characters of b as a has. The
// casts matter as std::tolower is undefined for negative char values.
bool equalNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

int pixelCount(const wxImage& image) { return image.GetWidth() * image.GetHeight(); }

// Null until startImageCache and again after stopImageCache; getImageFromList tests for that.
std::unique_ptr<ImageItemList> cache;

}  // namespace

void registerImageHandlers() {
    // A second set would make the toolkit complain once per handler on the terminal.
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxInitAllImageHandlers();
}

std::unique_ptr<wxBitmap> loadBitmapFromFile(const std::string& folder, const std::string& nameWithModifiers) {
    registerImageHandlers();
    std::string name = nameWithModifiers;
    std::string modifiers;
    // The first "#" divides the name: "led.png#invert=1#alpha=128" gives the name "led.png" and
    // the modifiers "invert=1#alpha=128", which are split at the remaining "#" later.
    if (size_t hash = name.find('#'); hash != std::string::npos) {
        modifiers = name.substr(hash + 1);
        name.erase(hash);
    }
    // The name's own extension does not count: the formats are tried in their order.
    std::string base = name;
    // Takes off a dot with three characters after it, if at least one character stands before the
    // dot: "led.png" becomes "led", while "a.jpeg" stays whole. checkPictureFile repeats this rule
    // and must stay in step with it.
    if (base.size() >= 5 && base[base.size() - 4] == '.') base.erase(base.size() - 4);
    for (const Format& format : kFormats) {
        const std::string written = folder + base + format.extension;
        const std::string path = platform::resolvePath(written);
        // With an error code the file test reports trouble as false instead of throwing.
        std::error_code error;
        if (!std::filesystem::is_regular_file(path, error)) continue;
        auto bitmap = std::make_unique<wxBitmap>();
        {
            wxLogNull quiet;  // a damaged file is a failed load, not a box
            bitmap->LoadFile(toWxString(path), format.type);
        }
        // A file that does not decode does not end the search; the next format in the table gets
        // its turn.
        if (!bitmap->IsOk()) continue;
        logPrintf("INFO  WidgetHelper::loadBitmapFromFile(%s) succeeded, full filename=(%s)\n",
                  nameWithModifiers.c_str(), written.c_str());
        if (!modifiers.empty()) {
            // Null means that no modifier changed a pixel, and then the picture is returned as
            // loaded.
            if (auto modified = applyBitmapModifiers(*bitmap, modifiers, "#")) return modified;
        }
        return bitmap;
    }
    return nullptr;
}

namespace {

// A picture's name as given: the "<optional>" marker taken off, and the folders of
// "imagesPath=" it is looked for in.
struct PictureSearch {
    explicit PictureSearch(const std::string& nameAsGiven) : name(nameAsGiven) {
        // rfind from position 0 can match only at the start, so this is a "begins with" test; a
        // marker further inside the name is left alone.
        optional = name.rfind(kOptionalMarker, 0) == 0;
        if (optional) name.erase(0, sizeof(kOptionalMarker) - 1);
        // Empty items stay: "pictures\;" also looks in the working folder.
        folders = splitString(getMorvexSettings().imagesPath, ";");
        // Guarantees at least one round of the search; the empty prefix leaves the bare name.
        if (folders.empty()) folders.push_back(std::string());
    }
    std::string name;
    bool optional = false;
    std::vector<std::string> folders;
};

void logPictureMissing(const std::string& nameAsGiven, bool optional) {
    logPrintf("%s WidgetHelper::loadBitmapFromFile(%s) failed! paths=(%s)\n", optional ? "WARN " : "ERROR",
              nameAsGiven.c_str(), getMorvexSettings().imagesPath.c_str());
}

}  // namespace

// The first folder that yields a valid bitmap wins. A failure is logged once, after the last
// folder, with the name as the caller gave it, marker and modifiers included.
std::unique_ptr<wxBitmap> loadBitmapFromFile(const std::string& nameAsGiven) {
    const PictureSearch search(nameAsGiven);
    for (const std::string& folder : search.folders) {
        if (auto bitmap = loadBitmapFromFile(folder, search.name)) return bitmap;
    }
    logPictureMissing(nameAsGiven, search.optional);
    return nullptr;
}

// Tests only that a file exists, so a damaged picture passes here and can still fail to load.
bool checkPictureFile(const std::string& nameAsGiven, bool logMissing) {
    const PictureSearch search(nameAsGiven);
    // Without a "#" find gives npos, and substr then takes the whole name.
    std::string base = search.name.substr(0, search.name.find('#'));
    if (base.size() >= 5 && base[base.size() - 4] == '.') base.erase(base.size() - 4);
    for (const std::string& folder : search.folders) {
        for (const Format& format : kFormats) {
            std::error_code error;
            if (std::filesystem::is_regular_file(platform::resolvePath(folder + base + format.extension), error))
                return true;
        }
    }
    if (logMissing) logPictureMissing(nameAsGiven, search.optional);
    return false;
}

std::unique_ptr<wxBitmap> applyBitmapModifiers(const wxBitmap& bitmap, const std::string& modifiers,
                                               const std::string& separator) {
    if (!bitmap.IsOk() || modifiers.empty()) return nullptr;
    wxImage image = bitmap.ConvertToImage();
    bool changed = false;
    // The items run in their order, each on the result of those before:
    // "invert=1#transparent=RGB(0,0,0)" first turns white into black and then clears it. The |=
    // does not short-circuit, so an earlier change does not keep later items from running.
    for (const std::string& item : splitQuoted(modifiers, separator)) changed |= applyBitmapModifier(image, item);
    if (!changed) return nullptr;
    return std::make_unique<wxBitmap>(image);
}

bool applyBitmapModifier(wxImage& image, const std::string& item) {
    KeyValueExtractor extractor;
    KeyValueExtractor::Options anchored;
    anchored.anchored = true;
    auto present = [&](std::string_view key) {
        std::string ignored;
        return extractor.extractString(item, key, ignored, anchored);
    };
    auto colourOf = [&](std::string_view key) {
        Colour colour;
        parseColour(extractor, item, key, colour);
        return colour;
    };
    // Read as every number of a key=value text: decimal ("010" is ten), "0x" or true/false.
    auto numberOf = [&](std::string_view key) {
        int32_t value = 0;
        extractor.extractInt(item, key, value);
        return value;
    };
    // Matching pixels lose their colour as well as their alpha: they become black with alpha 0.
    const Colour cleared = Colour::rgb(0, 0, 0, 0);
    static constexpr struct {
        const char* key;
        int mode;
    } byColour[] = {{"transparent=", kAlphaWhereEqual},
                    {"transparent!=", kAlphaWhereDifferent},
                    {"transparent<=", kAlphaWhereNotBrighter},
                    {"transparent>=", kAlphaWhereNotDarker}};
    static constexpr struct {
        const char* key;
        int mode;
    } byNumber[] = {{"alpha=", kAlphaSet}, {"alpha+=", kAlphaAdd}, {"alpha-=", kAlphaSubtract}, {"alpha*=", kAlphaMultiply}};

    // One item does one operation: the first key found decides and returns, so the order of these
    // tests is the precedence.
    if (present("invert=")) return invertImageColours(image) > 0;
    for (const auto& entry : byColour) {
        if (present(entry.key)) return setAlphaByColour(image, entry.mode, colourOf(entry.key), cleared) > 0;
    }
    if (present("linearalpha=")) return setLinearAlpha(image, colourOf("linearalpha=")) > 0;
    for (const auto& entry : byNumber) {
        if (present(entry.key)) return modifyAlpha(image, numberOf(entry.key), entry.mode) > 0;
    }
    return false;
}

// Alpha is not touched. Each channel v becomes 255 - v (200 gives 55), so a second run restores
// the picture.
int invertImageColours(wxImage& image) {
    unsigned char* rgb = image.GetData();
    const int count = pixelCount(image);
    for (int i = 0; i < count * 3; ++i) rgb[i] = static_cast<unsigned char>(255 - rgb[i]);
    return count;
}

int setAlphaByColour(wxImage& image, int mode, const Colour& key, const Colour& replacement) {
    if (!image.HasAlpha() && replacement.alpha != 255) image.InitAlpha();  // the others stay opaque
    unsigned char* rgb = image.GetData();
    // Fetched after InitAlpha, which creates the buffer. It stays null for an opaque replacement
    // on a picture without alpha, and then only the colour is written.
    unsigned char* alpha = image.HasAlpha() ? image.GetAlpha() : nullptr;
    int matching = 0;
    for (int i = 0; i < pixelCount(image); ++i) {
        unsigned char* p = rgb + 3 * i;
        bool match = false;
        switch (mode) {
        case kAlphaWhereEqual: match = p[0] == key.red && p[1] == key.green && p[2] == key.blue; break;
        // One differing channel is enough here, whereas the two ordered modes below need all
        // three: for the key (100,100,100), (90,100,80) is "not brighter" but (90,101,80) is not.
        case kAlphaWhereDifferent: match = p[0] != key.red || p[1] != key.green || p[2] != key.blue; break;
        case kAlphaWhereNotBrighter: match = p[0] <= key.red && p[1] <= key.green && p[2] <= key.blue; break;
        case kAlphaWhereNotDarker: match = p[0] >= key.red && p[1] >= key.green && p[2] >= key.blue; break;
        default: break;
        }
        if (!match) continue;
        ++matching;
        p[0] = replacement.red;
        p[1] = replacement.green;
        p[2] = replacement.blue;
        if (alpha != nullptr) alpha[i] = replacement.alpha;
    }
    return matching;
}

int setLinearAlpha(wxImage& image, const Colour& key) {
    if (!image.HasAlpha()) image.InitAlpha();
    const unsigned char* rgb = image.GetData();
    unsigned char* alpha = image.GetAlpha();
    const int keySum = key.red + key.green + key.blue;
    int darker = 0;
    for (int i = 0; i < pixelCount(image); ++i) {
        const unsigned char* p = rgb + 3 * i;
        // Only a pixel below the key in every channel fades; one channel that reaches the key
        // makes it opaque, whatever alpha it had before.
        if (p[0] < key.red && p[1] < key.green && p[2] < key.blue) {
            ++darker;
            const int sum = p[0] + p[1] + p[2];
            // The alpha is the pixel's share of the key's channel sum: for the key (200,200,200)
            // the pixel (100,100,100) gets 300 * 255 / 600 = 127. The sum is below keySum here, so
            // the result stays under 255.
            alpha[i] = static_cast<unsigned char>(sum == 0 || keySum == 0 ? 0 : sum * 255 / keySum);
        } else {
            alpha[i] = 255;
        }
    }
    return darker;
}

int modifyAlpha(wxImage& image, int32_t value, int mode) {
    if (mode < kAlphaSet || mode > kAlphaMultiply) return 0;
    // Only the low byte counts: 256 acts as 0 and -1 as 255.
    const int v = value & 0xFF;
    const int count = pixelCount(image);
    if (!image.HasAlpha()) {
        // Nothing to combine with: the fill an opaque picture would give.
        image.InitAlpha();
        // kAlphaSet takes v itself. For v = 128 adding gives 255, subtracting 127 and multiplying
        // 127, the same as the loop below makes of an alpha of 255.
        int fill = v;
        if (mode == kAlphaAdd) fill = 255;
        if (mode == kAlphaSubtract) fill = 255 - v;
        if (mode == kAlphaMultiply) fill = v * 255 / 256;
        std::fill_n(image.GetAlpha(), count, static_cast<unsigned char>(fill));
        return count;
    }
    unsigned char* alpha = image.GetAlpha();
    for (int i = 0; i < count; ++i) {
        int a = alpha[i];
        switch (mode) {
        case kAlphaSet: a = v; break;
        case kAlphaAdd: a = std::min(a + v, 255); break;
        case kAlphaSubtract: a = std::max(a - v, 0); break;
        // The shift divides by 256 and drops the fraction: 255 with v = 128 gives 32640 >> 8 =
        // 127.
        case kAlphaMultiply: a = (a * v) >> 8; break;
        }
        alpha[i] = static_cast<unsigned char>(a);
    }
    return count;
}

std::unique_ptr<wxBitmap> bitmapFromColour(const Colour& colour) {
    if (!colour.isSet()) return nullptr;
    wxImage image(1, 1);
    image.SetRGB(0, 0, colour.red, colour.green, colour.blue);
    if (colour.alpha != 255) {
        image.InitAlpha();
        image.SetAlpha(0, 0, colour.alpha);
    }
    return std::make_unique<wxBitmap>(image);
}

void tileBitmap(wxDC& dc, int x1, int y1, int x2, int y2, const wxBitmap* bitmap, bool useMask) {
    if (bitmap == nullptr || !bitmap->IsOk()) return;
    // The corners may come in either order. The step is one pixel whatever the bitmap's size, so
    // (0,0) to (2,1) makes 3 * 2 = 6 draws.
    for (int x = std::min(x1, x2); x <= std::max(x1, x2); ++x) {
        for (int y = std::min(y1, y2); y <= std::max(y1, y2); ++y) dc.DrawBitmap(*bitmap, x, y, useMask);
    }
}

ImageItemList::ImageItemList() : placeholder_(1, 1, 1) {}

ImageItemList::~ImageItemList() = default;

// The returned reference outlives later additions: items_ may move its entries when it grows, but
// each bitmap stays at its own heap address. The scaled copies rely on these addresses, so entries
// must not be dropped while the cache is in use.
const wxBitmap& ImageItemList::get(const std::string& name) {
    for (const Item& item : items_) {
        if (item.bitmap != nullptr && equalNoCase(item.name, name)) {
            logPrintf("INFO  ImageItemList::get(%s) found in list\n", name.c_str());
            return *item.bitmap;
        }
    }
    // A failed load stays in the list as a placeholder entry and is never a hit.
    Item item;
    item.bitmap = loadBitmapFromFile(name);
    item.name = name;
    items_.push_back(std::move(item));
    // Read from the list, since item has given up its bitmap in the move.
    return items_.back().bitmap != nullptr ? *items_.back().bitmap : placeholder_;
}

void startImageCache() {
    // A repeated call keeps the existing cache, and with it the references already handed out.
    if (cache == nullptr) cache = std::make_unique<ImageItemList>();
}

// The scaled copies point at the cache's pictures: they go first.
void stopImageCache() {
    clearBitmapHelpers();
    cache.reset();
}

ImageItemList* getImageItemList() { return cache.get(); }

const wxBitmap& getImageFromList(const std::string& name) {
    if (cache == nullptr) {
        logPrintf("ERROR image (%s) asked for without the image cache\n", name.c_str());
        return wxNullBitmap;
    }
    return cache->get(name);
}
