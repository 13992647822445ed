// The state-machine debug windows on a real machine: the debug controller stops a machine at
// a breakpoint clicked in its listing and steps it on, and the variable grid shows, sorts and
// edits the machine's variables, also after the machine was reloaded or removed.
#include "core/MessageFunction.h"
#include "dialogs/wx/DialogDebugController.h"
#include "dialogs/wx/ExpressionListWindows.h"
#include "scripting/StateMachineManager.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/WxText.h"

#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {


class ScriptDebugWindowsTest : public testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "Morvex", wxPoint(0, 0), wxSize(300, 200));
        frame->Show();
        previousBox = setMessageFunction(&recordMessageBox);
        takeRecordedMessageBoxes();
    }
    void TearDown() override {
        setMessageFunction(previousBox);
        frame->Destroy();
        guitest::pumpEvents();
    }
    double variable(const std::string& name) {
        double value = -12345.0;
        machines.at(0)->script().variables().getDouble(name, value);
        return value;
    }
    void tick() { ASSERT_TRUE(machines.runCommand("tick t 50")); }
    // The listing line of the source text that shows line `number` of the file.
    static int32_t listingLine(DialogDebugController& controller, const std::string& number) {
        ScrollingTextWidget* source = controller.sourceText();
        for (int line = 0; line < source->GetNumberOfLines(); ++line)
            if (toStdString(source->GetLineText(line)).find("[" + number + "]") != std::string::npos) return line;
        return -1;
    }
    static std::string sourceText(DialogDebugController& controller) {
        return toStdString(controller.sourceText()->GetValue());
    }

    wxFrame* frame = nullptr;
    MessageFunction previousBox = nullptr;
    TempDir dir;
    StateMachineList machines;
};

TEST_F(ScriptDebugWindowsTest, ABreakpointStopsTheMachineAtItsLineAndAStepAdvancesIt) {
    dir.write("t.sm",
              "state init\n  n = 0\n  goto count\nend state\n\n"
              "state count\n  n = n + 1\n  m = n * 2\n  continue\nend state\n");
    ASSERT_GE(machines.add("t", dir.file("t.sm"), nullptr), 0);
    auto* controller = new DialogDebugController(frame, machines);
    ASSERT_TRUE(guitest::showAndWait(controller));
    EXPECT_EQ(controller->GetTitle(), "Debug Controller");
    ASSERT_EQ(controller->selector()->GetCount(), 3u);
    EXPECT_EQ(controller->selector()->GetString(2), "t");

    // "NONE": nothing shown, and the control buttons do nothing.
    controller->press(DialogDebugController::kBreak);
    controller->refresh();
    EXPECT_EQ(toStdString(controller->infoText()->GetValue()), "");
    EXPECT_EQ(sourceText(*controller), "");
    tick();
    EXPECT_GT(variable("n"), 0.0);

    controller->select("t");
    controller->press(DialogDebugController::kRun);
    controller->refresh();
    EXPECT_NE(toStdString(controller->infoText()->GetValue()).find("t, uniqueId="), std::string::npos);
    EXPECT_NE(toStdString(controller->infoText()->GetValue()).find(", debug=run"), std::string::npos);
    const int32_t line8 = listingLine(*controller, "008");
    ASSERT_GE(line8, 0) << sourceText(*controller);

    // A click beyond the line's start toggles nothing; one near its start sets the breakpoint.
    controller->clickSource(12, line8);
    controller->refresh();
    EXPECT_EQ(sourceText(*controller).find("B| [008]"), std::string::npos);
    controller->clickSource(3, line8);
    controller->refresh();
    EXPECT_NE(sourceText(*controller).find("B| [008]"), std::string::npos) << sourceText(*controller);
    // A click on a line the listing no longer has is dropped.
    controller->clickSource(3, 100000);
    controller->refresh();

    const double before = variable("n");
    tick();
    controller->refresh();
    EXPECT_NE(toStdString(controller->infoText()->GetValue()).find(", debug=stopped"), std::string::npos)
        << toStdString(controller->infoText()->GetValue());
    EXPECT_NE(sourceText(*controller).find("->B| [008]"), std::string::npos) << sourceText(*controller);
    EXPECT_EQ(variable("n"), before + 1);
    EXPECT_EQ(variable("m"), before * 2);  // line 8 has not run yet
    // Stopped, further ticks stay there.
    tick();
    EXPECT_EQ(variable("n"), before + 1);

    // One step runs line 8 and stops on the next.
    controller->press(DialogDebugController::kStep);
    tick();
    controller->refresh();
    EXPECT_EQ(variable("m"), (before + 1) * 2);
    EXPECT_EQ(sourceText(*controller).find("->B| [008]"), std::string::npos);
    EXPECT_NE(sourceText(*controller).find("-> | [009]"), std::string::npos) << sourceText(*controller);
    EXPECT_NE(toStdString(controller->infoText()->GetValue()).find(", debug=stopped"), std::string::npos);

    // A machine added later appears in the selector.
    ASSERT_GE(machines.add("u", dir.file("t.sm"), nullptr), 0);
    controller->refresh();
    EXPECT_EQ(controller->selector()->GetCount(), 4u);
    EXPECT_EQ(controller->selector()->GetStringSelection(), "t");

    // "ALL" sets the control on every machine.
    controller->select("ALL");
    controller->press(DialogDebugController::kRun);
    controller->refresh();
    EXPECT_EQ(machines.at(0)->debugValue(), 0);
    EXPECT_EQ(machines.at(1)->debugValue(), 0);
    EXPECT_EQ(sourceText(*controller), "");

    controller->select("t");
    controller->press(DialogDebugController::kShow);
    controller->refresh();
    // Only the picture waits for the window to be painted; nothing is asserted on time.
    guitest::waitUntil([] { return false; }, guitest::Deadline(500));
    std::error_code ignored;
    std::filesystem::create_directories(guitest::screenshotFolder(), ignored);
    EXPECT_TRUE(guitest::saveWindowPicture(controller, guitest::screenshotFolder() + "/debug-controller.png"));

    // Closing only hides it.
    controller->Close();
    guitest::pumpEvents();
    EXPECT_FALSE(controller->IsShown());
}

TEST_F(ScriptDebugWindowsTest, TheVariableGridShowsSortsAndEditsAMachinesVariables) {
    dir.write("v.sm", "state init\n  zeta = 100\n  alpha = -1\n  mid = 5\n  continue\nend state\n");
    ASSERT_GE(machines.add("t", dir.file("v.sm"), nullptr), 0);
    tick();
    ExpressionListWindows windows(frame, "t functions ", "t variables", ExpressionListWindows::machineList(machines, "t"));
    DialogScrollingSortedGridWidget& shown = *windows.variables();
    ASSERT_TRUE(guitest::showAndWait(&shown));
    wxGrid* grid = shown.grid();
    EXPECT_EQ(grid->GetNumberRows(), 250);
    EXPECT_EQ(grid->GetColLabelValue(1), "value");
    windows.refresh();
    auto rowOf = [&](const std::string& name) {
        for (int row = 0; row < grid->GetNumberRows(); ++row)
            if (toStdString(grid->GetCellValue(row, 0)) == name) return row;
        return -1;
    };
    ASSERT_GE(rowOf("zeta"), 0);
    // A machine's arithmetic keeps floating values: shown as they are.
    EXPECT_EQ(toStdString(grid->GetCellValue(rowOf("zeta"), 1)), "100.0");
    EXPECT_EQ(toStdString(grid->GetCellValue(rowOf("alpha"), 1)), "-1.0");

    // A click on the "name" title sorts the rows by name.
    wxGridEvent click(grid->GetId(), wxEVT_GRID_LABEL_LEFT_CLICK, grid, -1, 0);
    grid->ProcessWindowEvent(click);
    windows.refresh();
    EXPECT_LT(rowOf("alpha"), rowOf("mid"));
    EXPECT_LT(rowOf("mid"), rowOf("zeta"));
    EXPECT_EQ(toStdString(grid->GetColLabelValue(0)).rfind("AZ! ", 0), 0u);

    // A value typed into "write" goes to the variable; an integer beyond 32 bits is refused.
    auto write = [&](const std::string& name, const std::string& text) {
        const int row = rowOf(name);
        grid->SetCellValue(row, 2, toWxString(text));
        wxGridEvent changed(grid->GetId(), wxEVT_GRID_CELL_CHANGED, grid, row, 2);
        grid->ProcessWindowEvent(changed);
    };
    write("mid", "70000");
    EXPECT_EQ(toStdString(grid->GetCellValue(rowOf("mid"), 1)), "70000 (0x00011170): ");
    EXPECT_EQ(toStdString(grid->GetCellValue(rowOf("mid"), 2)), "");
    write("mid", "3000000000");
    const std::vector<std::string> boxes = recordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes.front(), "(Error) integer out of range (3000000000)");
    EXPECT_EQ(toStdString(grid->GetCellValue(rowOf("mid"), 1)), "70000 (0x00011170): ");

    // The machine reloaded: its new list is shown (the old one is gone).
    ASSERT_TRUE(machines.reload(0, true));
    windows.refresh();
    EXPECT_GE(rowOf("zeta"), 0);
    // The machine removed: its rows go.
    machines.clear();
    windows.refresh();
    EXPECT_EQ(rowOf("zeta"), -1);
    EXPECT_EQ(toStdString(grid->GetCellValue(0, 0)), "");
}

}  // namespace
