#include "scope/wx/ScopeTracePanel.h"

#include "scope/wx/CanvasOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/ReadableText.h"
#include "widgets/wx/Looks.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/uiaction.h>

#include <cmath>
#include <cstdlib>

namespace {

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two channels over 100 instants, 8 pixels apart: channel 1 counts up by 3, channel 2
        // down by 1 from 500.
        block = SampleBlock(200);
        block.channels = 2;
        block.count = 200;
        for (int n = 0; n < 100; ++n) {
            block.values[static_cast<size_t>(2 * n)] = 3 * n;
            block.values[static_cast<size_t>(2 * n + 1)] = 500 - n;
        }
        frame = new wxFrame(nullptr, wxID_ANY, "scope", wxPoint(10, 10), wxSize(900, 500));
        panel = new ScopeTracePanel(frame, wxSize(600, 400));
        ScopeView& view = panel->view();
        for (int c = 0; c < 2; ++c) {
            view.channels[static_cast<size_t>(c)].hasSource = true;
            view.channels[static_cast<size_t>(c)].column = c;
            view.channels[static_cast<size_t>(c)].udiv = 100;
        }
        view.channels[0].colour = Colour::rgb(255, 255, 0);
        view.channels[1].colour = Colour::rgb(0, 255, 255);
        view.xstep = 8.0f;
        panel->setData(&block, &lock);
        panel->setTimeScale(true, 800.0);  // 100 pixels: 0.8 ms
        panel->setReadoutOptions(false, true);
        panel->trigger().timeScaleData = 1;
        panel->trigger().bufferData = 200;
        panel->trigger().pretriggerData = 512;  // 50 %: 8 x 100 / 2 channels = column 400
        panel->trigger().triggerIndex = 0;
        frame->SetClientSize(panel->GetSize());
        ASSERT_TRUE(guitest::showAndWait(frame));
        panel->canvas()->Scroll(0, 100);
        panel->redraw();
        guitest::pumpEvents();
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
    }

    bool moveTo(int x, int y) {
        CanvasOszilloskop* canvas = panel->canvas();
        simulator.MouseMove(canvas->ClientToScreen(wxPoint(x, y)));
        const wxPoint expected = canvas->CalcUnscrolledPosition(wxPoint(x, y));
        return guitest::waitUntil([&] { return canvas->crosshair() == (ScopePoint{expected.x, expected.y}); });
    }
    std::string value(int c) const { return panel->valueReadout(c)->text(); }
    std::string delta(int c) const { return panel->deltaReadout(c)->text(); }

    SampleBlock block;
    std::mutex lock;
    wxFrame* frame = nullptr;
    ScopeTracePanel* panel = nullptr;
    wxUIActionSimulator simulator;
};

}  // namespace

TEST_F(PanelTest, CrosshairReadoutsMarkersAndDeltasReadBackFromTheWindows) {
    ASSERT_TRUE(moveTo(80, 100));  // instant 10
    EXPECT_EQ(panel->timeReadout()->text(), "-2.56ms");  // (80 - 400) / 100 x 0.8
    EXPECT_EQ(value(0), " 30");
    EXPECT_EQ(value(1), " 490");
    EXPECT_EQ(value(2), " -");
    EXPECT_EQ(delta(0), " -");
    EXPECT_EQ(panel->deltaTimeReadout()->text(), " -");

    simulator.MouseClick();
    ASSERT_TRUE(guitest::waitUntil([&] { return panel->markers().leftMarkerX == 80; }));
    ASSERT_TRUE(moveTo(240, 100));  // instant 30
    EXPECT_EQ(value(0), " 90");
    EXPECT_EQ(delta(0), " 60");
    EXPECT_EQ(delta(1), " -20");
    EXPECT_EQ(panel->deltaTimeReadout()->text(), " 1.28ms");

    // The right marker fixes the deltas where it was set; the values follow on.
    simulator.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(guitest::waitUntil([&] { return panel->markers().rightMarkerX == 240; }));
    ASSERT_TRUE(moveTo(400, 100));  // instant 50
    EXPECT_EQ(value(0), " 150");
    EXPECT_EQ(delta(0), " 60");
    EXPECT_EQ(panel->timeReadout()->text(), " 0.00ms");

    // A left click on the reference again clears both markers and the deltas.
    ASSERT_TRUE(moveTo(80, 100));
    simulator.MouseClick();
    ASSERT_TRUE(guitest::waitUntil([&] { return panel->markers().leftMarkerX == 0; }));
    EXPECT_EQ(panel->markers().rightMarkerX, 0u);
    EXPECT_EQ(delta(0), " -");
}

TEST_F(PanelTest, ZoomButtonsStepLabelAndResetTheView) {
    panel->setZoomMode(ZoomMode::XY);
    EXPECT_FALSE(panel->zoomResetButton()->IsEnabled());
    guitest::clickOn(panel->zoomInButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return panel->zoom().zoomY == 2; }));
    EXPECT_EQ(panel->zoom().scale.level, 2);
    EXPECT_EQ(panel->zoomInButton()->GetLabel(), "3.000000");
    EXPECT_TRUE(panel->zoomResetButton()->IsEnabled());
    EXPECT_FLOAT_EQ(panel->view().zoomX, 2.0f);

    // The readouts follow the zoom: column 160 is instant 10 again.
    ASSERT_TRUE(moveTo(160, 100));
    EXPECT_EQ(value(0), " 30");

    guitest::clickOn(panel->zoomResetButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return panel->zoom().zoomY == 1; }));
    EXPECT_TRUE(panel->canvas()->isAtHome());
    EXPECT_FALSE(panel->zoomResetButton()->IsEnabled());

    // Scrolling the canvas away from home enables it again once the page hears of it.
    panel->canvas()->Scroll(3, 100);
    panel->canvas()->notifyScrolled();
    EXPECT_TRUE(guitest::waitUntil([&] { return panel->zoomResetButton()->IsEnabled(); }));
}

// A per-pixel zoom entry follows the sample step: when a new step changes its factor, the
// readouts take the new factor and the whole picture is drawn again at it, so no grid of the
// old spacing is left beside the new one.
TEST_F(PanelTest, AZoomFactorThatFollowsTheSampleStepRedrawsThePicture) {
    panel->zoom().scale.addEntries("px2");
    panel->zoomOut();  // 2 pixels per instant at a step of 8: factor 0.25, a grid line every 25 pixels
    ASSERT_FLOAT_EQ(panel->view().zoomX, 0.25f);
    CanvasOszilloskop* canvas = panel->canvas();
    // Column 75 is a grid line at 25 pixels and none at 50; row 1150 holds no grid line or trace.
    const wxPoint probe = canvas->CalcScrolledPosition(wxPoint(75, 1150));
    const wxColour grid = toWxColour(panel->view().grid);
    ASSERT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(canvas, probe) == grid; }));

    panel->view().xstep = 4.0f;  // a new capture's step: the entry's factor becomes 0.5
    ASSERT_TRUE(moveTo(200, 100));
    EXPECT_FLOAT_EQ(panel->view().zoomX, 0.5f);
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(canvas, probe) != grid; }))
        << "the 25-pixel grid is still shown at the new factor";
}

TEST_F(PanelTest, StatusColourWordAndText) {
    ReadoutText* status = panel->statusLine();
    EXPECT_EQ(status->text(), " idle");
    panel->showStatus(0x0000FF, " reading");
    EXPECT_EQ(status->text(), " reading");
    EXPECT_EQ(status->GetForegroundColour(), wxColour(255, 0, 0));
    panel->showStatus(0x1000000, " drawing");
    EXPECT_EQ(status->text(), " drawing");
    EXPECT_EQ(status->GetForegroundColour(), wxColour(255, 0, 0));
    panel->showStatus(0xFF0000, " idle");
    EXPECT_EQ(status->GetForegroundColour(), wxColour(0, 0, 255));
    // The line paints its own background and text (the text's edges are blended).
    status->setBackgroundColour(wxColour(255, 255, 255));
    status->setText("MMMMMMMM");
    const int middle = status->GetClientSize().GetHeight() / 2;
    EXPECT_TRUE(guitest::waitUntil([&] {
        if (guitest::screenPixel(status, wxPoint(100, 1)) != wxColour(255, 255, 255)) return false;
        for (int x = 0; x < 30; ++x) {
            const wxColour c = guitest::screenPixel(status, wxPoint(x, middle));
            if (c.Blue() > 150 && c.Red() < 100 && c.Green() < 100) return true;
        }
        return false;
    }));
    // On the page's black line the default blue of " reading" would hardly show: a colour
    // that does not stand out from the line gives way to one that does.
    status->setBackgroundColour(wxColour(0, 0, 0));
    panel->showStatus(0xFF0000, " reading");
    const wxColour shown = status->GetForegroundColour();
    EXPECT_GE(contrastRatio(Colour::rgb(shown.Red(), shown.Green(), shown.Blue()), Colour::rgb(0, 0, 0)), 2.5);
    panel->showStatus(0x0000FF, " waiting");  // red stands out on black as it is
    EXPECT_EQ(status->GetForegroundColour(), wxColour(255, 0, 0));
}

TEST_F(PanelTest, TriggerIndicatorsArePlacedAtOnceOrAfterTheRequestedWait) {
    auto* level = new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(8, 10));
    auto* top = new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(10, 8));
    auto* bottom = new wxWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(10, 8));
    panel->trigger().levelText = "100";  // one division above channel 1's zero
    panel->setTriggerIndicators(level, top, bottom);
    const wxPoint canvasAt = panel->canvas()->GetPosition();
    // Column 400 at scroll 0; row 1100 at scroll 1000 is window row 100.
    EXPECT_TRUE(level->IsShown());
    EXPECT_EQ(level->GetPosition(), canvasAt + wxPoint(-8 - 1, 100 - 5));
    EXPECT_EQ(top->GetPosition(), canvasAt + wxPoint(400 - 5, -8 - 1));

    panel->canvas()->Scroll(10, 100);  // 100 pixels to the right
    panel->requestReposition(50);
    EXPECT_TRUE(panel->repositionPending());
    EXPECT_EQ(top->GetPosition(), canvasAt + wxPoint(400 - 5, -8 - 1));
    ASSERT_TRUE(guitest::waitUntil([&] { return !panel->repositionPending(); }));
    EXPECT_EQ(top->GetPosition(), canvasAt + wxPoint(300 - 5, -8 - 1));

    panel->trigger().levelText = "x";
    panel->requestReposition(6000);  // out of range: at once
    EXPECT_FALSE(level->IsShown());
    EXPECT_TRUE(top->IsShown());
}

// Four channels with labels, both markers and the crosshair, as a user sees them. With
// MORVEX_CANVAS_SCREENSHOT set, the window is also saved there as a PNG picture.
TEST(PanelPicture, TracesReachTheScreenInTheirColours) {
    SampleBlock block(4 * 1000);
    block.channels = 4;
    block.count = 4 * 1000;
    for (int n = 0; n < 1000; ++n) {
        block.values[static_cast<size_t>(4 * n + 0)] = static_cast<int32_t>(1500 * std::sin(n * 0.02));
        block.values[static_cast<size_t>(4 * n + 1)] = (n / 100) % 2 == 0 ? 800 : -800;
        block.values[static_cast<size_t>(4 * n + 2)] = static_cast<int32_t>(600 * std::sin(n * 0.011) * std::cos(n * 0.09));
        block.values[static_cast<size_t>(4 * n + 3)] = (n % 250) * 8 - 1000;
    }
    std::mutex lock;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Oscilloscope", wxPoint(0, 0), wxSize(1000, 500));
    auto* panel = new ScopeTracePanel(frame, wxSize(780, 416));
    const Colour colours[4] = {Colour::rgb(255, 255, 0), Colour::rgb(0, 255, 255), Colour::rgb(255, 0, 255),
                               Colour::rgb(0, 255, 0)};
    const char* names[4] = {"Speed actual", "Current set", "Position error", "Ramp"};
    ScopeView& view = panel->view();
    for (int c = 0; c < 4; ++c) {
        ScopeChannelView& channel = view.channels[static_cast<size_t>(c)];
        channel.hasSource = true;
        channel.column = c;
        channel.udiv = 1000;
        channel.pos = 150 - 100 * c;
        channel.colour = colours[c];
        channel.sourceText = names[c];
    }
    view.label = true;
    view.fileName = "step-response.qof";
    view.xstep = 2.0f;
    panel->setData(&block, &lock);
    panel->setTimeScale(true, 1000.0);
    panel->trigger().timeScaleData = 1;
    panel->trigger().bufferData = 4000;
    panel->setReadoutOptions(false, true);
    panel->trigger().pretriggerData = 256;
    panel->trigger().triggerIndex = 1;
    panel->trigger().levelText = "0";
    frame->SetClientSize(panel->GetSize());
    ASSERT_TRUE(guitest::showAndWait(frame));
    panel->canvas()->Scroll(0, 100);
    panel->redraw();
    panel->updateReadouts({300, 1100});
    panel->setLeftMarker({300, 1100});
    panel->setRightMarker({520, 1100});
    panel->updateReadouts({520, 1100});
    panel->showStatus(0x008000, " idle");

    // Channel 2's square wave lies flat at +800 from instant 0 to 99: row 1200 - 50 - 80.
    const wxPoint onTrace = panel->canvas()->CalcScrolledPosition(wxPoint(100, 1200 - 50 - 80));
    EXPECT_TRUE(guitest::waitUntil(
        [&] { return guitest::screenPixel(panel->canvas(), onTrace) == wxColour(0, 255, 255); }));

    if (const char* path = std::getenv("MORVEX_CANVAS_SCREENSHOT")) {
        const std::string whole = guitest::screenshotFolder() + "/whole-screen.png";
        ASSERT_TRUE(guitest::saveScreenshot(whole));
        wxImage image(whole, wxBITMAP_TYPE_PNG);
        ASSERT_TRUE(image.IsOk());
        const wxRect rect(frame->GetScreenPosition(), frame->GetSize());
        EXPECT_TRUE(image.GetSubImage(rect.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight())))
                        .SaveFile(path, wxBITMAP_TYPE_PNG));
    }
    frame->Destroy();
    guitest::pumpEvents();
}
