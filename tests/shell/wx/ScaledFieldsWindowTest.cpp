// The fields shown and written in a scale another register gives (Home offset in the drive's
// "Inc per mm" 0x7C, Home speed in its speed scale 0xCE), on the Settings and the Position page,
// in the main window against the simulated drive: a value typed into one at any moment after
// the page's first showing, the Enter at once included, reaches the drive in the drive's scale,
// never in a default one; a connect whose reads of 0x7C are lost shows no value in a default
// scale and writes nothing until the drive gave it; a write of the speed scale, whoever made
// it, is what a speed typed afterwards is written in.

#include "core/TextFunctions.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "pages/wx/NBpagePositionController.h"
#include "scripting/StateMachineShell.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr guitest::Deadline kLoadedMachineWait{20000};

enum class Page { Settings, Position };
enum class Moment { AtOnce, HalfASecond, OneAndAHalfSeconds, AfterTheFill };

struct TypedEntry {
    Page page;
    int32_t regid;
    Moment moment;
};
std::ostream& operator<<(std::ostream& out, const TypedEntry& entry) {
    return out << (entry.page == Page::Settings ? "Settings" : "Position") << stringPrintf("_%02X_", unsigned(entry.regid))
               << int(entry.moment);
}

// The drive's values: 1000 increments per mm, 3000 rpm at full scale.
constexpr uint32_t kIncPerMm = 1000, kSpeedScale = 3000;
// What typing the entry writes in the drive's scale: 150 mm, 450 rpm.
const char* typedText(int32_t regid) { return regid == 0x72 ? "150" : "450"; }
std::string writeInDrivesScale(int32_t regid, uint32_t speedScale = kSpeedScale) {
    if (regid == 0x72) return stringPrintf("72%08xX", 150u * kIncPerMm);
    return stringPrintf("76%04xX", unsigned(450.0 * 32767.0 / speedScale + 0.5));
}

class ScaledFieldsWindowTest : public SimulatedComWindowTest {
protected:
    ScaledFieldsWindowTest() : SimulatedComWindowTest({}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        // The built-in pages read registers of every width: the built-in table gives them.
        getMorvexSettings().useRegidTable = true;
        set(0x7C, kIncPerMm);
        set(0x72, 123456);
        set(0xCE, kSpeedScale);
        set(0x76, 1000);
        // A line as fast as a real one: the page's fill takes its time after the first showing.
        link.setBaudRate(19200);
        // Reads of 0x7C answered with one word of its two while `lose7C` holds: lost.
        link.setRequestHook([this](uint32_t code, uint32_t value) -> std::vector<uint16_t> {
            if (code == 0x3d && value == 0x7c && lose7C.load()) return {0x1234};
            return {};
        });
        describe({"pageOrder=Home,Settings,Position"});
        openWindow(wxPoint(0, 0), wxSize(1000, 720));
    }
    void set(int32_t regid, uint32_t value) {
        drive.update(Regid(regid), [value](uint32_t) { return value; });
    }

    BuiltInPage* page(Page which) {
        return frame->builtInPage(which == Page::Settings ? kPageSettings : kPagePosition);
    }
    // The page's first showing; returns once its controls are built.
    void show(Page which) {
        BuiltInPage* shown = page(which);
        ASSERT_NE(shown, nullptr);
        const int tab = frame->notebook()->FindPage(shown);
        ASSERT_GE(tab, 0);
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(tab)));
        ASSERT_TRUE(guitest::waitUntil([&] { return shown->controlsBuilt(); }));
    }
    ReadWriteText* field(Page which, int32_t regid) {
        for (ReadWriteText* text : page(which)->readWriteTexts)
            if (text->regids().at(0) == Regid(regid)) return text;
        return nullptr;
    }
    // The user clicks into the field, types and presses Enter at once.
    void typeAndEnter(ReadWriteText* text, const std::string& typed) {
        guitest::clickOn(text);
        ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == text; }));
        // The typed text at once, as the fill may show the drive's value between two keys.
        text->ChangeValue(typed);
        guitest::pressKey(WXK_RETURN);
    }
    std::vector<std::string> writesTo(int32_t regid) {
        const std::string prefix = stringPrintf("%02x", unsigned(regid));
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.rfind(prefix, 0) == 0) writes.push_back(request);
        return writes;
    }
    size_t countOf(const std::string& request) {
        const std::vector<std::string> sent = link.requests();
        return size_t(std::count(sent.begin(), sent.end(), request));
    }
    // What the page's fields show that is a number in a scale (not the register placeholder).
    static bool showsValue(ReadWriteText* text) { return text->controlText().rfind("0x", 0) != 0; }

    std::atomic<bool> lose7C{false};
};

class TypedAfterTheFirstShowing : public ScaledFieldsWindowTest, public testing::WithParamInterface<TypedEntry> {};

// Every moment after the page's first showing: the write carries the drive's scale, the Enter
// typed while the field was just built included, and the field shows the value then.
TEST_P(TypedAfterTheFirstShowing, IsWrittenInTheDrivesScale) {
    const TypedEntry entry = GetParam();
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, kLoadedMachineWait));
    ASSERT_NO_FATAL_FAILURE(show(entry.page));
    ReadWriteText* text = field(entry.page, entry.regid);
    ASSERT_NE(text, nullptr);
    const auto shown = std::chrono::steady_clock::now();
    auto after = [&](int milliseconds) {
        guitest::waitUntil([&] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(milliseconds); },
                           kLoadedMachineWait);
    };
    switch (entry.moment) {
        case Moment::AtOnce: break;
        case Moment::HalfASecond: after(500); break;
        case Moment::OneAndAHalfSeconds: after(1500); break;
        case Moment::AfterTheFill:
            ASSERT_TRUE(guitest::waitUntil([&] { return showsValue(text); }, kLoadedMachineWait)) << text->controlText();
            break;
    }
    ASSERT_NO_FATAL_FAILURE(typeAndEnter(text, typedText(entry.regid)));
    const std::string expected = writeInDrivesScale(entry.regid);
    EXPECT_TRUE(guitest::waitUntil([&] { return countOf(expected) > 0; }, kLoadedMachineWait))
        << ::testing::PrintToString(writesTo(entry.regid));
    EXPECT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, kLoadedMachineWait));
    EXPECT_EQ(writesTo(entry.regid), std::vector<std::string>{expected});
    const std::string value = entry.regid == 0x72 ? "150.000" : "450";
    EXPECT_TRUE(guitest::waitUntil([&] { return text->controlText() == value; })) << text->controlText();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

std::vector<TypedEntry> everyEntry() {
    std::vector<TypedEntry> entries;
    for (Page page : {Page::Settings, Page::Position})
        for (int32_t regid : {0x72, 0x76})
            for (Moment moment : {Moment::AtOnce, Moment::HalfASecond, Moment::OneAndAHalfSeconds, Moment::AfterTheFill})
                entries.push_back({page, regid, moment});
    return entries;
}

INSTANTIATE_TEST_SUITE_P(PagesFieldsAndMoments, TypedAfterTheFirstShowing, testing::ValuesIn(everyEntry()),
                         [](const testing::TestParamInfo<TypedEntry>& info) {
                             return ::testing::PrintToString(info.param);
                         });

// The connect's reads of 0x7C are lost, and so are the page's: Home offset shows no value in a
// default scale, a value typed into it waits, and it is written in the drive's scale once the
// drive gave its "Inc per mm".
TEST_F(ScaledFieldsWindowTest, LostReadsOfTheDivisorShowNoDefaultAndWriteNothingComposedFromOne) {
    lose7C = true;
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(show(Page::Settings));
    ReadWriteText* offset = field(Page::Settings, 0x72);
    ReadWriteText* motor = field(Page::Settings, 0x59);
    ASSERT_TRUE(offset && motor);
    // Filled, but for the field whose scale the drive did not give.
    ASSERT_TRUE(guitest::waitUntil([&] { return showsValue(motor); }, kLoadedMachineWait));
    ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, kLoadedMachineWait));
    EXPECT_EQ(offset->controlText(), "0x72");

    const size_t readsBefore = countOf("3d007cX");
    ASSERT_NO_FATAL_FAILURE(typeAndEnter(offset, "150"));
    // The Enter asks the drive for 0x7C first; nothing is written meanwhile.
    ASSERT_TRUE(guitest::waitUntil([&] { return countOf("3d007cX") > readsBefore; }, kLoadedMachineWait));
    EXPECT_EQ(writesTo(0x72), std::vector<std::string>{});
    EXPECT_EQ(offset->controlText(), "150");

    lose7C = false;
    EXPECT_TRUE(guitest::waitUntil([&] { return countOf(writeInDrivesScale(0x72)) > 0; }, kLoadedMachineWait))
        << ::testing::PrintToString(writesTo(0x72));
    EXPECT_EQ(writesTo(0x72), std::vector<std::string>{writeInDrivesScale(0x72)});
    EXPECT_TRUE(guitest::waitUntil([&] { return offset->controlText() == "150.000"; })) << offset->controlText();
}

// 0xCE written to 6000 elsewhere (as the manual read/write window writes it): the Home speed
// shows the drive's scale at once, and 450 typed afterwards is written in it.
TEST_F(ScaledFieldsWindowTest, ASpeedScaleWrittenElsewhereIsTheScaleATypedSpeedIsWrittenIn) {
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_NO_FATAL_FAILURE(show(Page::Settings));
    ReadWriteText* speed = field(Page::Settings, 0x76);
    ASSERT_NE(speed, nullptr);
    // 1000 raw at 3000 rpm: 92 rpm.
    ASSERT_TRUE(guitest::waitUntil([&] { return speed->controlText() == "92"; }, kLoadedMachineWait))
        << speed->controlText();
    // As the manual read/write window, a script or a machine writes: then it tells the window.
    std::thread writer([port = &frame->port()] {
        if (port->writeRegisterLocked(Regid(0xCE), 6000, false)) stateMachineShell().notifyRegisterWritten(Regid(0xCE));
        port->driveLock().removeThread();
    });
    writer.join();
    ASSERT_EQ(drive.value(Regid(0xCE)), 6000u);
    EXPECT_TRUE(guitest::waitUntil([&] { return speed->controlText() == "183"; }, kLoadedMachineWait))
        << speed->controlText();
    ASSERT_NO_FATAL_FAILURE(typeAndEnter(speed, "450"));
    const std::string expected = writeInDrivesScale(0x76, 6000);
    EXPECT_TRUE(guitest::waitUntil([&] { return countOf(expected) > 0; }, kLoadedMachineWait))
        << ::testing::PrintToString(writesTo(0x76));
    EXPECT_EQ(writesTo(0x76), std::vector<std::string>{expected});
}

}  // namespace
