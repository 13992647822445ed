/*
 * Builds a schematic of register fields and keeps it in step with the drive along three paths. A
 * cycle's raw words arrive in showCycleReadings and drive the computed value, the indicators and
 * the pictures. A full refresh reads 0xCE first, then the fields, and holds the 0x7C reading under
 * a mutex until finishUpdateAll applies it. Entries and steps in the scaled speed fields are
 * converted through the proven 0xCE scale, written on the drive worker, and shown again from the
 * read-back. The scaledWriting_ map links these entry paths, so that a repeated commit or a
 * further step knows which value is still on its way.
 */
#include "pages/wx/NBpagePositionController.h"

#include "pages/wx/SpeedScaleRead.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "pages/PositionCalculation.h"
#include "pages/PositionPageFields.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/DriveWorker.h"
#include "widgets/RegisterValueFormat.h"
#include "widgets/RegisterViews.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/stattext.h>
#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>

namespace {

constexpr int32_t kStatusRegister = 0x40, kInputsRegister = 0xD8, kOutputsRegister = 0x67;
constexpr int32_t kSpeedScaleRegister = 0xCE, kDivisorRegister = 0x7C;
// The computed value's registers, in the order they are read: a, cycle code, v, b, c.
constexpr int32_t kCalcRegisters[5] = {0x37, 0xAF, 0x59, 0xC8, 0x6A};
constexpr int32_t kWarningBoxStyle = 0x104;

// Shifts before masking, so the result depends on the one bit alone: for 0x0A, bit 3 gives true
// and bit 2 gives false.
bool bitOf(uint32_t value, int32_t bit) { return ((value >> bit) & 1u) != 0; }

}  // namespace

// The order of this register list is a contract with showCycleReadings, which picks the raw words
// by position: 0 to 4 are the computed value's registers, 5 is 0x40, 6 is 0xD8 and 7 is 0x67. A
// register inserted in the middle would shift every later index there.
NBpagePositionController::NBpagePositionController(wxWindow* parent, const BuiltInPageContext& context)
    : SchematicPage(parent, context, Kind::Position, kPagePosition, "Position", "position-page",
                    {kCalcRegisters[0], kCalcRegisters[1], kCalcRegisters[2], kCalcRegisters[3], kCalcRegisters[4],
                     kStatusRegister, kInputsRegister, kOutputsRegister}) {
    createControlsUnlessDeferred();
}

void NBpagePositionController::createSchematic() {
    LabelUnitLayout captionAbove(TranslateString("Position "), 58, 0, -58, -1, 0, 0, false, false);
    captionAbove.descOffsetY = -16;
    const LabelUnitLayout captionBeside(TranslateString("Position "), 58, 30, 3, -1, 0, 0, false, false);
    const LabelUnitLayout indicatorLayout("NP InfoBinary", 0, 0, 3, -1, 0, 0, false, false);

    // These count the slots filled so far in the two fixed arrays. The at() calls throw if
    // kPositionFields names more than three read-only divisor fields or two scaled ones. Fewer
    // would leave a null pointer in the divisor array, which refreshOwnFields dereferences without
    // a test.
    size_t readOnlyDivisors = 0;
    size_t scaled = 0;
    for (const PageFieldSpec& spec : kPositionFields) {
        const LabelUnitLayout& layout = spec.layout == PageFieldLayout::CaptionAbove ? captionAbove : captionBeside;
        // The computed value has no register of its own, so it becomes a plain label and skips the
        // field setup below; showCycleReadings sets its text.
        if (spec.kind == PageFieldKind::Label) {
            calcLabel_ = newStaticText(this, toWxString(TranslateString("calc")), wxPoint(spec.x, spec.y),
                                       wxSize(spec.width, spec.height), wxST_NO_AUTORESIZE, "staticText");
            applyLook(settings().looks[kLookEditRead], calcLabel_, true);
            continue;
        }
        // The casts below are unchecked. They rely on a ReadOnly spec yielding a ReadOnlyText and
        // on the remaining kinds yielding a ReadWriteText, so a new field kind needs its own
        // branch here.
        wxWindow* field = addSchematicField(spec, layout);
        // The divisor fields show and write positions in the drive's "Inc per mm" (0x7C).
        if (spec.kind == PageFieldKind::ReadOnly) {
            if (spec.role == PageFieldRole::Divisor) {
                auto* divided = static_cast<ReadOnlyText*>(field);
                readOnlyDivisorFields_.at(readOnlyDivisors++) = divided;
                divided->dependOn(Regid(kDivisorRegister), [divided](int32_t divisor) {
                    divided->valueFormat()->setFloatDivisorText(std::to_string(divisor), 3);
                });
            }
            continue;
        }
        auto* editable = static_cast<ReadWriteText*>(field);
        switch (spec.role) {
        case PageFieldRole::DivisorSource: divisorSource_ = editable; break;
        case PageFieldRole::Divisor:
            readWriteDivisorField_ = editable;
            editable->dependOn(Regid(kDivisorRegister), [editable](int32_t divisor) {
                editable->editor().registers().format->setFloatDivisorText(std::to_string(divisor), 3);
            });
            break;
        case PageFieldRole::ScaledSpeed:
            scaledFields_.at(scaled++) = editable;
            // From here on showNumber and showReading on this field produce speed units by
            // themselves, because its number passes through scaledText.
            editable->setValueDisplay([this](int32_t number) { return scaledText(number); });
            // No callback is needed, unlike for the divisor: scaledText asks for the proven scale
            // each time it runs, so no copy of the scale in the field has to be updated.
            editable->dependOn(Regid(kSpeedScaleRegister));
            break;
        default: break;
        }
    }
    for (size_t i = 0; i < kPositionIndicators.size(); ++i) {
        const PositionIndicatorSpec& spec = kPositionIndicators[i];
        // Rows are 13 pixels apart starting at y = 25, so the fifth indicator stands at 25 + 13 *
        // 4 = 77.
        indicators_[i] =
            addBinaryText(spec.label, spec.regid, spec.bit, spec.invert, indicatorLayout, 340, 25 + 13 * int32_t(i));
    }
    addStepButtons(kPositionUpX, kPositionUpY, kPositionDownY);
    addPictures(kPositionImages, images_);
    finishConstruction();
}

NBpagePositionController::~NBpagePositionController() = default;

bool NBpagePositionController::isScaled(const ReadWriteText& field) const {
    return std::find(scaledFields_.begin(), scaledFields_.end(), &field) != scaledFields_.end();
}

// ---- the read-only cycle ----

void NBpagePositionController::showCycleReadings(const std::vector<uint32_t>& raws) {
    // The words are reinterpreted as signed before the calculation: 0xFFFFFFFF enters it as -1. A
    // list that is too short makes at() throw rather than read past the end.
    const int32_t calcValue = positionCalcValue(int32_t(raws.at(0)), int32_t(raws.at(1)), int32_t(raws.at(2)),
                                                int32_t(raws.at(3)), int32_t(raws.at(4)));
    const uint32_t status40 = raws.at(5), inputsD8 = raws.at(6), outputs67 = raws.at(7);
    // Set only when it changed: a steady value never repaints.
    const wxString calc = wxString::Format("%d", calcValue);
    if (calcLabel_->GetLabel() != calc) calcLabel_->SetLabel(calc);
    // Anything other than 0xD8 and 0x67 falls through to the word of 0x40. An indicator or picture
    // placed on a further register needs that register in the constructor's list and a case here,
    // or it would show bits of 0x40.
    auto registerValue = [&](int32_t regid) {
        return regid == kInputsRegister ? inputsD8 : regid == kOutputsRegister ? outputs67 : status40;
    };
    for (size_t i = 0; i < indicators_.size(); ++i)
        showBinaryValue(*indicators_[i], registerValue(kPositionIndicators[i].regid));
    // The first two pictures share this combined result, so their own table bits are not consulted
    // and the loop over single bits starts at index 2. Reordering kPositionImages would break that
    // split.
    const bool chainOn = positionEnableChainOn(registerValue);
    images_[0]->setValue(chainOn ? 1 : 0);
    images_[1]->setValue(chainOn ? 1 : 0);
    for (size_t i = 2; i < images_.size(); ++i) {
        const PositionImageSpec& spec = kPositionImages[i];
        images_[i]->setValue(bitOf(registerValue(spec.regid), spec.bit) ? 1 : 0);
    }
}

// ---- the full refresh ----

bool NBpagePositionController::readSpeedScale() {
    std::optional<ViewReading> scale = readForView(port(), Regid(kSpeedScaleRegister));
    if (!scale) return false;
    // Proven on the window thread once the line proved it (held by a fill's release).
    handOff_.runHereOrPost([scale = *scale] { scale.prove(); });
    return true;
}


// The && stops at a failed scale read, so the schematic's refresh does not start and the caller
// gets false.
bool NBpagePositionController::updateAll(int32_t commErrorCount) {
    return readSpeedScale() && SchematicPage::updateAll(commErrorCount);
}

bool NBpagePositionController::refreshOwnFields() {
    if (!port().isOpen()) return false;
    wxBusyCursor busy;
    // The read-write divisor field is refreshed in this loop too, still with the divisor known so
    // far; the block after the loop refreshes it again once 0x7C is proven.
    for (ReadWriteText* field : readWriteTexts) {
        if (isScaled(*field)) {
            showScaledValue(*field);  // a failure shows the last text again and goes on
        } else if (!field->refreshFromRegister()) {
            return false;
        }
    }
    // The new divisor must be proven before the fields are refreshed, since proving it puts the
    // divisor into their formats. If 0x7C cannot be read, this second pass is skipped and the
    // result is still true.
    if (std::optional<ViewReading> divisor = readForView(port(), Regid(kDivisorRegister))) {
        divisor->prove();
        for (ReadOnlyText* field : readOnlyDivisorFields_) field->refreshNow();
        readWriteDivisorField_->refreshFromRegister();
    }
    return true;
}

// Collects the divisor and the field divided by it in a local object and publishes both together
// at the end. An early return therefore leaves no half-filled pair for finishUpdateAll.
bool NBpagePositionController::readOwnFields() {
    DivisorReading divisor;
    std::optional<ViewReading> source = readForView(port(), Regid(kDivisorRegister));
    if (!source) return false;
    divisor.divisor = *source;
    for (ReadWriteText* field : readWriteTexts) {
        // This reading is held back instead of shown at once, because its text depends on the
        // divisor that only finishUpdateAll applies.
        if (field == readWriteDivisorField_) {
            if (!field->readForLater(divisor.divided)) return false;
            continue;
        }
        if (!isScaled(*field)) {
            if (!field->refreshFromRegisterAsync()) return false;
            continue;
        }
        // Shown in speed units through the field's value display. A failed read leaves the
        // field as it is and goes on; a close meanwhile is no error to tell.
        std::optional<EditableRegisterField::Reading> reading;
        if (field->readForLater(reading) && reading)
            handOff_.post([field, reading = std::move(*reading)] { field->showReading(reading); });
    }
    // The lock covers just the move, not the drive reads above, so finishUpdateAll does not wait
    // on the line for it.
    std::lock_guard<std::mutex> hold(divisorMutex_);
    divisorReading_ = std::move(divisor);
    return true;
}

void NBpagePositionController::finishUpdateAll() {
    SchematicPage::finishUpdateAll();
    std::optional<DivisorReading> divisor;
    {
        // Swapping empties the shared slot, so each reading is applied once; a call with no new
        // reading returns below.
        std::lock_guard<std::mutex> hold(divisorMutex_);
        divisor.swap(divisorReading_);
    }
    if (!divisor) return;
    // The fields it divides follow the view (the read-only ones show their last reading in
    // the new divisor at once).
    divisor->divisor.prove();
    // Shown after prove(), so the number is formatted with the divisor read in the same refresh.
    // The other order would format it with the previous one.
    if (divisor->divided) readWriteDivisorField_->showReading(*divisor->divided);
}

std::string NBpagePositionController::scaledText(int32_t number) const { return provenSpeedScale().shownText(number); }

int32_t NBpagePositionController::speedScale() const { return provenSpeedScale().scale(); }

void NBpagePositionController::onRegisterWritten(const RegisterWrittenNotice& notice) {
    // The fields computed from a written register (the divisor fields from 0x7C, the speeds
    // from 0xCE) follow through its view; the scaled fields show in speed units.
    refreshFieldsOfRegister(*this, notice);
    if (notice.regids.containsSameRegister(Regid(0xC8)) || notice.regids.containsSameRegister(Regid(0x59)))
        readSpeedScaleOnDriveWorker(port(), handOff_, {});
    if (!describedItems().frozen) refreshFieldsOfRegister(describedLists(), notice);
}

// ---- scaled speed fields ----

std::string NBpagePositionController::showScaledValue(ReadWriteText& field) {
    int32_t value = 0;
    const bool read = readRegisterNumber(port(), field.regids().at(0), value, true);
    return showScaledNumber(field, read ? std::optional<int32_t>(value) : std::nullopt);
}

// An empty result has two causes: there was no number, or the field's values are not proven yet.
// In the first case the last shown text is put back, which also discards what was typed.
std::string NBpagePositionController::showScaledNumber(ReadWriteText& field, std::optional<int32_t> value) {
    if (!value) {
        field.setValueText(field.editor().lastShownText());
        return "";
    }
    field.showNumber(*value);
    return field.valuesProven() ? field.editor().lastShownText() : std::string();
}

void NBpagePositionController::commitScaledField(ReadWriteText& field) {
    const std::string typed = field.controlText();
    if (typed == field.editor().lastShownText()) return;
    // Its write is on its way already (an Enter, then the focus left).
    if (auto writing = scaledWriting_.find(&field); writing != scaledWriting_.end() && writing->second == typed) return;
    // Written in the drive's scale only: without one the drive worker reads 0xCE first.
    ReadWriteText* written = &field;
    // Marked before the wait for a proven scale, so a second commit of the same text during that
    // wait is dropped as well.
    scaledWriting_[written] = typed;
    field.whenValuesProven(
        [this, written, typed] {
            // The mark is removed before the conversion: a refused entry must leave none behind,
            // and an accepted one gets a new mark in writeScaled.
            scaledWriting_.erase(written);
            composeScaled(*written, typed);
        },
        [this, written] { scaledWriting_.erase(written); });
}

void NBpagePositionController::composeScaled(ReadWriteText& field, const std::string& typed) {
    const Regid regid = field.regids().at(0);
    const ScaledSpeed scale = provenSpeedScale();
    // The permitted range follows the register's width and signedness as the port knows them, so
    // an entry that does not fit is refused before anything goes to the drive.
    const ScaledEntry entry = scale.rawOfEntry(typed, registerRawRange(port().is32Bit(regid), !port().isUnsigned(regid)));
    if (entry.status != ScaledEntryStatus::Ok) {
        refuseScaled(field, entry, typed);
        return;
    }
    writeScaled(field, entry, typed);
}

void NBpagePositionController::refuseScaled(ReadWriteText& field, const ScaledEntry& entry, const std::string& typed) {
    const std::string prefix = field.texts().toolTip.empty() ? "" : field.texts().toolTip + ": ";
    const Regid regid = field.regids().at(0);
    const ScaledSpeed scale = provenSpeedScale();
    const std::string text =
        scale.refusalText(entry, typed, registerRawRange(port().is32Bit(regid), !port().isUnsigned(regid)));
    messageFunction(prefix + text, TranslateString("Error"), kErrorBoxStyle);
    field.setValueText(field.editor().lastShownText());
}

void NBpagePositionController::writeScaled(ReadWriteText& field, const ScaledEntry& entry, const std::string& typed) {
    const Regid regid = field.regids().at(0);
    ZolmarPort* drive = &port();
    const int32_t raw = entry.raw;
    // Shared by both steps: the worker fills it and the second step reads it afterwards. The
    // worker step captures neither the page nor the field; work on widgets and on scaledWriting_
    // stays in the second step.
    auto answer = std::make_shared<NumberWrite>();
    ReadWriteText* written = &field;
    scaledWriting_[written] = entry.shown;
    runOnDriveWorker(
        handOff_, [drive, regid, raw, answer] { *answer = writeAndReadNumber(*drive, regid, raw); },
        [this, written, regid, typed, entryShown = entry.shown, answer] {
            scaledWriting_.erase(written);
            // Without a write the old text returns and the notice is not sent, since nothing
            // changed for other fields to follow.
            if (!answer->written) {
                written->setValueText(written->editor().lastShownText());
                return;
            }
            // Takes the text from the drive's read-back, not from the entry. If 60 was written and
            // the drive kept 50, the field shows 50 and the warning names both the typed text and
            // 50.
            const std::string shown = showScaledNumber(*written, answer->readBack);
            // Compared with the number the entry stands for: "+60" or a lone "-" that the drive
            // kept as 60 or 0 was not changed by the drive.
            if (shown != entryShown) {
                messageFunction(stringPrintf(TranslateString(kValueChangedText).c_str(), typed.c_str(), shown.c_str()),
                                TranslateString("Warning"), kWarningBoxStyle);
            }
            // The other fields of the register follow the write.
            port().takeWrittenRegister(regid);
            RegisterWrittenNotice notice;
            notice.regids = written->regids();
            notice.writerTextField = written;
            addTakenValues(notice);
            sendRegisterWrittenNotice(this, notice);
        });
}

// False means the field is not a scaled one and the step is left to the caller. True means it was
// dealt with here, even if it was refused or there was no value to step from.
bool NBpagePositionController::stepOwnField(ReadWriteText& field, int32_t step) {
    if (!isScaled(field)) return false;
    if (!field.valuesProven()) return true;  // no value to step from yet
    // A step moves the shown speed by whole units, not the raw value.
    const Regid regid = field.regids().at(0);
    const ScaledSpeed scale = provenSpeedScale();
    // A step while the last one is on its way steps on from the value being written.
    const auto writing = scaledWriting_.find(&field);
    const std::string shown = writing != scaledWriting_.end() ? writing->second : field.controlText();
    const ScaledEntry entry =
        scale.rawOfStep(shown, step, registerRawRange(port().is32Bit(regid), !port().isUnsigned(regid)));
    if (entry.status != ScaledEntryStatus::Ok) {
        // A refused step may carry no resulting text; the message then names the value the step
        // started from.
        refuseScaled(field, entry, entry.shown.empty() ? shown : entry.shown);
        return true;
    }
    // The new speed appears at once, ahead of the write, and ChangeValue raises no text event that
    // could be taken for typing. A failed write puts the last shown text back.
    field.ChangeValue(toWxString(entry.shown));
    writeScaled(field, entry, entry.shown);
    return true;
}

// ---- field events ----

void NBpagePositionController::commitField(ReadWriteText& field, bool onlyIfChanged) {
    const RegidList& regids = field.regids();
    // A field with no register, or with register 0 as its only one, has nothing to write to, so it
    // ends in a message before the drive is touched.
    if (regids.size() == 0 || (regids.size() == 1 && regids.at(0) == Regid(0))) {
        messageFunction(TranslateString(kNotImplementedText), TranslateString("Error"), kErrorBoxStyle);
        return;
    }
    if (isScaled(field)) {
        commitScaledField(field);
        return;
    }
    ReadWriteText* written = &field;
    // After a completed write the follow-up runs with false, whatever the caller asked for; with
    // other results the caller's onlyIfChanged is passed on unchanged.
    field.writeToDrive(onlyIfChanged, [this, written, onlyIfChanged](int result) {
        commitEditableField(this, written, false, result == FieldEditor::kWritten ? false : onlyIfChanged);
    });
}
