// The Speed page against the simulated drive: what its read-only cycle asks the drive, the
// status texts and pictures it shows for chosen status, input and mode registers (only in
// the cycle's user-interface phase), an entry in a scaled half-register field with its exact
// bytes, and UP writing a pending edit before it steps.

#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/NBpageSpeedController.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "widgets/wx/Bitmaps.h"
#include "tests/support/TextCatalogue.h"
#include "tests/pages/wx/SchematicPageFixture.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <array>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace schematic_test;

class SpeedPage : public SchematicPageFixture<NBpageSpeedController> {
protected:
    SpeedPage()
        : SchematicPageFixture({"regid=0x40 is32Bit=1 isSigned=0 type=RO firmware=0-4095",
                                "regid=0x2F is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                "regid=0xD5 is32Bit=1 isSigned=1 type=RO firmware=0-4095",
                                "regid=0xD6 is32Bit=1 isSigned=1 type=RO firmware=0-4095",
                                "regid=0xD7 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                "regid=0x50 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                // The ramps are 32 bits in the drive: a 16-bit read of them
                                // would find the high word behind its reply.
                                "regid=0x35 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                "regid=0xED is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                "regid=0x3F is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                               {0x40, 0x2F, 0xD5, 0xD6, 0xD7, 0x35, 0xED}) {}
};

TEST_F(SpeedPage, TheReadOnlyCycleAsksEachRegisterOnceAndOnlyWhileShown) {
    ASSERT_TRUE(workerPhase());
    // The read-only fields in creation order, then the status, input and mode registers; no
    // read-write field is read. The two halves of 0xD5 (and of 0xD6) shown in their own
    // fields cost one request for the register.
    const Requests expected{"3d00d5X", "3d00d6X", "3d0090X", "3d0031X", "3d005dX", "3d0032X", "3d0033X",
                            "3d0030X", "3d00a8X", "3d0048X", "3d0026X", "3d0022X", "3d0023X", "3d0027X",
                            "3d0028X", "3d0020X", "3d005fX", "3d0038X", "3d0039X", "3d0029X", "3d002aX",
                            "3d00ebX", "3d008aX", "3d0040X", "3d00d8X", "3d0036X"};
    EXPECT_EQ(sim.sent(expected.size()), expected);

    page->setShownInNotebook(false);
    EXPECT_TRUE(workerPhase()) << "a hidden page reports success";
    EXPECT_EQ(sim.sent(0), Requests{}) << "and reads nothing";

    sim.port.close();
    page->setShownInNotebook(true);
    EXPECT_FALSE(workerPhase()) << "no port, no cycle";
}

TEST_F(SpeedPage, StatusTextsAndPicturesFollowOneCyclesReadings) {
    struct Case {
        const char* what;
        uint32_t status40, inputsD8, mode36;
        std::array<bool, 7> texts;     // Ena, GO, Ena, Lim -, Lim +, NcR0, Brk
        std::array<int, 11> pictures;  // Schalter1, LED1, Schalter2, LED2, Analog, Digital, Torque,
                                       // Limit, Limit+, Limit-, Ireduced
    };
    const Case cases[] = {
        {"both chains on, digital mode", 0x0001, 0x0800, 0x0000, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 1, 0, 1, 0, 0, 0, 0, 0}},
        {"brake breaks the second chain; mode 1", 0x8001, 0x0800, 0x1000, {1, 1, 1, 1, 1, 1, 0},
         {1, 1, 0, 0, 1, 1, 0, 0, 0, 0, 0}},
        {"no GO breaks the first chain; mode 2", 0x0001, 0x0000, 0x2000, {1, 0, 1, 1, 1, 1, 1},
         {0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0}},
        {"limit switches, torque mode; bits 23 and 24 do not reduce", 0x0180000D | (1u << 17) | (1u << 19), 0x0800,
         0x3000, {1, 1, 1, 0, 0, 1, 1}, {1, 1, 0, 0, 1, 0, 1, 1, 0, 1, 0}},
        {"reduced current, drive disabled", 1u << 25, 0x0800, 0x0000, {0, 1, 0, 1, 1, 1, 1},
         {0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"bit 18 alone", 1u << 18, 0, 0x0000, {0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.drive.write(Regid(0x40), c.status40, 32);
        sim.drive.write(Regid(0xD8), c.inputsD8, 16);
        sim.drive.write(Regid(0x36), c.mode36, 16);
        std::array<int, 11> before{};
        for (size_t i = 0; i < before.size(); ++i) before[i] = page->pictures()[i]->value();
        ASSERT_TRUE(workerPhase());
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(page->pictures()[i]->value(), before[i]) << "picture " << i << " changed before the user-interface phase";
        page->finishReadOnly(true);
        for (size_t i = 0; i < c.texts.size(); ++i)
            EXPECT_EQ(page->binaryTexts()[i]->lit(), c.texts[i]) << "text " << i;
        for (size_t i = 0; i < c.pictures.size(); ++i)
            EXPECT_EQ(page->pictures()[i]->value(), c.pictures[i]) << "picture " << toStdString(page->pictures()[i]->GetName());
    }
    // Offline the last state stays.
    page->finishReadOnly(false);
    EXPECT_EQ(page->pictures()[10]->value(), 0);
    EXPECT_EQ(page->pictures()[8]->value(), 1);
}

// A line one answer out of step answers the mode register 0x36 with another register's value
// (torque mode) and sends its own (digital mode) 5 ms later; each answer takes 30 ms, as over
// a real line. The pictures never show an analog mode, and show the digital mode once the
// next cycle asked again.
TEST_F(SpeedPage, StatusPicturesShowOnlyReadingsTheLineProved) {
    sim.drive.define(Regid(0x37), 16, 0x3000);
    sim.drive.write(Regid(0x40), 0x0001, 32);
    sim.drive.write(Regid(0xD8), 0x0800, 16);
    sim.drive.write(Regid(0x36), 0x0000, 16);
    sim.link.setAnswerDelayMs(30);
    sim.link.setShiftedAnswers(0x36, 0x37, 1, 5);
    constexpr size_t kAnalog = 4, kDigital = 5;
    bool analogShown = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (page->pictures()[kDigital]->value() != 1 && std::chrono::steady_clock::now() < deadline) {
        workerPhase();
        page->finishReadOnly(true);
        analogShown = analogShown || page->pictures()[kAnalog]->value() == 1;
    }
    EXPECT_EQ(page->pictures()[kDigital]->value(), 1);
    EXPECT_FALSE(analogShown) << "the other register's value was shown as the mode";
}

// The high half of 0x2F is shown divided by 4096 with three decimals; an entry writes that
// half alone, keeping the low half.
TEST_F(SpeedPage, AnEntryInTheScaledHalfFieldWritesThatHalf) {
    sim.drive.write(Regid(0x2F), 0x18000005, 32);
    ReadWriteText* field = fieldOf(0x202F);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(field->controlText(), "1.500");
    EXPECT_EQ(fieldOf(0x102F)->controlText(), "5");
    sim.link.clearRequests();

    focus(field);
    field->SelectAll();
    guitest::typeText("2.25");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "2.25"; }));
    guitest::pressKey(WXK_RETURN);
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x2F)) == 0x24000005u; }))
        << ::testing::PrintToString(sim.link.requests());
    const Requests written = sim.sent(3);
    ASSERT_GE(written.size(), 2u) << ::testing::PrintToString(written);
    EXPECT_EQ(written[0], "3d002fX");
    EXPECT_EQ(written[1], "2f24000005X");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "2.250"; })) << field->controlText();
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// UP takes over a pending edit of the selected field, then steps the field by one; focusing
// the button leaves the selection where it was.
TEST_F(SpeedPage, UpWritesThePendingEditThenSteps) {
    ReadWriteText* field = fieldOf(0x50);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    focus(field);
    EXPECT_EQ(page->selectedWidget, field);
    field->SelectAll();
    guitest::typeText("7");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "7"; }));
    sim.link.clearRequests();

    guitest::clickOn(page->upButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x50)) == 8u; }))
        << ::testing::PrintToString(sim.link.requests()) << " value " << sim.drive.value(Regid(0x50));
    const Requests requests = sim.link.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), "500007X");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "500008X"), 1) << ::testing::PrintToString(requests);
    EXPECT_EQ(page->selectedWidget, field);
    EXPECT_EQ(field->controlText(), "8");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// The same in a percent field (the speed limit 0x3F, 100 % = 32767): the edit goes out, then
// the step from it, each once. (Before, the stepped value went out twice: "3f5999X 3f5ae1X
// 3f5ae1X".)
TEST_F(SpeedPage, UpInAPercentFieldWritesTheEditAndTheStepOnceEach) {
    // The writes run on the drive worker, as in the program: the edit's write ends after the
    // step has begun.
    InstalledDriveWorker worker;
    sim.drive.define(Regid(0x3F), 16, 16384);
    ReadWriteText* field = fieldOf(0x3F);
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "50"; })) << field->controlText();
    focus(field);
    field->SelectAll();
    guitest::typeText("70");
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "70"; }));
    sim.link.clearRequests();

    guitest::clickOn(page->upButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x3F)) == 0x5ae1u; }))
        << ::testing::PrintToString(sim.link.requests());
    // The step's read-back is shown after the field's commit for leaving the focus was
    // handled (it was posted first): whatever that commit asked of the drive is done once the
    // worker rests.
    ASSERT_TRUE(guitest::waitUntil([&] {
        return field->editor().lastShownText() == "71" && field->controlText() == "71" && !worker.worker().busy();
    })) << field->controlText();
    Requests writes;
    for (const std::string& request : sim.link.requests())
        if (request.rfind("3d", 0) != 0) writes.push_back(request);
    EXPECT_EQ(writes, (Requests{"3f5999X", "3f5ae1X"})) << ::testing::PrintToString(sim.link.requests());
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

}  // namespace

namespace {

// The schematic's places: the default field has the focus at its place, a label-above field
// has its caption 16 pixels above it, the step buttons stand at the left edge.
TEST_F(SpeedPage, FieldsStandAtTheirPlacesOfTheSchematic) {
    sim.drive.write(Regid(0x2F), 0x18000005, 32);
    sim.drive.write(Regid(0x40), 0x00060001, 32);
    sim.drive.write(Regid(0xD8), 0x0800, 16);
    sim.drive.write(Regid(0x36), 0x1000, 16);
    ASSERT_TRUE(page->updateAll(0));
    wxWindow* selected = page->defaultField();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected, static_cast<wxWindow*>(fieldOf(0x102F)));
    EXPECT_EQ(selected->GetRect(), wxRect(75, 94, 40, 12));
    EXPECT_TRUE(guitest::waitUntil([&] { return selected->HasFocus(); }));
    EXPECT_EQ(page->upButton()->GetRect(), wxRect(16, 344, 49, 18));
    EXPECT_EQ(page->downButton()->GetRect(), wxRect(16, 366, 49, 18));
    const ReadOnlyText* above = nullptr;
    for (ReadOnlyText* field : page->readOnlyTexts) {
        if (field->regids().at(0) == Regid(0x90)) above = field;
    }
    ASSERT_NE(above, nullptr);
    EXPECT_EQ(above->GetRect(), wxRect(16, 227, 58, 14));
    ASSERT_NE(above->labels().description, nullptr);
    EXPECT_EQ(above->labels().description->GetPosition(), wxPoint(16, 211));
    EXPECT_EQ(above->labels().unit, nullptr) << "the schematic's fields have no unit labels";

}

// The page as a drive engineer sees it, with the register names of a language file, for the
// documentation.
TEST_F(SpeedPage, Screenshot) {
    std::map<std::string, std::string> names;
    const std::pair<const char*, const char*> texts[] = {
        {"0xd5_low", "AI1 raw"}, {"0x2f_low", "AI1 offset"}, {"0x50", "AI1 filter"}, {"0x2f_high", "AI1 gain"},
        {"0xd5_high", "AI1 value"}, {"0x90", "Set speed"}, {"0x31", "Speed cmd"}, {"0x1e", "Speed ext."},
        {"0x5d", "Ramp out"}, {"0x32", "Speed error"}, {"0x33", "Speed filt."}, {"0x30", "Actual speed"},
        {"0xa8", "Speed obs."}, {"0x35_low", "Accel."}, {"0xed_low", "Decel."}, {"0xc7", "Stop ramp"},
        {"0x34", "Max speed"}, {"0x3f", "Limit +"}, {"0x3e", "Limit -"}, {"0x5e", "Speed offset"},
        {"0x2c", "Kp"}, {"0x2d", "Ti"}, {"0x2e", "Kd"}, {"0x3b", "Filter"}, {"0x21", "I max"},
        {"0x25", "I ramp"}, {"0xc4", "I peak"}, {"0xc5", "I cont."}, {"0xf0", "I2t time"}, {"0x46", "I limit"},
        {"0x61", "I reduced"}, {"0x48", "I2t"}, {"0x26", "I set"}, {"0x22", "Iq actual"}, {"0x23", "Id actual"},
        {"0x27", "Iq cmd"}, {"0x28", "Id cmd"}, {"0x20", "I actual"}, {"0x5f", "I filt."}, {"0x38", "Uq"},
        {"0x39", "Ud"}, {"0x29", "U alpha"}, {"0x2a", "U beta"}, {"0xeb", "Bus voltage"}, {"0x1c", "Kp I"},
        {"0x1d", "Ti I"}, {"0x2b", "Kd I"}, {"0xb2", "Id ref."}, {"0xb5", "Id max"}, {"0x8a", "PWM freq."},
        {"0x8b", "Dead time"}, {"0x8c", "Min pulse"}, {"0x8d", "PWM mode"}};
    for (const auto& [regid, text] : texts) names[std::string("Text reg ") + regid] = text;
    TextCatalogue catalogue(names);
    setTranslationCatalogue(&catalogue);
    for (auto [id, value] : {std::pair{0x30, 1500}, {0x31, 1500}, {0x90, 1500}, {0x33, 1498}, {0x32, 2},
                             {0x34, 16384}, {0x3F, 32767}, {0x3E, 32767}, {0x2C, 800}, {0x2D, 40},
                             {0x1C, 1200}, {0x1D, 25}, {0x22, 312}, {0x27, 315}, {0xEB, 5600}, {0x8A, 16}})
        sim.drive.write(Regid(id), uint32_t(value), 16);
    sim.drive.write(Regid(0x2F), 0x18000005, 32);
    sim.drive.write(Regid(0x40), 0x00060001, 32);
    sim.drive.write(Regid(0xD8), 0x0800, 16);
    sim.drive.write(Regid(0x36), 0x1000, 16);
    build(wxSize(860, 660));
    ASSERT_TRUE(page->updateAll(0));
    ASSERT_TRUE(workerPhase());
    page->finishReadOnly(true);
    guitest::waitUntil([&] { return page->readOnlyTexts.at(0)->shownText() != "0"; }, guitest::Deadline(500));
    frame->Refresh();
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/speed-page.png"));
    build();
    setTranslationCatalogue(nullptr);
}

}  // namespace

namespace {

// With "allowEditReadCursor=" 0 a click into a read-only display gives the focus back to the
// selected field; with 1 the display may keep it (and takes the selection).
TEST_F(SpeedPage, AReadOnlyDisplayDoesNotTakeTheSelection) {
    ReadWriteText* selected = fieldOf(0x50);
    ASSERT_NE(selected, nullptr);
    focus(selected);
    ReadOnlyText* display = page->readOnlyTexts.at(2);

    settings.allowEditReadCursor = false;
    guitest::clickOn(display);
    EXPECT_TRUE(guitest::waitUntil([&] { return selected->HasFocus(); }));
    EXPECT_EQ(page->selectedWidget, selected);

    settings.allowEditReadCursor = true;
    guitest::clickOn(display);
    EXPECT_TRUE(guitest::waitUntil([&] { return display->HasFocus(); }));
    EXPECT_EQ(page->selectedWidget, display);
}

}  // namespace

namespace {

// The items of the description's "GUI=Speed" block stand on the page beside its own fields:
// the read-only cycle reads them after the page's own registers and shows them online, and
// UP steps a described field that has the selection as it steps the page's own.
TEST_F(SpeedPage, DescribedItemsAppearAndFollowTheDrive) {
    describe({"GUI=Speed", "GUIitem=editRead regid=0x99 pos=600,20 size=60,14",
              "GUIitem=editWrite regid=0x9A pos=680,20 size=60,14"});
    sim.drive.write(Regid(0x99), 77, 16);
    sim.drive.write(Regid(0x9A), 5, 16);
    build();
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ASSERT_EQ(page->describedLists().readWriteTexts.size(), 1u);
    ReadOnlyText* display = page->describedLists().readOnlyTexts.front();
    ReadWriteText* described = page->describedLists().readWriteTexts.front();
    EXPECT_EQ(display->GetParent(), page);
    EXPECT_EQ(display->GetRect(), wxRect(600, 20, 60, 14));

    ASSERT_TRUE(workerPhase());
    const Requests sent = sim.sent(27);
    ASSERT_EQ(sent.size(), 27u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[25], "3d0036X") << "the page's own registers first";
    EXPECT_EQ(sent[26], "3d0099X") << "then the described items (a read-write field is not read by this cycle)";
    page->finishReadOnly(true);
    EXPECT_TRUE(guitest::waitUntil([&] { return display->shownText() == "77"; })) << display->shownText();

    // Online it follows the drive at the next cycle.
    sim.drive.write(Regid(0x99), 78, 16);
    ASSERT_TRUE(workerPhase());
    page->finishReadOnly(true);
    EXPECT_TRUE(guitest::waitUntil([&] { return display->shownText() == "78"; })) << display->shownText();

    // The full refresh shows the described read-write field; UP steps it once selected.
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(described->controlText(), "5");
    focus(described);
    ASSERT_EQ(page->selection().selected(), static_cast<wxWindow*>(described));
    sim.link.clearRequests();
    guitest::clickOn(page->upButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x9A)) == 6u; }))
        << ::testing::PrintToString(sim.link.requests());
    EXPECT_EQ(sim.link.requests().front(), "9a0006X");
    EXPECT_EQ(page->selection().selected(), static_cast<wxWindow*>(described));
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// The page paints its background picture, "speed-page" unless the description's block names
// another; without a picture it is built all the same (every other test here).
TEST_F(SpeedPage, TheBackgroundPictureIsPainted) {
    struct Case {
        const char* what;
        std::vector<const char*> description;
        const char* picture;
        wxColour expected;
    };
    TempDir images;
    wxInitAllImageHandlers();
    auto picture = [&](const char* name, const wxColour& colour) {
        wxImage image(831, 619);
        image.SetRGB(wxRect(0, 0, 831, 619), colour.Red(), colour.Green(), colour.Blue());
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(images.file(name)), wxBITMAP_TYPE_PNG));
    };
    const wxColour green(20, 200, 40), blue(30, 60, 220);
    picture("speed-page.png", green);
    picture("other-schematic.png", blue);
    MorvexSettings& global = getMorvexSettings();
    const std::string savedPath = global.imagesPath;
    global.imagesPath = images.path() + "\\";
    startImageCache();

    const Case cases[] = {
        {"the page's own picture", {}, "speed-page", green},
        {"the description's picture", {"GUI=Speed", "GUIitem=background image=other-schematic"}, "other-schematic", blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : c.description) reader.interpretLine(line, "settings.txt", ++number);
        build();
        EXPECT_EQ(page->backgroundName(), c.picture);
        ASSERT_NE(page->background().source(), nullptr);
        // A place of the schematic no widget covers.
        EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(700, 20)) == c.expected; }))
            << guitest::screenPixel(page, wxPoint(700, 20)).GetAsString(wxC2S_HTML_SYNTAX);
    }
    std::filesystem::create_directories(guitest::screenshotFolder());
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/speed-page-background.png"));

    frame->Destroy();
    frame = nullptr;
    page = nullptr;
    guitest::pumpEvents();
    stopImageCache();
    global.imagesPath = savedPath;
}

}  // namespace
