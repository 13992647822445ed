#include "pages/wx/NBpageSpeedController.h"

#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "pages/SpeedPageFields.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/thread.h>
#include <wx/utils.h>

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

NBpageSpeedController::NBpageSpeedController(wxWindow* parent, const BuiltInPageContext& context)
    : SchematicPage(parent, context, Kind::Speed, kPageSpeed, "Speed", "speed-page") {
    // The schematic's fields are small: one point below the panel's font, unless the page's
    // description sets its own.
    wxFont font = GetFont();
    font.SetPointSize(font.GetPointSize() - 1);
    SetFont(font);
    applyFont(describedItems().look, this, false);

    std::map<std::string, LabelUnitLayout> layouts;
    for (const SpeedGroupLayout& group : kSpeedGroups) layouts.emplace(group.name, groupLayout(group));

    for (const SpeedFieldSpec& row : kSpeedFields) {
        const LabelUnitLayout& layout = layouts.at(row.group);
        if (row.field.kind == PageFieldKind::ReadOnly) {
            addReadOnly(row.field, layout);
        } else {
            ReadWriteText* field = addReadWrite(row.field, layout);
            if (row.field.role == PageFieldRole::Default) setDefaultField(field);
        }
    }
    for (size_t i = 0; i < kSpeedBinaries.size(); ++i) {
        const SpeedBinarySpec& spec = kSpeedBinaries[i];
        binaries_[i] = addBinaryText(spec.caption, spec.regid, spec.bit, spec.invert, layouts.at(spec.group), spec.x,
                                     spec.y);
    }
    addStepButtons(kSpeedUpX, kSpeedUpY, kSpeedDownY);
    for (size_t i = 0; i < kSpeedPictures.size(); ++i) {
        const SpeedPictureSpec& spec = kSpeedPictures[i];
        pictures_[i] = addPicture(spec.name, spec.onPicture, spec.offPicture, spec.x, spec.y);
    }
    finishConstruction();
}

NBpageSpeedController::~NBpageSpeedController() = default;

bool NBpageSpeedController::updateReadOnly() { return readCycle(true); }

bool NBpageSpeedController::readCycle(bool onlyShown) {
    if (onlyShown && !isShownInNotebook()) return true;
    if (!port().isOpen()) return false;
    for (ReadOnlyText* field : readOnlyTexts) {
        if (!field->refreshFromRegister()) return false;
    }
    // The status texts and pictures all come from these three readings of this cycle.
    Readings readings;
    int32_t value = 0;
    if (!port().readRegisterLocked(Regid(kStatusRegister), value, readings.status40, false) ||
        !port().readRegisterLocked(Regid(kInputsRegister), value, readings.inputsD8, false) ||
        !port().readRegisterLocked(Regid(kModeRegister), value, readings.mode36, false)) {
        return false;
    }
    std::lock_guard<std::mutex> lock(readingsMutex_);
    readings_ = readings;
    return true;
}

void NBpageSpeedController::finishReadOnly(bool online) {
    if (online) showReadings();
}

void NBpageSpeedController::showReadings() {
    std::optional<Readings> readings;
    {
        std::lock_guard<std::mutex> lock(readingsMutex_);
        readings.swap(readings_);
    }
    if (!readings) return;
    for (size_t i = 0; i < binaries_.size(); ++i) {
        const uint32_t value = kSpeedBinaries[i].regid == kInputsRegister ? readings->inputsD8 : readings->status40;
        showBinaryValue(*binaries_[i], value);
    }
    const SpeedPageStates s = speedPageStates(readings->status40, readings->inputsD8, readings->mode36);
    const bool shown[11] = {s.firstChain, s.firstChain, s.secondChain, s.secondChain, s.analog, s.digital,
                            s.torque,     s.limit,      s.limitPlus,   s.limitMinus,  s.iReduced};
    for (size_t i = 0; i < pictures_.size(); ++i) pictures_[i]->setValue(shown[i] ? 1 : 0);
}

bool NBpageSpeedController::updateAll(int32_t) {
    if (!readCycle(false)) return false;
    if (!port().isOpen()) return false;
    if (!wxThread::IsMain()) {
        // A full refresh on a worker: the texts are queued here, finishUpdateAll shows the rest.
        for (ReadWriteText* field : readWriteTexts) {
            if (!field->refreshFromRegisterAsync()) return false;
        }
        return true;
    }
    wxBusyCursor busy;
    for (ReadWriteText* field : readWriteTexts) {
        if (!field->refreshFromRegister()) return false;
    }
    showReadings();
    return true;
}

void NBpageSpeedController::finishUpdateAll() { showReadings(); }

void NBpageSpeedController::onRegisterWritten(const RegisterWrittenNotice& notice) {
    // Status texts and pictures follow at the next read-only cycle.
    refreshFieldsOfRegister(*this, notice);
}

void NBpageSpeedController::commitField(ReadWriteText& field, bool onlyIfChanged) {
    // The commit writes the text and then tells every other control of the register.
    commitEditableField(this, &field, true, onlyIfChanged);
}
