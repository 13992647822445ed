#include "scope/wx/TraceRenderer.h"

#include "scope/TraceGeometry.h"

#include <gtest/gtest.h>
#include <wx/image.h>

#include <climits>
#include <cmath>
#include <string>
#include <vector>

namespace {

// A small bitmap keeps each picture readable in a failure message: 60 x 40, zero at row 20.
constexpr int kWidth = 60;
constexpr int kHeight = 40;

const wxColour kBack(0, 0, 0);
const wxColour kGrid(0, 0, 128);
const wxColour kZero(128, 128, 128);
const wxColour kRed(255, 0, 0);
const wxColour kGreen(0, 255, 0);
const wxColour kPink(255, 100, 100);

Colour colourOf(const wxColour& c) { return Colour::rgb(c.Red(), c.Green(), c.Blue()); }

// The expected picture, built pixel by pixel from what the traces must look like.
struct Picture {
    std::vector<wxColour> pixels = std::vector<wxColour>(kWidth * kHeight, kBack);
    void set(int x, int y, const wxColour& c) {
        if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels[static_cast<size_t>(y * kWidth + x)] = c;
    }
    void row(int y, int x0, int x1, const wxColour& c) {
        for (int x = x0; x <= x1; ++x) set(x, y, c);
    }
    void column(int x, int y0, int y1, const wxColour& c) {
        for (int y = y0; y <= y1; ++y) set(x, y, c);
    }
    const wxColour& at(int x, int y) const { return pixels[static_cast<size_t>(y * kWidth + x)]; }
};

char symbol(const wxColour& c) {
    if (c == kBack) return '.';
    if (c == kGrid) return ':';
    if (c == kZero) return '-';
    if (c == kRed) return 'R';
    if (c == kGreen) return 'G';
    if (c == kPink) return 'P';
    return '?';
}

wxColour pixelOf(const wxImage& image, int x, int y) {
    return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
}

std::string drawing(const wxImage& image) {
    std::string text;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) text += symbol(pixelOf(image, x, y));
        text += '\n';
    }
    return text;
}

std::string drawing(const Picture& picture) {
    std::string text;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) text += symbol(picture.at(x, y));
        text += '\n';
    }
    return text;
}

::testing::AssertionResult samePicture(const wxBitmap& bitmap, const Picture& expected) {
    const wxImage image = bitmap.ConvertToImage();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            if (pixelOf(image, x, y) != expected.at(x, y)) {
                return ::testing::AssertionFailure() << "first difference at (" << x << ", " << y << ")\nexpected:\n"
                                                     << drawing(expected) << "drawn:\n" << drawing(image);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

class TraceRendererTest : public ::testing::Test {
protected:
    TraceRendererTest() : bitmap(kWidth, kHeight) {
        view.background = colourOf(kBack);
        view.grid = colourOf(kGrid);
        view.zeroLine = colourOf(kZero);
        view.zero = false;
        view.zoomX = 0.1f;  // grid columns every 10 pixels; rows only at the bottom edge
        view.xstep = 100.0f;  // samples 10 pixels apart at that zoom
        addChannel(0, 0, kRed);
    }

    void addChannel(int channel, int column, const wxColour& colour, int udiv = 100) {
        ScopeChannelView& c = view.channels[static_cast<size_t>(channel)];
        c.hasSource = true;
        c.column = column;
        c.udiv = udiv;
        c.colour = colourOf(colour);
    }

    void setData(std::vector<int32_t> values, uint32_t channels) {
        block = SampleBlock(static_cast<uint32_t>(values.size()));
        block.values = std::move(values);
        block.count = static_cast<uint32_t>(block.values.size());
        block.channels = channels;
    }

    void render() {
        renderer.renderGrid(bitmap, view, false);
        renderer.renderTraces(bitmap, block, view, kHeight, wxNullFont);
    }

    Picture gridPicture() const {
        Picture p;
        for (int x = 0; x < kWidth; x += 10) p.column(x, 0, kHeight - 1, kGrid);
        return p;
    }

    wxBitmap bitmap;
    ScopeView view;
    SampleBlock block;
    TraceRenderer renderer;
};

}  // namespace

TEST_F(TraceRendererTest, GridZeroLineAndNoTracesWithoutData) {
    view.zero = true;
    render();
    Picture expected = gridPicture();
    expected.row(20, 0, kWidth - 1, kZero);
    EXPECT_TRUE(samePicture(bitmap, expected));
}

TEST_F(TraceRendererTest, JoinedSamplesAreOnePolylinePerChannel) {
    addChannel(1, 1, kGreen);
    // Channel 1 (red): 5, 5, 5, 5 -> row 15; channel 2 (green): -10 twice, then the block ends
    // for it at the same instants -> row 30.
    setData({5, -10, 5, -10, 5, -10, 5, -10}, 2);
    render();
    Picture expected = gridPicture();
    expected.row(15, 0, 30, kRed);
    expected.row(30, 0, 30, kGreen);
    EXPECT_TRUE(samePicture(bitmap, expected));
}

TEST_F(TraceRendererTest, PointsAloneAreSinglePixelsOrDotsThePenWide) {
    view.join = false;
    setData({5, 0, -5}, 1);
    render();
    Picture expected = gridPicture();
    expected.set(0, 15, kRed);
    expected.set(10, 20, kRed);
    expected.set(20, 25, kRed);
    EXPECT_TRUE(samePicture(bitmap, expected));

    // Point mode 1: dots two pixels across around each sample, nothing beyond them.
    view.pointMode = 2;
    render();
    const wxImage image = bitmap.ConvertToImage();
    for (const ScopePoint& sample : {ScopePoint{10, 20}, ScopePoint{20, 25}}) {
        int count = 0;
        for (int y = sample.y - 4; y <= sample.y + 4; ++y) {
            for (int x = sample.x - 4; x <= sample.x + 4; ++x) {
                if (pixelOf(image, x, y) != kRed) continue;
                ++count;
                EXPECT_LE(std::abs(x - sample.x), 2) << drawing(image);
                EXPECT_LE(std::abs(y - sample.y), 2) << drawing(image);
            }
        }
        EXPECT_GE(count, 9) << drawing(image);  // at least the 3 x 3 core of the 5-pixel dot
    }
}

TEST_F(TraceRendererTest, LinesAndPointsTogetherDrawAThickPolyline) {
    view.lineMode = 1;  // 3 pixels wide
    setData({5, 5, 5}, 1);
    render();
    Picture expected = gridPicture();
    for (int y = 14; y <= 16; ++y) expected.row(y, 0, 20, kRed);
    const wxImage image = bitmap.ConvertToImage();
    // The round ends of a wide pen may add a pixel past the last sample; the middle is exact.
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x <= 20; ++x) {
            ASSERT_EQ(pixelOf(image, x, y), expected.at(x, y)) << x << "," << y << "\n" << drawing(image);
        }
    }
}

TEST_F(TraceRendererTest, ZoomScalesBothDirectionsAroundTheZeroRow) {
    view.zoomX = 0.2f;  // grid every 20 pixels, samples 20 apart
    view.zoomY = 2;
    view.channels[0].pos = -2;
    setData({5, 5, 5}, 1);
    render();
    Picture expected;
    for (int x = 0; x < kWidth; x += 20) expected.column(x, 0, kHeight - 1, kGrid);
    expected.row(20 - (5 - 2) * 2, 0, 40, kRed);
    EXPECT_TRUE(samePicture(bitmap, expected));
}

TEST_F(TraceRendererTest, ValuesFarOutsideAreClampedAndStillLeaveTheScreenStraightUp) {
    setData({0, INT_MAX, INT_MAX, INT_MIN}, 1);
    render();
    const wxImage image = bitmap.ConvertToImage();
    // From (0, 20) the trace leaves through the top edge within the first column or two.
    for (int y = 0; y <= 20; ++y) {
        bool found = false;
        for (int x = 0; x <= 1; ++x) found = found || pixelOf(image, x, y) == kRed;
        EXPECT_TRUE(found) << "row " << y << "\n" << drawing(image);
    }
    for (int x = 2; x < 20; ++x) {
        for (int y = 0; y < kHeight; ++y) ASSERT_NE(pixelOf(image, x, y), kRed) << x << "," << y << "\n" << drawing(image);
    }
}

TEST_F(TraceRendererTest, InvertedSchemeOnALightBackgroundAndOverKeepsThePicture) {
    view.background = Colour::rgb(255, 255, 255);
    view.grid = Colour::rgb(255, 255, 127);  // inverted: (0, 0, 128)
    view.inverted = true;
    view.channels[0].colour = Colour::rgb(155, 0, 0);  // + 100 on a light background
    setData({5, 5}, 1);
    render();
    Picture expected = gridPicture();
    expected.row(15, 0, 10, kPink);
    EXPECT_TRUE(samePicture(bitmap, expected));

    view.over = true;
    setData({-5, -5}, 1);
    render();
    expected.row(25, 0, 10, kPink);
    // The grid is painted again over the kept picture.
    expected.set(0, 15, kGrid);
    expected.set(10, 15, kGrid);
    EXPECT_TRUE(samePicture(bitmap, expected));
}

TEST_F(TraceRendererTest, TheTraceEndsAtItsLastSampleInsideThePicture) {
    setData({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1);  // 100 pixels of samples on 60
    render();
    Picture expected = gridPicture();
    expected.row(20, 0, 50, kRed);
    EXPECT_TRUE(samePicture(bitmap, expected));
}

TEST_F(TraceRendererTest, RollGapsBreakTheTraceUnlessTheGapRuleBridgesThem) {
    // Instants 0 and 3 lie in gaps; 1, 2, 4 and 5 hold 5, 5, -5, -5 (rows 15 and 25). A gap
    // carries the value of the instant before it when bridged; the first one knows none.
    setData({9, 5, 5, 9, -5, -5}, 1);
    const std::vector<uint8_t> gaps{1, 0, 0, 1, 0, 0};
    struct Case {
        bool join;
        int drawGap;
        bool bridged;
    };
    for (const Case& c : std::vector<Case>{{true, 0, false}, {true, 1, false}, {true, 2, true}, {true, 3, true},
                                           {false, 0, false}, {false, 2, false}, {false, 1, true}}) {
        view.join = c.join;
        view.rollDrawGap = c.drawGap;
        renderer.renderGrid(bitmap, view, false);
        renderer.renderTraces(bitmap, block, view, kHeight, wxNullFont, &gaps);
        Picture expected = gridPicture();
        if (c.join) {
            expected.row(15, 10, 20, kRed);
            if (c.bridged) {
                expected.row(15, 20, 30, kRed);  // the gap at the last value
                for (int i = 0; i <= 10; ++i) expected.set(30 + i, 15 + i, kRed);
            }
            expected.row(25, 40, 50, kRed);
        } else {
            for (int x : {10, 20}) expected.set(x, 15, kRed);
            if (c.bridged) expected.set(30, 15, kRed);
            for (int x : {40, 50}) expected.set(x, 25, kRed);
        }
        EXPECT_TRUE(samePicture(bitmap, expected)) << "join " << c.join << " gap rule " << c.drawGap;
    }
}

TEST_F(TraceRendererTest, LabelsNameTheShownChannelsInTheirColoursBelowTheirZero) {
    wxBitmap large(400, 200);
    view.label = true;
    view.channels[0].sourceText = "Speed";
    view.channels[0].pos = 40;  // the label hangs from row 100 - 40
    addChannel(1, 1, kGreen, 0);  // UDiv 0: neither drawn nor labelled
    view.channels[1].sourceText = "Current";
    view.channels[1].pos = -40;
    wxFont font(wxFontInfo(wxSize(0, 12)));
    renderer.renderGrid(large, view, false);
    renderer.renderTraces(large, block, view, 200, font);
    const wxImage image = large.ConvertToImage();
    auto hasLabel = [&](int top, bool red) {
        for (int y = top; y < top + 16; ++y) {
            for (int x = 10; x < 80; ++x) {
                const wxColour c = pixelOf(image, x, y);
                if (red ? (c.Red() > 200 && c.Green() < 80) : (c.Green() > 200 && c.Red() < 80)) return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(hasLabel(60, true));
    EXPECT_FALSE(hasLabel(140, false));
}

TEST_F(TraceRendererTest, LabelsOfChannelsAtOnePositionStandOneBelowTheOther) {
    wxBitmap large(400, 200);
    view.label = true;
    view.channels[0].sourceText = "Speed";
    view.channels[0].pos = 40;
    addChannel(1, 1, kGreen);
    view.channels[1].sourceText = "Current";
    view.channels[1].pos = 40;  // the same zero line: its label goes a line (12 + 2) lower
    wxFont font(wxFontInfo(wxSize(0, 12)));
    renderer.renderGrid(large, view, false);
    renderer.renderTraces(large, block, view, 200, font);
    const wxImage image = large.ConvertToImage();
    auto greenIn = [&](int top, int bottom) {
        for (int y = top; y < bottom; ++y)
            for (int x = 10; x < 80; ++x)
                if (const wxColour c = pixelOf(image, x, y); c.Green() > 200 && c.Red() < 80) return true;
        return false;
    };
    EXPECT_FALSE(greenIn(60, 74));
    EXPECT_TRUE(greenIn(74, 90));
}

TEST_F(TraceRendererTest, AnAreaIsDrawnAsTheWholePictureDrawsIt) {
    // Two samples per pixel over the whole width: the traces are stroked in several pieces,
    // some of them outside each area; the area's pixels are those of the whole picture, on
    // a bitmap that held another picture before.
    view.zero = true;
    view.xstep = 5.0f;
    addChannel(1, 1, kGreen);
    std::vector<int32_t> values;
    for (int n = 0; n < 240; ++n) {
        values.push_back(static_cast<int32_t>(std::lround(15.0 * std::sin(n * 0.11))));
        values.push_back(static_cast<int32_t>(std::lround(8.0 * std::cos(n * 0.07))));
    }
    setData(values, 2);
    render();
    const wxImage whole = bitmap.ConvertToImage();

    for (const BitmapArea& area : {BitmapArea{5, 5, 20, 10}, BitmapArea{30, 0, 30, 40}, BitmapArea{0, 18, 60, 4},
                                   BitmapArea{59, 39, 1, 1}}) {
        wxBitmap part(kWidth, kHeight);
        ScopeView previous = view;
        previous.background = colourOf(kPink);
        previous.channels[0].pos = 10;
        renderer.renderGrid(part, previous, false);
        renderer.renderTraces(part, block, previous, kHeight, wxNullFont);
        renderer.renderGrid(part, view, false, &area);
        renderer.renderTraces(part, block, view, kHeight, wxNullFont, nullptr, &area);
        const wxImage image = part.ConvertToImage();
        for (int y = area.y; y < area.y + area.height; ++y) {
            for (int x = area.x; x < area.x + area.width; ++x) {
                ASSERT_EQ(pixelOf(image, x, y), pixelOf(whole, x, y))
                    << "area " << area.x << "," << area.y << " " << area.width << "x" << area.height << " at " << x << ","
                    << y << "\n" << drawing(image) << "whole:\n" << drawing(whole);
            }
        }
    }
}

// The file name and firmware lines stand just below the top of the view the canvas shows at
// its home position (from kScopeHomeAboveZero above the zero row), half a window above the zero
// row in a low window; a tall window never puts the name above the home view's top.
TEST_F(TraceRendererTest, TheFileAndFirmwareLinesStandInsideTheHomeView) {
    wxBitmap full(400, kScopeBitmapHeight);
    view.label = true;
    view.fileName = "capture.qof";
    view.firmwareText = "Firmware: 773";
    wxFont font(wxFontInfo(wxSize(0, 12)));
    const int zeroRow = kScopeBitmapHeight / 2;
    for (const int windowHeight : {300, 400, 420, 700}) {
        SCOPED_TRACE(windowHeight);
        renderer.renderGrid(full, view, false);
        renderer.renderTraces(full, block, view, windowHeight, font);
        const wxImage image = full.ConvertToImage();
        int firstTextRow = -1, lastTextRow = -1;
        for (int y = zeroRow - 400; y < zeroRow && firstTextRow < 0; ++y)
            for (int x = 10; x < 200; ++x)
                if (pixelOf(image, x, y) == kZero) {
                    firstTextRow = y;
                    break;
                }
        for (int y = zeroRow - 1; y >= 0 && lastTextRow < 0; --y)
            for (int x = 10; x < 200; ++x)
                if (pixelOf(image, x, y) == kZero) {
                    lastTextRow = y;
                    break;
                }
        const int viewTop = zeroRow - std::min(windowHeight / 2, kScopeHomeAboveZero);
        ASSERT_GE(firstTextRow, 0);
        EXPECT_GE(firstTextRow, viewTop);  // the name line is not cut at the top
        EXPECT_LT(firstTextRow, viewTop + 8);
        EXPECT_LT(lastTextRow, viewTop + 2 * 12 + 8);  // the firmware line right below it
    }
}
