// Pictures by name from a temporary image folder written the way Windows-made settings name
// them, their modifiers, and the cache.

#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/ImageRecolour.h"

#include <wx/image.h>

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// The tests look pictures up by name in a temporary folder, apply modifiers to them and check the
// cache that keeps them. The fixture writes five small one-colour pictures, points the global
// imagesPath at their folders and starts the cache, so the colour of a loaded bitmap tells which
// file it came from. loadBitmapFromFile gives the caller a bitmap of its own, while
// getImageFromList hands out a reference held by the cache. Settings and cache are global, so
// TearDown has to undo both. The tests after the fixture's start the cache themselves or work on
// colours and images alone.
void writeImage(const std::string& path, unsigned char r, unsigned char g, unsigned char b, wxBitmapType type) {
    wxInitAllImageHandlers();
    wxImage image(4, 3);
    image.SetRGB(wxRect(0, 0, 4, 3), r, g, b);
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), type)) << path;
}

// One pixel stands for the whole picture because writeImage fills its 4 x 3 pixels with a single
// colour; (1, 1) lies inside that size.
wxImage::RGBValue pixel(const wxBitmap& bitmap) {
    wxImage image = bitmap.ConvertToImage();
    return {image.GetRed(1, 1), image.GetGreen(1, 1), image.GetBlue(1, 1)};
}

class BitmapsTest : public testing::Test {
protected:
    // The folders come first because saving does not create them. A failed save in writeImage
    // returns from that helper only: SetUp runs on, and gtest then skips the test body but still
    // calls TearDown.
    void SetUp() override {
        std::filesystem::create_directories(dir.file("images/messagebox"));
        std::filesystem::create_directories(dir.file("more"));
        writeImage(dir.file("images/led_red.bmp"), 255, 0, 0, wxBITMAP_TYPE_BMP);
        // led.bmp is blue and led.png green under the same base name, so the colour shows which
        // extension won.
        writeImage(dir.file("images/led.bmp"), 0, 0, 255, wxBITMAP_TYPE_BMP);
        writeImage(dir.file("images/led.png"), 0, 255, 0, wxBITMAP_TYPE_PNG);
        writeImage(dir.file("images/messagebox/error.png"), 200, 100, 50, wxBITMAP_TYPE_PNG);
        writeImage(dir.file("more/logo.png"), 10, 20, 30, wxBITMAP_TYPE_PNG);
        // Kept before the next assignment overwrites the global setting, so that TearDown can put
        // it back.
        savedPath = getMorvexSettings().imagesPath;
        // Written as settings from Windows write it: other case, backslashes, two folders.
        getMorvexSettings().imagesPath = dir.path() + "/Images\\;" + dir.path() + "/More\\";
        startImageCache();
    }
    // Runs after a failed assertion too. ImageCacheLifetime expects no cache when it begins, so a
    // cache left running here would break it.
    void TearDown() override {
        stopImageCache();
        getMorvexSettings().imagesPath = savedPath;
    }
    TempDir dir;
    std::string savedPath;
};

TEST_F(BitmapsTest, NamesDifferingInCaseSeparatorAndExtensionAreFound) {
    struct Case {
        const char* name;
        wxImage::RGBValue colour;
    } cases[] = {
        {"Led_Red.BMP", {255, 0, 0}},
        {"led_red", {255, 0, 0}},
        {"led.png", {0, 0, 255}},  // the given extension is dropped and .bmp comes first
        {"MessageBox\\Error.bmp", {200, 100, 50}},
        {"LOGO", {10, 20, 30}},  // second folder
    };
    for (const Case& c : cases) {
        std::unique_ptr<wxBitmap> bitmap = loadBitmapFromFile(c.name);
        // Must end the test on null, since the next line dereferences the bitmap.
        ASSERT_NE(bitmap, nullptr) << c.name;
        const wxImage::RGBValue got = pixel(*bitmap);
        EXPECT_EQ(got.red, c.colour.red) << c.name;
        EXPECT_EQ(got.green, c.colour.green) << c.name;
        EXPECT_EQ(got.blue, c.colour.blue) << c.name;
    }
}

TEST_F(BitmapsTest, ModifiersChangeThePixels) {
    // Modifiers follow the name, each after a "#". invert turns red (255,0,0) into (0,255,255);
    // alpha=128 then gives the BMP, written without alpha, a channel holding 128.
    std::unique_ptr<wxBitmap> bitmap = loadBitmapFromFile("Led_Red#invert=1#alpha=128");
    ASSERT_NE(bitmap, nullptr);
    wxImage image = bitmap->ConvertToImage();
    EXPECT_EQ(image.GetRed(0, 0), 0);
    EXPECT_EQ(image.GetGreen(0, 0), 255);
    EXPECT_EQ(image.GetBlue(0, 0), 255);
    ASSERT_TRUE(image.HasAlpha());
    EXPECT_EQ(image.GetAlpha(0, 0), 128);

    // The whole picture has the key colour, so a pixel picked anywhere, here (2, 2), must come out
    // with alpha 0.
    std::unique_ptr<wxBitmap> keyed = loadBitmapFromFile("led_red#transparent=RGB(255,0,0)");
    ASSERT_NE(keyed, nullptr);
    wxImage keyedImage = keyed->ConvertToImage();
    ASSERT_TRUE(keyedImage.HasAlpha());
    EXPECT_EQ(keyedImage.GetAlpha(2, 2), 0);
}

TEST_F(BitmapsTest, AlphaArithmeticUsesTheLowByteAndSaturates) {
    struct Case {
        int start;
        const char* modifier;
        int expected;
    } cases[] = {
        {200, "alpha+=100", 255}, {100, "alpha-=250", 0}, {100, "alpha+=300", 144},
        {200, "alpha*=128", 100}, {17, "alpha=511", 255},
        // Numbers read as in every key=value text: "010" is ten, never octal.
        {200, "alpha=010", 10}, {200, "alpha-=010", 190}, {200, "alpha=0x20", 32}, {200, "alpha=true", 1},
    };
    // The low byte is taken before the sum: 300 is 256 + 44, so 100 += 300 gives 144, and 511 sets
    // 255. The result is then clamped: 200 + 100 stops at 255 and 100 - 250 at 0.
    for (const Case& c : cases) {
        wxImage image(2, 2);
        image.InitAlpha();
        // Alpha is a plane of its own with one byte per pixel, so a 2 x 2 image has 4. InitAlpha
        // must come first, as without it there is no plane to fill.
        std::fill_n(image.GetAlpha(), 4, static_cast<unsigned char>(c.start));
        EXPECT_TRUE(applyBitmapModifier(image, c.modifier)) << c.modifier;
        EXPECT_EQ(image.GetAlpha(1, 1), c.expected) << c.modifier;
    }
    wxImage opaque(2, 2);
    EXPECT_TRUE(applyBitmapModifier(opaque, "alpha-=55"));
    EXPECT_EQ(opaque.GetAlpha(0, 0), 200);  // no alpha before: filled with 255 - value
    // An unknown key is refused with false, and the image must not gain an alpha channel on the
    // way.
    wxImage untouched(2, 2);
    EXPECT_FALSE(applyBitmapModifier(untouched, "brightness=3"));
    EXPECT_FALSE(untouched.HasAlpha());
}

// Every item of "imagesPath=" is a folder prefix, an empty one included: the name then stands
// for itself (relative to the working folder).
TEST_F(BitmapsTest, EmptyFolderItemsAreSearchedToo) {
    // An absolute path without extension: it leads to the picture only when nothing is put in
    // front of it. So a case finds it just when its list has an empty item, be it last, first, in
    // the middle or the whole setting. The last case has no such item and finds nothing.
    const std::string logo = dir.file("more/logo");
    struct Case {
        std::string imagesPath;
        bool found;
    } cases[] = {
        {dir.path() + "/Images\\;", true},
        {";" + dir.path() + "/Images\\", true},
        {dir.path() + "/Images\\;;" + dir.path() + "/Images\\", true},
        {"", true},
        {dir.path() + "/Images\\", false},
    };
    for (const Case& c : cases) {
        // Takes effect at once although the cache was started with another value: the folders are
        // read from the setting at each load.
        getMorvexSettings().imagesPath = c.imagesPath;
        EXPECT_EQ(loadBitmapFromFile(logo) != nullptr, c.found) << "imagesPath=" << c.imagesPath;
    }
}

TEST_F(BitmapsTest, SecondLookupComesFromTheCacheWithoutTheDisk) {
    LogCapture log;
    const wxBitmap& first = getImageFromList("Led_Red.BMP");
    ASSERT_TRUE(first.IsOk());
    ASSERT_FALSE(getImageItemList()->isPlaceholder(first));
    std::filesystem::remove(dir.file("images/led_red.bmp"));  // a reload would fail now
    const wxBitmap& second = getImageFromList("led_red.bmp");
    // Equal addresses prove that the stored bitmap itself came back, not an equal copy. The two
    // names differ in case alone and must share one entry, hence the size of 1, which leaves the
    // placeholder uncounted.
    EXPECT_EQ(&second, &first);
    EXPECT_EQ(getImageItemList()->size(), 1u);
    EXPECT_NE(log.text().find("INFO  ImageItemList::get(led_red.bmp) found in list\n"), std::string::npos);
}

TEST_F(BitmapsTest, MissingPictureGivesThePlaceholderAndOneLogLinePerAttempt) {
    LogCapture log;
    // A missing picture still gives a usable reference, so callers have to ask isPlaceholder to
    // notice the failure.
    const wxBitmap& missing = getImageFromList("nothere");
    EXPECT_TRUE(getImageItemList()->isPlaceholder(missing));
    // The line quotes imagesPath exactly as configured, with its backslashes and semicolon, not
    // the folder names found on disk.
    const std::string expected = "ERROR WidgetHelper::loadBitmapFromFile(nothere) failed! paths=(" +
                                 getMorvexSettings().imagesPath + ")\n";
    EXPECT_EQ(log.take(), expected);
    // A failed load is never a hit: it is tried again.
    getImageFromList("nothere");
    EXPECT_EQ(log.take(), expected);
    // The "<optional>" prefix lowers the log line from ERROR to WARN and stays in the logged name;
    // the result is null all the same.
    EXPECT_EQ(loadBitmapFromFile("<optional>logo2"), nullptr);
    EXPECT_NE(log.take().find("WARN  WidgetHelper::loadBitmapFromFile(<optional>logo2) failed!"), std::string::npos);
}

TEST(ImageCacheLifetime, MadeAfterStartAndFreedBeforeTheEnd) {
    // This test does without the fixture, so no cache runs yet and the list is null.
    EXPECT_EQ(getImageItemList(), nullptr);
    LogCapture log;
    // Without the cache there is no placeholder to hand out: the caller gets an invalid bitmap and
    // the log an error.
    EXPECT_FALSE(getImageFromList("led").IsOk());
    EXPECT_NE(log.text().find("ERROR image (led) asked for without the image cache"), std::string::npos);
    startImageCache();
    ASSERT_NE(getImageItemList(), nullptr);
    // The placeholder is a valid bitmap, one pixel wide, so IsOk alone cannot tell it from a real
    // picture.
    EXPECT_TRUE(getImageItemList()->placeholder().IsOk());
    EXPECT_EQ(getImageItemList()->placeholder().GetWidth(), 1);
    stopImageCache();
    EXPECT_EQ(getImageItemList(), nullptr);
}

TEST(BitmapFromColour, OneByOneWithAlphaOnlyWhenNeeded) {
    // A default Colour stands for no colour and gives no bitmap, unlike an opaque or translucent
    // one.
    EXPECT_EQ(bitmapFromColour(Colour{}), nullptr);
    auto opaque = bitmapFromColour(Colour::rgb(1, 2, 3));
    ASSERT_NE(opaque, nullptr);
    EXPECT_EQ(opaque->GetSize(), wxSize(1, 1));
    EXPECT_FALSE(opaque->ConvertToImage().HasAlpha());
    auto translucent = bitmapFromColour(Colour::rgb(1, 2, 3, 77));
    ASSERT_NE(translucent, nullptr);
    EXPECT_EQ(translucent->ConvertToImage().GetAlpha(0, 0), 77);
}

// Tinting: the key from a pixel of a picture without alpha; a picture with alpha loses it and
// its transparent parts take the colour; an empty picture gives none.
TEST(RecolourImageTest, KeyPixelAlphaAndEmptyPictures) {
    wxImage plain(2, 1);
    plain.SetRGB(0, 0, 255, 255, 255);
    plain.SetRGB(1, 0, 10, 20, 30);
    // The white pixel at (0, 0) supplies the key: it turns blue, while (10,20,30) differs from it
    // and stays.
    std::unique_ptr<wxImage> tinted = recolourImage(plain, Colour::rgb(0, 0, 255), 0, 0, 0);
    ASSERT_NE(tinted, nullptr);
    EXPECT_EQ(tinted->GetBlue(0, 0), 255);
    EXPECT_EQ(tinted->GetRed(0, 0), 0);
    EXPECT_EQ(tinted->GetRed(1, 0), 10);

    // Both pixels have the same RGB, so a comparison with a key colour would tint both. That the
    // second keeps its blue of 30 shows that alpha decided.
    wxImage withAlpha(2, 1);
    withAlpha.SetRGB(0, 0, 10, 20, 30);
    withAlpha.SetRGB(1, 0, 10, 20, 30);
    withAlpha.InitAlpha();
    withAlpha.SetAlpha(0, 0, 0);
    withAlpha.SetAlpha(1, 0, 255);
    tinted = recolourImage(withAlpha, Colour::rgb(0, 0, 255), 0, 0, 0);
    ASSERT_NE(tinted, nullptr);
    EXPECT_FALSE(tinted->HasAlpha());
    EXPECT_EQ(tinted->GetBlue(0, 0), 255);
    EXPECT_EQ(tinted->GetBlue(1, 0), 30);

    EXPECT_EQ(recolourImage(wxImage(), Colour::rgb(0, 0, 255), 0, 0, 0), nullptr);
}

}  // namespace
