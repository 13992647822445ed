// The example drive (examples/drive/registers.txt and its texts) against the pages built into
// the program: every register a page places, the status bar writes or the oscilloscope
// configures is defined for the example's firmware, a register a page writes is writable,
// a half of a register belongs to a 32-bit one, and every register has one name, the same in
// every example file, that no other register carries. The walk reads the pages' own tables,
// so a page that gains a field is checked without touching this test.

#include "drive/AdvancedZolmarPort.h"
#include "drive/MorvexSettingsReg.h"
#include "pages/BusPageFields.h"
#include "pages/DriveStatusTexts.h"
#include "pages/LogicEncoding.h"
#include "pages/PositionPageFields.h"
#include "pages/SettingsPageFields.h"
#include "pages/SpeedPageFields.h"
#include "scope/CaptureConfiguration.h"
#include "scope/DataCaptureThread.h"
#include "settings/DescriptionReader.h"
#include "core/ExpressionItemList.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettings.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/LogLines.h"
#include "widgets/FieldEditor.h"
#include "widgets/WidgetRegisterIO.h"

#include <gtest/gtest.h>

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

}  // namespace
