// The Position page against the simulated drive: what its read-only cycle asks the drive,
// the computed value, indicators and pictures shown in the cycle's user-interface phase, the
// divisor fields that follow register 0x7C, the speed fields scaled by 0xCE (entries, refusals
// and steps with their exact bytes), and the two fields of register 0x35's low half.

#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/NBpagePositionController.h"
#include "settings/MorvexSettings.h"
#include "tests/support/HeldDrive.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "tests/pages/wx/SchematicPageFixture.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace schematic_test;

class PositionPage : public SchematicPageFixture<NBpagePositionController> {
protected:
    PositionPage()
        : SchematicPageFixture({"regid=0x40 is32Bit=1 isSigned=0 type=RO firmware=0-4095",
                                "regid=0x67 is32Bit=1 isSigned=0 type=RO firmware=0-4095",
                                "regid=0x35 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                "regid=0x76 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                "regid=0x72 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                "regid=0x7C is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                "regid=0xCE is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                               {0x40, 0x35, 0x67}) {}
};

TEST_F(PositionPage, TheReadOnlyCycleAsksEachRegisterOnceAndShowsInItsUserInterfacePhase) {
    // The computed value's worked example: a = 1000, code 'S', v = 1000, b = 2000, c = 50.
    for (auto [id, value] : {std::pair{0x37, 1000}, {0xAF, 83}, {0x59, 1000}, {0xC8, 2000}, {0x6A, 50}})
        sim.drive.write(Regid(id), uint32_t(value), 16);
    ASSERT_TRUE(workerPhase());
    // Read-only fields in creation order, the computed value's five, then status, inputs and
    // outputs; no read-write field.
    const Requests expected{"3d006eX", "3d0091X", "3d0070X", "3d005dX", "3d0032X", "3d006dX",
                            "3d0026X", "3d00cfX", "3d0081X", "3d0037X", "3d00afX", "3d0059X",
                            "3d00c8X", "3d006aX", "3d0040X", "3d00d8X", "3d0067X"};
    EXPECT_EQ(sim.sent(expected.size()), expected);
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    // The divisor fields of a page never filled ask for the divisor they are shown in, once.
    EXPECT_EQ(sim.sent(1), Requests{"3d007cX"});
    EXPECT_EQ(toStdString(page->calcLabel()->GetLabel()), "calc") << "nothing shows before the user-interface phase";
    page->finishReadOnly(true);
    EXPECT_EQ(toStdString(page->calcLabel()->GetLabel()), "390");

    // Offline the value stays.
    page->finishReadOnly(false);
    EXPECT_EQ(toStdString(page->calcLabel()->GetLabel()), "390");

    page->setShownInNotebook(false);
    EXPECT_TRUE(workerPhase());
    EXPECT_EQ(sim.sent(0), Requests{});
}

TEST_F(PositionPage, IndicatorsEnableSwitchAndPicturesFollowOneCyclesReadings) {
    struct Case {
        const char* what;
        uint32_t status40, inputsD8, outputs67;
        std::array<bool, 5> indicators;  // Ena, PosKp > 0, GO, Lim -, Lim +
        std::array<int, 5> images;       // Schalter, LED, X8, Toler, Cal
    };
    const Case cases[] = {
        {"all enabled, X8 on", 0x0081, 0x0800, 1u << 19, {1, 1, 1, 1, 1}, {1, 1, 1, 0, 0}},
        {"limit + reached, in tolerance", 0x2085, 0x0800, 0, {1, 1, 1, 1, 0}, {0, 0, 0, 1, 1}},
        {"no GO", 0x0081, 0x0000, 0, {1, 1, 0, 1, 1}, {0, 0, 0, 0, 0}},
        {"no position gain, limit -", 0x0009, 0x0800, 1u << 18, {1, 0, 1, 0, 1}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.drive.write(Regid(0x40), c.status40, 32);
        sim.drive.write(Regid(0xD8), c.inputsD8, 16);
        sim.drive.write(Regid(0x67), c.outputs67, 32);
        ASSERT_TRUE(workerPhase());
        page->finishReadOnly(true);
        for (size_t i = 0; i < c.indicators.size(); ++i)
            EXPECT_EQ(page->indicators()[i]->lit(), c.indicators[i]) << "indicator " << i;
        for (size_t i = 0; i < c.images.size(); ++i)
            EXPECT_EQ(page->images()[i]->value(), c.images[i]) << "image " << toStdString(page->images()[i]->GetName());
    }
}

// The divisor fields divide by what register 0x7C shows; an entry is multiplied back, and a
// write of 0x7C through its field changes all four at once.
TEST_F(PositionPage, DivisorFieldsFollowRegister7C) {
    sim.drive.write(Regid(0x7C), 4096, 16);
    sim.drive.write(Regid(0x72), 10240, 16);
    sim.drive.write(Regid(0x91), 8192, 16);
    ReadWriteText* divisor = fieldOf(0x72);
    ASSERT_NE(divisor, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(divisor->controlText(), "2.500");
    ASSERT_TRUE(guitest::waitUntil([&] { return readOnlyOf(0x91)->shownText() == "2.000"; }))
        << readOnlyOf(0x91)->shownText();
    sim.link.clearRequests();

    enter(divisor, "1.25");
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x72)) == 5120u; }))
        << ::testing::PrintToString(sim.link.requests());
    const Requests written = sim.link.requests();
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written.front(), "721400X");
    EXPECT_EQ(divisor->controlText(), "1.250");

    // 0x7C = 0 leaves no divisor: the plain whole numbers show.
    enter(fieldOf(0x7C), "0");
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x7C)) == 0u; }));
    ASSERT_TRUE(guitest::waitUntil([&] { return divisor->controlText() == "5120"; })) << divisor->controlText();
    EXPECT_TRUE(guitest::waitUntil([&] { return readOnlyOf(0x91)->shownText() == "8192"; }))
        << readOnlyOf(0x91)->shownText();
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// 0xCE = 16384: raw 100 shows 50; "60" writes round(60 * 32767 / 16384) = 120. Refusals write
// nothing and bring the last text back; a step moves the shown speed by one unit.
TEST_F(PositionPage, ScaledSpeedFieldsConvertEntriesAndSteps) {
    sim.drive.write(Regid(0xCE), 16384, 16);
    sim.drive.write(Regid(0x76), 100, 16);
    ReadWriteText* speed = fieldOf(0x76);
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(page->speedScale(), 16384);
    EXPECT_EQ(speed->controlText(), "50");
    sim.link.clearRequests();

    enter(speed, "60");
    EXPECT_EQ(sim.sent(2), (Requests{"760078X", "3d0076X"}));
    EXPECT_EQ(speed->controlText(), "60");
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());

    enter(speed, "6x");
    EXPECT_EQ(sim.sent(0), Requests{}) << "not a number: nothing written";
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_NE(boxes()[0].find("Error: "), std::string::npos) << boxes()[0];
    EXPECT_NE(boxes()[0].find("Falsche Eingabe (keine Nummer)!"), std::string::npos) << boxes()[0];
    EXPECT_EQ(speed->controlText(), "60");
    boxes().clear();

    enter(speed, "-");
    EXPECT_EQ(sim.sent(2), (Requests{"760000X", "3d0076X"})) << "a lone sign stands for 0";
    EXPECT_EQ(speed->controlText(), "0");
    EXPECT_TRUE(boxes().empty()) << "the drive kept what the sign stands for: " << ::testing::PrintToString(boxes());

    // UP steps the shown speed: 0 -> 1 writes round(32767 / 16384) = 2.
    now += 1.0;
    guitest::clickOn(page->upButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x76)) == 2u; }))
        << ::testing::PrintToString(sim.link.requests());
    EXPECT_EQ(sim.sent(2), (Requests{"760002X", "3d0076X"}));
    EXPECT_EQ(speed->controlText(), "1");

    // A drive whose scale is 0 gives no conversion: refused, nothing written.
    sim.drive.write(Regid(0xCE), 0, 16);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(page->speedScale(), 0);
    sim.link.clearRequests();
    enter(speed, "10");
    EXPECT_EQ(sim.sent(0), Requests{});
    ASSERT_EQ(boxes().size(), 1u) << ::testing::PrintToString(boxes());
    EXPECT_NE(boxes()[0].find("0xCE"), std::string::npos) << boxes()[0];
    EXPECT_EQ(sim.drive.value(Regid(0x76)), 2u);
}

// A scaled entry while an EEPROM store keeps the drive (2 s) returns at once; leaving the
// field before the write went out writes it no second time; after the store the field shows
// the read-back.
TEST_F(PositionPage, AScaledEntryDuringAStoreReturnsAtOnceAndGoesOutOnceAfterIt) {
    InstalledDriveWorker installed;
    DriveWorker& worker = installed.worker();
    sim.drive.write(Regid(0xCE), 16384, 16);
    sim.drive.write(Regid(0x76), 100, 16);
    ReadWriteText* speed = fieldOf(0x76);
    ReadWriteText* other = fieldOf(0x77);
    ASSERT_TRUE(speed && other);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(speed->controlText(), "50");
    HeldDrive store(sim.port);
    ASSERT_TRUE(worker.post(store.work()));
    ASSERT_TRUE(guitest::waitUntil([&] { return store.holding(); }));
    // The store's write has reached the drive: the requests recorded from here are the test's.
    ASSERT_TRUE(guitest::waitUntil([&] {
        const std::vector<std::string> requests = sim.link.requests();
        return !requests.empty() && requests.back() == "840000X";
    }));
    sim.link.clearRequests();

    focus(speed);
    speed->ChangeValue("60");
    guitest::pressKey(WXK_RETURN);
    focus(other);
    EXPECT_TRUE(store.holding());  // the entry returned without waiting for the store
    EXPECT_EQ(speed->controlText(), "60");
    store.release();

    EXPECT_EQ(sim.sent(2), (Requests{"760078X", "3d0076X"}));
    EXPECT_TRUE(guitest::waitUntil([&] { return speed->controlText() == "60"; })) << speed->controlText();
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_EQ(sim.sent(0), Requests{}) << "the focus loss wrote nothing";
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// Register 0x35's low half has two fields; a write through one shows in the other, and only
// the low half is written.
TEST_F(PositionPage, TheSecondFieldOfTheLowHalfFollowsAWriteOfTheFirst) {
    sim.drive.write(Regid(0x35), 0x00070005, 32);
    ReadWriteText* first = fieldOf(0x1035, 0);
    ReadWriteText* second = fieldOf(0x1035, 1);
    ASSERT_TRUE(first && second && first != second);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(second->controlText(), "5");
    sim.link.clearRequests();

    enter(first, "1234");
    ASSERT_TRUE(guitest::waitUntil([&] { return second->controlText() == "1234"; })) << second->controlText();
    EXPECT_EQ(sim.drive.value(Regid(0x35)), 0x000704d2u);
    const Requests requests = sim.link.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "35000704d2X"), requests.end())
        << ::testing::PrintToString(requests);
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

}  // namespace

namespace {

// The page as a drive engineer sees it, with the register names of a language file, for the
// documentation; the default field has the focus at its place.
TEST_F(PositionPage, Screenshot) {
    std::map<std::string, std::string> names;
    const std::pair<const char*, const char*> texts[] = {
        {"0x6e", "Pos. command"}, {"0x91", "Pos. actual"}, {"0x70", "Pos. error"}, {"0x5d", "Speed cmd"},
        {"0x32", "Speed error"}, {"0x6d", "Following"}, {"0x26", "I set"}, {"0x35_low", "Accel."},
        {"0xed_low", "Decel."}, {"0xc7", "Stop ramp"}, {"0x6a", "Kp"}, {"0x6b", "Ti"}, {"0x6c", "Kd"},
        {"0x71", "Feed fwd"}, {"0x34", "Max speed"}, {"0xcf", "Pos. state"}, {"0x81", "Counter"},
        {"0x79", "Offset"}, {"0x7e", "Ref. mode"}, {"0xc9", "Window"}, {"0xca", "Win. time"},
        {"0xcb", "Tolerance"}, {"0xcc", "Tol. time"}, {"0xcd", "Tol. time"}, {"0x7c", "Resolution"},
        {"0x7d", "Gear"}, {"0x76", "Ref. speed"}, {"0x77", "Jog speed"}, {"0x72", "Target"}};
    for (const auto& [regid, text] : texts) names[std::string("Text reg ") + regid] = text;
    const std::pair<const char*, const char*> units[] = {
        {"0x76", "rpm"}, {"0x77", "rpm"}, {"0x35_low", "ms"}, {"0xed_low", "ms"}, {"0xc7", "ms"}, {"0x6a", "%"},
        {"0x6b", "ms"},  {"0x6c", "ms"},  {"0x71", "%"},       {"0x34", "%"},        {"0xcf", "hex"}, {"0x81", "n"},
        {"0x79", "inc"}, {"0xc9", "inc"}, {"0xca", "ms"},      {"0xcb", "inc"},      {"0xcd", "ms"},  {"0x7c", "inc"},
        {"0x7d", "n"},   {"0x72", "rev"}};
    for (const auto& [regid, unit] : units) names[std::string("Unit reg ") + regid] = unit;
    TextCatalogue catalogue(names);
    setTranslationCatalogue(&catalogue);
    for (auto [id, value] : {std::pair{0x7C, 4096}, {0x91, 20480}, {0x70, 41}, {0x6D, 12}, {0x6E, 20521},
                             {0x37, 1000}, {0xAF, 83}, {0x59, 1000}, {0xC8, 2000}, {0x6A, 50}, {0x6B, 20},
                             {0xCE, 3000}, {0x76, 16384}, {0x77, 1092}, {0x72, 8192}, {0x34, 16384}})
        sim.drive.write(Regid(id), uint32_t(value), 16);
    sim.drive.write(Regid(0x40), 0x2081, 32);
    sim.drive.write(Regid(0xD8), 0x0800, 16);
    build(wxSize(860, 660));
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(fieldOf(0x76)->controlText(), "1500");
    ASSERT_TRUE(workerPhase());
    page->finishReadOnly(true);
    EXPECT_EQ(page->defaultField(), static_cast<wxWindow*>(fieldOf(0x6A)));
    EXPECT_EQ(page->defaultField()->GetRect(), wxRect(481, 55, 58, 12));
    EXPECT_TRUE(guitest::waitUntil([&] { return page->defaultField()->HasFocus(); }));
    EXPECT_EQ(page->calcLabel()->GetRect(), wxRect(683, 101, 55, 12));
    guitest::waitUntil([&] { return readOnlyOf(0x91)->shownText() == "5.000"; }, guitest::Deadline(500));
    frame->Refresh();
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/position-page.png"));
    build();
    setTranslationCatalogue(nullptr);
}

}  // namespace

namespace {

// A full refresh asked for on a worker (a command file's connection) reads there and shows
// the scaled and divisor fields, the computed value and the pictures in finishUpdateAll.
TEST_F(PositionPage, AFullRefreshOnAWorkerShowsEverythingInItsUserInterfaceHalf) {
    for (auto [id, value] : {std::pair{0xCE, 16384}, {0x76, 100}, {0x7C, 4096}, {0x72, 10240}, {0x6B, 77},
                             {0x37, 1000}, {0xAF, 83}, {0x59, 1000}, {0xC8, 2000}, {0x6A, 50}})
        sim.drive.write(Regid(id), uint32_t(value), 16);
    sim.drive.write(Regid(0x40), 0x0081, 32);
    sim.drive.write(Regid(0xD8), 0x0800, 16);
    bool ok = false;
    std::thread worker([&] { ok = page->updateAll(0); });
    worker.join();
    ASSERT_TRUE(ok);
    EXPECT_EQ(toStdString(page->calcLabel()->GetLabel()), "calc") << "nothing shown on the worker";
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();  // the queued texts come first
    page->finishUpdateAll();
    EXPECT_EQ(page->speedScale(), 16384);
    EXPECT_EQ(fieldOf(0x6B)->controlText(), "77");
    EXPECT_EQ(fieldOf(0x76)->controlText(), "50");
    EXPECT_EQ(fieldOf(0x72)->controlText(), "2.500");
    EXPECT_EQ(toStdString(page->calcLabel()->GetLabel()), "390");
    EXPECT_EQ(page->images()[0]->value(), 1);
    EXPECT_TRUE(boxes().empty()) << ::testing::PrintToString(boxes());
}

// A speed field in speed units read by a full refresh on a worker: its reading lands only
// while it is current, so a write that came in between stays shown, and a field being typed
// into keeps the typed text.
TEST_F(PositionPage, AWorkerRefreshNeverPutsAScaledFieldBackOrOverTheTypedText) {
    sim.drive.write(Regid(0xCE), 16384, 16);
    ReadWriteText* speed = fieldOf(0x76);
    ASSERT_NE(speed, nullptr);
    ASSERT_TRUE(page->updateAll(0));
    for (const bool typing : {false, true}) {
        SCOPED_TRACE(typing ? "typing" : "written");
        sim.drive.write(Regid(0x76), 100, 16);
        bool ok = false;
        std::thread worker([&] { ok = page->updateAll(0); });
        worker.join();
        ASSERT_TRUE(ok);
        if (typing) {
            speed->ChangeValue("42");
        } else {
            // As a script writes: through the port, then its notice.
            ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x76), 120, false));
            std::optional<RegisterWrittenNotice> script = noticeOfScriptWrite(Regid(0x76), sim.port);
            ASSERT_TRUE(script);
            page->onRegisterWritten(*script);
            ASSERT_EQ(speed->controlText(), "60");
        }
        const std::string shown = speed->controlText();
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        page->finishUpdateAll();
        EXPECT_EQ(speed->controlText(), shown);
        speed->setValueText("0");
    }
}

}  // namespace

namespace {

// An item of the description's "GUI=Position" block lies on this page (and no other) and is
// read by the page's cycle after its own registers.
TEST_F(PositionPage, ItsDescribedItemsAreReadAfterItsOwnRegisters) {
    describe({"GUI=Position", "GUIitem=editRead regid=0x99 pos=600,20 size=60,14"});
    sim.drive.write(Regid(0x99), 41, 16);
    build();
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ReadOnlyText* display = page->describedLists().readOnlyTexts.front();
    ASSERT_TRUE(workerPhase());
    const Requests sent = sim.sent(18);
    ASSERT_EQ(sent.size(), 18u) << ::testing::PrintToString(sent);
    EXPECT_EQ(sent[16], "3d0067X");
    EXPECT_EQ(sent[17], "3d0099X");
    page->finishReadOnly(true);
    EXPECT_TRUE(guitest::waitUntil([&] { return display->shownText() == "41"; })) << display->shownText();
}

}  // namespace

namespace {

// A write of 0xC8 or 0x59 makes the page read the speed scale 0xCE again (on the drive
// worker); the described items of the written register show the value the notice carries,
// whether or not the scale could be read, and ask the drive nothing for it.
TEST_F(PositionPage, AWriteOfTheSpeedLimitsReadsTheScaleAgainAndTheDescribedItemsFollow) {
    describe({"GUI=Position", "GUIitem=editRead regid=0xc8 pos=600,20 size=60,14",
              "GUIitem=editRead regid=0x59 pos=600,40 size=60,14"});
    build();
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 2u);
    struct Case {
        int32_t written;
        bool driveAnswers;
        int32_t speedScale;  // after the notice
    } cases[] = {{0xC8, true, 3000}, {0x59, true, 3000}, {0xC8, false, 1000}, {0x59, false, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.written << (c.driveAnswers ? " answers" : " silent"));
        sim.drive.write(Regid(0xCE), 1000, 16);
        sim.drive.write(Regid(0xC8), 7, 16);
        sim.drive.write(Regid(0x59), 7, 16);
        ASSERT_TRUE(page->updateAll(0));
        ASSERT_EQ(page->speedScale(), 1000);
        ReadOnlyText* display = page->describedLists().readOnlyTexts[c.written == 0xC8 ? 0 : 1];
        ASSERT_TRUE(guitest::waitUntil([&] { return display->shownText() == "7"; })) << display->shownText();

        sim.drive.write(Regid(0xCE), 3000, 16);
        sim.link.clearRequests();
        ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(c.written), 1234, false));
        ASSERT_TRUE(sim.link.waitForRequests(1, 2000));
        std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(Regid(c.written), sim.port);
        ASSERT_TRUE(notice);
        sim.link.setSilent(!c.driveAnswers);
        sim.link.clearRequests();
        page->onRegisterWritten(*notice);
        EXPECT_EQ(display->shownText(), "1234");
        EXPECT_TRUE(guitest::waitUntil([&] { return page->speedScale() == c.speedScale && sim.link.requests().size() == 1; }));
        EXPECT_EQ(sim.link.requests(), Requests{"3d00ceX"});
        sim.link.setSilent(false);
    }
}

}  // namespace
