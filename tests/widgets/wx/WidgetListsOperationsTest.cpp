// The page-wide operations over a page's controls, against the simulated drive: which
// registers a full refresh reads (and where a failure stops it), which fields a change of
// the units system refreshes and what they show afterwards, fitting label texts when the
// page scales, and finding the element of a window.

#include "core/MessageFunction.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/WidgetLists.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WidgetListsOperations.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

int32_t answerOk(const std::string&, const std::string&, int32_t) { return kMessageOk; }

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x22 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x30 is32Bit=0 isSigned=0 type=RW units=speed firmware=0-4095",
};

class PageOperations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        setMessageFunction(answerOk);
        sim.drive.define(Regid(0x20), 16, 15);
        sim.drive.define(Regid(0x21), 16, 0);
        sim.drive.define(Regid(0x22), 16, 0x4241);  // "AB"
        sim.drive.define(Regid(0x30), 16, 150);
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "page operations", wxPoint(0, 0), wxSize(420, 260));
        page = new wxPanel(frame);
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        setMessageFunction(nullptr);
    }

    MorvexSettingsGUIElement& element(const std::string& text) {
        elements.push_back(std::make_unique<MorvexSettingsGUIElement>(text));
        return *elements.back();
    }
    ReadWriteText* editField(const std::string& properties) {
        return new ReadWriteText(page, sim.port, element("editWrite " + properties), &lists);
    }
    ReadOnlyText* readField(const std::string& properties) {
        return new ReadOnlyText(page, sim.port, element("editRead " + properties), &lists);
    }

    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
    WidgetLists lists;
    std::deque<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
};

TEST_F(PageOperations, RefreshAllReadsTheAskedKindsInOrderAndStopsAtTheFirstFailure) {
    ReadWriteText* number = editField("regid=0x20 pos=120,20 size=80,28");
    auto* chars = new ReadWriteTextChars(page, sim.port, element("editWrite regid=0x22 pos=120,60 size=80,28"), &lists);
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=1 pos=220,20 size=120,28"),
                                    "off", "on", &lists);
    ReadOnlyText* shown = readField("regid=0x20 pos=120,100 size=80,28");
    sim.drive.write(Regid(0x21), 2, 16);

    ASSERT_TRUE(refreshAll(lists, true, true, false));
    // Text fields, character fields, bit fields; the read-only field is the refresh
    // worker's, not read here.
    EXPECT_EQ(sim.sent(3), (Requests{"3d0020X", "3d0022X", "3d0021X"}));
    EXPECT_EQ(number->controlText(), "15");
    EXPECT_EQ(chars->controlText(), "AB");
    EXPECT_TRUE(bit->state());
    EXPECT_EQ(shown->shownText(), "0x20");

    ASSERT_TRUE(refreshAll(lists, false, true, false));
    EXPECT_EQ(sim.sent(1), (Requests{"3d0021X"}));

    // A drive that does not answer: the first read fails and nothing further is asked.
    sim.settings.readTimeout = 100;
    sim.link.setSilent(true);
    sim.drive.write(Regid(0x20), 16, 16);
    EXPECT_FALSE(refreshAll(lists, true, true, false));
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    sim.link.setSilent(false);
    EXPECT_EQ(number->controlText(), "15");
}

TEST_F(PageOperations, AUnitsSystemChangeRereadsTheFieldsOfAnotherSystemOnTheDriveWorker) {
    std::vector<MorvexSettingsUnits>& units = getMorvexSettings().units;
    const std::vector<MorvexSettingsUnits> savedUnits = units;
    units = {MorvexSettingsUnits("units=speed text=rpm system=0"),
             MorvexSettingsUnits("units=speed text=rps system=1 decimals=1 floatdivisor=10")};
    getMorvexSettings().systemUnits = 0;

    ReadWriteText* speed = editField("regid=0x30 pos=120,20 size=80,28");
    ReadWriteText* plain = editField("regid=0x20 pos=120,60 size=80,28");
    ReadOnlyText* shown = readField("regid=0x30 pos=120,100 size=80,28");
    ASSERT_TRUE(speed->refreshFromRegister());
    ASSERT_TRUE(plain->refreshFromRegister());
    ASSERT_TRUE(shown->refreshNow());
    sim.sent(3);
    EXPECT_EQ(speed->controlText(), "150");
    EXPECT_EQ(shown->shownText(), "150");

    {
        // As in the program: the window thread hands the reads to the drive worker (a port
        // call made here fails the test).
        InstalledDriveWorker worker;
        // Nothing was resolved for another system: nothing to refresh.
        guitest::asTheWindowLoop([&] { refreshTextFields(lists, 0); });
        EXPECT_EQ(sim.sent(0), Requests{});

        // The drive's value meanwhile: the text fields show what the drive holds now, the
        // read-only field (read by the cycles) its last reading, both in the new units.
        sim.drive.write(Regid(0x30), 160, 16);
        getMorvexSettings().systemUnits = 1;
        guitest::asTheWindowLoop([&] { refreshTextFields(lists, 1); });
        EXPECT_TRUE(guitest::waitUntil([&] { return speed->controlText() == "16.0"; })) << speed->controlText();
        EXPECT_EQ(plain->controlText(), "15");
        EXPECT_EQ(shown->shownText(), "15.0");
        EXPECT_EQ(speed->unitsKey(), 1);
        EXPECT_TRUE(guitest::waitUntil([&] { return !worker.worker().busy(); }));
        EXPECT_EQ(sim.sent(2), (Requests{"3d0030X", "3d0020X"}));
    }

    // A full refresh resolves the units again as well: a system switched behind the
    // fields' back shows at once.
    getMorvexSettings().systemUnits = 0;
    ASSERT_TRUE(refreshAll(lists, true, false, false));
    EXPECT_EQ(speed->controlText(), "160");
    sim.sent(2);

    // A field that only the refresh worker reads resolves its units there.
    getMorvexSettings().systemUnits = 1;
    ReadWriteText* late = editField("regid=0x30 pos=220,20 size=80,28");
    std::thread worker([&] { EXPECT_TRUE(late->refreshFromRegisterAsync()); });
    worker.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return late->controlText() == "16.0"; })) << late->controlText();
    sim.sent(1);

    getMorvexSettings().systemUnits = 0;
    units = savedUnits;
}

// Records the factors it is given.
class ScaleRecorder : public SetScaleItem {
public:
    void setScale(const float factors[2]) override { given.emplace_back(factors[0], factors[1]); }
    std::vector<std::pair<float, float>> given;
};

TEST_F(PageOperations, ScalingFitsListedLabelTextsAndHandsTheFactorsOn) {
    wxStaticText* label = createStaticText(page, "A label longer than its box", wxPoint(10, 200), wxSize(20, 10));
    lists.fitToLabelTexts.push_back(label);
    ScaleRecorder item;
    lists.scaleItems.push_back(&item);

    const float factors[2] = {1.5f, 2.0f};
    fitPanelsToText(lists, factors);
    // As wide as its text, and never narrower than the toolkit lays the text out.
    wxSize text = label->GetTextExtent(label->GetLabel());
    text.IncTo(label->GetBestSize());
    EXPECT_EQ(label->GetSize(), text);
    EXPECT_GT(label->GetSize().x, 20);
    ASSERT_EQ(item.given.size(), 1u);
    EXPECT_EQ(item.given[0], std::make_pair(1.5f, 2.0f));
}

TEST_F(PageOperations, FindsTheElementOfAControlsWindowsWhenShown) {
    ReadWriteText* number = editField("regid=0x20 pos=120,20 size=80,28 descText=Speed");
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=1 pos=220,60 size=120,28"),
                                    "off", "on", &lists);
    ReadOnlyText* shown = readField("regid=0x20 pos=120,100 size=80,28");
    auto* stranger = new wxPanel(page, wxID_ANY, wxPoint(300, 200), wxSize(10, 10));
    ASSERT_NE(number->labels().description, nullptr);

    EXPECT_EQ(findElementOfWindow(lists, number), &number->element());
    EXPECT_EQ(findElementOfWindow(lists, number->labels().description), &number->element());
    EXPECT_EQ(findElementOfWindow(lists, bit->rightButton()), &bit->element());
    EXPECT_EQ(findElementOfWindow(lists, shown), &shown->element());
    EXPECT_EQ(findElementOfWindow(lists, stranger), nullptr);
    EXPECT_EQ(findElementOfWindow(lists, nullptr), nullptr);

    shown->Hide();
    EXPECT_EQ(findElementOfWindow(lists, shown), nullptr);
}

}  // namespace
