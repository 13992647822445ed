// The Bus page against the simulated drive: what the page sends for an entry, a wheel turn
// and the UP/DOWN buttons (exact requests), the 0.25 s rule of field events, NBT from the
// BTR text in the base the firmware asks for, and the refresh hooks' contract (a hidden page
// reads nothing; the field being edited is never overwritten by the worker).

#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/NBpageBus.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include "core/GlobalExpressionLists.h"

#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

int32_t answerOk(const std::string&, const std::string&, int32_t) { return kMessageOk; }

double testClock = 100.0;

class BusPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        installToolkitUiSink();
        previousBox = setMessageFunction(&answerOk);
        EditableRegisterField::setClock([] { return testClock; });
        sim.drive.define(Regid(0x68), 16, 0x10);
        sim.drive.define(Regid(0x69), 16, 0x11);
        sim.drive.define(Regid(0x73), 16, 0x1c);
        sim.drive.define(Regid(0x30), 16, 77);
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "bus page", wxPoint(0, 0), wxSize(900, 700));
        // The page's notices travel up to the frame, which plays the main window's part.
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            ++notices;
            if (page != nullptr) page->onRegisterWritten(event.notice());
        });
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        EditableRegisterField::setClock(nullptr);
        setMessageFunction(previousBox);
        removeToolkitUiSink();
    }

    void describe(std::initializer_list<const char*> lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }
    void build() {
        page = new NBpageBus(frame, BuiltInPageContext{sim.port, limits, settings});
        ASSERT_TRUE(guitest::showAndWait(frame));
        page->setShownInNotebook(true);
        ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == page->rxId(); }));
        sim.link.clearRequests();
    }
    // The full refresh as the main window runs it after connecting (user-interface thread).
    void refreshAll() {
        sim.link.clearRequests();
        ASSERT_TRUE(page->updateAll(0));
    }
    // Focus moves to `field` (the page's selection follows through the child-focus event).
    void focus(wxWindow* field) {
        field->SetFocus();
        ASSERT_TRUE(guitest::waitUntil([&] { return page->selection().selected() == field; }));
    }
    // Enter typed in `field` with `text` in it.
    void enter(ReadWriteText* field, const std::string& text) {
        field->ChangeValue(toWxString(text));
        wxCommandEvent event(wxEVT_TEXT_ENTER, field->GetId());
        event.SetEventObject(field);
        field->ProcessWindowEvent(event);
    }
    void commitOnFocusLoss(ReadWriteText* field, const std::string& text) {
        field->ChangeValue(toWxString(text));
        wxCommandEvent event(EVT_EDIT_COMMITTED, field->GetId());
        event.SetEventObject(field);
        field->ProcessWindowEvent(event);
    }
    // A wheel turn over the page; true when the page took it (not passed on).
    bool wheel(int rotation, int delta = 120) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(page);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = delta;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        page->ProcessWindowEvent(event);
        return !event.GetSkipped();
    }
    std::vector<std::string> requests() { return sim.link.requests(); }

    TestDefinitions definitions{{"regid=0x68 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x69 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x73 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095"},
                                false};
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    MessageFunction previousBox = nullptr;
    wxFrame* frame = nullptr;
    NBpageBus* page = nullptr;
    int notices = 0;
};

TEST_F(BusPageTest, TheFieldsStandAtTheirPlacesWithRxIdSelected) {
    build();
    ASSERT_TRUE(page->rxId() && page->txId() && page->btr() && page->nbt());
    EXPECT_EQ(page->rxId()->GetPosition(), wxPoint(57, 34));
    EXPECT_EQ(page->txId()->GetPosition(), wxPoint(57, 56));
    EXPECT_EQ(page->btr()->GetPosition(), wxPoint(57, 78));
    EXPECT_EQ(page->nbt()->GetPosition(), wxPoint(57, 100));
    EXPECT_EQ(page->nbt()->GetName(), "calc");
    EXPECT_EQ(page->GetMinSize(), wxSize(831, 619));
    EXPECT_EQ(page->selection().selected(), page->rxId());
    EXPECT_EQ(page->staticBoxes.size(), 1u);
    EXPECT_EQ(page->readWriteTexts.size(), 3u);
    EXPECT_EQ(page->readOnlyTexts.size(), 1u);
}

// The page writes its include dumps while it is built: the described items, the background
// it shows and its own fields, so that the page reads back as a description.
TEST_F(BusPageTest, ThePageWritesItsIncludeDumps) {
    TempDir dir(true);
    std::filesystem::create_directories(dir.file("temp"));
    describe({"GUI=BUS", "GUIitem=editRead regid=0x30 pos=300,40 size=80,28"});
    build();
    const std::string text = dir.read("temp/BUS_include.txt");
    for (const char* part : {"regid=0x30", "blank_1-page", "regid=0x68", "regid=0x69", "regid=0x73"})
        EXPECT_NE(text.find(part), std::string::npos) << part << " in\n" << text;
    EXPECT_FALSE(dir.read("temp/BUS_include.csv").empty());
}

// A "CAN-Bus" box of the description takes the place of the page's own box and its captions;
// the four fields stay.
TEST_F(BusPageTest, ADescribedCanBusBoxReplacesTheOwnBoxAndCaptions) {
    describe({"GUI=BUS", "GUIitem=staticBox label=CAN-Bus pos=10,10 size=200,200"});
    build();
    EXPECT_TRUE(page->staticBoxes.empty());
    int captions = 0;
    for (wxWindow* child : page->GetChildren())
        if (dynamic_cast<wxStaticText*>(child) != nullptr && child->GetLabel() == "RxID") ++captions;
    EXPECT_EQ(captions, 0);
    EXPECT_EQ(page->describedLists().staticBoxes.size(), 1u);
    EXPECT_EQ(page->readWriteTexts.size(), 3u);
    EXPECT_EQ(page->btr()->GetPosition(), wxPoint(57, 78));
}

// The page's own box gives way to a described box whose caption, without its flags, is its
// label; size 0,0 leaves no box at all.
TEST_F(BusPageTest, ADescribedBoxTakesTheOwnBoxsPlaceByItsCaptionWithoutFlags) {
    struct Case {
        const char* item;
        size_t ownBoxes;
        size_t describedBoxes;
    } cases[] = {
        {"GUIitem=staticBox label=\"!hide!CAN-Bus\" pos=10,10 size=200,200", 0, 1},
        {"GUIitem=staticBox label=\"!pos!CAN-Bus\" size=0,0", 0, 0},
        {"GUIitem=staticBox label=CAN-Bus size=0,0", 0, 0},
        {"GUIitem=staticBox label=CAN pos=10,10 size=200,200", 1, 1},
    };
    for (const Case& c : cases) {
        settings.page(kPageBus).elements.clear();
        describe({"GUI=BUS", c.item});
        build();
        EXPECT_EQ(page->staticBoxes.size(), c.ownBoxes) << c.item;
        EXPECT_EQ(page->describedLists().staticBoxes.size(), c.describedBoxes) << c.item;
        page->Destroy();
        page = nullptr;
    }
}

// Enter writes the text, even unchanged, and the field reads the register back.
TEST_F(BusPageTest, RxIdEnteredWritesItAndReadsItBack) {
    build();
    testClock += 1.0;  // the focus of construction is long past
    enter(page->rxId(), "1a");
    EXPECT_EQ(requests(), (std::vector<std::string>{"68001aX", "3d0068X"}));
    EXPECT_EQ(page->rxId()->controlText(), "1a");
    EXPECT_GE(notices, 1);

    sim.link.clearRequests();
    enter(page->rxId(), "1a");
    EXPECT_EQ(requests(), (std::vector<std::string>{"68001aX", "3d0068X"})) << "Enter writes an unchanged text";

    // A focus loss writes only a changed text.
    sim.link.clearRequests();
    commitOnFocusLoss(page->rxId(), "1a");
    EXPECT_TRUE(requests().empty());
}

// A described check box on a page built in code writes its bit when clicked, like one on a
// described page (the page used to let the click pass without writing anything).
TEST_F(BusPageTest, ADescribedCheckBoxWritesItsBitWhenClicked) {
    describe({"GUI=BUS", "GUIitem=checkBox regid=0x68 bit=3 bits=1 label=Enable pos=300,150 size=120,24"});
    build();
    refreshAll();
    ASSERT_EQ(page->describedLists().buttons.size(), 1u);
    wxCheckBox* box = page->describedLists().buttons.front()->checkBoxPart();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->GetValue());
    ASSERT_TRUE(guitest::clickUntil(box, [&] { return sim.drive.value(Regid(0x68)) == 0x18u; }));
    EXPECT_TRUE(box->GetValue());
    EXPECT_GE(notices, 1);
}

// The first field event from the field that got the focus less than 0.25 s earlier belongs
// to the focus change: dropped once. Any field event uses the mark up.
TEST_F(BusPageTest, TheFirstFieldEventWithinAQuarterSecondOfTheFocusIsDroppedOnce) {
    build();
    testClock += 10.0;
    focus(page->txId());
    testClock += 0.1;
    enter(page->txId(), page->txId()->editor().lastShownText());
    EXPECT_TRUE(requests().empty()) << "dropped: it belongs to the focus change";
    enter(page->txId(), page->txId()->editor().lastShownText());
    EXPECT_EQ(requests().size(), 2u) << "a second one is processed";
    // A text the user typed is written at once, also within the 0.25 s of its focus.
    testClock += 10.0;
    focus(page->rxId());
    focus(page->txId());
    sim.link.clearRequests();
    testClock += 0.1;
    enter(page->txId(), "22");
    EXPECT_EQ(requests(), (std::vector<std::string>{"690022X", "3d0069X"}));

    // An event of another field within the 0.25 s is processed and spends the mark.
    testClock += 10.0;
    focus(page->rxId());
    sim.link.clearRequests();
    testClock += 0.05;
    enter(page->txId(), "23");
    enter(page->rxId(), "24");
    EXPECT_EQ(requests(), (std::vector<std::string>{"690023X", "3d0069X", "680024X", "3d0068X"}));

    // After 0.25 s the mark has expired.
    testClock += 10.0;
    focus(page->btr());
    sim.link.clearRequests();
    testClock += 0.25;
    enter(page->btr(), "1c");
    EXPECT_EQ(requests(), (std::vector<std::string>{"73001cX", "3d0073X"}));
}

// The wheel steps the selected field in its own direction (a notch 1, three notches 5, less
// than a notch 1 the way it turned), in the field's base, and only while it has the focus.
TEST_F(BusPageTest, TheWheelStepsTheFocusedSelectedFieldByItsNotchRule) {
    build();
    refreshAll();
    ASSERT_EQ(page->rxId()->controlText(), "10");
    focus(page->rxId());
    sim.link.clearRequests();

    struct Case {
        int rotation;
        const char* written;
    } cases[] = {
        {120, "680011X"},   // one notch up: +1
        {-360, "68000cX"},  // three notches down: -5
        {-40, "68000bX"},   // less than a notch down: -1
        {40, "68000cX"},    // less than a notch up: +1
        {480, "680016X"},   // four notches: +10
    };
    for (const Case& c : cases) {
        sim.link.clearRequests();
        EXPECT_TRUE(wheel(c.rotation)) << c.rotation;
        const std::vector<std::string> sent = requests();
        ASSERT_FALSE(sent.empty()) << c.rotation;
        EXPECT_EQ(sent.front(), c.written) << c.rotation;
    }
    EXPECT_EQ(page->rxId()->controlText(), "16");

    sim.link.clearRequests();
    EXPECT_FALSE(wheel(120, 0)) << "a delta of 0 is passed on";
    EXPECT_TRUE(requests().empty());

    // NBT, a read-only field, can hold the selection: the wheel then steps nothing and goes on.
    page->nbt()->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selection().selected() == page->nbt(); }));
    sim.link.clearRequests();
    EXPECT_FALSE(wheel(120));
    EXPECT_TRUE(requests().empty());
}

// A wheel turn over a drop-down of the page never changes its entry (that would write to the
// drive): it steps the page's selected field and goes no further.
TEST_F(BusPageTest, TheWheelOverADropDownStepsTheSelectedFieldInstead) {
    describe({"GUI=BUS", "GUIitem=dropDown regid=0x30 format=\"#zero#one#two\" pos=300,40 size=160,34"});
    build();
    refreshAll();
    ASSERT_EQ(page->describedLists().comboBoxes.size(), 1u);
    ComboBoxWidget* box = page->describedLists().comboBoxes.front();
    const int before = box->GetSelection();
    focus(page->rxId());
    sim.link.clearRequests();

    wxMouseEvent event(wxEVT_MOUSEWHEEL);
    event.SetEventObject(box);
    event.m_wheelRotation = -120;
    event.m_wheelDelta = 120;
    box->ProcessWindowEvent(event);
    EXPECT_FALSE(event.GetSkipped()) << "the box's own scrolling must not run";
    EXPECT_EQ(box->GetSelection(), before);
    const std::vector<std::string> sent = requests();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.front(), "68000fX");
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "300000X") + std::count(sent.begin(), sent.end(), "300001X"), 0);
}

TEST_F(BusPageTest, UpAndDownStepTheSelectedFieldWithoutTheFocus) {
    build();
    refreshAll();
    focus(page->btr());
    page->nbt()->SetFocus();  // the read-only NBT now holds the selection
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selection().selected() == page->nbt(); }));
    EXPECT_FALSE(page->stepSelected(1, false, true, false));

    focus(page->btr());
    // The focus goes to a window outside the page: the selection stays.
    auto* elsewhere = new wxTextCtrl(frame, wxID_ANY, "", wxPoint(850, 10), wxSize(40, 30));
    elsewhere->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == elsewhere; }));
    ASSERT_EQ(page->selection().selected(), page->btr());
    sim.link.clearRequests();
    EXPECT_FALSE(page->stepSelected(1, true, true, true)) << "the wheel wants the focus";
    EXPECT_TRUE(page->stepSelected(1, false, true, false));
    EXPECT_TRUE(page->stepSelected(-1, false, true, false));
    const std::vector<std::string> sent = requests();
    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front(), "73001dX");
    EXPECT_NE(std::find(sent.begin(), sent.end(), "73001cX"), sent.end());
    EXPECT_FALSE(page->stepSelected(0, false, true, false));
    EXPECT_FALSE(page->stepSelected(1, false, false, false));

    // A killed field is never stepped.
    page->btr()->killWidget();
    sim.link.clearRequests();
    EXPECT_FALSE(page->stepSelected(1, false, true, false));
    EXPECT_TRUE(requests().empty());
}

// NBT follows the BTR text the user wrote and the text read after connecting; below firmware
// 600 BTR shows hexadecimal, from 600 on decimal, and NBT reads the text in the base shown.
TEST_F(BusPageTest, NbtIsComputedFromTheBtrTextInTheBaseTheFirmwareAsksFor) {
    build();
    testClock += 1.0;
    sim.port.setFirmwareVersion(599, "test");
    refreshAll();
    EXPECT_EQ(page->btr()->controlText(), "1c");
    EXPECT_EQ(page->nbt()->shownText(), "312.50");
    enter(page->btr(), "0");
    EXPECT_EQ(page->nbt()->shownText(), "1666.67");
    enter(page->btr(), "zz");
    EXPECT_EQ(page->nbt()->shownText(), "1666.67") << "no number: NBT stays";

    sim.drive.write(Regid(0x73), 0x1c, 16);
    sim.port.setFirmwareVersion(600, "test");
    refreshAll();
    EXPECT_EQ(page->btr()->controlText(), "28");
    EXPECT_EQ(page->nbt()->shownText(), "312.50") << "the decimal 28 is the register's 0x1c";
}

// A page the notebook does not show reads nothing in a cycle; a shown one reads its described
// items, except the field being edited.
TEST_F(BusPageTest, AHiddenPageSendsNoRequestInACycle) {
    describe({"GUI=BUS", "GUIitem=editRead regid=0x30 pos=300,40 size=80,28"});
    build();
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    auto cycle = [&] {
        const bool ok = readOnCycleWorker(sim.port, [&] { return page->updateReadOnly(); });
        page->finishReadOnly(true);
        return ok;
    };
    page->setShownInNotebook(false);
    sim.link.clearRequests();
    EXPECT_TRUE(cycle());
    EXPECT_TRUE(requests().empty());

    page->setShownInNotebook(true);
    EXPECT_TRUE(cycle());
    EXPECT_EQ(requests(), (std::vector<std::string>{"3d0030X"}));
    ReadOnlyText* shown = page->describedLists().readOnlyTexts.front();
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "77"; })) << shown->shownText();

    sim.port.close();
    EXPECT_FALSE(cycle()) << "without a port the cycle fails";
}

// The page's described items follow their conditions every cycle, online and offline: a
// group box with its field appears and leaves with a shared variable, a button beside it
// with another, and the field inside the box shows the drive's value when the box is back.
TEST_F(BusPageTest, DescribedItemsFollowTheirVisibleConditionsEveryCycle) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    globals.setNumber("busTestService", 0);
    globals.setNumber("busTestArmed", 0);
    describe({"GUI=BUS", "GUIitem=staticBox label=Service pos=300,10 size=260,100 visible=busTestService==1",
              "GUIitem=editRead regid=0x30 pos=10,25 size=80,28 parent=Service",
              "GUIitem=button label=Arm regid=0x30 expression=\"1\" pos=300,150 size=100,28 visible=busTestArmed==1"});
    build();
    PageDescription& items = page->describedItems();
    ASSERT_EQ(items.elements.size(), 3u);
    auto* box = dynamic_cast<StaticBoxWidget*>(items.elements[0]->widget.value);
    auto* field = dynamic_cast<ReadOnlyText*>(items.elements[1]->widget.value);
    wxWindow* button = items.elements[2]->widget.value;
    ASSERT_TRUE(box && field && button);
    auto cycle = [&](bool online) {
        if (online) readOnCycleWorker(sim.port, [&] { return page->updateReadOnly(); });
        page->finishReadOnly(online);
    };
    struct Step {
        int service, armed;
        bool online;
    };
    const Step steps[] = {{0, 0, true}, {1, 0, true}, {1, 1, true}, {0, 1, true}, {1, 0, false}, {0, 0, false}};
    for (const Step& step : steps) {
        SCOPED_TRACE("service " + std::to_string(step.service) + " armed " + std::to_string(step.armed) +
                     (step.online ? " online" : " offline"));
        globals.setNumber("busTestService", step.service);
        globals.setNumber("busTestArmed", step.armed);
        cycle(step.online);
        EXPECT_EQ(box->isVisible(), step.service == 1);
        EXPECT_EQ(field->IsShown(), step.service == 1);
        EXPECT_EQ(button->IsShown(), step.armed == 1);
    }
    globals.setNumber("busTestService", 1);
    cycle(true);
    EXPECT_TRUE(guitest::waitUntil([&] { return field->shownText() == "77"; })) << field->shownText();
}

}  // namespace
