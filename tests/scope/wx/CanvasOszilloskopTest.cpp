/*
 * Tests the scope canvas in a real window with simulated mouse input. Events travel from the
 * simulator through the canvas to a recording host, which stands for the page, and the results are
 * read from the host, the scroll position or the pixels on screen. Since input and painting arrive
 * through the event loop, a test waits for an effect before it checks it or sends input that
 * depends on it. Scroll positions count in units of 10 pixels, so the fixture's start at (50, 100)
 * shows the picture from (500, 1000). Window points and picture points differ by that offset.
 */
#include "scope/wx/CanvasOszilloskop.h"

#include "scope/wx/TraceRenderer.h"
#include "tests/support/wx/GuiTest.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/uiaction.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

// The page's side of the canvas: records the clicks and keeps real marker state.
class RecordingHost : public CanvasHost {
public:
    const ScopeView& canvasView() const override { return view; }
    const ScopeMarkers& canvasMarkers() const override { return markers; }
    TriggerGeometry canvasTrigger() const override { return trigger; }
    // Keeps the click as it came, in zoomed picture coordinates, and passes the zoom factor on, so
    // that the marker itself is stored unzoomed.
    void setLeftMarker(ScopePoint p) override {
        leftClicks.push_back(p);
        markers.setLeft(p, view.horizontalFactor(), CrosshairReadout{});
    }
    void setRightMarker(ScopePoint p) override {
        rightClicks.push_back(p);
        markers.setRight(p, view.horizontalFactor());
    }
    // Changes the real hold flag, which the canvas reads back through canvasMarkers().
    void toggleHold(ScopePoint) override { markers.toggleHold(); }
    void updateReadouts(ScopePoint p) override { readoutPoints.push_back(p); }
    void canvasScrolled() override { ++scrolled; }

    ScopeView view;
    ScopeMarkers markers;
    TriggerGeometry trigger;
    std::vector<ScopePoint> leftClicks;
    std::vector<ScopePoint> rightClicks;
    std::vector<ScopePoint> readoutPoints;
    int scrolled = 0;
};

class CanvasTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Black and light grey give the pixel tests two colours that cannot be confused.
        host.view.background = Colour::rgb(0, 0, 0);
        host.view.zeroLine = Colour::rgb(200, 200, 200);
        frame = new wxFrame(nullptr, wxID_ANY, "canvas", wxPoint(20, 20), wxSize(500, 400));
        canvas = new CanvasOszilloskop(frame, &host, wxPoint(0, 0), wxSize(400, 300));
        TraceRenderer renderer;
        // Fills the bitmap before the window is first shown, so the background pixels have known
        // colours.
        renderer.renderGrid(canvas->bitmap(), host.view, false);
        ASSERT_TRUE(guitest::showAndWait(frame));
        canvas->Scroll(50, 100);
        guitest::pumpEvents();
    }
    void TearDown() override {
        // Releases a button that a test which ended early may have left pressed; it would
        // otherwise still be down in the next test.
        wxUIActionSimulator().MouseUp();
        // The canvas is a child of the frame and goes with it. Destroying a frame is deferred by
        // wxWidgets, so the events pumped next complete it while the host still exists.
        frame->Destroy();
        guitest::pumpEvents();
    }

    wxPoint screen(int x, int y) const { return canvas->ClientToScreen(wxPoint(x, y)); }
    // Bitmap coordinates of a window point at the current scroll position.
    ScopePoint inBitmap(int x, int y) const {
        const wxPoint p = canvas->CalcUnscrolledPosition(wxPoint(x, y));
        return {p.x, p.y};
    }
    // Waits until the canvas has taken in the move, so a following click happens at the right
    // crosshair. It cannot be used in hold or for a move that pans, because there the crosshair
    // does not end at the point calculated here.
    bool moveTo(int x, int y) {
        simulator.MouseMove(screen(x, y));
        const ScopePoint expected = inBitmap(x, y);
        return guitest::waitUntil([&] { return canvas->crosshair() == expected; });
    }
    wxPoint viewStart() const {
        wxPoint p;
        canvas->GetViewStart(&p.x, &p.y);
        return p;
    }

    RecordingHost host;
    wxFrame* frame = nullptr;
    CanvasOszilloskop* canvas = nullptr;
    wxUIActionSimulator simulator;
};

}  // namespace

TEST_F(CanvasTest, ConstructionScrollsHomeWhereTheZeroLevelIsInView) {
    canvas->scrollHome();
    EXPECT_TRUE(canvas->isAtHome());
    // Home shows rows 1000 to about 1300, so the zero level at row 1200 is in view. One unit
    // sideways, below, is enough to leave it.
    EXPECT_EQ(viewStart(), wxPoint(0, 100));
    canvas->Scroll(1, 100);
    EXPECT_FALSE(canvas->isAtHome());
}

TEST_F(CanvasTest, TheCrosshairFollowsTheMouseInPictureCoordinatesAndAsksForReadouts) {
    ASSERT_TRUE(moveTo(120, 80));
    EXPECT_TRUE(canvas->crosshairShown());
    EXPECT_EQ(canvas->crosshair(), (ScopePoint{500 + 120, 1000 + 80}));
    ASSERT_FALSE(host.readoutPoints.empty());
    EXPECT_EQ(host.readoutPoints.back(), (ScopePoint{620, 1080}));

    // The crosshair is painted in the zero-line colour across the window.
    const wxColour zero(200, 200, 200);
    // Points away from the crossing are tested: (120, 10) lies only on the vertical line and (10,
    // 80) only on the horizontal one, while (10, 10) lies on neither.
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(canvas, wxPoint(120, 10)) == zero; }));
    EXPECT_EQ(guitest::screenPixel(canvas, wxPoint(10, 80)), zero);
    EXPECT_EQ(guitest::screenPixel(canvas, wxPoint(10, 10)), wxColour(0, 0, 0));
}

TEST_F(CanvasTest, AClickWithoutMovementSetsTheLeftMarkerAndARightClickTheRightOne) {
    host.view.zoomX = 2.0f;
    ASSERT_TRUE(moveTo(100, 50));
    simulator.MouseClick();
    ASSERT_TRUE(guitest::waitUntil([&] { return host.leftClicks.size() == 1; }));
    EXPECT_EQ(host.leftClicks[0], (ScopePoint{600, 1050}));
    // (500 + 100) / 2 = 300; the right marker below is (500 + 200) / 2 = 350.
    EXPECT_EQ(host.markers.leftMarkerX, 300u);  // stored unzoomed

    ASSERT_TRUE(moveTo(200, 50));
    simulator.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(guitest::waitUntil([&] { return host.rightClicks.size() == 1; }));
    EXPECT_EQ(host.markers.rightMarkerX, 350u);

    // A marker under the crosshair shows in the other scheme: a light zero colour turns dark.
    ASSERT_TRUE(moveTo(200, 150));
    EXPECT_TRUE(guitest::waitUntil([&] {
        // The marker has gaps, so a single row might miss it. The rows searched stay clear of the
        // horizontal crosshair line at 150, and the expected colour is 255 - 200 = 55.
        for (int y = 0; y < 40; ++y) {
            if (guitest::screenPixel(canvas, wxPoint(200, y)) == wxColour(55, 55, 55)) return true;
        }
        return false;
    }));
}

TEST_F(CanvasTest, ADragBeyondTheTolerancePansInTenPixelStepsAndSetsNoMarker) {
    // The first value is the tolerance in pixels; a drag must exceed it before it pans.
    canvas->setMouseSettings(5, 0, 0, 0);
    ASSERT_TRUE(moveTo(200, 150));
    simulator.MouseDown();
    guitest::pumpEvents();
    ASSERT_TRUE(moveTo(204, 150));
    EXPECT_EQ(viewStart(), wxPoint(50, 100));  // 4 pixels: still a click
    EXPECT_EQ(canvas->dragCount(), 0);

    // Moved directly instead of with moveTo(), since panning shifts the picture under the mouse.
    // 30 and 20 pixels are 3 and 2 scroll units, from (50, 100) to (53, 102).
    simulator.MouseMove(screen(170, 130));  // 30 left, 20 up: the picture follows
    ASSERT_TRUE(guitest::waitUntil([&] { return viewStart() == wxPoint(53, 102); }));
    EXPECT_GT(canvas->dragCount(), 0);
    simulator.MouseUp();
    // The release ends the drag: the count returns to 0 and no click reaches the host.
    ASSERT_TRUE(guitest::waitUntil([&] { return host.scrolled > 0 && canvas->dragCount() == 0; }));
    EXPECT_TRUE(host.leftClicks.empty());
}

TEST_F(CanvasTest, WithoutToleranceADragNeverScrollsAndTheReleaseSetsTheMarker) {
    ASSERT_TRUE(moveTo(200, 150));
    simulator.MouseDown();
    guitest::pumpEvents();
    ASSERT_TRUE(moveTo(150, 100));
    EXPECT_EQ(viewStart(), wxPoint(50, 100));
    simulator.MouseUp();
    ASSERT_TRUE(guitest::waitUntil([&] { return host.leftClicks.size() == 1; }));
    // The marker goes where the button was released, 500 + 150 and 1000 + 100, not where it was
    // pressed.
    EXPECT_EQ(host.leftClicks[0], (ScopePoint{650, 1100}));
}

TEST_F(CanvasTest, HoldFreezesTheCrosshairAndMarkersUntilTheMiddleButtonAgain) {
    ASSERT_TRUE(moveTo(100, 100));
    simulator.MouseClick(wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(guitest::waitUntil([&] { return host.markers.holdFlag; }));
    // moveTo() would wait in vain here, because the crosshair stays frozen.
    simulator.MouseMove(screen(300, 200));
    simulator.MouseClick();
    // Clicks still reach the page (which ignores them in hold) at the frozen crosshair.
    simulator.MouseClick(wxMOUSE_BTN_RIGHT);
    // Events are handled in order, so once the right click has arrived the left one before it has
    // too, and the unchanged left marker below really shows that hold ignored it.
    ASSERT_TRUE(guitest::waitUntil([&] { return host.rightClicks.size() == 1; }));
    EXPECT_EQ(host.rightClicks[0], (ScopePoint{600, 1100}));
    EXPECT_EQ(canvas->crosshair(), (ScopePoint{600, 1100}));
    EXPECT_EQ(host.markers.leftMarkerX, 0u);

    simulator.MouseClick(wxMOUSE_BTN_MIDDLE);
    ASSERT_TRUE(guitest::waitUntil([&] { return !host.markers.holdFlag; }));
    // The crosshair jumps to where the mouse is now.
    EXPECT_EQ(canvas->crosshair(), (ScopePoint{800, 1200}));
}

TEST_F(CanvasTest, WindowScrollEventsNotifyTheHostAndStillScroll) {
    const int before = host.scrolled;
    wxScrollWinEvent event(wxEVT_SCROLLWIN_LINEDOWN, 0, wxVERTICAL);
    event.SetEventObject(canvas);
    canvas->GetEventHandler()->ProcessEvent(event);
    ASSERT_TRUE(guitest::waitUntil([&] { return host.scrolled > before; }));
    // One line down is one unit, 100 to 101: the canvas must pass the event on after telling the
    // host, or the view would stay put.
    EXPECT_EQ(viewStart(), wxPoint(50, 101));
}

// Scrolls made by the program (the roll view following its newest instant, a return home)
// notify the host as the user's do, so the zoom reset is offered whenever the view moved.
TEST_F(CanvasTest, ScrollsByTheProgramNotifyTheHost) {
    for (const auto& move : std::vector<std::function<void()>>{[&] { canvas->followColumn(3000); },
                                                               [&] { canvas->scrollHome(); }}) {
        const int before = host.scrolled;
        const wxPoint from = viewStart();
        move();
        // Makes sure the move really scrolled; without a change of view the wait for a notice
        // would prove nothing.
        ASSERT_NE(viewStart(), from);
        EXPECT_TRUE(guitest::waitUntil([&] { return host.scrolled > before; }));
    }
}

TEST_F(CanvasTest, TriggerLinesAreDrawnInTheTriggerChannelsColour) {
    host.view.channels[2].colour = Colour::rgb(0, 255, 0);
    host.trigger.channel = 2;
    host.trigger.hasX = true;
    host.trigger.hasY = true;
    // The trigger is given in picture coordinates, so the lines appear at window column 40 and row
    // 60.
    host.trigger.x = 500 + 40;
    host.trigger.y = 1000 + 60;
    canvas->Refresh();
    const wxColour green(0, 255, 0);
    auto lineShows = [&](bool vertical) {
        // Searches 60 pixels along each line, because its pattern has gaps, and away from the
        // other line so that neither is taken for it.
        for (int i = 0; i < 60; ++i) {
            const wxPoint at = vertical ? wxPoint(40, 200 + i) : wxPoint(300 + i, 60);
            if (guitest::screenPixel(canvas, at) == green) return true;
        }
        return false;
    };
    EXPECT_TRUE(guitest::waitUntil([&] { return lineShows(true) && lineShows(false); }));
    // The view's switch hides both lines although the trigger geometry still has them.
    host.view.trig = false;
    canvas->Refresh();
    EXPECT_TRUE(guitest::waitUntil([&] { return !lineShows(true) && !lineShows(false); }));
}

TEST_F(CanvasTest, DashedLinesRepaintedInAStripKeepTheDashesOfTheWholeLine) {
    // The view starts at (500, 1000). A dot-dashed trigger line across row 63 and down
    // column 43, the dotted and short-dashed markers down columns 103 and 153 (clear of
    // the grid, every 100 pixels).
    host.trigger.channel = kTraceChannels;
    host.view.trigger = Colour::rgb(0, 255, 0);
    host.trigger.x = 500 + 43;
    host.trigger.y = 1000 + 63;
    auto showLines = [&](bool shown) {
        host.trigger.hasX = shown;
        host.trigger.hasY = shown;
        // A marker position of 0 means no marker, so both can be switched off together with the
        // trigger lines.
        host.markers.leftMarkerX = shown ? 500 + 103 : 0;
        host.markers.rightMarkerX = shown ? 500 + 153 : 0;
    };
    // The strips cut the lines partway: this one crosses all three columns in rows 133 to 151, the
    // next covers columns 187 to 209 around row 63. A pattern started afresh at a strip's edge
    // would be shifted against the whole line.
    const wxRect acrossColumns(30, 133, 130, 19);
    const wxRect alongRow(187, 58, 23, 10);
    auto pattern = [&] {
        std::vector<wxColour> pixels;
        for (int x : {43, 103, 153}) {
            for (int y = acrossColumns.GetTop(); y <= acrossColumns.GetBottom(); ++y) {
                pixels.push_back(guitest::screenPixel(canvas, wxPoint(x, y)));
            }
        }
        for (int x = alongRow.GetLeft(); x <= alongRow.GetRight(); ++x) {
            pixels.push_back(guitest::screenPixel(canvas, wxPoint(x, 63)));
        }
        return pixels;
    };
    // The picture without lines is the reference that tells when the lines have been painted and,
    // later, when they are gone.
    const std::vector<wxColour> plain = pattern();
    showLines(true);
    canvas->Refresh();
    std::vector<wxColour> whole;
    ASSERT_TRUE(guitest::waitUntil([&] {
        whole = pattern();
        return whole != plain;
    }));

    // Without the lines, then with them again, repainted only in the two strips.
    showLines(false);
    canvas->Refresh();
    // The old lines must have left the screen first; otherwise leftover pixels would match and the
    // strip repaint would go untested.
    ASSERT_TRUE(guitest::waitUntil([&] { return pattern() == plain; }));
    showLines(true);
    canvas->RefreshRect(acrossColumns, false);
    canvas->RefreshRect(alongRow, false);
    EXPECT_TRUE(guitest::waitUntil([&] { return pattern() == whole; }));
}
