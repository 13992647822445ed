// The Settings page against the simulated drive on a pseudo-terminal: what it builds, what
// its full refresh reads (request by request), what each kind of field writes when the user
// enters a value, the EEPROM bank commands with their 2 s of silence, the button rules with
// the connection and the drive's enable bit, and the refusals offline and in file view.

#include "core/MessageFunction.h"
#include "drive/RegisterMaps.h"
#include "pages/SettingsPageFields.h"
#include "core/GlobalExpressionLists.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/HeldDrive.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include <wx/frame.h>
#include <wx/image.h>

#include "widgets/DriveWorker.h"
#include "widgets/RegisterViews.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t style) {
    char styleText[16];
    std::snprintf(styleText, sizeof styleText, " [%#x]", unsigned(style));
    boxes.push_back(caption + ": " + message + styleText);
    return kMessageOk;
}

// The read request of a register behind "3d"; a half (0x1000/0x2000 plus the register) is
// read as its whole register.
std::string readOf(int32_t regid) {
    char text[16];
    std::snprintf(text, sizeof text, "3d%04xX", unsigned(regid < 0x1000 ? regid : regid & 0xff));
    return text;
}

class SettingsPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        installToolkitUiSink();
        // The page's drive commands run on the drive worker, as in the window program.
        setDriveWorker(&driveWorker);
        boxes.clear();
        setMessageFunction(recordBox);
        EditableRegisterField::setClock([this] { return now; });
        defineBuiltInRegisters(sim.drive);
        set(0xCE, 3000);  // speed at full scale
        set(0xC6, 200);   // device current
        set(0xC5, 8192);  // 50 %
        set(0xC4, 8192);
        set(0x40, 0);     // power stage off
        set(0x76, 16384);
        set(0x7C, 0);
        set(0x72, 6144);
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "settings", wxPoint(0, 0), wxSize(860, 660));
        // A drive of its own: no register value of an earlier test counts.
        registerViews().forgetAll();
        // As the main window does: the registers' views, then the page.
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            ++notices;
            registerViews().follow(event.notice(), sim.port);
            if (page != nullptr) page->onRegisterWritten(event.notice());
        });
    }
    void TearDown() override {
        driveWorker.stopAndJoin();
        setDriveWorker(nullptr);
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        EditableRegisterField::setClock(nullptr);
        setMessageFunction(nullptr);
        if (savedImagesPath) {
            stopImageCache();
            getMorvexSettings().imagesPath = *savedImagesPath;
        }
    }

    // Lines of the description, as the settings file gives them.
    void describe(std::initializer_list<const char*> lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }
    // The page's picture "settings-page": one colour, in a folder the image cache reads.
    void providePicture(const wxColour& colour) {
        wxInitAllImageHandlers();
        wxImage image(831, 619);
        image.SetRGB(wxRect(0, 0, 831, 619), colour.Red(), colour.Green(), colour.Blue());
        ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(images.file("settings-page.png")), wxBITMAP_TYPE_PNG));
        savedImagesPath = getMorvexSettings().imagesPath;
        getMorvexSettings().imagesPath = images.path() + "/";
        startImageCache();
    }

    // Builds the page, shows it and brings it online with a full refresh.
    void build(bool online = true) {
        page = new NBpageEinstellungen(frame, BuiltInPageContext{sim.port, shell.registerLimits, settings});
        ASSERT_TRUE(guitest::showAndWait(frame));
        page->setShownInNotebook(true);
        if (!online) return;
        page->setOnlineControls(true);
        ASSERT_TRUE(page->updateAll(0)) << ::testing::PrintToString(sim.link.requests()) << ::testing::PrintToString(boxes);
        guitest::pumpEvents();
        sim.link.clearRequests();
    }
    // A register of the built-in table takes a value at its own width.
    void set(int32_t regid, uint32_t value) {
        sim.drive.update(Regid(regid), [value](uint32_t) { return value; });
    }
    void focus(wxWindow* field) {
        field->SetFocus();
        ASSERT_TRUE(guitest::waitUntil([&] { return field->HasFocus(); }));
        now += 1.0;
    }
    // Types into a field and presses Enter; returns once its write (on the drive worker) is
    // through and shown.
    void enter(EditableRegisterField* field, const std::string& text) {
        focus(field);
        field->ChangeValue(text);
        guitest::pressKey(WXK_RETURN);
        settle();
    }
    void click(SettingsButton which) {
        wxCommandEvent event(wxEVT_BUTTON, page->button(which)->GetId());
        event.SetEventObject(page->button(which));
        page->button(which)->GetEventHandler()->ProcessEvent(event);
    }
    // The drive worker has run what was asked, and its results came back to the window.
    void settle() {
        EXPECT_TRUE(guitest::waitUntil([&] { return !driveWorker.busy(); }, guitest::Deadline(8000)));
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    }
    bool enabled(SettingsButton which) { return page->button(which)->IsEnabled(); }
    Requests quietRequests() {
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        return sim.sent(0);
    }

    TestDefinitions definitions{{}, true};
    SimulatedPort sim;
    FakeShellServices shell;
    MorvexSettings settings;
    double now = 100.0;
    wxFrame* frame = nullptr;
    NBpageEinstellungen* page = nullptr;
    int notices = 0;
    DriveWorker driveWorker;
    TempDir images;
    std::optional<std::string> savedImagesPath;
};

TEST_F(SettingsPage, BuildsEveryFieldAtItsPlaceAndSelectsTheMotorField) {
    build(false);
    EXPECT_EQ(page->readWriteTexts.size(), 79u);
    EXPECT_EQ(page->readWriteTextChars.size(), 1u);
    EXPECT_EQ(page->readOnlyTexts.size(), 3u);  // the computed currents are in no list
    EXPECT_EQ(page->readWriteBinaries.size(), 8u);
    EXPECT_EQ(page->comboBoxes.size(), 11u);
    EXPECT_TRUE(page->buttons.empty());
    for (size_t i = 0; i < kSettingsFields.size(); ++i) {
        const SettingsFieldSpec& spec = kSettingsFields[i];
        if (spec.widget != SettingsWidget::Text && spec.widget != SettingsWidget::ReadOnly &&
            spec.widget != SettingsWidget::Amps && spec.widget != SettingsWidget::Chars)
            continue;
        ASSERT_NE(page->widgetOfRow(i), nullptr) << i;
        EXPECT_EQ(page->widgetOfRow(i)->GetPosition(), wxPoint(spec.x, spec.y)) << std::hex << spec.regid;
    }
    EXPECT_EQ(page->selectedWidget, page->textField(0x59));
    EXPECT_TRUE(guitest::waitUntil([&] { return page->textField(0x59)->HasFocus(); }));
    // Without the preference "Write2" the bank-2 save stays hidden.
    EXPECT_FALSE(page->button(SettingsButton::Write2)->IsShown());
    EXPECT_TRUE(page->button(SettingsButton::Read2)->IsShown());
}

TEST_F(SettingsPage, TheWrite2PreferenceShowsTheBank2Save) {
    shell.preferences["Write2"] = "yes";
    build(false);
    EXPECT_TRUE(page->button(SettingsButton::Write2)->IsShown());
}

TEST_F(SettingsPage, TheFullRefreshReadsEveryRegisterOnceInCreationOrder) {
    build();
    ASSERT_TRUE(page->updateAll(0));
    // The scale and current first, then the read-only cycle (status, the three displays),
    // every editable number field, the name, the bit pairs and the drop-downs. A register
    // that several fields show (the bit selections of 0x5A, 0x36 and 0xA4; 0x72 again with
    // its divisor) is read once, where its first field asks for it; the two halves of a
    // register (0x10CF and 0x20CF of the 16-bit 0xCF too) share one read of the register.
    Requests expected = {readOf(0xCE), readOf(0xC6), readOf(0x40)};
    std::vector<int32_t> seen;
    auto add = [&](SettingsWidget widget) {
        for (const SettingsFieldSpec& spec : kSettingsFields) {
            const int32_t key = spec.regid & 0xFFF;
            if (spec.widget != widget || std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
            seen.push_back(key);
            expected.push_back(readOf(spec.regid));
        }
    };
    add(SettingsWidget::ReadOnly);
    add(SettingsWidget::Text);
    add(SettingsWidget::Chars);
    add(SettingsWidget::Binary);
    add(SettingsWidget::DropDown);
    EXPECT_EQ(sim.sent(expected.size()), expected);
    EXPECT_EQ(page->speedScale(), 3000);
    EXPECT_EQ(page->deviceCurrent(), 200);
    // What the special fields show: the scaled speed, the computed currents.
    EXPECT_EQ(page->textField(0x76)->controlText(), "1500");
    EXPECT_EQ(page->textField(0xC5)->controlText(), "50");
    EXPECT_EQ(page->ampsDisplay(false)->shownText(), "10.0");
    EXPECT_EQ(page->ampsDisplay(true)->shownText(), "21.2");
}

TEST_F(SettingsPage, EachKindOfFieldWritesItsBytesAndShowsTheReadBack) {
    set(0x65, 0x00070005);
    build();
    // A whole number.
    enter(page->textField(0x06), "123");
    EXPECT_EQ(sim.sent(2), (Requests{"06007bX", readOf(0x06)}));
    EXPECT_EQ(page->textField(0x06)->controlText(), "123");
    // raw / 10 with one decimal.
    enter(page->textField(0x05), "12.3");
    EXPECT_EQ(sim.sent(2), (Requests{"05007bX", readOf(0x05)}));
    // A half register: the low half of 0x65 alone.
    EXPECT_EQ(page->textField(0x2065)->controlText(), "7");
    enter(page->textField(0x1065), "9");
    Requests half = sim.sent(3);
    EXPECT_EQ(sim.drive.value(Regid(0x65)), 0x00070009u) << ::testing::PrintToString(half);
    EXPECT_EQ(page->textField(0x1065)->controlText(), "9");
    EXPECT_EQ(page->textField(0x2065)->controlText(), "7");
    // The scaled speed: 1500 at a scale of 3000 is raw 16383.5, rounded away from zero.
    enter(page->textField(0x77), "1500");
    EXPECT_EQ(sim.sent(2), (Requests{"774000X", readOf(0x77)}));
    EXPECT_EQ(page->textField(0x77)->controlText(), "1500");
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);

    // A bit pair writes its own bit of 0x5A only.
    const uint32_t before = sim.drive.value(Regid(0x5A));
    ReadWriteBinary* direction = page->readWriteBinaries.at(0);  // bit 8: "cw" 0, "ccw" 1
    wxCommandEvent right(wxEVT_BUTTON, direction->rightButton()->GetId());
    right.SetEventObject(direction->rightButton());
    direction->rightButton()->GetEventHandler()->ProcessEvent(right);
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x5A)) != before; }));
    EXPECT_EQ(sim.drive.value(Regid(0x5A)), before | 0x100u);
    sim.link.clearRequests();

    // A drop-down writes its bits: Servo Command "Analog Torque" is 3 in bits 12..13 of 0x36.
    ComboBoxWidget* command = page->comboBoxes.at(6);
    set(0x36, 0x0005);
    int index = command->FindString("Analog Torque");
    ASSERT_NE(index, wxNOT_FOUND);
    command->SetSelection(index);
    wxCommandEvent chosen(wxEVT_COMBOBOX, command->GetId());
    chosen.SetEventObject(command);
    chosen.SetInt(index);
    command->GetEventHandler()->ProcessEvent(chosen);
    // Written on the drive worker.
    EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x36)) == 0x3005u; })) << sim.drive.value(Regid(0x36));
    EXPECT_TRUE(guitest::waitUntil([&] { return command->GetSelection() == index; }));
}

TEST_F(SettingsPage, ScaledSpeedEntriesAreRefusedWithoutANumberOrAScale) {
    build();
    ReadWriteText* field = page->textField(0x77);
    const std::string shown = field->controlText();
    // Each refusal names its reason; a number the 16-bit register cannot hold at the scale
    // 3000 is told the largest (smallest) one it can.
    struct Refusal {
        const char* entry;
        const char* box;
    };
    for (const Refusal& refusal : {Refusal{"15x", "Falsche Eingabe (keine Nummer)!"},
                                   Refusal{"99999", "Zahl zu gross, max. 3000!"},
                                   Refusal{"-99999", "Zahl zu klein, min. -3000!"}}) {
        boxes.clear();
        enter(field, refusal.entry);
        EXPECT_EQ(quietRequests(), Requests{}) << refusal.entry;
        ASSERT_EQ(boxes.size(), 1u) << refusal.entry;
        EXPECT_NE(boxes[0].find(refusal.box), std::string::npos) << boxes[0];
        EXPECT_NE(boxes[0].find("[0x210]"), std::string::npos) << boxes[0];
        EXPECT_EQ(field->controlText(), shown) << refusal.entry;
    }

    // An empty entry writes 0.
    boxes.clear();
    enter(field, "");
    EXPECT_EQ(sim.sent(2), (Requests{"770000X", readOf(0x77)}));
    EXPECT_EQ(field->controlText(), "0");

    // The drive keeps another value: the warning names both.
    sim.link.setRequestHook([this](uint32_t code, uint32_t) -> std::vector<uint16_t> {
        if (code == 0x77) set(0x77, 10923);  // the drive limits to 1000
        return {};
    });
    enter(field, "1200");
    sim.sent(2);
    EXPECT_EQ(field->controlText(), "1000");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Value changed by the Drive (1200 -> 1000)!"), std::string::npos) << boxes[0];
    sim.link.setRequestHook(nullptr);

    // A scale of 0 refuses every entry instead of dividing by it.
    boxes.clear();
    set(0xCE, 0);
    ASSERT_TRUE(page->updateAll(0));
    sim.link.clearRequests();
    enter(field, "100");
    EXPECT_EQ(quietRequests(), Requests{});
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Speed scale (register 0xCE) is 0, the value cannot be converted!"), std::string::npos)
        << boxes[0];
}

TEST_F(SettingsPage, DivisorAndComputedCurrentsFollowTheirRegisters) {
    build();
    ReadWriteText* divided = page->textField(0x72);
    EXPECT_EQ(divided->controlText(), "6144");  // 0x7C holds 0: a plain number
    enter(page->textField(0x7C), "4096");
    ASSERT_TRUE(guitest::waitUntil([&] { return divided->controlText() == "1.500"; })) << divided->controlText();
    enter(page->textField(0x7C), "0");
    ASSERT_TRUE(guitest::waitUntil([&] { return divided->controlText() == "6144"; })) << divided->controlText();

    // A new percentage recomputes its current display at once.
    enter(page->textField(0xC5), "25");
    EXPECT_EQ(page->ampsDisplay(false)->shownText(), "5.0");
    enter(page->textField(0xC4), "100");
    EXPECT_EQ(page->ampsDisplay(true)->shownText(), "42.4");
}

// A script's write reaches the page's controls by the same rule as on every page: a field
// being typed into keeps the typed text, a scaled speed shows the new value in its units.
TEST_F(SettingsPage, AScriptsWriteLeavesAFieldBeingTypedInto) {
    build();
    struct Case {
        int32_t regid;
        std::string typed;  // empty: the user is not typing
        uint32_t written;
        std::string shown;
    };
    const Case cases[] = {{0x72, "777", 4000, "777"}, {0x72, "", 4001, "4001"}, {0x76, "", 8192, "750"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.regid) + " " + c.typed);
        ReadWriteText* field = page->textField(c.regid);
        field->ChangeValue(field->editor().lastShownText());  // nothing typed yet
        ASSERT_TRUE(field->refreshFromRegister());
        if (!c.typed.empty()) field->ChangeValue(c.typed);
        // As a script writes: through the port, then its notice.
        ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(c.regid), int32_t(c.written), false));
        std::optional<RegisterWrittenNotice> script = noticeOfScriptWrite(Regid(c.regid), sim.port);
        ASSERT_TRUE(script);
        page->onRegisterWritten(*script);
        EXPECT_EQ(field->controlText(), c.shown);
    }
    // Nor does a full refresh on the window thread replace what the user is typing.
    ReadWriteText* motor = page->textField(0x59);
    motor->ChangeValue("555");
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(motor->controlText(), "555");
}

TEST_F(SettingsPage, ReadingBankOneKeepsTheDriveSilentForTwoSecondsThenRefreshesAll) {
    build();
    set(0x06, 11);
    click(SettingsButton::Write0);
    EXPECT_TRUE(page->eepromRunning());
    EXPECT_FALSE(enabled(SettingsButton::Save));
    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(6000)));
    EXPECT_EQ(sim.sent(1), Requests{"840000X"});
    EXPECT_EQ(shell.updateAllRequests, 0);  // saving refreshes nothing
    EXPECT_EQ(sim.drive.eepromBank(0).at(Regid(0x06).code32()).value, 11u);
    EXPECT_TRUE(enabled(SettingsButton::Save));

    // Bank 1 holds another value; reading it makes the drive take it.
    set(0x06, 22);
    click(SettingsButton::Write1);
    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(6000)));
    set(0x06, 33);
    sim.link.clearRequests();

    // While the drive works, the window goes on answering; no other request reaches it
    // even when a refresh asks (it waits for the drive-access lock).
    const auto clicked = std::chrono::steady_clock::now();
    click(SettingsButton::Read1);
    ASSERT_TRUE(sim.link.waitForRequests(1, 2000));
    std::chrono::steady_clock::time_point answered;
    std::thread reader([this, &answered] {
        int32_t value = 0;
        uint32_t raw = 0;
        sim.port.readRegisterLocked(Regid(0x40), value, raw, false);
        answered = std::chrono::steady_clock::now();
        sim.port.driveLock().removeThread();
    });
    // The window handles its queue while the drive works (nothing blocks it for the 2 s).
    bool ran = false, ranWhileBusy = false;
    getUiWorkSink()->post([&] {
        ran = true;
        ranWhileBusy = page->eepromRunning();
    });
    EXPECT_TRUE(guitest::waitUntil([&] { return ran; }));
    EXPECT_TRUE(ranWhileBusy);
    EXPECT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(6000)));
    reader.join();
    const auto timed = sim.link.timedRequests();
    ASSERT_EQ(timed.size(), 2u);
    EXPECT_EQ(timed[0].text, "830001X");
    EXPECT_EQ(timed[1].text, readOf(0x40));
    // The read waited for the whole command: measured from the click, which the 2 s follow
    // (the moment the drive saw the command may lag on a busy machine).
    EXPECT_GE(answered - clicked, std::chrono::milliseconds(2000));
    EXPECT_EQ(shell.updateAllRequests, 1);
    EXPECT_EQ(sim.drive.value(Regid(0x06)), 22u);
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
    EXPECT_TRUE(enabled(SettingsButton::Read1));
}

TEST_F(SettingsPage, OfflineAndFileViewRefuseTheDriveButtons) {
    build(false);
    struct Case {
        SettingsButton button;
    } cases[] = {{SettingsButton::Read1}, {SettingsButton::Write0}, {SettingsButton::Load}, {SettingsButton::Save},
                 {SettingsButton::Print}};
    sim.port.close();
    for (const Case& c : cases) {
        boxes.clear();
        click(c.button);
        EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is offline! [0x210]"})) << int(c.button);
    }
    EXPECT_FALSE(page->eepromRunning());
    EXPECT_TRUE(shell.registerFileRequests.empty());
    EXPECT_EQ(sim.sent(0), Requests{});

    // A register file shown through the port: the port refuses the EEPROM command.
    RegisterMaps maps;
    maps.values16[0x40] = 0;
    sim.port.openVirtual(maps, 310);
    page->setOnlineControls(true);
    for (const SettingsButtonSpec& spec : kSettingsButtons) EXPECT_FALSE(enabled(spec.button)) << spec.label;
    boxes.clear();
    ASSERT_TRUE(page->readEeprom(1));
    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }));
    EXPECT_EQ(boxes,
              (std::vector<std::string>{"Error: Fehler beim Lesen vom EEprom (Kommando FUN_PARAREAD)! [0x210]"}));
    EXPECT_EQ(shell.updateAllRequests, 0);
}

TEST_F(SettingsPage, AnEepromCommandEndingAfterGoingOfflineEnablesNoButton) {
    build();
    click(SettingsButton::Write1);
    ASSERT_TRUE(page->eepromRunning());
    page->setOnlineControls(false);
    ASSERT_TRUE(guitest::waitUntil([&] { return !page->eepromRunning(); }, guitest::Deadline(6000)));
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    for (const SettingsButtonSpec& spec : kSettingsButtons) EXPECT_FALSE(enabled(spec.button)) << spec.label;
}

TEST_F(SettingsPage, LoadSaveAndPrintGoThroughTheMainWindow) {
    build();
    click(SettingsButton::Load);
    click(SettingsButton::Save);
    EXPECT_EQ(shell.registerFileRequests, (std::vector<std::string>{"load ", "save "}));
    // The printout's reads run as the main window's job, not in the click.
    shell.requests.clear();
    click(SettingsButton::Print);
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"print selection"}));
    EXPECT_EQ(sim.sent(0), Requests{});
}

TEST_F(SettingsPage, TheDriveEnableBitDisablesTheButtonsThatChangeTheDrive) {
    build();
    const SettingsButton driveChanging[] = {SettingsButton::Load,   SettingsButton::Read0,  SettingsButton::Read1,
                                            SettingsButton::Read2,  SettingsButton::Write0, SettingsButton::Write1};
    set(0x40, 1);
    ASSERT_TRUE(page->updateReadOnly());
    ASSERT_TRUE(guitest::waitUntil([&] { return !enabled(SettingsButton::Load); }));
    for (SettingsButton b : driveChanging) EXPECT_FALSE(enabled(b)) << int(b);
    for (SettingsButton b : {SettingsButton::Save, SettingsButton::Print, SettingsButton::Up, SettingsButton::Down})
        EXPECT_TRUE(enabled(b)) << int(b);

    set(0x40, 0);
    ASSERT_TRUE(page->updateReadOnly());
    ASSERT_TRUE(guitest::waitUntil([&] { return enabled(SettingsButton::Load); }));

    // A state queued before going offline enables nothing afterwards.
    ASSERT_TRUE(page->updateReadOnly());
    sim.port.close();
    page->setOnlineControls(false);
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    for (const SettingsButtonSpec& spec : kSettingsButtons) EXPECT_FALSE(enabled(spec.button)) << spec.label;
}

TEST_F(SettingsPage, UpAndDownStepTheSelectedFieldScaledFieldsInShownUnits) {
    build();
    set(0x06, 10);
    ASSERT_TRUE(page->textField(0x06)->refreshFromRegister());
    focus(page->textField(0x06));
    click(SettingsButton::Up);
    // The step's write and read-back run on the drive worker.
    EXPECT_TRUE(guitest::waitUntil([&] {
        return sim.drive.value(Regid(0x06)) == 11u && page->textField(0x06)->controlText() == "11" &&
               !page->textField(0x06)->editor().writing();
    })) << sim.drive.value(Regid(0x06));
    sim.link.clearRequests();

    focus(page->textField(0x76));
    EXPECT_EQ(page->textField(0x76)->controlText(), "1500");
    click(SettingsButton::Down);
    settle();
    // 1499 speed units at a scale of 3000: raw 16372.6 -> 16373, not raw 16383.
    EXPECT_EQ(sim.sent(2), (Requests{"763ff5X", readOf(0x76)}));
    EXPECT_EQ(page->textField(0x76)->controlText(), "1499");
}

// A scaled speed field's Enter and an UP step while an EEPROM store keeps the drive (2 s):
// both return at once, the writes go out after the store in the order asked (the step from
// the value being written) and the field shows the read-back.
TEST_F(SettingsPage, ScaledFieldCommitsDuringAStoreReturnAtOnceAndGoOutAfterIt) {
    build();
    ReadWriteText* speed = page->textField(0x76);
    ASSERT_NE(speed, nullptr);
    EXPECT_EQ(speed->controlText(), "1500");
    HeldDrive store(sim.port);
    ASSERT_TRUE(driveWorker.post(store.work()));
    ASSERT_TRUE(guitest::waitUntil([&] { return store.holding(); }));
    // The store's write has reached the drive: the requests recorded from here are the test's.
    ASSERT_TRUE(guitest::waitUntil([&] {
        const std::vector<std::string> requests = sim.link.requests();
        return !requests.empty() && requests.back() == "840000X";
    }));
    sim.link.clearRequests();

    focus(speed);
    speed->ChangeValue("1000");
    guitest::pressKey(WXK_RETURN);
    click(SettingsButton::Up);
    EXPECT_TRUE(store.holding());  // the entry and the step returned without waiting for the store
    EXPECT_EQ(speed->controlText(), "1001");
    EXPECT_EQ(sim.drive.value(Regid(0x76)), 16384u);
    store.release();

    // 1000 and 1001 speed units at a scale of 3000: raw 10922 and 10933.
    EXPECT_EQ(sim.sent(4), (Requests{"762aaaX", readOf(0x76), "762ab5X", readOf(0x76)}));
    EXPECT_TRUE(guitest::waitUntil([&] { return speed->controlText() == "1001" && notices >= 2; }))
        << speed->controlText() << " " << notices;
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);
}

// The wheel steps the focused selected field by the wheel's steps (two notches: 2), a scaled
// field in its shown units; without the focus on the selected field the turn goes on to the
// toolkit and writes nothing.
TEST_F(SettingsPage, TheWheelStepsTheFocusedFieldOnly) {
    build();
    auto wheel = [this](int rotation) {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(page);
        event.m_wheelRotation = rotation;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        page->ProcessWindowEvent(event);
        return !event.GetSkipped();
    };
    focus(page->textField(0x76));
    EXPECT_TRUE(wheel(240));
    settle();
    // 1502 speed units at a scale of 3000: raw 16405.2 -> 16405.
    EXPECT_EQ(sim.sent(2), (Requests{"764015X", readOf(0x76)}));
    EXPECT_EQ(page->textField(0x76)->controlText(), "1502");

    page->button(SettingsButton::Up)->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->button(SettingsButton::Up)->HasFocus(); }));
    EXPECT_EQ(page->selectedWidget, static_cast<wxWindow*>(page->textField(0x76)));
    EXPECT_FALSE(wheel(-120));
    EXPECT_EQ(quietRequests(), Requests{});
}

TEST_F(SettingsPage, AFullRefreshOnAWorkerReadsThereAndShowsOnTheUserInterfaceThread) {
    build();
    set(0xCE, 6000);
    set(0xC6, 100);
    set(0x7C, 4096);
    set(0x06, 77);
    set(0x36, 0x3000);  // Servo Command: Analog Torque
    // As the connection control does it: the user-interface phase is posted after the reads.
    bool ok = false;
    std::thread worker([&] {
        ok = page->updateAll(0);
        if (ok) getUiWorkSink()->post([this] { page->finishUpdateAll(); });
        sim.port.driveLock().removeThread();
    });
    worker.join();
    ASSERT_TRUE(ok);
    ASSERT_TRUE(guitest::waitUntil([&] { return page->textField(0x06)->controlText() == "77"; }));
    // The scales reach the fields through their registers' views, which may come after 0x06.
    EXPECT_TRUE(guitest::waitUntil([&] {
        return page->speedScale() == 6000 && page->textField(0x76)->controlText() == "3000" &&
               page->textField(0x72)->controlText() == "1.500" && page->ampsDisplay(false)->shownText() == "5.0";
    }));
    EXPECT_EQ(page->speedScale(), 6000);
    EXPECT_EQ(page->textField(0x76)->controlText(), "3000");
    EXPECT_EQ(page->textField(0x72)->controlText(), "1.500");
    EXPECT_EQ(page->ampsDisplay(false)->shownText(), "5.0");
    EXPECT_EQ(page->comboBoxes.at(6)->GetStringSelection(), "Analog Torque");
}

// A drop-down the drive never filled shows no entry, neither offline nor after a refresh whose
// reads of its register were lost; a lost read does not keep the page's other controls from
// being filled, and nothing is written from a box without value.
TEST_F(SettingsPage, DropDownsShowNoValueUntilTheDriveFilledThem) {
    build(false);
    auto noValue = [](ComboBoxWidget* box) { return box->GetSelection() == wxNOT_FOUND && box->GetValue().empty(); };
    ASSERT_EQ(page->comboBoxes.size(), 11u);
    for (ComboBoxWidget* box : page->comboBoxes)
        EXPECT_TRUE(noValue(box)) << box->regid().toString() << " shows \"" << box->GetValue() << "\" offline";
    guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/settings-drop-downs-offline.png");

    set(0x5A, 0x1000);  // Motor Type 1
    set(0x06, 77);
    sim.link.setUnansweredReads({0x19, 0x36});
    sim.settings.readTimeout = 200;
    page->setOnlineControls(true);
    bool finished = false;
    std::thread worker([&] {
        page->updateAll(0);
        getUiWorkSink()->post([&] {
            page->finishUpdateAll();
            finished = true;
        });
        sim.port.driveLock().removeThread();
    });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return finished; }));
    // The controls behind the lost reads were read and filled all the same.
    EXPECT_EQ(page->textField(0x06)->controlText(), "77");
    ComboBoxWidget* motorType = nullptr;
    for (ComboBoxWidget* box : page->comboBoxes) {
        const int32_t lost = box->regid().idWithoutHalf();
        if (lost == 0x19 || lost == 0x36) {
            EXPECT_TRUE(noValue(box)) << box->regid().toString() << " shows \"" << box->GetValue() << "\"";
        } else {
            EXPECT_GE(box->GetSelection(), 0) << box->regid().toString();
        }
        if (lost == 0x5A) motorType = box;
    }
    ASSERT_NE(motorType, nullptr);
    EXPECT_EQ(motorType->list().entries.at(size_t(motorType->GetSelection())).number, 1);
    guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/settings-drop-downs-lost-reads.png");
    for (const std::string& request : sim.link.requests())
        EXPECT_EQ(request.rfind("3d", 0), 0u) << "nothing is written: " << request;
    sim.link.setUnansweredReads({});
}

// A speed field in speed units, read by a full refresh on a worker: its user-interface phase
// shows the reading only while it is current, so a script's write in between stays shown,
// and a field being typed into keeps the typed text.
TEST_F(SettingsPage, AWorkerRefreshNeverPutsAScaledFieldBackOrOverTheTypedText) {
    build();
    set(0xCE, 6000);
    struct Case {
        const char* what;
        std::string typed;              // empty: the user is not typing
        std::optional<uint32_t> written;  // by a script, between the read and its showing
    };
    const Case cases[] = {{"nothing in between", "", std::nullopt},
                          {"a script's write in between", "", 8192},
                          {"the user typing in between", "1234", std::nullopt}};
    ReadWriteText* speed = page->textField(0x76);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set(0x76, 16384);
        speed->setValueText("0");
        bool ok = false;
        std::thread worker([&] {
            ok = page->updateAll(0);
            sim.port.driveLock().removeThread();
        });
        worker.join();
        ASSERT_TRUE(ok);
        std::string shown = "3000";
        if (!c.typed.empty()) {
            speed->ChangeValue(c.typed);
            shown = c.typed;
        }
        if (c.written) {
            ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x76), int32_t(*c.written), false));
            std::optional<RegisterWrittenNotice> script = noticeOfScriptWrite(Regid(0x76), sim.port);
            ASSERT_TRUE(script);
            page->onRegisterWritten(*script);
            shown = speed->controlText();
            ASSERT_NE(shown, "3000");
        }
        page->finishUpdateAll();
        guitest::pumpEvents();
        EXPECT_EQ(speed->controlText(), shown);
    }
}

TEST_F(SettingsPage, AnyButtonWritesTheSelectedFieldsPendingEditFirst) {
    build();
    ReadWriteText* field = page->textField(0x4F);
    focus(field);
    field->ChangeValue("321");  // typed, neither Enter nor a focus change yet
    click(SettingsButton::Load);
    EXPECT_EQ(sim.sent(2), (Requests{"4f0141X", readOf(0x4F)}));
    EXPECT_EQ(shell.registerFileRequests, (std::vector<std::string>{"load "}));
}

TEST_F(SettingsPage, FocusOnADisplayGoesBackToTheSelectedField) {
    settings.allowEditReadCursor = false;
    getMorvexSettings().allowEditReadCursor = false;
    build();
    ReadWriteText* chosen = page->textField(0x62);
    focus(chosen);
    EXPECT_EQ(page->selectedWidget, chosen);
    ReadOnlyText* servoType = page->readOnlyTexts.at(2);  // 0x67
    servoType->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return chosen->HasFocus(); }));
    EXPECT_EQ(page->selectedWidget, chosen);
    page->ampsDisplay(true)->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return chosen->HasFocus(); }));
    EXPECT_EQ(page->selectedWidget, chosen);
}

// A described field of an own field's kind and register reshapes that field: the own field
// stands where the description puts it, and no second field of the register is made.
TEST_F(SettingsPage, ADescribedFieldOfAnOwnRegisterReshapesTheOwnField) {
    describe({"GUI=Settings", "GUIitem=editWrite regid=0x72 pos=600,500 size=90,20"});
    build(false);
    ReadWriteText* own = page->textField(0x72);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetPosition(), wxPoint(600, 500));
    EXPECT_EQ(own->GetSize(), wxSize(90, 20));
    EXPECT_TRUE(page->describedLists().readWriteTexts.empty());
    EXPECT_EQ(page->readWriteTexts.size(), 79u);
}

// The items of the page's "GUI=Settings" block: one below the own fields and one on top.
// Both show their registers after the full refresh; the read-only cycle keeps the display
// up to date; an entry and a step of the described field write it as the own fields are
// written. Behind everything the page paints its picture "settings-page".
TEST_F(SettingsPage, DescribedItemsJoinTheOwnFieldsOverThePagesPicture) {
    const wxColour picture(40, 150, 90);
    providePicture(picture);
    describe({"GUI=Settings", "GUIitem=editRead regid=0x30 pos=20,585 size=60,14",
              "GUIitem=editWrite regid=0x68 onTop=1 pos=120,585 size=60,14"});
    set(0x30, 1234);
    set(0x68, 17);
    build();
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ASSERT_EQ(page->describedLists().readWriteTexts.size(), 1u);
    ReadOnlyText* display = page->describedLists().readOnlyTexts[0];
    ReadWriteText* field = page->describedLists().readWriteTexts[0];
    EXPECT_TRUE(display->IsShown());
    EXPECT_TRUE(field->IsShown());
    EXPECT_EQ(display->shownText(), "1234");
    EXPECT_EQ(field->controlText(), "17");
    // The own lists stay the page's own.
    EXPECT_EQ(page->readWriteTexts.size(), 79u);
    EXPECT_EQ(page->readOnlyTexts.size(), 3u);

    // The read-only cycle (worker, then the user-interface phase) reads the display again.
    set(0x30, 4321);
    bool read = false;
    std::thread worker([&] {
        read = page->updateReadOnly();
        sim.port.driveLock().removeThread();
    });
    worker.join();
    ASSERT_TRUE(read);
    page->finishReadOnly(true);
    EXPECT_TRUE(guitest::waitUntil([&] { return display->shownText() == "4321"; })) << display->shownText();

    // An entry writes the described field; UP steps it once it is the selected field.
    sim.link.clearRequests();
    enter(field, "55");
    EXPECT_EQ(sim.sent(2), (Requests{"680037X", readOf(0x68)}));
    EXPECT_EQ(page->selectedWidget, static_cast<wxWindow*>(field));
    click(SettingsButton::Up);
    EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x68)) == 56u; })) << sim.drive.value(Regid(0x68));
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "56"; })) << field->controlText();
    EXPECT_TRUE(boxes.empty()) << ::testing::PrintToString(boxes);

    EXPECT_EQ(page->backgroundName(), "settings-page");
    page->Refresh();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(5, 5)) == picture; }))
        << "the page's picture behind the fields";
    guitest::saveScreenshot(guitest::screenshotFolder() + "/settings-page-described.png");
}

}  // namespace
