// Labels that follow a register's units: which text they get for the drive's firmware and
// the selected units system, that a target is only touched when its text changes, and that
// removing an owner's labels leaves the others.

#include "widgets/RegisterDependentLabels.h"

#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "settings/MorvexSettings.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// Records every text the label is given.
class RecordingTarget : public LabelTarget {
public:
    explicit RecordingTarget(std::vector<std::string>& shown) : shown_(shown) {}
    void setLabel(const std::string& text) override { shown_.push_back(text); }

private:
    std::vector<std::string>& shown_;
};

class DependentLabels : public ::testing::Test {
protected:
    void SetUp() override { setTranslationCatalogue(&catalogue); }
    void TearDown() override {
        setTranslationCatalogue(nullptr);
        getMorvexSettings().systemUnits = 0;
    }
    RegisterDependentLabel& add(const void* owner, const Regid& regid, std::vector<std::string>& shown) {
        return labels.add(owner, std::make_unique<RecordingTarget>(shown), regid, "Unit reg");
    }

    TextCatalogue catalogue{std::map<std::string, std::string>{{"rpm", "U/min"}}};
    // Register 0x30 changes its units with the firmware; 0x31 has none.
    TestDefinitions definitions{{"regid=0x30 is32Bit=0 type=RO units=speed firmware=0-99",
                                 "regid=0x30 is32Bit=0 type=RO units=volt firmware=100-4095",
                                 "regid=0x31 is32Bit=0 type=RO firmware=0-4095"},
                                false};
    std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits("units=speed text=rpm system=0"),
                                           MorvexSettingsUnits("units=speed text=rad/s system=1"),
                                           MorvexSettingsUnits("units=volt system=-1")};
    RegisterDependentLabels labels{&table};
    RegistersInfo port;
};

TEST(DependentLabelText, UnitTextTranslatedElseNameElseDefault) {
    const MorvexSettingsUnits withText("units=speed text=rpm system=0");
    const MorvexSettingsUnits withoutText("units=volt system=0");
    struct Case {
        const MorvexSettingsUnits* units;
        const char* expected;
    } cases[] = {{&withText, "rpm"}, {&withoutText, "volt"}, {nullptr, "  "}};
    for (const Case& c : cases) EXPECT_EQ(registerDependentLabelText(c.units, "  "), c.expected);
}

TEST_F(DependentLabels, FollowTheFirmwareAndTheUnitsSystemAndTouchTheTargetOnlyOnChange) {
    std::vector<std::string> speed, none;
    RegisterDependentLabel& speedLabel = add(this, Regid(0x30), speed);
    add(this, Regid(0x31), none);
    EXPECT_EQ(speedLabel.currentText, "Unit reg");  // as created, before any drive

    port.setFirmwareVersion(5, "test");
    EXPECT_EQ(labels.update(port), 1);  // the register without units keeps its default
    EXPECT_EQ(speed, (std::vector<std::string>{"U/min"}));
    EXPECT_EQ(labels.update(port), 0);
    EXPECT_EQ(speed.size(), 1u);

    getMorvexSettings().systemUnits = 1;
    EXPECT_EQ(labels.update(port), 1);
    EXPECT_EQ(speed.back(), "rad/s");

    // Another drive: the cache of the units system alone would keep the old definition.
    port.setFirmwareVersion(200, "test");
    EXPECT_EQ(labels.update(port), 1);
    EXPECT_EQ(speed.back(), "volt");

    // A firmware without a definition brings the default back.
    port.setFirmwareVersion(5000, "test");
    EXPECT_EQ(labels.update(port), 1);
    EXPECT_EQ(speed.back(), "Unit reg");
    EXPECT_TRUE(none.empty());
}

TEST_F(DependentLabels, RemovingAnOwnerDropsOnlyItsLabels) {
    std::vector<std::string> closed, open;
    const int dialog = 0, page = 0;
    add(&dialog, Regid(0x30), closed);
    add(&dialog, Regid(0x30), closed);
    add(&page, Regid(0x30), open);
    EXPECT_EQ(labels.remove(&dialog), 2u);
    EXPECT_EQ(labels.remove(&dialog), 0u);
    port.setFirmwareVersion(5, "test");
    EXPECT_EQ(labels.update(port), 1);
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(open, (std::vector<std::string>{"U/min"}));
}

}  // namespace
