// The example drive (examples/drive/registers.txt and its texts) against the pages built into
// the program: every register a page places, the status bar writes or the oscilloscope
// configures is defined for the example's firmware, a register a page writes is writable,
// a half of a register belongs to a 32-bit one, and every register has one name, the same in
// every example file, that no other register carries. The walk reads the pages' own tables,
// so a page that gains a field is checked without touching this test.

#include "drive/AdvancedZolmarPort.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/CANParameters.h"
#include "pages/BusBitTiming.h"
#include "pages/BusPageFields.h"
#include "pages/DriveStatusTexts.h"
#include "pages/DriveStatusValues.h"
#include "pages/LogicEncoding.h"
#include "pages/PositionPageFields.h"
#include "pages/SettingsPageFields.h"
#include "pages/SpeedPageFields.h"
#include "scope/CaptureConfiguration.h"
#include "scope/DataCaptureThread.h"
#include "settings/DescriptionReader.h"
#include "core/ExpressionItemList.h"
#include "core/TextFunctions.h"
#include "dialogs/HelpManuals.h"
#include "settings/MorvexSettings.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogLines.h"
#include "tests/support/RecordingLauncher.h"
#include "tests/support/TempDir.h"
#include "widgets/FieldEditor.h"
#include "widgets/WidgetRegisterIO.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedDriveMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The lowest firmware the README's batch example asks for.
constexpr int32_t kExampleFirmware = 100;

struct Placement {
    int32_t regid;  // with its half flags
    bool writes;
    std::string where;
};

std::string hex(int32_t id) { return stringPrintf("0x%02x", unsigned(id)); }

std::vector<Placement> pagePlacements() {
    std::vector<Placement> all;
    auto add = [&](int32_t regid, bool writes, const std::string& where) {
        if (regid != 0) all.push_back({regid, writes, where});
    };
    for (const SettingsFieldSpec& field : kSettingsFields) {
        // The computed current displays show a value of their own and read nothing.
        if (field.widget == SettingsWidget::Title || field.widget == SettingsWidget::Amps) continue;
        add(field.regid, field.widget != SettingsWidget::ReadOnly, "Settings page");
    }
    add(kEepromReadRegister, true, "Settings page EEPROM buttons");
    add(kEepromWriteRegister, true, "Settings page EEPROM buttons");
    add(kDriveStatusRegister, false, "Settings page");
    add(kSpeedScaleRegister, false, "Settings page");
    add(kDeviceCurrentRegister, false, "Settings page");
    for (const SpeedFieldSpec& field : kSpeedFields)
        add(field.field.regid, field.field.kind == PageFieldKind::ReadWrite, std::string("Speed page ") + field.group);
    for (const SpeedBinarySpec& binary : kSpeedBinaries) add(binary.regid, false, "Speed page status texts");
    for (const PageFieldSpec& field : kPositionFields) add(field.regid, field.kind == PageFieldKind::ReadWrite, "Position page");
    for (const PositionIndicatorSpec& indicator : kPositionIndicators) add(indicator.regid, false, "Position page");
    for (const PositionImageSpec& image : kPositionImages) add(image.regid, false, "Position page pictures");
    for (const BusFieldSpec& field : kBusFields)
        add(field.field.regid, field.field.kind == PageFieldKind::ReadWrite, "Bus page");
    for (const LogicIoRow& row : kLogicIoRows) add(row.regid, true, "Logic page");
    add(kErrorWordRegister, false, "status bar");
    add(FeedbackTestType::parse(builtInTorqueTestText()).regid.id(), true, "status bar Test box");
    add(FeedbackTestType::parse(builtInSpeedTestText()).regid.id(), true, "status bar Test box");
    using namespace CaptureRegister;
    for (int32_t written : {kChannels, kTriggerLevel, kTriggerMode, kTriggerSource, kChannelSource, kDivider, kBuffer, kArm})
        add(written, true, "oscilloscope capture");
    add(kCycleCode, false, "oscilloscope capture");
    return all;
}

class ExampleDriveRegisters : public ::testing::Test {
protected:
    void SetUp() override {
        LogLines log;
        DescriptionReader reader(settings, expressions);
        reader.interpretBuiltInLines();
        ASSERT_TRUE(reader.interpretFile(examplesFolder() + "/settings.txt", {}, true));
        for (const MorvexSettingsReg& definition : settings.regList.definitions())
            if (definition.matchesFirmware(kExampleFirmware)) defined[definition.regid.id()] = &definition;
    }

    const MorvexSettingsReg* definition(int32_t id) const {
        auto found = defined.find(id);
        return found == defined.end() ? nullptr : found->second;
    }
    const std::string* translation(const std::string& key) const {
        auto found = settings.translations.find(key);
        return found == settings.translations.end() ? nullptr : &found->second;
    }

    MorvexSettings settings;
    ExpressionItemList expressions;
    std::map<int32_t, const MorvexSettingsReg*> defined;
};

// The example's Help menu and About box: Help > Manual opens the shipped manual, and the About
// text names the build, the example's maker and its address.
TEST_F(ExampleDriveRegisters, TheManualIsShippedAndTheAboutBoxNamesBuildMakerAndAddress) {
    HelpFileSettings help{examplesFolder() + "/" + settings.helpFilePath, settings.helpFilePrefix,
                          settings.helpFileExtension};
    RecordingLauncher launcher;
    EXPECT_TRUE(openManualOf("en", help, launcher));
    ASSERT_EQ(launcher.programs.size(), 1u);
    EXPECT_EQ(launcher.programs[0].back(), examplesFolder() + "/manuals/Morvex_en.pdf");
    EXPECT_EQ(readFileBytes(examplesFolder() + "/manuals/Morvex_en.pdf").substr(0, 5), "%PDF-");

    // The example names no build: the program's own id stands there (runCommonStartUp).
    EXPECT_EQ(settings.aboutBuildId, "");
    const std::string about = settings.getAboutText("V3.03.67");
    EXPECT_NE(about.find("\nCopyright (c) Example Automation\n"), std::string::npos) << about;
    EXPECT_NE(about.find("\nVisit: www.example.com/morvex\n"), std::string::npos) << about;
}

TEST_F(ExampleDriveRegisters, EveryPlacedRegisterIsDefinedAsThePagesUseIt) {
    ASSERT_FALSE(defined.empty());
    for (const Placement& placement : pagePlacements()) {
        const Regid regid(placement.regid);
        const int32_t whole = regid.idWithoutHalf();
        const std::string what = hex(whole) + " on the " + placement.where;
        const MorvexSettingsReg* reg = definition(whole);
        ASSERT_NE(reg, nullptr) << what << " is not defined";
        if (placement.writes) {
            EXPECT_TRUE(reg->type == kRegisterTypeReadWrite || reg->type == kRegisterTypeSpecial ||
                        reg->type == kRegisterTypeFunction || reg->type == kRegisterTypeWriteOnly)
                << what << " is written there but \"" << reg->name << "\" is not writable (type " << reg->type << ")";
        }
        if (regid.isLowHalf() || regid.isHighHalf()) {
            EXPECT_TRUE(reg->is32Bit) << what << " is shown in halves but is 16 bits";
        }
        const std::string key = "Text reg " + hex(whole) +
                                (regid.isLowHalf() ? "_low" : regid.isHighHalf() ? "_high" : "");
        const std::string* text = translation(key);
        // A configuration word's bits are captioned by the page itself.
        if (whole != 0x5a) {
            EXPECT_TRUE(text != nullptr && !text->empty()) << what << " has no \"" << key << "\"";
        }
    }
}

// The all-registers window lists every register 0x00 to 0xff: each has a definition, so the
// window opens without falling back to the built-in table (a "WARN using para_tab" line each)
// or to none at all ("ERROR missing definiton").
TEST_F(ExampleDriveRegisters, EveryRegisterTheAllRegistersWindowListsIsDefined) {
    for (int32_t id = 0; id < 0x100; ++id) EXPECT_NE(definition(id), nullptr) << hex(id);
}

TEST_F(ExampleDriveRegisters, EveryRegisterHasOneNameOfItsOwn) {
    std::map<std::string, int32_t> owner;
    for (const auto& [id, reg] : defined) {
        EXPECT_FALSE(reg->name.empty()) << hex(id);
        auto [at, inserted] = owner.emplace(reg->name, id);
        EXPECT_TRUE(inserted) << "\"" << reg->name << "\" names both " << hex(at->second) << " and " << hex(id);
        // The register texts show the same name beside every field.
        if (const std::string* text = translation("Text reg " + hex(id))) {
            EXPECT_EQ(*text, reg->name) << hex(id);
        }
    }
    // Nor do the register texts give one name to two registers (the halves and extensions of
    // one register may repeat its name; unused registers are all "Reserved").
    std::map<std::string, std::string> textOwner;
    for (const auto& [key, text] : settings.translations) {
        if (!key.starts_with("Text reg 0x") || text.empty() || text == "Reserved") continue;
        const std::string whole = key.substr(9, 4);
        auto [at, inserted] = textOwner.emplace(text, whole);
        EXPECT_TRUE(inserted || at->second == whole) << "\"" << text << "\" names both " << at->second << " and " << key;
    }
    // The register lists of the choosers name each register as its definition does.
    for (const MorvexSettingsRegList* list :
         {&settings.sharedDropDownList, &settings.extraOsciDropDownList, &settings.extraTrackDropDownList}) {
        for (const MorvexSettingsReg& entry : list->definitions()) {
            const MorvexSettingsReg* reg = definition(entry.regid.id());
            ASSERT_NE(reg, nullptr) << hex(entry.regid.id()) << " is offered but not defined";
            EXPECT_EQ(entry.name, reg->name) << hex(entry.regid.id());
        }
    }
    // The registers the drop-down lists and the Monitor rows offer are defined.
    for (const auto& [key, text] : settings.translations) {
        if (!key.starts_with("Combo box registers id ") && !(key.starts_with("MONITOR_") && key.ends_with("_REGISTER")))
            continue;
        const Regid regid = Regid::fromText(text);
        EXPECT_NE(definition(regid.idWithoutHalf()), nullptr) << key << " = " << text << " is not defined";
    }
}

// The example's window is English: the messages the program raises in German, a worker's error
// box among them, have their English text in its translation table, as the window's other
// texts do (the capture thread's "Fehler beim Lesen der Anzahl Bytes im Capturepuffer!" showed
// in German).
TEST_F(ExampleDriveRegisters, TheProgramsGermanMessagesHaveTheirEnglishText) {
    EXPECT_EQ(settings.translateStringMode, 2) << "the table translates the window's texts";
    const std::vector<std::string> german = {
        CaptureRun::Texts().countError,
        AdvancedZolmarPort::kReadErrorText,
        AdvancedZolmarPort::kWriteErrorText,
        "Fehler beim Lesen vom EEprom (Kommando FUN_PARAREAD)!",
        "Fehler beim Speichern ins EEprom (Kommando FUN_PARAWRITE)!",
        "Fehler beim Senden des Kommandos FUN_SERIALBOOT!",
        "Falsche Eingabe (keine Nummer)!",
        kNotImplementedText,
        kCharacterNotAllowedText,
    };
    for (const std::string& text : german) {
        const std::string* english = translation(text);
        ASSERT_NE(english, nullptr) << text;
        EXPECT_NE(*english, text);
    }
    // A format keeps its one conversion.
    ASSERT_NE(translation(kCharacterNotAllowedText), nullptr);
    EXPECT_NE(translation(kCharacterNotAllowedText)->find("%s"), std::string::npos);
}

// What the oscilloscope's channel and trigger lists offer: the registers of the "Combo box
// registers id" texts, of the shared list and of the oscilloscope's extra list.
std::vector<std::pair<std::string, Regid>> oscilloscopeSources(const MorvexSettings& settings) {
    std::vector<std::pair<std::string, Regid>> sources;
    for (const auto& [key, text] : settings.translations)
        if (key.starts_with("Combo box registers id ")) sources.emplace_back(key + " = " + text, Regid::fromText(text));
    for (const MorvexSettingsRegList* list : {&settings.sharedDropDownList, &settings.extraOsciDropDownList})
        for (const MorvexSettingsReg& entry : list->definitions())
            if (entry.matchesFirmware(kExampleFirmware)) sources.emplace_back("\"" + entry.name + "\"", entry.regid);
    return sources;
}

// The drive's recorder keeps 16 bits of a value: every source the oscilloscope offers must
// capture what a read of it gives, here against the simulated drive with the belt at
// 900 rpm. "Actual speed" captures the speed as the status bar shows it.
TEST_F(ExampleDriveRegisters, TheOscilloscopeOffersOnlySourcesThatCaptureAsTheyRead) {
    SimulatedDrive drive;
    std::string error;
    ASSERT_TRUE(loadSimulatedDriveImage(drive, examplesFolder() + "/drive/registers.txt", error)) << error;
    SimulatedDriveMotion motion(drive);
    double clock = 0.0;
    drive.enableCaptureRecorder();
    drive.setCaptureClock([&clock] { return clock; });
    drive.setCaptureSampler([&motion](int32_t id, double secondsAgo) { return motion.sampleAt(id, secondsAgo); });
    drive.write(Regid(SimulatedDriveMotion::kSpeedSetPoint), uint32_t(std::lround(900 * SimulatedDriveMotion::kRawPerRpm)), 32);
    auto pass = [&](double seconds) {
        for (double t = 0; t < seconds; t += 0.05) {
            motion.advance(0.05);
            clock += 0.05;
        }
    };
    pass(10.0);

    const auto sources = oscilloscopeSources(settings);
    ASSERT_FALSE(sources.empty());
    bool actualSpeedOffered = false;
    for (const auto& [what, regid] : sources) {
        SCOPED_TRACE(what);
        const MorvexSettingsReg* reg = definition(regid.idWithoutHalf());
        ASSERT_NE(reg, nullptr) << "offered but not defined";
        // One channel, in Auto, an instant every 10 ms; the value of the last instant.
        drive.write(Regid(16), 0, 16);
        drive.write(Regid(19), 2, 16);
        drive.write(Regid(22), 159, 16);
        drive.writeReply(Regid(21), regid.isHighHalf() ? 0x1000u | uint32_t(regid.idWithoutHalf())
                                                              : uint32_t(regid.idWithoutHalf()));
        drive.writeReply(Regid(24), 0);
        pass(0.05);
        const std::vector<uint16_t> words = drive.writeReply(Regid(23), 5);
        ASSERT_EQ(words.size(), 5u);
        const int32_t captured = reg->isSigned ? int32_t(int16_t(words.back())) : int32_t(words.back());
        // A read as the register's definition gives it, of the half that is offered.
        uint32_t raw = drive.value(Regid(regid.idWithoutHalf()));
        if (regid.isHighHalf()) raw >>= 16;
        const bool wide = reg->is32Bit && !regid.isLowHalf() && !regid.isHighHalf();
        const int32_t read = wide ? int32_t(raw) : reg->isSigned ? int32_t(int16_t(uint16_t(raw))) : int32_t(raw & 0xffff);
        EXPECT_LE(std::abs(captured - read), std::max(20, std::abs(read) / 50))
            << "captures " << captured << " where a read gives " << read;
        if (reg->name == "Actual speed") {
            actualSpeedOffered = true;
            const int32_t scale = int32_t(drive.value(Regid(SimulatedDriveMotion::kSpeedScale)));
            EXPECT_NEAR(std::atoi(speedDisplay(regid.id(), scale, captured).speedText.c_str()), 900, 3)
                << "the status bar would show another speed";
        }
    }
    EXPECT_TRUE(actualSpeedOffered);
}

// Communication > ConnectCAN with the CAN parameters as they are before the user changes
// them reaches the simulated drive: the program sends on the identifier the drive receives
// on, listens on the one it answers on, at the bit rate its bit timing gives.
TEST(ExampleDriveCan, TheProgramsCanDefaultsMatchTheSimulatedDrive) {
    SimulatedDrive drive;
    std::string error;
    ASSERT_TRUE(loadSimulatedDriveImage(drive, examplesFolder() + "/drive/registers.txt", error)) << error;
    const CANParameters defaults;
    EXPECT_EQ(drive.value(Regid(0x68)), defaults.txId) << "the drive's RxID";
    EXPECT_EQ(drive.value(Regid(0x69)), defaults.rxId) << "the drive's TxID";
    EXPECT_FLOAT_EQ(nbtOfBtr(drive.value(Regid(0x73))) * 1000.0f, float(defaults.bitRate)) << "the drive's BTR";
}

}  // namespace
