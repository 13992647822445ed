/*
 * Draws the speed controller schematic from constant tables and turns each cycle's register values
 * into status texts and pictures. Control passes from the constructor through the base class to
 * createSchematic, which adds the widgets and then closes the construction. Later the base hands
 * the raw values of one cycle to showCycleReadings. Tables, member arrays and the register list
 * are matched by index, so their orders have to change together.
 */
#include "pages/wx/NBpageSpeedController.h"

#include "core/TranslateString.h"
#include "pages/SpeedPageFields.h"
#include "settings/LabelUnitLayout.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"

#include <map>
#include <string>

namespace {

constexpr int32_t kStatusRegister = 0x40, kInputsRegister = 0xD8, kModeRegister = 0x36;

LabelUnitLayout groupLayout(const SpeedGroupLayout& group) {
    LabelUnitLayout layout(group.translated ? TranslateString(group.name) : std::string(group.name), group.descWidth,
                           group.unitsWidth, group.spacing, group.descLeft, 0, 0, false, false);
    layout.descOffsetY = group.descOffsetY;
    return layout;
}

}  // namespace

// The order of the register list fixes the indexes in showCycleReadings: 0x40 arrives as raws[0],
// 0xD8 as raws[1] and 0x36 as raws[2].
NBpageSpeedController::NBpageSpeedController(wxWindow* parent, const BuiltInPageContext& context)
    : SchematicPage(parent, context, Kind::Speed, kPageSpeed, "Speed", "speed-page",
                    {kStatusRegister, kInputsRegister, kModeRegister}) {
    // Called here because a virtual call made from the base constructor would not reach this
    // class's createSchematic.
    createControlsUnlessDeferred();
}

void NBpageSpeedController::createSchematic() {
    // The schematic's fields are small: one point below the panel's font, unless the page's
    // description sets its own.
    wxFont font = GetFont();
    font.SetPointSize(font.GetPointSize() - 1);
    SetFont(font);
    applyFont(describedItems().look, this, false);

    std::map<std::string, LabelUnitLayout> layouts;
    // Rows look their group up by name with at(), which throws std::out_of_range for a group that
    // is not in this map.
    for (const SpeedGroupLayout& group : kSpeedGroups) layouts.emplace(group.name, groupLayout(group));

    for (const SpeedFieldSpec& row : kSpeedFields) addSchematicField(row.field, layouts.at(row.group));
    for (size_t i = 0; i < kSpeedBinaries.size(); ++i) {
        const SpeedBinarySpec& spec = kSpeedBinaries[i];
        binaries_[i] = addBinaryText(spec.caption, spec.regid, spec.bit, spec.invert, layouts.at(spec.group), spec.x,
                                     spec.y);
    }
    addStepButtons(kSpeedUpX, kSpeedUpY, kSpeedDownY);
    addPictures(kSpeedPictures, pictures_);
    finishConstruction();
}

NBpageSpeedController::~NBpageSpeedController() = default;

void NBpageSpeedController::showCycleReadings(const std::vector<uint32_t>& raws) {
    const uint32_t status40 = raws.at(0), inputsD8 = raws.at(1), mode36 = raws.at(2);
    // A text gets the value of 0x40 unless its row names 0xD8, so a row of a third register needs
    // its own case here.
    for (size_t i = 0; i < binaries_.size(); ++i)
        showBinaryValue(*binaries_[i], kSpeedBinaries[i].regid == kInputsRegister ? inputsD8 : status40);
    const SpeedPageStates s = speedPageStates(status40, inputsD8, mode36);
    // Same order as kSpeedPictures. Each chain state drives two neighbouring pictures, so
    // firstChain sets entries 0 and 1.
    const bool shown[11] = {s.firstChain, s.firstChain, s.secondChain, s.secondChain, s.analog, s.digital,
                            s.torque,     s.limit,      s.limitPlus,   s.limitMinus,  s.iReduced};
    for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i]->setValue(shown[i] ? 1 : 0);
}
