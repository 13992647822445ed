// Scripts and state machines as the engineer runs them from the main window, against
// morvex-simdrive: a described button's machine actions run the example ramp machine on the
// drive, a machine's "menu" command hangs an Extras item that queues its state, File > Execute
// script runs a line script in its window (output rows, key, pause, stop, saved output) and a
// register script with its messages, dropped scripts run, and a line script named in a
// command file writes to the "Command File" window.
#include "dialogs/wx/DialogScript.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineManager.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/CommandFileWindow.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/ActionLanguage.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

class ScriptWindowTest : public SimulatedDriveWindowTest {
protected:
    void prepareFolder() override {
        // A button on the diagnostics page that loads the ramp machine and ticks it.
        std::ofstream(dir.file("pages/diagnostics.txt"), std::ios::app)
            << "GUIitem=button label=\"Ramp\" pos=300,160 size=120,28 "
               "action=\"loadMachine=ramp machines/ramp.sm;tickMachine=ramp 200\"\n";
    }
    void TearDown() override {
        SimulatedDriveWindowTest::TearDown();
        DialogScript::setSaveDialogRunner(nullptr);
    }

    std::vector<DialogScript*> scriptWindows() const {
        std::vector<DialogScript*> found;
        for (wxWindow* child : frame->GetChildren())
            if (auto* dialog = dynamic_cast<DialogScript*>(child)) found.push_back(dialog);
        return found;
    }
    // The rows of a script window's output up to the last one written.
    static std::vector<std::string> rows(const DialogScript& dialog) {
        std::vector<std::string> out;
        for (int32_t row = 0; row < dialog.output().rowCount(); ++row) out.push_back(dialog.output().cell(row));
        while (!out.empty() && out.back().empty()) out.pop_back();
        return out;
    }
    static bool shows(const DialogScript& dialog, const std::string& text) {
        for (const std::string& row : rows(dialog))
            if (row == text) return true;
        return false;
    }
    static std::string joined(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "|";
        return text;
    }
};

TEST_F(ScriptWindowTest, AButtonsMachineActionsRunTheRampOnTheDrive) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The diagnostics page, wherever the page order puts it; shown, it builds its controls.
    wxWindow* button = nullptr;
    for (size_t index = 0; index < frame->notebook()->GetPageCount() && button == nullptr; ++index) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(index));
        if (page == nullptr) continue;
        for (const auto& element : page->page().description.elements) {
            if (element->label != "Ramp") continue;
            frame->notebook()->SetSelection(index);
            button = element->widget.value;
        }
    }
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return button->IsShownOnScreen(); }));
    // A real mouse click at the button's place, as the user gives it: nothing on the page
    // (its painted background, a picture, a group box) may take it before the button.
    int pressed = 0;
    button->Bind(wxEVT_BUTTON, [&pressed](wxCommandEvent& event) {
        ++pressed;
        event.Skip();
    });
    auto click = [button] { guitest::clickOn(button); };

    click();
    ASSERT_TRUE(guitest::waitUntil([&] { return pressed > 0; })) << "the click never reached the button";
    StateMachineList& machines = frame->machines();
    ASSERT_TRUE(guitest::waitUntil([&] { return machines.find("ramp") >= 0; })) << "no machine loaded";
    // The click loads the machine and ticks it on. Its drive writes go out on the drive worker
    // one after the other, the tick going on as each is answered (another click would load the
    // machine afresh); the ramp ends in "hold" with the clamped top in the drive.
    auto ramp = [&machines]() -> StateMachineManager& { return *machines.at(machines.find("ramp")); };
    ASSERT_TRUE(guitest::waitUntil([&] { return ramp().script().currentStateName() == "hold"; },
                                   guitest::Deadline(15000)))
        << ramp().script().errorText();
    EXPECT_EQ(ramp().script().errorText(), "");
    EXPECT_EQ(driveValue(0x31), 40960);
    EXPECT_EQ(machineCommandQueue().waiting(), 0);
}

// The example's own way to its state machines, as their comments tell it: the Diagnostics
// page's "Load machines" loads the three and puts an item for each into the Extras menu,
// "Tick machines" runs them on, and an Extras item starts its machine again.
TEST_F(ScriptWindowTest, TheExampleMachinesStartFromTheDiagnosticsPageAndTheExtrasMenu) {
    ASSERT_NO_FATAL_FAILURE(connect());
    // The diagnostics page, wherever the page order puts it; shown, it builds its controls.
    std::map<std::string, wxWindow*> buttons;
    for (size_t index = 0; index < frame->notebook()->GetPageCount() && buttons.empty(); ++index) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(index));
        if (page == nullptr) continue;
        for (const auto& element : page->page().description.elements) {
            if (element->label != "Load machines" && element->label != "Tick machines") continue;
            frame->notebook()->SetSelection(index);
            buttons[element->label] = element->widget.value;
        }
    }
    ASSERT_EQ(buttons.size(), 2u);
    wxMenu* extras = frame->menuByName("Extras");
    ASSERT_NE(extras, nullptr) << "the example has no Extras menu";
    ASSERT_TRUE(guitest::waitUntil([&] { return buttons["Load machines"]->IsShownOnScreen(); }));

    StateMachineList& machines = frame->machines();
    ASSERT_TRUE(guitest::clickUntil(buttons["Load machines"], [&] { return extras->GetMenuItemCount() == 3; }))
        << extras->GetMenuItemCount();
    std::vector<std::string> labels;
    for (size_t i = 0; i < extras->GetMenuItemCount(); ++i)
        labels.push_back(toStdString(extras->FindItemByPosition(i)->GetItemLabelText()));
    EXPECT_EQ(labels, (std::vector<std::string>{"Blink", "Ramp", "Counter"}));
    for (const char* name : {"blink", "ramp", "counter"}) {
        ASSERT_GE(machines.find(name), 0) << name;
        EXPECT_EQ(machines.at(machines.find(name))->script().errorText(), "") << name;
    }

    // Ticked, the ramp reaches its hold with 600 rpm set, the counter counts to its end and
    // blink toggles Var1.
    auto state = [&](const char* name) { return machines.at(machines.find(name))->script().currentStateName(); };
    ASSERT_TRUE(guitest::waitUntil([&] {
        if (state("ramp") == "hold" && state("counter") == "done") return true;
        if (machineCommandQueue().waiting() == 0) guitest::clickOn(buttons["Tick machines"]);
        return false;
    }, guitest::Deadline(20000))) << state("ramp") << " " << state("counter");
    EXPECT_EQ(driveValue(0x31), 40960);
    EXPECT_EQ(state("blink"), "blink");

    // The Extras item of the counter, which has come to its end, starts it again.
    ASSERT_TRUE(frame->postMenuCommandId(extras->FindItemByPosition(2)->GetId()));
    StateMachineManager& counter = *machines.at(machines.find("counter"));
    EXPECT_TRUE(guitest::waitUntil([&] { return state("counter") == "init" && counter.status() == machineRUNNING; }))
        << state("counter");
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// A machine ticked once from the window writes the steps of that one tick and stops, though
// each write waits for the drive worker's answer: turbo 3 makes a tick of 4 twelve writes.
TEST_F(ScriptWindowTest, AMachineTickedOnceWritesItsTicksStepsAndStops) {
    ASSERT_NO_FATAL_FAILURE(connect());
    {
        std::ofstream file(dir.file("writes.sm"));
        file << "state init\n";
        for (int k = 1; k <= 60; ++k) file << "  drive.write 0xd1 " << k << "\n";
        file << "end state\nstate spare\n  turbo = 1\nend state\n";
    }
    ASSERT_TRUE(frame->runMenuAction("add writes writes.sm", true));
    StateMachineManager& machine = *frame->machines().at(frame->machines().find("writes"));
    ASSERT_EQ(machine.script().errorText(), "");
    machine.script().setTermNumber(machine.script().turboTerm(), 3.0);
    ASSERT_TRUE(frame->runMenuAction("tick writes 4", true));
    auto settled = [&] { return machine.script().stepCounter() >= 12 && !getDriveWorker()->busy(); };
    ASSERT_TRUE(guitest::waitUntil(settled)) << machine.script().stepCounter();
    // The last answer, handed back, lets the tick end; nothing is asked after it.
    guitest::pumpEvents();
    ASSERT_TRUE(guitest::waitUntil(settled));
    EXPECT_EQ(machine.script().stepCounter(), 12);
    EXPECT_EQ(driveValue(0xd1), 12);
    EXPECT_EQ(machine.script().errorText(), "");
}

TEST_F(ScriptWindowTest, AMachinesMenuItemQueuesItsState) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(frame->runMenuAction("add ramp machines/ramp.sm", true));
    StateMachineManager& ramp = *frame->machines().at(frame->machines().find("ramp"));
    // A menu that does not exist puts the item into the File menu, after a separator.
    ASSERT_TRUE(frame->runMenuAction("menu ramp hold NoSuchMenu \"<sep>Hold the ramp\"", true));
    wxMenu* file = frame->menuByName("File");
    ASSERT_NE(file, nullptr);
    const size_t count = file->GetMenuItemCount();
    wxMenuItem* item = file->FindItemByPosition(count - 1);
    EXPECT_EQ(item->GetId(), StateMachineList::kFirstMenuId);
    EXPECT_EQ(item->GetItemLabelText(), "Hold the ramp");
    EXPECT_TRUE(file->FindItemByPosition(count - 2)->IsSeparator());
    // The same item is not added twice.
    EXPECT_FALSE(frame->runMenuAction("menu ramp hold NoSuchMenu \"Hold the ramp\"", true));
    EXPECT_EQ(file->GetMenuItemCount(), count);
    // "menu" is refused from anything but the queued command of the user-interface thread.
    EXPECT_FALSE(frame->runMenuAction("menu ramp init File Again", false));
    EXPECT_EQ(file->GetMenuItemCount(), count);

    const int32_t waitingBefore = machineCommandQueue().waiting();
    ASSERT_TRUE(frame->postMenuCommandId(StateMachineList::kFirstMenuId));
    // The machine has not finished its first state yet: "hold" comes next.
    ASSERT_TRUE(guitest::waitUntil([&] { return ramp.pendingState() == "hold"; }))
        << ramp.script().currentStateName();
    EXPECT_EQ(machineCommandQueue().waiting(), waitingBefore);
    // A free Extras slot does nothing.
    ASSERT_TRUE(frame->postMenuCommandId(StateMachineList::kFirstMenuId + 1));
    guitest::pumpEvents();
    EXPECT_EQ(machineCommandQueue().waiting(), waitingBefore);

    // A command from a worker waits for the user-interface thread and runs there.
    std::thread worker([&] { frame->runMenuAction("goto ramp init", false); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return ramp.script().currentStateName() == "init"; }))
        << ramp.script().currentStateName();
}

// A machine asks the oscilloscope page through "pages.read": the page answers its own
// registers (the drive's firmware version, 0x1b, among them) and refuses the others.
TEST_F(ScriptWindowTest, AMachinesPagesReadIsAnsweredByTheOscilloscopePage) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NE(frame->oscilloscopePage(), nullptr);
    struct Case {
        const char* statement;
        bool answered;
    } cases[] = {
        {"v = pages.read 0x1b", true},
        {"v = pages.read 0x31", false},
    };
    int number = 0;
    for (const Case& c : cases) {
        const std::string name = "pages" + std::to_string(++number);
        dir.write(name + ".sm", std::string("state init\n  v = -1\n  ") + c.statement + "\n  done = 1\nend state\n"
                                "state catchAll\n  done = 2\nend state\n");
        ASSERT_TRUE(frame->runMenuAction("add " + name + " " + dir.file(name + ".sm"), true)) << c.statement;
        StateMachineManager& machine = *frame->machines().at(frame->machines().find(name));
        double done = 0;
        ASSERT_TRUE(guitest::waitUntil([&] {
            frame->runMenuAction("tick " + name + " 100", true);
            machine.script().variables().getDouble("done", done);
            return done != 0;
        })) << c.statement << ": " << machine.script().errorText();
        double value = 0;
        machine.script().variables().getDouble("v", value);
        if (c.answered) {
            EXPECT_EQ(done, 1.0) << c.statement << ": " << machine.script().errorText();
            EXPECT_EQ(value, double(frame->port().firmwareVersion())) << c.statement;
        } else {
            EXPECT_EQ(value, -1.0) << c.statement << ": not answered, nothing assigned";
        }
    }
}

// "system.showInfo" brings up the Info window (what the log collected), "system.testInfo"
// with a word too; a machine's error opens no window by itself (it is logged, and Help > Info
// lists it). Before, the error opened the Info window, which took the keyboard from the user.
TEST_F(ScriptWindowTest, AMachineBringsUpTheInfoWindowWhenItAsks) {
    ASSERT_NO_FATAL_FAILURE(connect());
    auto infoShown = [this] {
        const DialogScrollingTextWidget* info = frame->tools().infoWindow();
        return info != nullptr && info->IsShown();
    };
    struct Case {
        const char* statement;
        bool opens;
    } cases[] = {{"ok = system.showInfo", true}, {"ok = system.testInfo now", true}, {"v = pages.read 0x31", false}};
    int number = 0;
    for (const Case& c : cases) {
        if (DialogScrollingTextWidget* info = frame->tools().infoWindow()) info->Hide();
        ASSERT_FALSE(infoShown()) << c.statement;
        const std::string name = "info" + std::to_string(++number);
        dir.write(name + ".sm", std::string("state init\n  ") + c.statement + "\n  done = 1\nend state\n");
        ASSERT_TRUE(frame->runMenuAction("add " + name + " " + dir.file(name + ".sm"), true)) << c.statement;
        ASSERT_TRUE(guitest::waitUntil([&] {
            frame->runMenuAction("tick " + name + " 100", true);
            if (c.opens) return infoShown();
            const StateMachineManager* machine = frame->machines().at(frame->machines().find(name));
            return machine != nullptr && machine->status() == machineERROR;
        })) << c.statement;
        if (!c.opens) {
            guitest::waitUntil([] { return false; }, guitest::Deadline(300));
            EXPECT_FALSE(infoShown()) << c.statement;
        }
    }
}

// The README's example: File > Execute script runs examples/ramp.qvx in its window with the
// belt standing, every step read back, to its "exit done". The README's picture of the window.
TEST_F(ScriptWindowTest, TheExampleRampScriptRunsToItsEndInItsWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    // The script chosen as the README names it (the window shows the name chosen), not by the
    // test's temporary folder: "examples" stands for the working folder, the example's copy.
    ASSERT_EQ(symlink(".", dir.file("examples").c_str()), 0);
    answer = "examples/ramp.qvx";
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuExecuteScript); }));
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteScript));
    ASSERT_TRUE(guitest::waitUntil([&] { return scriptWindows().size() == 1; }));
    DialogScript& window = *scriptWindows().front();
    EXPECT_EQ(window.GetTitle(), "Script: examples/ramp.qvx");
    ASSERT_TRUE(guitest::waitUntil([&] { return !window.isRunning() && shows(window, "done"); },
                                   guitest::Deadline(20000)))
        << joined(rows(window));
    for (const char* step : {"step 0: wrote 0, read 0x0", "step 4: wrote 400, read 0x190"})
        EXPECT_TRUE(shows(window, step)) << step << "\n" << joined(rows(window));
    guitest::waitUntil([] { return false; }, guitest::Deadline(300));  // only the picture waits
    if (const char* readme = std::getenv("MORVEX_SCRIPT_WINDOW_SCREENSHOT")) {
        EXPECT_TRUE(guitest::saveWindowPicture(&window, readme));
    }
}

TEST_F(ScriptWindowTest, ExecuteScriptRunsALineScriptInItsWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    dir.write("run.qvx",
              "msg a\tb\tc\n"
              "key k\n"
              "msg got %k\n"
              "write 0x21 77\n"
              "for i = 0 i < 100000 inc i\n"
              "  msg loop %i\n"
              "  sleep 5\n"
              "end for\n");
    answer = dir.file("run.qvx");
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuExecuteScript); }));
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteScript));
    ASSERT_TRUE(guitest::waitUntil([&] { return scriptWindows().size() == 1; }));
    EXPECT_EQ(lastDialog().wildcard, "Script File (*.qsf)|*.qsf|Script File (*.qvs)|*.qvs|Script File (*.qvx)|*.qvx");
    DialogScript& window = *scriptWindows().front();
    EXPECT_EQ(window.GetTitle(), "Script: " + answer);

    // The script waits at "key": only then is "Key" enabled, and it delivers an "a".
    ASSERT_TRUE(guitest::waitUntil([&] { return window.button(DialogScript::kKey)->IsEnabled(); }));
    EXPECT_EQ(rows(window), (std::vector<std::string>{"DialogScript load " + answer + " = ZOLMARSCRIPT_OK",
                                                      "DialogScript start", "a       b       c"}));
    EXPECT_FALSE(window.grid()->IsEditable());
    guitest::clickOn(window.button(DialogScript::kKey));
    ASSERT_TRUE(guitest::waitUntil([&] { return shows(window, "loop 3"); })) << joined(rows(window));
    EXPECT_TRUE(shows(window, "got 97"));
    EXPECT_EQ(driveValue(0x21), 77);
    // Only the picture waits for the window to be painted; nothing is asserted on time.
    guitest::waitUntil([] { return false; }, guitest::Deadline(300));
    EXPECT_TRUE(guitest::saveWindowPicture(&window, guitest::screenshotFolder() + "/script-window.png"));

    // Paused, nothing more comes; Continue goes on.
    guitest::clickOn(window.button(DialogScript::kPause));
    ASSERT_TRUE(guitest::waitUntil([&] { return window.button(DialogScript::kContinue)->IsEnabled(); }));
    // Once the worker rests in its pause, all it printed is queued; the next pump shows it.
    ASSERT_TRUE(guitest::waitUntil([&] { return window.isRestingInPause(); }));
    guitest::pumpEvents();
    const int32_t pausedAt = window.output().row();
    // Resting, the worker cannot print: a slow machine can only make this while miss a fault.
    guitest::waitUntil([] { return false; }, guitest::Deadline(300));
    EXPECT_TRUE(window.isRestingInPause());
    EXPECT_EQ(window.output().row(), pausedAt);
    guitest::clickOn(window.button(DialogScript::kContinue));
    ASSERT_TRUE(guitest::waitUntil([&] { return window.output().row() > pausedAt; }));

    // Escape does not hide the window in the middle of a run.
    window.SetFocus();
    guitest::pressKey(WXK_ESCAPE);
    guitest::pumpEvents();
    EXPECT_TRUE(window.IsShown());

    guitest::clickOn(window.button(DialogScript::kStop));
    ASSERT_TRUE(guitest::waitUntil([&] { return !window.isRunning(); }));
    ASSERT_TRUE(guitest::waitUntil([&] { return shows(window, "DialogScript stopped ZOLMARSCRIPT_OK"); }))
        << joined(rows(window));
    EXPECT_TRUE(window.button(DialogScript::kStart)->IsEnabled());
    EXPECT_FALSE(window.button(DialogScript::kStop)->IsEnabled());

    // Save As writes the rows up to the last one, each with its line end.
    const std::string saved = dir.file("out.txt");
    DialogScript::setSaveDialogRunner([&](std::string& path) {
        path = saved;
        return true;
    });
    guitest::clickOn(window.button(DialogScript::kSaveAs));
    ASSERT_TRUE(guitest::waitUntil([&] { return std::filesystem::exists(saved); }));
    std::string expected;
    for (const std::string& row : rows(window)) expected += row + "\n";
    EXPECT_EQ(readFileBytes(saved), expected);
    EXPECT_EQ(readFileBytes(saved).rfind("DialogScript load " + answer + " = ZOLMARSCRIPT_OK\nDialogScript start\n"
                                    "a       b       c\ngot 97\nloop 0\n", 0), 0u);
    // A path that cannot be written is an error box, and no file.
    DialogScript::setSaveDialogRunner([&](std::string& path) {
        path = dir.file("no/such/folder/out.txt");
        return true;
    });
    guitest::clickOn(window.button(DialogScript::kSaveAs));
    ASSERT_TRUE(guitest::waitUntil([&] { return !shownBoxes().empty(); }));
    EXPECT_EQ(shownBoxes().back(), "(Error) Unable to open file '" + dir.file("no/such/folder/out.txt") +
                                       "' for writing!");
    EXPECT_EQ(lastRecordedMessageBoxStyle(), kMessageErrorStyle);  // one OK button, like every error box

    // Clear starts again at the first row; Start runs the file again there.
    guitest::clickOn(window.button(DialogScript::kClear));
    guitest::pumpEvents();
    EXPECT_TRUE(rows(window).empty());
    guitest::clickOn(window.button(DialogScript::kStart));
    ASSERT_TRUE(guitest::waitUntil([&] { return window.button(DialogScript::kKey)->IsEnabled(); }));
    EXPECT_EQ(rows(window).front(), "DialogScript load " + answer + " = ZOLMARSCRIPT_OK");

    // A file dropped on the window while it runs is refused; once idle it becomes the script.
    dir.write("other.qvx", "msg other\n");
    EXPECT_FALSE(window.takeFile(dir.file("other.qvx")));
    window.stop();
    ASSERT_TRUE(guitest::waitUntil([&] { return !window.isRunning(); }));
    ASSERT_TRUE(window.takeFile(dir.file("other.qvx")));
    EXPECT_EQ(window.GetTitle(), "Script: " + dir.file("other.qvx"));
    ASSERT_TRUE(guitest::waitUntil([&] { return shows(window, "other"); }));

    // Closing stops the run; the window goes once its worker has ended.
    guitest::clickOn(window.button(DialogScript::kStart));
    window.Close();
    ASSERT_TRUE(guitest::waitUntil([&] { return scriptWindows().empty(); }));
}

TEST_F(ScriptWindowTest, OutputBeyondTheGridIsDroppedButTheEndStatusShows) {
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("many.qvx", "for i = 0 i < 1500 inc i\n  msg line %i\nend for\n");
    ASSERT_TRUE(frame->executeScriptFile(dir.file("many.qvx"), false));
    ASSERT_EQ(scriptWindows().size(), 1u);
    DialogScript& window = *scriptWindows().front();
    ASSERT_TRUE(guitest::waitUntil([&] { return shows(window, "DialogScript finished ZOLMARSCRIPT_FILE_END"); },
                                   guitest::Deadline(20000)))
        << window.output().row();
    const std::vector<std::string> shown = rows(window);
    EXPECT_EQ(shown.at(kScriptOutputRows - 1), "line 997");  // two rows went to load and start
    EXPECT_EQ(shown.back(), "DialogScript finished ZOLMARSCRIPT_FILE_END");
    EXPECT_FALSE(shows(window, "line 998"));
}

// A script waiting at "key" takes the character the user types into its window, as typed:
// a small letter is not its key's upper-case code.
TEST_F(ScriptWindowTest, KeysTypedIntoTheWindowReachAWaitingScriptAsTheirCharacters) {
    dir.write("keys.qvx", "key k\nmsg got %k\nkey k\nmsg got %k\nkey k\nmsg got %k\n");
    ASSERT_TRUE(frame->executeScriptFile(dir.file("keys.qvx"), false));
    ASSERT_EQ(scriptWindows().size(), 1u);
    DialogScript& window = *scriptWindows().front();
    window.grid()->GetGridWindow()->SetFocus();
    struct Case {
        const char* typed;
        const char* shown;
    };
    for (const Case& c : {Case{"z", "got 122"}, Case{"a", "got 97"}, Case{"Z", "got 90"}}) {
        ASSERT_TRUE(guitest::waitUntil([&] { return window.button(DialogScript::kKey)->IsEnabled(); })) << c.typed;
        guitest::typeText(c.typed);
        EXPECT_TRUE(guitest::waitUntil([&] { return shows(window, c.shown); })) << c.typed << ": " << joined(rows(window));
    }
    ASSERT_TRUE(guitest::waitUntil([&] { return !window.isRunning(); }));
    EXPECT_TRUE(shows(window, "DialogScript finished ZOLMARSCRIPT_FILE_END")) << joined(rows(window));
}

TEST_F(ScriptWindowTest, RegisterScriptsReportTheirOutcome) {
    dir.write("good.qsf", "SETREGISTER 0x21 0x55\n");
    dir.write("bad.qsf", "SETREGISTER 0x21 0x1\nSETREGISTER 0x21 0x1\nSETREGISTER 0x21 0x1\nSETREGISTER 0x21 0x1\n"
                         "SETREGISTER 0x21 0x1\nSETREGISTER 0x21 0x1\nNOSUCH 1\n");
    // Every refusal is an error box of the program's error style (icon and Cancel).
    const int32_t errorStyle = kMessageIconHand | kMessageCancel;
    // Offline a loaded script is refused.
    EXPECT_FALSE(frame->executeScriptFile(dir.file("good.qsf"), true));
    EXPECT_EQ(shownBoxes().back(), "(Error) Drive is offline!");
    EXPECT_EQ(lastRecordedMessageBoxStyle(), errorStyle);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    EXPECT_FALSE(frame->executeScriptFile(dir.file("none.qsf"), true));
    EXPECT_EQ(shownBoxes().back(), "(Error) Error loading script!\n\n" + dir.file("none.qsf") + ": No such file or directory");
    EXPECT_EQ(lastRecordedMessageBoxStyle(), errorStyle);
    EXPECT_FALSE(frame->executeScriptFile(dir.file("bad.qsf"), true));
    EXPECT_EQ(shownBoxes().back().rfind("(Error) Error in script on line 7!\n", 0), 0u) << shownBoxes().back();
    EXPECT_NE(shownBoxes().back().find("\n\n" + dir.file("bad.qsf")), std::string::npos);
    EXPECT_EQ(lastRecordedMessageBoxStyle(), errorStyle);

    answer = dir.file("good.qsf");
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuExecuteScript); }));
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteScript));
    ASSERT_TRUE(guitest::waitUntil([&] { return shownBoxes().size() == 4; }));
    EXPECT_EQ(shownBoxes().back(), "(Information) Script '" + answer + "' executed succesful!");
    EXPECT_EQ(lastRecordedMessageBoxStyle(), kMessageIconInformation | kMessageOk);
    EXPECT_EQ(driveValue(0x21), 0x55);
    // The chosen folder and name are remembered for the next pick.
    answer.clear();
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteScript));
    ASSERT_TRUE(guitest::waitUntil([&] { return lastDialog().defaultFile == "good.qsf"; }));
    EXPECT_EQ(lastDialog().defaultDirectory, dir.path());
}

TEST_F(ScriptWindowTest, WhileExecuteScriptIsDisabledADroppedRegisterScriptIsSkipped) {
    dir.write("skip.qsf", "SETREGISTER 0x21 0x44\n");
    dir.write("runs.qvx", "msg still runs\n");
    ASSERT_FALSE(frame->GetMenuBar()->IsEnabled(kMenuExecuteScript));  // offline
    ASSERT_TRUE(frame->dropFiles({dir.file("skip.qsf"), dir.file("runs.qvx")}));
    ASSERT_TRUE(guitest::waitUntil([&] { return scriptWindows().size() == 1; }));
    DialogScript& window = *scriptWindows().front();
    ASSERT_TRUE(guitest::waitUntil([&] { return !window.isRunning(); }));
    EXPECT_TRUE(shows(window, "DialogScript load " + dir.file("runs.qvx") + " = ZOLMARSCRIPT_OK"));
    EXPECT_TRUE(shownBoxes().empty());  // the register script was not even tried
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_NE(driveValue(0x21), 0x44);
}

TEST_F(ScriptWindowTest, DroppedScriptsRunAfterTheDrop) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    // ";" is a legal character of a file name: the name stays whole.
    dir.write("a;b.qvx", "msg dropped\n");
    dir.write("set.qsf", "SETREGISTER 0x21 0x66\n");
    dir.write("regs.qrf", "");
    EXPECT_FALSE(frame->dropFiles({dir.file("regs.qrf"), dir.file("notes.txt")}));
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuExecuteScript); }));
    ASSERT_TRUE(frame->dropFiles({dir.file("set.qsf"), dir.file("a;b.qvx")}));
    // Nothing ran inside the drop itself.
    EXPECT_TRUE(scriptWindows().empty());
    ASSERT_TRUE(guitest::waitUntil([&] { return scriptWindows().size() == 1; }));
    DialogScript& window = *scriptWindows().front();
    ASSERT_TRUE(guitest::waitUntil([&] { return shows(window, "dropped"); })) << joined(rows(window));
    EXPECT_EQ(window.fileName(), dir.file("a;b.qvx"));
    // The register script runs on the drive worker's long lane, behind the fills of the pages
    // the connect built, which a loaded machine makes slow.
    EXPECT_TRUE(guitest::waitUntil([&] { return driveValue(0x21) == 0x66; }, guitest::Deadline(30000)))
        << driveValue(0x21);
    EXPECT_TRUE(shownBoxes().empty());  // no success box for dropped scripts
}

TEST_F(ScriptWindowTest, ALineScriptOfACommandFileWritesToTheCommandFileWindow) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(standStill());
    dir.write("hello.qvx", "msg hello from the worker\nwrite 0x21 12\n");
    dir.write("c.txt", "-runscript hello.qvx\n");
    answer = dir.file("c.txt");
    ASSERT_TRUE(guitest::waitUntil([&] { return frame->GetMenuBar()->IsEnabled(kMenuExecuteCommandFile); }));
    ASSERT_TRUE(frame->postMenuCommandId(kMenuExecuteCommandFile));
    CommandFileWindow* window = nullptr;
    for (wxWindow* child : frame->GetChildren())
        if (auto* found = dynamic_cast<CommandFileWindow*>(child)) window = found;
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(guitest::waitUntil([&] { return window->text().find("hello from the worker\n") != std::string::npos; },
                                   guitest::Deadline(10000)))
        << window->text();
    ASSERT_TRUE(guitest::waitUntil([&] { return !shownBoxes().empty(); }));
    EXPECT_EQ(driveValue(0x21), 12);
    EXPECT_TRUE(scriptWindows().empty());
}

}  // namespace
