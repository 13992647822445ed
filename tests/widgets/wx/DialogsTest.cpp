// The dialog bases: scaling children with the window, the progress dialog fed from a worker
// thread and its facade, the scrolling text and grid dialogs, and sorting a grid column by
// clicking its header.

#include "settings/MorvexSettings.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/GridSort.h"
#include "widgets/wx/ZolmarWindowProgress.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace {

// Puts real dialogs on screen, drives them through their own methods, worker threads or simulated
// input, and reads the outcome back from the windows. Dialogs handed to keep() are destroyed in
// TearDown, and the events pumped right after let the toolkit carry out its delayed deletion while
// the UI sink from SetUp is still installed. A test that destroys a kept dialog itself must also
// take it out of the list, or TearDown would use a dead pointer. The grid tests extend the fixture
// with the row texts that their sort callback reads.
class DialogsTest : public testing::Test {
protected:
    void SetUp() override { installToolkitUiSink(); }
    void TearDown() override {
        for (wxWindow* window : windows) window->Destroy();
        guitest::pumpEvents();
        // The factors are program-wide and a dialog takes them when shown, so the 2.0 by 1.0 set
        // by one test would otherwise scale the dialogs of later ones.
        setProgramScaleFactors(ScaleFactors());
        removeToolkitUiSink();
    }
    // Returns the pointer with its own type, so a dialog can be created and registered in one
    // expression. From then on TearDown destroys it.
    template <typename T>
    T* keep(T* window) {
        windows.push_back(window);
        return window;
    }
    void screenshot(const std::string& name) {
        // Lets pending layout and paint events run first, so that the picture shows the current
        // state.
        guitest::pumpEvents();
        guitest::saveScreenshot(guitest::screenshotFolder() + "/" + name + ".png");
    }
    std::vector<wxWindow*> windows;
};

// The "dialogBox" look reaches a dialog made hidden, as every dialog is.
TEST_F(DialogsTest, ADialogTakesTheDialogBoxLook) {
    // A reference into the global settings: the colour must be set before the dialog is
    // constructed, and the saved copy put back for later tests. The check in between is an EXPECT,
    // so a failure still reaches the restore.
    MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookDialogBox];
    const MorvexSettingsGUIElement saved = look;
    look.colourBack = Colour::rgb(10, 20, 30);
    auto* dialog = new DialogWidget(nullptr, wxID_ANY, "Looks", wxDefaultPosition, wxSize(200, 100));
    EXPECT_EQ(dialog->GetBackgroundColour(), wxColour(10, 20, 30));
    dialog->Destroy();
    guitest::pumpEvents();
    look = saved;
}

TEST_F(DialogsTest, ScalingByOneAndAHalfScalesChildrenFromTheirDesign) {
    auto* dialog = keep(new DialogWidget(nullptr, wxID_ANY, "Scaled", wxPoint(10, 10), wxSize(300, 200)));
    auto* button = new wxButton(dialog, wxID_ANY, "Button", wxPoint(10, 20), wxSize(100, 30));
    auto* label = new wxStaticText(dialog, wxID_ANY, "Label", wxPoint(10, 60), wxSize(80, 20));
    wxFont font = label->GetFont();
    font.SetPixelSize(wxSize(0, 20));
    label->SetFont(font);
    // Taken before any scaling, as the base for the expected client size at 1.5.
    const wxSize client = dialog->GetClientSize();
    // The toolkit keeps fonts in points: a pixel height reads back within a pixel.
    const int height = label->GetFont().GetPixelSize().GetHeight();
    ASSERT_NEAR(height, 20, 1);
    ASSERT_TRUE(guitest::showAndWait(dialog));
    EXPECT_EQ(dialog->appliedFactors(), ScaleFactors());

    dialog->setScale({1.5, 1.5});
    // Position and size are both multiplied: 10, 20, 100, 30 becomes 15, 30, 150, 45.
    EXPECT_EQ(button->GetRect(), wxRect(15, 30, 150, 45));
    EXPECT_EQ(label->GetRect(), wxRect(15, 90, 120, 30));
    EXPECT_EQ(dialog->GetClientSize(), wxSize(std::lround(client.x * 1.5), std::lround(client.y * 1.5)));
    // Half as high again, less one pixel ("fontHeightScaledReduce=" is 1 by default).
    EXPECT_NEAR(label->GetFont().GetPixelSize().GetHeight(), int(height * 1.5) - 1, 1);
    screenshot("dialog-scaled");

    // Back at 1.0 nothing has drifted; the next show takes the program-wide factors.
    dialog->setScale({1.0, 1.0});
    EXPECT_EQ(button->GetRect(), wxRect(10, 20, 100, 30));
    EXPECT_NEAR(label->GetFont().GetPixelSize().GetHeight(), height, 1);
    dialog->Hide();
    // The factors act on separate axes: x 10 and width 100 double to 20 and 200, while y 20 and
    // height 30 stay. The hidden dialog picks them up in Show().
    setProgramScaleFactors({2.0, 1.0});
    dialog->Show();
    EXPECT_EQ(button->GetRect(), wxRect(20, 20, 200, 30));
}

// A dialog laid out by a sizer: the sizer keeps placing the children, at their scaled sizes,
// also after the dialog was resized.
TEST_F(DialogsTest, ASizerPlacesTheScaledChildren) {
    auto* dialog = keep(new DialogWidget(nullptr, wxID_ANY, "Sized", wxPoint(10, 10), wxDefaultSize,
                                         wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER));
    auto* first = new wxButton(dialog, wxID_ANY, "First", wxDefaultPosition, wxSize(100, 30));
    auto* second = new wxButton(dialog, wxID_ANY, "Second", wxDefaultPosition, wxSize(80, 30));
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(first, 0, wxALL, 5);
    column->Add(second, 0, wxALL, 5);
    dialog->SetSizerAndFit(column);
    ASSERT_TRUE(guitest::showAndWait(dialog));

    dialog->setScale({1.5, 2.0});
    EXPECT_EQ(first->GetSize(), wxSize(150, 60));
    EXPECT_EQ(second->GetSize(), wxSize(120, 60));
    // GetBottom() is the last row inside the button, hence the 1. The 10 is the lower border of
    // the first button plus the upper border of the second, 5 each, which stay unscaled even at a
    // height factor of 2.0.
    EXPECT_EQ(second->GetPosition().y, first->GetRect().GetBottom() + 1 + 10) << "placed below, by the sizer";
    // Both buttons were added with proportion 0, so the extra 40 pixels must not stretch them.
    dialog->SetSize(dialog->GetSize() + wxSize(40, 40));
    guitest::pumpEvents();
    EXPECT_EQ(second->GetSize(), wxSize(120, 60));
    EXPECT_EQ(second->GetPosition().y, first->GetRect().GetBottom() + 1 + 10);
    // Several rounds, because a late size or layout event could still put the unscaled sizes back.
    for (int i = 0; i < 20; ++i) guitest::pumpEvents();
    EXPECT_EQ(second->GetSize(), wxSize(120, 60)) << "after the toolkit settled";
    screenshot("dialog-sizer-scaled");

    dialog->setScale({1.0, 1.0});
    EXPECT_EQ(first->GetSize(), wxSize(100, 30));
    EXPECT_EQ(second->GetPosition().y, first->GetRect().GetBottom() + 1 + 10);
}

TEST_F(DialogsTest, ProgressFromAWorkerShowsItsValuesInOrder) {
    auto* dialog = keep(new DialogProgress(nullptr, "Progress", wxSize(200, 20), wxDEFAULT_DIALOG_STYLE, "working"));
    // The facade takes no dialog argument. It finds the one registered here, so this has to come
    // before the worker starts.
    setMainProgressDialog(dialog);
    // Behind each value the worker hands over a look at the gauge: it must show that value,
    // on a dialog already shown.
    std::vector<int> seen;
    bool shownBeforeValues = true;
    std::thread worker([&] {
        ZolmarWindowProgress progress("Loading registers", 0, 0);
        for (int value = 2; value <= 100; value += 2) {
            EXPECT_TRUE(progress.setValue(value));
            // The look is queued behind the value just set and runs on the dialog's thread, so the
            // list needs no lock. The closure uses only locals of the test, which outlive the
            // worker, and not the loop variable.
            dialog->runOnDialogThread([&] {
                seen.push_back(dialog->value());
                shownBeforeValues = shownBeforeValues && dialog->IsShown();
            });
        }
    });
    // The window's thread handles no events while it waits here, so the worker's calls must return
    // without waiting for the dialog. The queued work runs in the waitUntil below.
    worker.join();
    std::vector<int> expected;
    for (int value = 2; value <= 100; value += 2) expected.push_back(value);
    ASSERT_TRUE(guitest::waitUntil([&] { return seen.size() == expected.size(); }));
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(shownBeforeValues);
    EXPECT_EQ(dialog->value(), 100);
    // The facade's 0 by 0 leads to a gauge of 300 by 75, not to the 200 by 20 the dialog was
    // constructed with.
    EXPECT_EQ(dialog->gauge()->GetSize(), wxSize(300, 75));
    EXPECT_EQ(dialog->GetTitle(), "Loading registers");
    screenshot("dialog-progress");

    // A worker's close is queued behind its values as well.
    std::thread closer([] {
        ZolmarWindowProgress progress("Closing", 120, 10);
        progress.setValue(30);
        // Only the first close succeeds. After it the facade refuses values, which is why the
        // dialog ends at 30 and not at 40.
        EXPECT_TRUE(progress.close());
        EXPECT_FALSE(progress.close());
        EXPECT_FALSE(progress.setValue(40));
    });
    closer.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return !dialog->IsShown(); }));
    EXPECT_EQ(dialog->value(), 30);
}

TEST_F(DialogsTest, ProgressIgnoresNoValueAndNoTextAndFacadeNeedsADialog) {
    auto* dialog = keep(new DialogProgress(nullptr, "Progress", wxSize(200, 20), wxDEFAULT_DIALOG_STYLE, "start"));
    setMainProgressDialog(dialog);
    ZolmarWindowProgress progress("On the window's thread", 0, 0);
    // On the window's own thread the facade acts at once, so nothing is pumped before these
    // checks. Its construction also replaces the text "start" with an empty one.
    EXPECT_TRUE(dialog->IsShown());
    EXPECT_EQ(dialog->text(), "");
    EXPECT_TRUE(progress.setValue(40));
    EXPECT_EQ(dialog->value(), 40);

    dialog->postValue(-1);  // no value
    // The text is posted after the -1, so once it shows, a value still at 40 means the -1 was
    // skipped.
    std::thread worker([&] { dialog->postText("halfway"); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->text() == "halfway"; }));
    EXPECT_EQ(dialog->value(), 40);

    EXPECT_TRUE(progress.show(false));
    EXPECT_FALSE(dialog->IsShown());

    dialog->Destroy();
    // Keeps TearDown from destroying the dialog a second time. The pump that follows completes the
    // deletion, after which the registered main dialog must read as null.
    windows.clear();
    guitest::pumpEvents();
    EXPECT_EQ(mainProgressDialog(), nullptr);
    ZolmarWindowProgress none("no dialog", 0, 0);
    EXPECT_FALSE(none.hasDialog());
    EXPECT_FALSE(none.setValue(1));
    EXPECT_FALSE(none.show(true));
}

TEST_F(DialogsTest, ScrollingTextKeepsItsMarginWhenTheDialogGrows) {
    auto* dialog = keep(new DialogScrollingTextWidget(nullptr, "Output", wxSize(300, 120), wxDEFAULT_DIALOG_STYLE |
                                                                                              wxRESIZE_BORDER, true));
    ASSERT_NE(dialog->pauseBox(), nullptr);
    EXPECT_EQ(dialog->pauseBox()->GetName(), "check");
    EXPECT_FALSE(dialog->pauseBox()->GetValue());
    EXPECT_EQ(dialog->textField()->GetName(), "text");
    ASSERT_TRUE(guitest::showAndWait(dialog));
    dialog->textField()->AppendText("first line\nsecond line\n");
    const wxSize text = dialog->textField()->GetSize();
    const wxSize before = dialog->GetSize();
    dialog->SetSize(before + wxSize(60, 40));
    // The field has to gain exactly the 60 by 40 the dialog gained, which leaves the margin around
    // it unchanged.
    ASSERT_TRUE(guitest::waitUntil([&] { return dialog->textField()->GetSize() == text + wxSize(60, 40); }));
    screenshot("dialog-scrolling-text");
}

class SortedGrid : public DialogsTest {
protected:
    // Needs a grid of at least three rows and two columns. It appends to the row texts, so it is
    // meant to be called once per test.
    void fill(wxGrid* grid) {
        grid->SetColLabelValue(0, "Name");
        grid->SetColLabelValue(1, "Value");
        const char* names[] = {"speed", "Current", "ampere"};
        for (int row = 0; row < 3; ++row) {
            rows.push_back(names[row]);
            grid->SetCellValue(row, 0, names[row]);
            grid->SetCellValue(row, 1, std::to_string(row));
        }
    }
    // The names in input order. Sorting reads them from here and never from the cells, so the
    // input order can be restored.
    std::vector<std::string> rows;
};

TEST_F(SortedGrid, ClickingAHeaderSortsItsColumn) {
    auto* dialog = keep(new DialogScrollingGridWidget(nullptr, "Variables", wxSize(260, 140), 3, 2,
                                                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER));
    wxGrid* grid = dialog->grid();
    fill(grid);
    GridSortState state;
    std::vector<int> order;
    makeColumnsSortable(grid, state, [&](const GridSortState& sorted) {
        // With no sorted column the direction is 0, which asks for the input order. Otherwise each
        // entry of the order is the index of the text to show in that row: ascending, speed,
        // Current, ampere gives 2, 1, 0.
        SortSpec spec{sorted.column >= 0 ? sorted.direction : 0, false};
        sortOrderOfStrings(rows, order, &spec);
        for (size_t row = 0; row < order.size(); ++row)
            dialog->setCellIfChanged(int(row), 0, rows[size_t(order[row])]);
    });
    ASSERT_TRUE(guitest::showAndWait(dialog));

    // Sends a real pointer click to the middle of a header, so the dialog must already be on
    // screen. The cell rectangle supplies only the x position, and the pump lets the grid see the
    // pointer move before the click.
    auto clickHeader = [&](int column) {
        wxWindow* labels = grid->GetGridColLabelWindow();
        const wxRect cell = grid->CellToRect(0, column);
        const int x = cell.x + cell.width / 2;  // the label window scrolls with the cells; none here
        wxUIActionSimulator simulator;
        simulator.MouseMove(labels->ClientToScreen(wxPoint(x, grid->GetColLabelSize() / 2)));
        guitest::pumpEvents();
        simulator.MouseClick();
    };
    clickHeader(0);
    // The click arrives through the event loop, so the label is polled. Successive clicks go from
    // ascending to descending to unsorted.
    ASSERT_TRUE(guitest::waitUntil([&] { return grid->GetColLabelValue(0) == "AZ! Name"; }));
    // Plain byte order would put the capital C of "Current" first, so "ampere" on top shows that
    // case is ignored.
    EXPECT_EQ(grid->GetCellValue(0, 0), "ampere");
    EXPECT_EQ(grid->GetCellValue(2, 0), "speed");
    // A header click normally selects the whole column in a wxGrid. Here it must only sort.
    EXPECT_TRUE(grid->GetSelectedCols().empty());
    screenshot("dialog-grid-sorted");

    clickHeader(0);
    ASSERT_TRUE(guitest::waitUntil([&] { return grid->GetColLabelValue(0) == "ZA! Name"; }));
    EXPECT_EQ(grid->GetCellValue(0, 0), "speed");
    clickHeader(0);
    ASSERT_TRUE(guitest::waitUntil([&] { return grid->GetColLabelValue(0) == "Name"; }));
    EXPECT_EQ(state.column, -1);
    EXPECT_EQ(grid->GetCellValue(0, 0), "speed");  // input order again
    EXPECT_EQ(grid->GetColLabelValue(1), "Value");
}

TEST_F(SortedGrid, GridCellsAndColumnsGrowWithTheDialog) {
    auto* dialog = keep(new DialogScrollingGridWidget(nullptr, "Grid", wxSize(260, 140), 3, 2,
                                                      wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER));
    wxGrid* grid = dialog->grid();
    EXPECT_EQ(grid->GetName(), "grid");
    fill(grid);
    EXPECT_TRUE(dialog->isRowNonEmpty(2));
    // Rows run from 0 to 2, so row 3 is outside and counts as empty.
    EXPECT_FALSE(dialog->isRowNonEmpty(3));
    // False means nothing was written, either because the cell already holds the text or, as in
    // the next check, because column 2 does not exist.
    EXPECT_FALSE(dialog->setCellIfChanged(0, 0, "speed"));
    EXPECT_FALSE(dialog->setCellIfChanged(0, 2, "outside"));
    EXPECT_TRUE(dialog->setCellIfChanged(0, 1, "7"));
    grid->SetCellValue(1, 0, "");
    grid->SetCellValue(1, 1, "");
    EXPECT_FALSE(dialog->isRowNonEmpty(1));

    ASSERT_TRUE(guitest::showAndWait(dialog));
    const int width = grid->GetColSize(0);
    const wxSize gridSize = grid->GetSize();
    // The space around the grid stays fixed, so widening the dialog by the grid's own width
    // doubles the grid: 260 pixels would become 520, and each column must double with it.
    dialog->SetSize(dialog->GetSize() + wxSize(gridSize.x, 0));  // twice as wide a grid
    ASSERT_TRUE(guitest::waitUntil([&] { return grid->GetSize().x == 2 * gridSize.x; }));
    EXPECT_EQ(grid->GetColSize(0), 2 * width);
}

}  // namespace
