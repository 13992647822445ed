// Described pages as windows, against the simulated drive on a pseudo-terminal: the example
// page read from examples/settings.txt stands where its description puts it, a register
// change shows on the next refresh cycle (worker phase on a thread of its own, then the
// user-interface phase), an evaluate element's trigger runs its actions once and only in the
// user-interface phase, a visibility condition on a shared variable hides and shows a group
// box with its children, scaling puts every widget at the scaled place, and a description
// with bad parts still opens with the errors logged.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "drive/RegidTextList.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/LogLines.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/PageBuilder.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/WidgetListsOperations.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace {

// A drop-down grows around its designed place by its look's expansion.
wxPoint dropDownGrowth() {
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookDropDown];
    return wxPoint(look.expand[0] / 2, look.expand[1] / 2);
}

int32_t answerYes(const std::string&, const std::string&, int32_t) { return kMessageYes; }

bool hasLine(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) { return line.starts_with(start); });
}

class DescribedPageWindow : public ::testing::Test {
protected:
    void SetUp() override {
        setMessageFunction(answerYes);
        sim.drive.define(Regid(0x30), 16, 1500);
        sim.drive.define(Regid(0x31), 16, 1000);
        // The example's 16-bit registers, as its definitions say.
        sim.drive.define(Regid(0x3a), 16, 5);
        sim.drive.define(Regid(0x3b), 16, 215);
        sim.drive.define(Regid(0xd8), 16, 1);
        sim.drive.define(Regid(0x20), 16, 0x0020);
        sim.drive.define(Regid(0x21), 16, 0x0003);
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "described page", wxPoint(0, 0), wxSize(860, 660));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        if (savedImagesPath.has_value()) {
            stopImageCache();
            getMorvexSettings().imagesPath = *savedImagesPath;
        }
        setMessageFunction(nullptr);
    }

    // The pictures of LEDs and of an info image, in a folder of their own, through the cache.
    void startPictures() {
        wxInitAllImageHandlers();
        const std::pair<const char*, wxColour> pictures[] = {{"led_green.png", kGreen},
                                                             {"led_grey.png", kGrey},
                                                             {"lamp_on.png", wxColour(255, 0, 0)},
                                                             {"lamp_off.png", wxColour(0, 0, 255)}};
        for (const auto& [name, colour] : pictures) {
            wxImage image(12, 12);
            image.SetRGB(wxRect(0, 0, 12, 12), colour.Red(), colour.Green(), colour.Blue());
            ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(images.file(name)), wxBITMAP_TYPE_PNG));
        }
        savedImagesPath = getMorvexSettings().imagesPath;
        getMorvexSettings().imagesPath = images.path() + "/";
        startImageCache();
    }

    // The example page, read from the example settings as the program reads them.
    MorvexSettingsGUIPage* openExamplePage() {
        startPictures();
        DescriptionReader reader(settings, expressions);
        reader.interpretBuiltInLines();
        EXPECT_TRUE(reader.interpretFile(examplesFolder() + "/settings.txt", {}, true));
        DescribedPage* described = settings.findGUIPage("Diagnostics");
        EXPECT_NE(described, nullptr);
        return show(*described);
    }
    // A page of a few "GUIitem=" texts written here.
    MorvexSettingsGUIPage* openPage(const std::vector<std::string>& items) {
        own = std::make_unique<DescribedPage>("Test");
        int32_t line = 0;
        for (const std::string& item : items) {
            MorvexSettingsGUIElement* element = own->description.addElement(MorvexSettingsGUIElement(item));
            element->sourceFile = "test.txt";
            element->sourceLine = ++line;
            // A bit list is known by its statement, as the reader knows it.
            if (item.starts_with("bitList ")) {
                element->kind = kKindBitList;
                own->description.addBitListText(item.substr(8), element);
            }
        }
        return show(*own);
    }
    MorvexSettingsGUIPage* show(DescribedPage& described) {
        auto* window = static_cast<MorvexSettingsGUIPage*>(createDescribedPage(frame, described, sim.port));
        EXPECT_TRUE(guitest::showAndWait(frame));
        return window;
    }
    // One refresh cycle as the main frame runs it: the worker phase on a thread of its own,
    // then the user-interface phase once the worker's readings arrived.
    void cycle(MorvexSettingsGUIPage* page) {
        bool read = false;
        std::thread worker([&] { read = page->readAllRegisters(false); });
        worker.join();
        EXPECT_TRUE(read);
        for (int i = 0; i < 3; ++i) guitest::pumpEvents();
        // The window's phase, where the program runs it: a drive call there fails the test.
        guitest::asTheWindowLoop([&] { EXPECT_TRUE(page->finishRefresh(false)); });
    }
    MorvexSettingsGUIElement& element(MorvexSettingsGUIPage* page, size_t index) {
        return *page->page().description.elements.at(index);
    }
    wxWindow* widgetOf(MorvexSettingsGUIPage* page, size_t index) { return element(page, index).widget.value; }

    TestDefinitions definitions{{"regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                 "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                 "regid=0x3a is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                 "regid=0x3b is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                 "regid=0xd8 is32Bit=0 isSigned=0 type=RO firmware=0-4095",
                                 "regid=0x20 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095"},
                                false};
    SimulatedPort sim;
    FakeShellServices shell;
    MorvexSettings settings;
    ExpressionItemList expressions;
    std::unique_ptr<DescribedPage> own;
    wxFrame* frame = nullptr;
    static inline const wxColour kGreen{0, 200, 0};
    static inline const wxColour kGrey{90, 90, 90};
    TempDir images;
    std::optional<std::string> savedImagesPath;
};

// Where the description puts them: fields inside the box are placed relative to it, the
// box paints its frame, and every control kind of the page is there.
TEST_F(DescribedPageWindow, TheExamplePageStandsWhereItsDescriptionPutsIt) {
    LogLines log;
    MorvexSettingsGUIPage* page = openExamplePage();
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> lines = log.take();
    EXPECT_FALSE(hasLine(lines, "ERROR")) << ::testing::PrintToString(lines);
    // Every kind of the page has its control: the drop-down, the button, the LED row of the
    // input bits and the bar of the following error.
    auto* preset = dynamic_cast<ComboBoxWidget*>(widgetOf(page, 9));
    ASSERT_NE(preset, nullptr);
    EXPECT_EQ(preset->GetPosition(), wxPoint(330, 80) - dropDownGrowth());
    EXPECT_NE(dynamic_cast<ButtonWidget*>(widgetOf(page, 10)), nullptr);
    ASSERT_EQ(page->ledLists.size(), 1u);
    EXPECT_EQ(page->ledLists[0]->size(), 4u);
    EXPECT_EQ(page->ledLists[0]->groupBox()->GetPosition(), wxPoint(480, 10));
    auto* gauge = dynamic_cast<ReadOnlyGauge*>(widgetOf(page, 14));
    ASSERT_NE(gauge, nullptr);
    EXPECT_EQ(gauge->GetRect(), wxRect(130, 200, 300, 16));
    ASSERT_NE(gauge->labels().description, nullptr);
    EXPECT_EQ(gauge->labels().description->GetRect(), wxRect(12, 200, 115, 17));
    ASSERT_NE(gauge->labels().unit, nullptr);
    EXPECT_EQ(gauge->labels().unit->GetRect(), wxRect(433, 200, 40, 17));

    struct Place {
        size_t index;
        wxPoint position;
        wxSize size;
    };
    const Place places[] = {
        {1, {20, 35}, {120, 20}},   // "Actual speed" at 10,25 in the box at 10,10
        {2, {150, 35}, {80, 20}},   // its field
        {4, {150, 65}, {80, 20}},   // the set point field
        {7, {330, 20}, {120, 18}},  // "Drive enable", outside the box
    };
    for (const Place& place : places) {
        wxWindow* window = widgetOf(page, place.index);
        ASSERT_NE(window, nullptr) << place.index;
        EXPECT_EQ(window->GetPosition(), place.position) << place.index;
        EXPECT_EQ(window->GetSize(), place.size) << place.index;
    }
    auto* box = dynamic_cast<StaticBoxWidget*>(widgetOf(page, 0));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->GetRect(), wxRect(10, 10, 300, 130));
    ASSERT_NE(box->labelWindow(), nullptr);
    EXPECT_EQ(toStdString(box->labelWindow()->GetLabel()), "Motion");
    page->Refresh();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return box->paints() > 0; }));
    EXPECT_EQ(element(page, 0).children.value.size(), 6u);

    // After connecting, the write fields show the drive's values too.
    EXPECT_TRUE(page->refreshAfterConnect(false));
    auto* setPoint = dynamic_cast<ReadWriteText*>(widgetOf(page, 4));
    ASSERT_NE(setPoint, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint->controlText() == "1000"; })) << setPoint->controlText();
    guitest::pumpEvents();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-example.png");
}

// The worker reads and queues; the user-interface phase shows. A change in the drive shows
// on the next cycle, and the field being edited is left alone.
TEST_F(DescribedPageWindow, ARegisterChangeInTheDriveShowsOnTheNextCycle) {
    MorvexSettingsGUIPage* page = openExamplePage();
    auto* actual = dynamic_cast<ReadOnlyText*>(widgetOf(page, 2));
    auto* limit = dynamic_cast<ReadOnlyBinaryText*>(widgetOf(page, 8));
    ASSERT_NE(actual, nullptr);
    ASSERT_NE(limit, nullptr);
    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return actual->shownText() == "1500"; })) << actual->shownText();
    EXPECT_FALSE(limit->lit());

    sim.drive.define(Regid(0x30), 16, 1600);
    sim.drive.define(Regid(0xd8), 16, 3);
    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return actual->shownText() == "1600"; })) << actual->shownText();
    EXPECT_TRUE(guitest::waitUntil([&] { return limit->lit(); }));

    // Frozen (its condition false): nothing is read, and both phases report success.
    page->setFrozen(true);
    sim.sent(0);
    EXPECT_TRUE(page->readAllRegisters(false));
    EXPECT_TRUE(page->finishRefresh(false));
    EXPECT_EQ(sim.sent(0), std::vector<std::string>{});
}

// Given a position to keep, the user-interface phase reads at most one register per call
// for its evaluate elements: an element that reads nothing goes along with the next one, the
// actions wait for the call that ends the round, and that call leaves the position at 0.
TEST_F(DescribedPageWindow, EvaluateElementsSpreadTheirReadsOverCalls) {
    MorvexSettingsGUIPage* page = openPage({
        "evaluate label=trigger:always regid=0x30 condition=\"x>0\" action=\"addLog=a\"",
        "evaluate label=trigger:always condition=\"x<1\" action=\"addLog=b\"",
        "evaluate label=trigger:always regid=0x3a condition=\"x>0\" action=\"addLog=c\"",
    });
    int32_t index = 0;
    EXPECT_FALSE(page->finishCycle(true, true, &index));
    EXPECT_EQ(index, 1);
    EXPECT_TRUE(shell.requests.empty()) << "the actions wait for the end of the round";
    EXPECT_FALSE(page->finishCycle(true, true, &index));
    EXPECT_EQ(index, 3);
    EXPECT_TRUE(page->finishCycle(true, true, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"log(a)", "log(b)", "log(c)"}));

    shell.requests.clear();
    EXPECT_TRUE(page->finishCycle(true, true)) << "without a position one call does them all";
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"log(a)", "log(b)", "log(c)"}));
}

// An evaluate element's x is its register's reading as the register (or its bit selection)
// says: a 16-bit word above 0x7fff is a large number in an unsigned register, a negative one
// in a signed register.
TEST_F(DescribedPageWindow, AnEvaluateElementReadsTheRegistersSignedness) {
    definitions.add("regid=0x3c is32Bit=0 isSigned=0 type=RO firmware=0-4095");
    definitions.add("regid=0x3d is32Bit=0 isSigned=0 type=RO firmware=0-4095");
    sim.drive.define(Regid(0x3c), 16, 40000);
    sim.drive.define(Regid(0x3b), 16, 40000);
    sim.drive.define(Regid(0x3d), 16, 0xfe40);
    // Each condition holds for the one right reading of its register.
    MorvexSettingsGUIPage* page = openPage({
        "evaluate label=trigger:rising regid=0x3c condition=\"x-40000==0\" action=\"addLog=unsigned\"",
        "evaluate label=trigger:rising regid=0x3c condition=\"x>100000\" action=\"addLog=widened\"",
        "evaluate label=trigger:rising regid=0x3b condition=\"x+25536==0\" action=\"addLog=signed\"",
        "evaluate label=trigger:rising regid=0x3b bit=0 bits=16 isSigned=0 condition=\"x-40000==0\" "
        "action=\"addLog=unsigned bits\"",
        "evaluate label=trigger:rising regid=0x3d bit=8 bits=8 isSigned=1 condition=\"x+2==0\" "
        "action=\"addLog=signed bits\"",
    });
    EXPECT_TRUE(page->finishCycle(true, true));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"log(unsigned)", "log(signed)", "log(unsigned bits)",
                                                        "log(signed bits)"}));
}

// The evaluate element fires on the worker, but its actions run in the user-interface
// phase, once per rising edge.
TEST_F(DescribedPageWindow, AnEvaluateTriggerRunsItsActionsOnceInTheUserInterfacePhase) {
    MorvexSettingsGUIPage* page = openExamplePage();
    cycle(page);
    EXPECT_TRUE(shell.requests.empty());

    sim.drive.define(Regid(0x3a), 16, 150);
    std::thread worker([&] { page->readAllRegisters(false); });
    worker.join();
    EXPECT_TRUE(shell.requests.empty()) << "nothing runs on the worker";
    EXPECT_TRUE(page->finishRefresh(false));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"log(following error above 100)", "focus(Speed set point)"}));
    EXPECT_EQ(page->firedActionsRun(), 1);

    cycle(page);  // still above: a rising trigger does not fire again
    cycle(page);
    EXPECT_EQ(page->firedActionsRun(), 1);
    sim.drive.define(Regid(0x3a), 16, 7);
    cycle(page);
    sim.drive.define(Regid(0x3a), 16, 101);
    cycle(page);
    EXPECT_EQ(page->firedActionsRun(), 2);
}

// A group box with a visible condition on a shared variable: its children follow it, and a
// child with its own condition stays hidden while the box is.
TEST_F(DescribedPageWindow, AVisibilityConditionHidesAndShowsAGroupBoxWithItsChildren) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestService", 0);
    globals.setNumber("pageTestExpert", 1);
    MorvexSettingsGUIPage* page = openPage({
        "staticBox label=Service pos=10,10 size=260,100 visible=pageTestService==1",
        "staticText label=\"Ramp time\" pos=10,25 size=100,20 parent=Service",
        "editRead regid=0x30 pos=120,25 size=80,20 parent=Service",
        "staticText label=Expert pos=10,55 size=100,20 visible=pageTestExpert==1 parent=Service",
    });
    auto shown = [&](size_t index) { return widgetOf(page, index)->IsShown(); };
    auto* box = dynamic_cast<StaticBoxWidget*>(widgetOf(page, 0));
    ASSERT_NE(box, nullptr);

    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_FALSE(box->isVisible());
    EXPECT_FALSE(box->labelWindow()->IsShown());
    EXPECT_FALSE(shown(1));
    EXPECT_FALSE(shown(2));
    EXPECT_FALSE(shown(3)) << "hidden with its box although its own condition holds";

    globals.setNumber("pageTestService", 1);
    // A cycle that only evaluates records the change; the next applied one shows it.
    EXPECT_TRUE(page->refreshCycle(false));
    EXPECT_FALSE(box->isVisible());
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(shown(1));
    EXPECT_TRUE(shown(2));
    EXPECT_TRUE(shown(3));
    // Newly visible: the countdown starts at 2 and this cycle took its first step, so the
    // children repaint in the next applied cycle.
    EXPECT_EQ(element(page, 0).refreshCountdown, 1);

    globals.setNumber("pageTestExpert", 0);
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_TRUE(shown(1));
    EXPECT_FALSE(shown(3));
}

// A "visible=" text the expression language cannot use is logged and leaves its element as
// it stands (shown), on the page and inside a group box, cycle after cycle.
TEST_F(DescribedPageWindow, AVisibleConditionThatDoesNotParseKeepsItsElementShown) {
    getGlobalExpressionItemList().setNumber("pageTestBoxShown", 1);
    const std::vector<std::string> broken = {"1+", "pageTestShown==", "x>1", "==3", "pageTestShown>"};
    std::vector<std::string> items = {"staticBox label=Drawer pos=400,10 size=300,300 visible=pageTestBoxShown==1"};
    for (size_t i = 0; i < broken.size(); ++i) {
        const std::string y = std::to_string(10 + 30 * i);
        items.push_back("staticText label=Top" + std::to_string(i) + " pos=10," + y + " size=100,20 visible=\"" +
                        broken[i] + "\"");
        items.push_back("editRead regid=0x30 pos=10," + y + " size=80,20 visible=\"" + broken[i] + "\" parent=Drawer");
    }
    MorvexSettingsGUIPage* page = openPage(items);
    ASSERT_NE(page, nullptr);
    for (int round = 0; round < 2; ++round) {
        cycle(page);
        EXPECT_TRUE(page->finishCycle(false, false));
        for (size_t i = 1; i < items.size(); ++i) {
            ASSERT_NE(widgetOf(page, i), nullptr) << items[i];
            EXPECT_TRUE(widgetOf(page, i)->IsShown()) << items[i] << " round " << round;
        }
    }
    // The box's own working condition still hides its children.
    getGlobalExpressionItemList().setNumber("pageTestBoxShown", 0);
    EXPECT_TRUE(page->refreshCycle(false));
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_FALSE(dynamic_cast<StaticBoxWidget*>(widgetOf(page, 0))->isVisible());
    EXPECT_FALSE(widgetOf(page, 2)->IsShown());
    EXPECT_TRUE(widgetOf(page, 1)->IsShown());
}

// Every control with side labels takes them along: a group box moves them with the control,
// they are parts of its element, and a visible condition that turns false hides them too.
TEST_F(DescribedPageWindow, SideLabelsMoveAndHideWithTheirControls) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestLabelled", 1);
    const std::string condition = " visible=pageTestLabelled==1 parent=Drive";
    MorvexSettingsGUIPage* page = openPage({
        "staticBox label=Drive pos=300,200 size=500,220",
        "dropDown regid=0x20 format=#Off#On descText=Mode pos=130,10 size=100,28" + condition,
        "gauge regid=0x30 percent100=3000 descText=Load pos=130,50 size=120,20" + condition,
        "checkBox regid=0x21 bit=3 label=On descText=Enable pos=130,80 size=80,24" + condition,
        "editBinary regid=0x21 bit=0 pos=130,120 size=120,24" + condition,  // its register's texts
    });
    auto* box = dynamic_cast<StaticBoxWidget*>(widgetOf(page, 0));
    auto* dropDown = dynamic_cast<ComboBoxWidget*>(widgetOf(page, 1));
    auto* gauge = dynamic_cast<ReadOnlyGauge*>(widgetOf(page, 2));
    auto* check = dynamic_cast<ButtonWidget*>(widgetOf(page, 3));
    auto* bits = dynamic_cast<ReadWriteBinary*>(widgetOf(page, 4));
    ASSERT_TRUE(box && dropDown && gauge && check && bits);
    ASSERT_NE(check->checkBoxPart(), nullptr);
    struct Labelled {
        size_t index;
        wxStaticText* label;  // the description
        wxWindow* control;    // what shows of the element
    };
    const Labelled controls[] = {{1, dropDown->descriptionLabel(), dropDown},
                                 {2, gauge->labels().description, gauge},
                                 {3, check->descriptionLabel(), check->checkBoxPart()},
                                 {4, bits->labels().description, bits->leftButton()}};
    const wxRect inBox = box->GetRect();
    for (const Labelled& c : controls) {
        ASSERT_NE(c.label, nullptr) << c.index;
        const wxRect label = c.label->GetRect();
        const wxRect control = c.control->GetRect();
        EXPECT_TRUE(inBox.Contains(control)) << c.index;
        EXPECT_TRUE(inBox.Contains(label)) << c.index << ": moved with its control into the box";
        EXPECT_LT(label.GetRight(), control.x) << c.index << ": still left of its control";
        EXPECT_TRUE(label.y < control.GetBottom() && control.y < label.GetBottom()) << c.index << ": on its row";
        EXPECT_EQ(findElementOfWindow(*page, c.label), &element(page, c.index)) << c.index;
    }

    EXPECT_TRUE(page->finishCycle(false, false));
    for (const Labelled& c : controls) EXPECT_TRUE(c.label->IsShown()) << c.index;
    globals.setNumber("pageTestLabelled", 0);
    EXPECT_TRUE(page->finishCycle(false, false));
    for (const Labelled& c : controls) {
        EXPECT_FALSE(c.control->IsShown()) << c.index;
        EXPECT_FALSE(c.label->IsShown()) << c.index << ": hidden with its control";
    }
    globals.setNumber("pageTestLabelled", 1);
    EXPECT_TRUE(page->finishCycle(false, false));
    for (const Labelled& c : controls) {
        EXPECT_TRUE(c.control->IsShown()) << c.index;
        EXPECT_TRUE(c.label->IsShown()) << c.index;
    }
    guitest::pumpEvents();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-side-labels.png");
}

// Offline nothing is read: the controls whose condition does without the register's value
// show the condition's result; one that needs the value keeps what it showed.
TEST_F(DescribedPageWindow, OfflineTheControlsThatFollowSharedVariablesShowThem) {
    startPictures();
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestLevel", 3);
    MorvexSettingsGUIPage* page = openPage({
        "editRead regid=0x30 pos=10,10 size=80,20 condition=pageTestLevel*10",
        "editRead regid=0x30 pos=10,40 size=80,20 condition=x*2",
        "gauge regid=0x30 percent100=100 condition=pageTestLevel*10 pos=10,70 size=120,20",
        "infoImage regid=0xd8 image=lamp_on imageOff=lamp_off condition=pageTestLevel>2 pos=10,100 size=12,12",
    });
    auto* level = dynamic_cast<ReadOnlyText*>(widgetOf(page, 0));
    auto* doubled = dynamic_cast<ReadOnlyText*>(widgetOf(page, 1));
    auto* gauge = dynamic_cast<ReadOnlyGauge*>(widgetOf(page, 2));
    auto* image = dynamic_cast<InfoImageWidget*>(widgetOf(page, 3));
    ASSERT_TRUE(level && doubled && gauge && image);
    const std::string before = doubled->shownText();
    sim.port.close();
    sim.sent(0);

    EXPECT_TRUE(page->finishOfflineCycle(false));
    EXPECT_TRUE(guitest::waitUntil([&] { return level->shownText() == "30"; })) << level->shownText();
    EXPECT_TRUE(guitest::waitUntil([&] { return gauge->value() == 30; })) << gauge->value();
    EXPECT_EQ(image->value(), 1);
    EXPECT_EQ(doubled->shownText(), before);

    globals.setNumber("pageTestLevel", 1);
    EXPECT_TRUE(page->finishOfflineCycle(false));
    EXPECT_TRUE(guitest::waitUntil([&] { return level->shownText() == "10"; })) << level->shownText();
    EXPECT_EQ(image->value(), 0);
    EXPECT_EQ(sim.sent(0), std::vector<std::string>{}) << "nothing reaches the drive";
    // Online, the read-only phase leaves them to the worker's readings.
    EXPECT_FALSE(page->finishRefresh(false)) << "a closed port reports the failed cycle";
}

// The page's "GUIfont=" look is its font: the controls made on it inherit it unless their own
// look gives another.
TEST_F(DescribedPageWindow, ThePagesFontLookIsWhatItsControlsInherit) {
    own = std::make_unique<DescribedPage>("Font");
    own->description.look.interpretProperties("fontHeight=17 colourText=RGB(0,0,90) colourBack=RGB(250,240,200)");
    own->description.addElement(MorvexSettingsGUIElement("staticText label=Plain pos=10,10 size=100,24"));
    own->description.addElement(MorvexSettingsGUIElement("staticText label=Own pos=10,40 size=100,24 fontHeight=9"));
    MorvexSettingsGUIPage* page = show(*own);
    EXPECT_EQ(page->GetFont().GetPixelSize().GetHeight(), 17);
    EXPECT_EQ(page->GetBackgroundColour(), wxColour(250, 240, 200));
    EXPECT_EQ(widgetOf(page, 0)->GetFont().GetPixelSize().GetHeight(), 17);
    EXPECT_EQ(widgetOf(page, 1)->GetFont().GetPixelSize().GetHeight(), 9);
    guitest::pumpEvents();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-font.png");
}

// An LED group is a parent like a group box: an element naming its title stands relative to
// the group's box and follows the group's visibility, without a missing-parent error.
TEST_F(DescribedPageWindow, AnLedGroupIsAParentForTheElementsThatNameIt) {
    startPictures();
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestInputs", 1);
    LogLines log;
    MorvexSettingsGUIPage* page = openPage({
        "bitList title=Inputs regid=0x20 from=4 to=6 pos=300,10 visible=pageTestInputs==1",
        "staticText label=\"See manual\" pos=5,80 size=90,20 parent=Inputs",
    });
    const std::vector<std::string> lines = log.take();
    EXPECT_FALSE(hasLine(lines, "ERROR")) << ::testing::PrintToString(lines);
    ASSERT_EQ(page->ledLists.size(), 1u);
    EXPECT_EQ(element(page, 1).parentElement.value, &element(page, 0));
    EXPECT_EQ(widgetOf(page, 1)->GetPosition(), page->ledLists[0]->groupBox()->GetPosition() + wxPoint(5, 80));

    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_TRUE(widgetOf(page, 1)->IsShown());
    globals.setNumber("pageTestInputs", 0);
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_FALSE(page->ledLists[0]->groupBox()->IsShown());
    EXPECT_FALSE(widgetOf(page, 1)->IsShown());
    globals.setNumber("pageTestInputs", 1);
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_TRUE(widgetOf(page, 1)->IsShown());
    guitest::pumpEvents();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-led-parent.png");
}

// The LED groups of a page stand in columns: a group without a position starts a new column
// beside the last one, "where=below" continues the column under the previous group (the
// column keeps the place of its first group, a position of the group's own is not used) and a
// column with a position stands where it says, the others following each other from 0,0.
TEST_F(DescribedPageWindow, LedGroupsStandBesideOrBelowAsTheirTextsSay) {
    enum Place { Corner, Beside, Below, At };  // At: the group's own pos= (300,200)
    struct Case {
        std::vector<std::string> lines;
        std::vector<Place> places;
    } cases[] = {
        {{"bitList title=A regid=0x20 from=0 to=1", "bitList title=B regid=0x20 from=2 to=3"}, {Corner, Beside}},
        {{"bitList title=A regid=0x20 from=0 to=1", "bitList title=B regid=0x20 from=2 to=3 where=below"},
         {Corner, Below}},
        {{"bitList title=A regid=0x20 from=0 to=1", "bitList title=B regid=0x20 from=2 to=3 where=below",
          "bitList title=C regid=0x20 from=4 to=5"},
         {Corner, Below, Beside}},
        {{"bitList title=A regid=0x20 from=0 to=1 pos=300,200", "bitList title=B regid=0x20 from=2 to=3 where=below",
          "bitList title=C regid=0x20 from=4 to=5"},
         {At, Below, Corner}},
        {{"bitList title=A regid=0x20 from=0 to=1", "bitList title=B regid=0x20 from=2 to=3 pos=5,400 where=below"},
         {Corner, Below}},
        {{"bitList title=A regid=0x20 from=0 to=1 where=below", "bitList title=B regid=0x20 from=2 to=3"},
         {Corner, Beside}},
    };
    startPictures();
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.lines));
        MorvexSettingsGUIPage* page = openPage(c.lines);
        ASSERT_EQ(page->ledLists.size(), c.places.size());
        wxRect column;
        for (size_t i = 0; i < c.places.size(); ++i) {
            const wxRect box = page->ledLists[i]->groupBox()->GetRect();
            switch (c.places[i]) {
            case Corner:
                EXPECT_EQ(box.GetPosition(), wxPoint(0, 0)) << "group " << i;
                column = box;
                break;
            case At:
                EXPECT_EQ(box.GetPosition(), wxPoint(300, 200)) << "group " << i;
                column = box;
                break;
            case Beside:
                EXPECT_GT(box.x, column.GetRight()) << "group " << i;
                EXPECT_EQ(box.y, column.y) << "group " << i;
                column = box;
                break;
            case Below:
                EXPECT_EQ(box.x, column.x) << "group " << i;
                EXPECT_GT(box.y, page->ledLists[i - 1]->groupBox()->GetRect().GetBottom()) << "group " << i;
                EXPECT_LT(box.y, page->ledLists[i - 1]->groupBox()->GetRect().GetBottom() + 20) << "group " << i;
                column.Union(box);
                break;
            }
        }
        page->Destroy();
        guitest::pumpEvents();
    }
}

// A field whose regid is indexed by a shared variable reads the element the variable names:
// the index follows the variable in the user-interface phase, and the next worker phase
// reads the new register, the write field included. The side labels and tool tips name the
// register the field shows now, not the one first parsed.
TEST_F(DescribedPageWindow, AVariableIndexedRegidFollowsItsVariable) {
    TextCatalogue catalogue({{"Text reg 0x805[0]", "Axis A"},
                             {"Text reg 0x805[1]", "Axis B"},
                             {"Unit reg 0x805[0]", "mm"},
                             {"Unit reg 0x805[1]", "deg"},
                             {"Tooltip Register 0x805[0]", "Position of axis A"},
                             {"Tooltip Register 0x805[1]", "Angle of axis B"}});
    setTranslationCatalogue(&catalogue);
    struct RestoreCatalogue {
        ~RestoreCatalogue() { setTranslationCatalogue(nullptr); }
    } restore;
    Regid first = regidFromText("0x805[0]");
    Regid second = regidFromText("0x805[1]");
    sim.drive.define(first, 16, 11);
    sim.drive.define(second, 16, 22);
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestAxis", 0);
    globals.setNumber("pageTestOtherAxis", 1);
    MorvexSettingsGUIPage* page = openPage({
        "editRead regid=0x805[pageTestAxis] pos=100,10 size=80,20",
        "editWrite regid=0x805[pageTestAxis] pos=100,40 size=80,20",
        "editRead regid=0x805[pageTestOtherAxis] pos=100,70 size=80,20",
    });
    auto* shown = dynamic_cast<ReadOnlyText*>(widgetOf(page, 0));
    auto* entry = dynamic_cast<ReadWriteText*>(widgetOf(page, 1));
    auto* other = dynamic_cast<ReadOnlyText*>(widgetOf(page, 2));
    ASSERT_TRUE(shown && entry && other);
    // What a field's labels and tool tip say: description, unit, tool tip.
    auto textsOf = [](const FieldLabels& labels, wxWindow* field) {
        auto text = [](wxWindow* window) { return window != nullptr ? toStdString(window->GetLabel()) : "(none)"; };
        return std::vector<std::string>{text(labels.description), text(labels.unit),
                                        toStdString(field->GetToolTipText())};
    };
    const std::vector<std::string> axisA{"Axis A", "mm", "Position of axis A"};
    const std::vector<std::string> axisB{"Axis B", "deg", "Angle of axis B"};
    EXPECT_EQ(textsOf(shown->labels(), shown), axisA);
    EXPECT_EQ(textsOf(entry->labels(), entry), axisA);
    EXPECT_EQ(textsOf(other->labels(), other), axisB) << "the variable's value at creation";
    EXPECT_TRUE(page->refreshAfterConnect(false));
    EXPECT_TRUE(guitest::waitUntil([&] { return other->shownText() == "22"; })) << "the variable's value at creation";
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "11"; })) << shown->shownText();
    EXPECT_TRUE(guitest::waitUntil([&] { return entry->controlText() == "11"; })) << entry->controlText();

    globals.setNumber("pageTestAxis", 1);
    cycle(page);  // the user-interface phase takes the new index
    EXPECT_EQ(textsOf(shown->labels(), shown), axisB);
    EXPECT_EQ(textsOf(entry->labels(), entry), axisB);
    cycle(page);  // the worker reads element 1
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "22"; })) << shown->shownText();
    EXPECT_TRUE(guitest::waitUntil([&] { return entry->controlText() == "22"; })) << entry->controlText();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-indexed-labels.png");

    // Back to the first element: the labels follow again.
    globals.setNumber("pageTestAxis", 0);
    cycle(page);
    EXPECT_EQ(textsOf(shown->labels(), shown), axisA);
    globals.setNumber("pageTestAxis", 1);
    cycle(page);

    // A write goes to the element the variable names now.
    entry->SetFocus();
    entry->ChangeValue("33");
    ASSERT_EQ(entry->writeToDrive(false), 1);
    EXPECT_EQ(sim.drive.value(second), 33u);
    EXPECT_EQ(sim.drive.value(first), 11u);
}

// Every control that the worker reads follows an indexed regid to the register its variable
// names now, and a LED click writes that register: each control's reading comes from the
// register (bit 0 set in the first, bit 1 in the second).
TEST_F(DescribedPageWindow, EveryControlReadsTheRegisterItsIndexNamesNow) {
    InstalledDriveWorker worker;  // the LED's click writes there, as in the program
    startPictures();
    Regid first = regidFromText("0x806[0]");
    Regid second = regidFromText("0x806[1]");
    sim.drive.define(first, 16, 0x0001);
    sim.drive.define(second, 16, 0x0002);
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestChannel", 0);
    const std::string regid = "regid=0x806[pageTestChannel]";
    MorvexSettingsGUIPage* page = openPage({
        "bitList title=Channel " + regid + " from=0 to=1 pos=10,10 clickable=1",
        "infoBinary " + regid + " bit=1 label=Second pos=200,10 size=80,24",
        "editBinary " + regid + " bit=1 pos=200,40 size=120,24",
        "gauge " + regid + " percent100=10 pos=200,80 size=120,20",
        "infoImage " + regid + " bit=1 bits=1 image=lamp_on imageOff=lamp_off pos=200,110 size=12,12",
    });
    ASSERT_EQ(page->ledLists.size(), 1u);
    AnAusAnzeigeList& leds = *page->ledLists[0];
    auto* lamp = dynamic_cast<ReadOnlyBinaryText*>(widgetOf(page, 1));
    auto* bits = dynamic_cast<ReadWriteBinary*>(widgetOf(page, 2));
    auto* gauge = dynamic_cast<ReadOnlyGauge*>(widgetOf(page, 3));
    auto* image = dynamic_cast<InfoImageWidget*>(widgetOf(page, 4));
    ASSERT_TRUE(lamp && bits && gauge && image);
    // What the controls show: the LEDs of bits 0 and 1, the lamp, the pair and the picture of
    // bit 1, and the bar's value.
    using Shown = std::tuple<bool, bool, bool, bool, int32_t, int32_t>;
    auto shown = [&] {
        return Shown{leds.led(0)->shownOn(), leds.led(1)->shownOn(), lamp->lit(), bits->state(), image->value(),
                     gauge->value()};
    };
    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return shown() == Shown{true, false, false, false, 0, 1}; }))
        << ::testing::PrintToString(shown());

    globals.setNumber("pageTestChannel", 1);
    cycle(page);  // the user-interface phase takes the new index
    cycle(page);  // the worker reads the second register
    EXPECT_TRUE(guitest::waitUntil([&] { return shown() == Shown{false, true, true, true, 1, 2}; }))
        << ::testing::PrintToString(shown());

    // A click on the LED of bit 0 toggles it in the second register; the first stays.
    guitest::clickOn(leds.led(0));
    EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(second) == 0x0003u; })) << sim.drive.value(second);
    EXPECT_EQ(sim.drive.value(first), 0x0001u);
    // The LED shows the written state once the write's result is back from the drive worker.
    EXPECT_TRUE(guitest::waitUntil([&] { return leds.led(0)->shownOn(); }));
}

// A check box reads and writes on the drive worker: it follows an indexed regid too, showing
// the bit of the register its variable names now and writing a click there, while the
// register it named before stays as it was.
TEST_F(DescribedPageWindow, ACheckBoxFollowsTheRegisterItsIndexNamesNow) {
    InstalledDriveWorker worker;
    Regid first = regidFromText("0x806[0]");
    Regid second = regidFromText("0x806[1]");
    sim.drive.define(first, 16, 0x0000);
    sim.drive.define(second, 16, 0x0008);
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestChannel", 0);
    MorvexSettingsGUIPage* page =
        openPage({"checkBox regid=0x806[pageTestChannel] bit=3 bits=1 label=On pos=10,10 size=80,24"});
    auto* check = dynamic_cast<ButtonWidget*>(widgetOf(page, 0));
    ASSERT_TRUE(check && check->checkBoxPart());
    cycle(page);
    EXPECT_FALSE(check->checkBoxPart()->GetValue());

    globals.setNumber("pageTestChannel", 1);
    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return check->checkBoxPart()->GetValue(); })) << "bit 3 of the second register";

    guitest::clickOn(check->checkBoxPart());
    EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(second) == 0x0000u; })) << sim.drive.value(second);
    EXPECT_EQ(sim.drive.value(first), 0x0000u);
    EXPECT_FALSE(check->checkBoxPart()->GetValue());
}

// A drop-down and a check box whose index moves read their new register on the drive worker:
// the window thread never calls the drive for them (the test program fails any such call), and the drop-down shows no value until the new register's arrives.
TEST_F(DescribedPageWindow, ControlsFollowANewIndexWithAReadOnTheDriveWorker) {
    Regid first = regidFromText("0x806[0]");
    Regid second = regidFromText("0x806[1]");
    sim.drive.define(first, 16, 0x0000);
    sim.drive.define(second, 16, 0x0009);
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("pageTestChannel", 0);
    MorvexSettingsGUIPage* page = openPage({
        "editWrite regid=0x30 pos=10,10 size=80,20",
        "dropDown regid=0x806[pageTestChannel] bit=0 bits=1 format=#Off#On pos=10,50 size=100,28",
        "checkBox regid=0x806[pageTestChannel] bit=3 bits=1 label=On pos=10,90 size=80,24",
    });
    auto* box = dynamic_cast<ComboBoxWidget*>(widgetOf(page, 1));
    auto* check = dynamic_cast<ButtonWidget*>(widgetOf(page, 2));
    ASSERT_TRUE(box && check && check->checkBoxPart());
    cycle(page);
    EXPECT_FALSE(check->checkBoxPart()->GetValue());

    InstalledDriveWorker worker;
    globals.setNumber("pageTestChannel", 1);
    // The window's phase alone: the cycle's reads were of the register the index named before.
    guitest::asTheWindowLoop([&] { EXPECT_TRUE(page->finishRefresh(false)); });
    EXPECT_TRUE(guitest::waitUntil([&] { return box->GetValue() == "On" && check->checkBoxPart()->GetValue(); }))
        << box->GetValue() << " " << check->checkBoxPart()->GetValue();
    EXPECT_EQ(sim.drive.value(first), 0x0000u);
    EXPECT_EQ(sim.drive.value(second), 0x0009u);
}

// Every window moves to its designed place times the factors (half away from zero), and
// going back to 1.0 restores the designed places exactly.
TEST_F(DescribedPageWindow, ScalingByOneAndAHalfPutsEveryWidgetAtTheScaledPlace) {
    MorvexSettingsGUIPage* page = openExamplePage();
    std::vector<std::pair<wxWindow*, wxRect>> designed;
    for (const auto& owned : page->page().description.elements) {
        if (owned->widget.value != nullptr) designed.emplace_back(owned->widget.value, owned->widget.value->GetRect());
    }
    ASSERT_GE(designed.size(), 8u);

    EXPECT_TRUE(page->applyScale(1.5, 1.5));
    EXPECT_FALSE(page->applyScale(1.5, 1.5)) << "unchanged factors touch nothing";
    for (const auto& [window, rect] : designed) {
        const wxRect scaled(int(rect.x * 1.5 + 0.5), int(rect.y * 1.5 + 0.5), int(rect.width * 1.5 + 0.5),
                            int(rect.height * 1.5 + 0.5));
        EXPECT_EQ(window->GetRect(), scaled) << toStdString(window->GetName());
    }
    guitest::pumpEvents();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-scaled.png");

    EXPECT_TRUE(page->applyScale(1.0, 1.0));
    for (const auto& [window, rect] : designed) EXPECT_EQ(window->GetRect(), rect);
}

// The page's background is scaled with the page (once, not at every paint), and a LED group
// whose element gives a size takes it once the page is linked.
TEST_F(DescribedPageWindow, TheBackgroundFollowsThePageScaleAndALedGroupTakesItsSize) {
    startPictures();
    own = std::make_unique<DescribedPage>("Test");
    own->description.backgroundImage = "lamp_on";
    const std::string leds = "regid=0x20 bit=0 bits=2 pos=100,100 size=150,0";
    MorvexSettingsGUIElement* element = own->description.addElement(MorvexSettingsGUIElement("bitList " + leds));
    element->kind = kKindBitList;
    own->description.addBitListText(leds, element);
    MorvexSettingsGUIPage* page = show(*own);
    ASSERT_NE(page->background().shown(), nullptr);
    EXPECT_EQ(page->background().shown()->GetSize(), wxSize(12, 12));
    ASSERT_EQ(page->ledLists.size(), 1u);
    EXPECT_EQ(page->ledLists[0]->groupBox()->GetSize().x, 150);

    EXPECT_TRUE(page->applyScale(2.0, 1.5));
    EXPECT_EQ(page->background().shown()->GetSize(), wxSize(24, 18));
    page->Refresh();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(20, 15)) == wxColour(255, 0, 0); }))
        << "the scaled background reaches beyond its designed 12 x 12";
    guitest::saveScreenshot(guitest::screenshotFolder() + "/page-background-scaled.png");
}

// Bad parts are logged with the texts a description author searches for, and the page
// still opens with everything else.
TEST_F(DescribedPageWindow, ADescriptionWithBadPartsStillOpens) {
    LogLines log;
    MorvexSettingsGUIPage* page = openPage({
        "staticText label=Orphan pos=10,10 size=100,20 parent=Nowhere",
        "editWrite regid=0x31 pos=10,40 size=80,20 condition=x>1",
        "evaluate label=trigger:rising condition=x>1 action=frobnicate=1",
        "editRead pos=10,70",
        "staticBox pos=200,10 size=100,100",
    });
    ASSERT_NE(page, nullptr);
    const std::vector<std::string> lines = log.take();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("ERROR parent (Nowhere)"); }),
              1);
    EXPECT_TRUE(hasLine(lines, "ERROR parent (Nowhere) not found, file=test.txt line=1"));
    EXPECT_TRUE(hasLine(lines, "ERROR condition (x>1) is not allowed here, file=test.txt line=2"));
    EXPECT_TRUE(hasLine(lines, "ERROR ActionItemThings::verifyAction(frobnicate=1) action not recognised"));
    EXPECT_TRUE(hasLine(lines, "WARN  staticBox has no label for children"));
    EXPECT_NE(widgetOf(page, 0), nullptr);
    EXPECT_NE(widgetOf(page, 1), nullptr) << "the field is still created";
    EXPECT_TRUE(page->finishCycle(false, true));
}

// An element's step moves the running position: the fields after it without a position of
// their own stand one step further each.
TEST_F(DescribedPageWindow, AStepMovesTheNextFieldsByIt) {
    MorvexSettingsGUIPage* page = openPage({
        "editRead regid=0x30 pos=10,20 size=80,24 step=0,30",
        "editRead regid=0x31 step=0,30",
        "editRead regid=0x3a",
    });
    ASSERT_NE(page, nullptr);
    ASSERT_NE(widgetOf(page, 2), nullptr);
    EXPECT_EQ(widgetOf(page, 1)->GetPosition().y - widgetOf(page, 0)->GetPosition().y, 30);
    EXPECT_EQ(widgetOf(page, 2)->GetPosition().y - widgetOf(page, 1)->GetPosition().y, 30);
    EXPECT_EQ(widgetOf(page, 2)->GetPosition().x, widgetOf(page, 0)->GetPosition().x);
}

// A group box with background pictures shows the one its condition's value picks; painting a
// new picture raises the countdown that repaints its children, repainting the same one does
// not (on GTK the children's repaint repaints the page under them: the page would repaint
// itself for ever).
TEST_F(DescribedPageWindow, AGroupBoxShowsThePictureItsConditionPicks) {
    TempDir dir;
    wxInitAllImageHandlers();
    const std::pair<const char*, unsigned char> colours[] = {{"lamp_off.png", 0}, {"lamp_on.png", 255}};
    for (const auto& [name, green] : colours) {
        wxImage image(40, 20);
        image.SetRGB(wxRect(0, 0, 40, 20), 0, green, 0);
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(dir.file(name)), wxBITMAP_TYPE_PNG));
    }
    const std::string savedPath = getMorvexSettings().imagesPath;
    getMorvexSettings().imagesPath = dir.path() + "/";
    startImageCache();
    getGlobalExpressionItemList().setNumber("pageTestLamp", 0);
    MorvexSettingsGUIPage* page = openPage({
        "staticBox label=Lamp pos=10,10 image=\"lamp_off;lamp_on\" condition=pageTestLamp",
    });
    auto* box = dynamic_cast<StaticBoxWidget*>(widgetOf(page, 0));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->hasPictures());
    EXPECT_EQ(box->GetSize(), wxSize(40, 20)) << "a box without size takes its picture's";
    EXPECT_EQ(box->value(), 0);

    // Painted here, with no event handled in between: the page's own paint cannot come first.
    wxBitmap canvas(200, 100);
    wxMemoryDC dc(canvas);
    getGlobalExpressionItemList().setNumber("pageTestLamp", 1);
    EXPECT_TRUE(page->finishCycle(false, false));
    EXPECT_EQ(box->value(), 1);
    element(page, 0).refreshCountdown = 0;
    box->paint(dc);
    EXPECT_EQ(element(page, 0).refreshCountdown, 2) << "a new picture repaints the children";
    element(page, 0).refreshCountdown = 0;
    box->paint(dc);
    EXPECT_EQ(element(page, 0).refreshCountdown, 0) << "the same picture again does not";
    EXPECT_TRUE(page->finishCycle(false, false));
    box->paint(dc);
    EXPECT_EQ(element(page, 0).refreshCountdown, 0) << "a cycle that changes nothing does not either";

    frame->Destroy();
    frame = new wxFrame(nullptr, wxID_ANY, "next");
    guitest::pumpEvents();
    stopImageCache();
    getMorvexSettings().imagesPath = savedPath;
}

// The scrolling text appends without rebuilding its content and keeps the newest lines;
// a worker's text arrives through the queue.
TEST_F(DescribedPageWindow, TheScrollingTextKeepsABoundedNumberOfLines) {
    auto* text = new ScrollingTextWidget(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(300, 200));
    text->maxLines = 3;
    for (int i = 1; i <= 5; ++i) text->appendText("line " + std::to_string(i) + "\n");
    EXPECT_EQ(toStdString(text->GetValue()), "line 3\nline 4\nline 5\n");

    std::thread worker([&] { ScrollingTextWidget::postScrollingText(text, "line 6\n"); });
    worker.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return toStdString(text->GetValue()) == "line 4\nline 5\nline 6\n"; }));

    // A worker may ask for the look's colours again (an owner coloured the text meanwhile).
    MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookTextBox];
    const MorvexSettingsGUIElement savedLook = look;
    look.colourBack = Colour::rgb(10, 20, 30);
    text->SetBackgroundColour(wxColour(200, 0, 0));
    std::thread colouring([&] { ScrollingTextWidget::postScrollingText(text, "line 7\n", true); });
    colouring.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return text->GetBackgroundColour() == wxColour(10, 20, 30); }));
    look = savedLook;

    text->setText("fresh");
    EXPECT_EQ(toStdString(text->GetValue()), "fresh");
    text->ChangeValue("edited");
    text->setText("fresh");
    EXPECT_EQ(toStdString(text->GetValue()), "edited") << "a repeated text is skipped";
    text->setText("fresh", true);
    EXPECT_EQ(toStdString(text->GetValue()), "fresh");
}

// A group box described with size 0,0 is removed with its label; one whose size is not
// given still stands.
TEST_F(DescribedPageWindow, AGroupBoxOfSizeZeroLeavesNoLabelBehind) {
    MorvexSettingsGUIPage* page = openPage({"staticBox label=Gone pos=40,40 size=0,0", "staticBox label=Kept pos=40,80"});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(widgetOf(page, 0), nullptr);
    EXPECT_NE(dynamic_cast<StaticBoxWidget*>(widgetOf(page, 1)), nullptr);
    for (wxWindow* child : page->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) { EXPECT_NE(text->GetLabel(), "Gone"); }
    }
}

// A group box with a frame colour is filled with it; without one the page shows through.
TEST_F(DescribedPageWindow, AGroupBoxWithAFrameColourIsFilledWithIt) {
    auto* panel = new wxPanel(frame);
    panel->SetBackgroundColour(*wxWHITE);
    bindGroupBoxPainting(panel);
    MorvexSettingsGUIElement coloured("staticBox label=Blue pos=20,20 size=120,80 descColour=RGB(100,120,240)");
    MorvexSettingsGUIElement plain("staticBox label=Plain pos=200,20 size=120,80");
    struct Case {
        MorvexSettingsGUIElement* element;
        wxColour inside;
    };
    const Case cases[] = {{&coloured, wxColour(100, 120, 240)}, {&plain, *wxWHITE}};
    std::vector<StaticBoxWidget*> boxes;
    for (const Case& c : cases)
        boxes.push_back(new StaticBoxWidget(panel, wxPoint(c.element->geometry.x, c.element->geometry.y),
                                            wxSize(c.element->geometry.w, c.element->geometry.h), c.element->label,
                                            c.element));
    ASSERT_TRUE(guitest::showAndWait(frame));
    for (size_t i = 0; i < boxes.size(); ++i) {
        const wxPoint middle = boxes[i]->GetPosition() + wxPoint(60, 50);
        wxColour seen;
        EXPECT_TRUE(guitest::waitUntil([&] {
            panel->Refresh();
            panel->Update();
            seen = guitest::screenPixel(panel, middle);
            return seen == cases[i].inside;
        })) << i << ": " << seen.GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
    }
    guitest::saveScreenshot(guitest::screenshotFolder() + "/group-box-fill.png");
}

// Replacing the text scrolls by whole lines to the line asked for, or keeps the view where
// it stood; a click is hit-tested to the line and column it landed on.
TEST_F(DescribedPageWindow, TheScrollingTextScrollsToTheLineAskedForAndHitTestsClicks) {
    ASSERT_TRUE(guitest::showAndWait(frame));
    auto* text = new ScrollingTextWidget(frame, wxID_ANY, "", wxPoint(0, 0), wxSize(300, 120));
    std::string lines;
    for (int i = 0; i < 60; ++i) lines += "line " + std::to_string(i) + "\n";
    text->setText(lines);
    guitest::pumpEvents();
    const int32_t height = text->lineHeight();
    ASSERT_GT(height, 0);
    EXPECT_EQ(text->scrollPixels(), 0);

    // GTK may still move the view after the scroll (layout on idle, a busy machine): a
    // position is taken once it reads the same after the pending events ran.
    auto settledScroll = [&] {
        int32_t last = -1;
        EXPECT_TRUE(guitest::waitUntil([&] {
            const int32_t before = text->scrollPixels();
            guitest::pumpEvents();
            const bool same = before == last && before == text->scrollPixels();
            last = before;
            return same;
        }));
        return text->scrollPixels();
    };

    ScrollRequest toLine;
    toLine.line = 30;
    text->setText(lines + "more\n", false, toLine);
    EXPECT_TRUE(guitest::waitUntil([&] { return text->scrollPixels() >= 20 * height; })) << text->scrollPixels();
    const int32_t atLine = settledScroll();
    // The view shows line 30 at or near its top (GTK's lines may be taller than the font).
    EXPECT_GE(atLine, 20 * height) << atLine;

    // Replaced again without a request: the view stays where it stood.
    text->setText(lines + "even more\n");
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::waitUntil([&] { return std::abs(text->scrollPixels() - atLine) <= height; }))
        << text->scrollPixels() << " against " << atLine;

    // Pixel 0 and line 0 are the top, and a text that keeps no position goes back there: even
    // right after a replacement asked for line 30, whose scroll is still to come.
    ScrollRequest toPixelZero, toLineZero;
    toPixelZero.pixel = 0;
    toLineZero.line = 0;
    auto endsAtTheTop = [&](const ScrollRequest& request, bool keep) {
        text->setText(lines, true, toLine);
        EXPECT_TRUE(guitest::waitUntil([&] { return text->scrollPixels() > 0; }));
        text->setText(lines, true, toLine);
        text->keepScrollPosition = keep;
        text->setText(lines + "replaced\n", true, request);
        text->keepScrollPosition = true;
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        return guitest::waitUntil([&] { return text->scrollPixels() == 0; });
    };
    EXPECT_TRUE(endsAtTheTop(toPixelZero, true)) << text->scrollPixels();
    EXPECT_TRUE(endsAtTheTop(toLineZero, true)) << text->scrollPixels();
    EXPECT_TRUE(endsAtTheTop({}, false)) << text->scrollPixels();

    EXPECT_EQ(text->lastHitTest(), -2) << "no click yet";
    text->setText(lines, true, toLine);
    EXPECT_TRUE(guitest::waitUntil([&] { return text->scrollPixels() > 0; }));
    text->setText("first\nsecond line here\nthird", true, toPixelZero);
    EXPECT_TRUE(guitest::waitUntil([&] { return text->scrollPixels() == 0; })) << text->scrollPixels();
    guitest::pumpEvents();
    wxUIActionSimulator input;
    const wxPoint onSecondLine = text->ClientToScreen(wxPoint(12, int(height * 1.5) + 3));
    input.MouseMove(onSecondLine);
    guitest::pumpEvents();
    input.MouseClick();
    ASSERT_TRUE(guitest::waitUntil([&] { return text->lastHitTest() != -2; }));
    EXPECT_EQ(text->lastHitTest(), int32_t(wxTE_HT_ON_TEXT));
    EXPECT_EQ(text->lastHitRow(), 1);
    EXPECT_GE(text->lastHitColumn(), 0);
    guitest::saveScreenshot(guitest::screenshotFolder() + "/scrolling-text.png");
}

// A clickable panel runs its actions through the shell when clicked.
TEST_F(DescribedPageWindow, AnActionPanelRunsItsActionsWhenClicked) {
    ASSERT_TRUE(guitest::showAndWait(frame));
    auto* panel = new PanelActionWidget(frame, wxPoint(20, 20), nullptr, &sim.port);
    panel->SetSize(60, 40);
    ActionItem::resetUrlGuard();
    ActionItem action;
    action.action = "addLog=panel clicked;incValue=2";
    panel->setAction(action);
    EXPECT_TRUE(panel->isClickable());
    guitest::clickOn(panel);
    EXPECT_TRUE(guitest::waitUntil([&] { return shell.requests.size() == 2; }));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"log(panel clicked)", "inc(2)"}));
}

// A page holding every control kind, with the same-register notice handed back to the page
// as the main window does.
class DescribedPageControls : public DescribedPageWindow {
protected:
    void SetUp() override {
        DescribedPageWindow::SetUp();
        startPictures();
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            if (page != nullptr) page->visitWidgetLists(event.notice());
        });
        page = openPage({
            "bitList title=State regid=0x20 from=4 to=6 pos=10,10",
            "gauge regid=0x30 percent100=3000 pos=200,10 size=120,20",
            "button label=Log pos=200,40 size=90,30 action=addLog=pressed",
            "checkBox regid=0x21 bit=3 bits=1 label=Enable pos=200,80 size=120,24",
            "dropDown regid=0x20 format=#Off#Slow#:16:Medium#:32:Fast pos=350,10 size=140,30",
            "infoImage regid=0xd8 image=lamp_on imageOff=lamp_off pos=350,60 size=12,12",
            "line pos=10,150 size=300,0 colourText=RGB(0,0,255)",
            "ellipse pos=350,120 size=60,40",
            "editBinary regid=0x21 bit=0 pos=10,200 size=120,24 textOff=Off textOn=On",
        });
    }
    void TearDown() override {
        page = nullptr;
        DescribedPageWindow::TearDown();
    }
    AnAusAnzeigeList& leds() { return *page->ledLists.at(0); }
    // Which of the three LEDs (bits 4, 5, 6) are lit.
    std::vector<bool> lit() {
        std::vector<bool> on;
        for (size_t i = 0; i < leds().size(); ++i) on.push_back(leds().led(i)->shownOn());
        return on;
    }
    template <typename Control>
    Control* controlOf(size_t index) {
        return dynamic_cast<Control*>(widgetOf(page, index));
    }

    MorvexSettingsGUIPage* page = nullptr;
};

TEST_F(DescribedPageControls, EveryControlKindStandsWhereItsDescriptionPutsIt) {
    ASSERT_EQ(page->ledLists.size(), 1u);
    ASSERT_EQ(leds().size(), 3u);
    EXPECT_EQ(leds().groupBox()->GetPosition(), wxPoint(10, 10));
    EXPECT_EQ(element(page, 0).commonStuff.value, static_cast<WidgetCommonStuff*>(&leds()));

    auto* gauge = controlOf<ReadOnlyGauge>(1);
    auto* button = controlOf<ButtonWidget>(2);
    auto* check = controlOf<ButtonWidget>(3);
    auto* box = controlOf<ComboBoxWidget>(4);
    auto* image = controlOf<InfoImageWidget>(5);
    ASSERT_TRUE(gauge && button && check && box && image);
    ASSERT_NE(check->checkBoxPart(), nullptr);
    const std::pair<wxWindow*, wxRect> places[] = {
        {gauge, {200, 10, 120, 20}},
        {button, {200, 40, 90, 30}},
        {check->checkBoxPart(), {200, 80, 120, 24}},
        {image, {350, 60, 12, 12}},
    };
    for (const auto& [window, rect] : places) EXPECT_EQ(window->GetRect(), rect) << toStdString(window->GetName());
    EXPECT_EQ(box->GetPosition(), wxPoint(350, 10) - dropDownGrowth());
    EXPECT_EQ(box->GetCount(), 4u);
    EXPECT_EQ(page->buttons, (std::vector<ButtonWidget*>{button, check}));
    EXPECT_EQ(page->comboBoxes, std::vector<ComboBoxWidget*>{box});
    EXPECT_EQ(page->gauges, std::vector<ReadOnlyGauge*>{gauge});
    EXPECT_EQ(page->infoImages, std::vector<InfoImageWidget*>{image});

    // The check box shows and hides as its element's window (the button behind it stays hidden).
    EXPECT_EQ(elementWindows(element(page, 3)).front(), check->checkBoxPart());
    EXPECT_TRUE(showElementWidgets(element(page, 3), false));
    EXPECT_FALSE(check->checkBoxPart()->IsShown());
    showElementWidgets(element(page, 3), true);
    EXPECT_TRUE(check->checkBoxPart()->IsShown());
    EXPECT_FALSE(check->IsShown());

    // The shapes are no windows: the page paints them beneath its controls.
    const ShapeLayer* shapes = ShapeLayer::find(page);
    ASSERT_NE(shapes, nullptr);
    EXPECT_EQ(shapes->size(), 2u);
    EXPECT_EQ(element(page, 6).widget.value, nullptr);
    EXPECT_TRUE(page->finishRefresh(false));
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(100, 150)) == wxColour(0, 0, 255); }))
        << guitest::screenPixel(page, wxPoint(100, 150)).GetAsString().ToStdString();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/described-page-controls.png");
}

// The worker reads LEDs, gauge and info image and posts; buttons and the drop-down read in
// the user-interface phase. A register change shows in all of them on the next cycle.
TEST_F(DescribedPageControls, ARefreshCycleShowsTheDrivesValuesInEveryControl) {
    auto* gauge = controlOf<ReadOnlyGauge>(1);
    auto* check = controlOf<ButtonWidget>(3);
    auto* box = controlOf<ComboBoxWidget>(4);
    auto* image = controlOf<InfoImageWidget>(5);
    ASSERT_TRUE(gauge && check && box && image);

    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return lit() == std::vector<bool>{false, true, false}; }));
    // The screen, not only our state: the lit LED shows its "on" picture.
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(leds().led(1), wxPoint(6, 6)) == kGreen; }));
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(leds().led(0), wxPoint(6, 6)) == kGrey; }));
    EXPECT_TRUE(guitest::waitUntil([&] { return gauge->value() == 1500; })) << gauge->value();
    EXPECT_TRUE(guitest::waitUntil([&] { return image->value() == 1; }));
    EXPECT_EQ(box->GetSelection(), 3);  // 0x20 is "Fast"
    EXPECT_FALSE(check->checkBoxPart()->GetValue());  // bit 3 of 0x0003
    auto* enable = controlOf<ReadWriteBinary>(8);
    ASSERT_NE(enable, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return enable->state(); })) << "bit 0 of 0x0003, read on the worker";

    sim.drive.define(Regid(0x20), 16, 0x0050);  // bits 4 and 6
    sim.drive.define(Regid(0x21), 16, 0x0008);
    sim.drive.define(Regid(0x30), 16, 2400);
    sim.drive.define(Regid(0xd8), 16, 0);
    cycle(page);
    EXPECT_TRUE(guitest::waitUntil([&] { return lit() == std::vector<bool>{true, false, true}; }));
    EXPECT_TRUE(guitest::waitUntil([&] { return gauge->value() == 2400; })) << gauge->value();
    EXPECT_TRUE(guitest::waitUntil([&] { return image->value() == 0; }));
    EXPECT_EQ(toStdString(box->GetStringSelection()), "<80>!") << "a value without an entry is shown as itself";
    EXPECT_TRUE(check->checkBoxPart()->GetValue());
    EXPECT_TRUE(guitest::waitUntil([&] { return !enable->state(); })) << "bit 0 of 0x0008";

    // The page operations: a full refresh reads the drop-down and the buttons too, and stops
    // at the first failure.
    sim.drive.define(Regid(0x20), 16, 0x0010);
    sim.drive.define(Regid(0x21), 16, 0x0000);
    EXPECT_TRUE(refreshAll(*page, false, false, true));
    EXPECT_EQ(box->GetSelection(), 2);  // "Medium"
    EXPECT_FALSE(check->checkBoxPart()->GetValue());
    sim.port.close();
    EXPECT_FALSE(refreshAll(*page, false, false, true));
}

// Clicks on the page: the check box writes its bit alone (the LEDs and the drop-down of the
// other register stay), and the action button runs its action.
TEST_F(DescribedPageControls, AClickWritesTheBitAndTheActionRuns) {
    auto* button = controlOf<ButtonWidget>(2);
    auto* check = controlOf<ButtonWidget>(3);
    ASSERT_TRUE(button && check);
    cycle(page);
    sim.sent(0);
    guitest::clickOn(check->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == 0x0bu; }));
    const std::vector<std::string> sent = sim.sent(0);
    const auto writes = std::count_if(sent.begin(), sent.end(), [](const std::string& r) { return r.starts_with("21"); });
    EXPECT_EQ(writes, 1) << ::testing::PrintToString(sent);
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 0x20u);

    ActionItem::resetUrlGuard();
    guitest::clickOn(button);
    EXPECT_TRUE(guitest::waitUntil([&] { return !shell.requests.empty(); }));
    EXPECT_EQ(shell.requests, std::vector<std::string>{"log(pressed)"});
}

// The element under the mouse: every control kind answers with its element.
TEST_F(DescribedPageControls, TheElementOfEachControlsWindowIsFound) {
    auto* check = controlOf<ButtonWidget>(3);
    ASSERT_NE(check, nullptr);
    const std::pair<const wxWindow*, size_t> owners[] = {
        {widgetOf(page, 1), 1},           // gauge
        {widgetOf(page, 2), 2},           // button
        {check->checkBoxPart(), 3},       // check box part
        {widgetOf(page, 4), 4},           // drop-down
        {widgetOf(page, 5), 5},           // info image
    };
    for (const auto& [window, index] : owners) {
        EXPECT_EQ(findElementOfWindow(*page, window), &element(page, index)) << index;
    }
}

}  // namespace
