/*
 * Builds the CAN fields from the kBusFields table and keeps the computed bit rate in step with the
 * BTR text. A full refresh has two halves: readOwnFields reads and parks the BTR reading under
 * btrMutex_, then ownFieldsRefreshed takes it, shows it and recomputes the rate. A write to BTR
 * recomputes the rate through fieldWritten.
 */
#include "pages/wx/NBpageBus.h"

#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "pages/BusBitTiming.h"
#include "pages/BusPageFields.h"
#include "settings/LabelUnitLayout.h"
#include "widgets/RegisterValueFormat.h"
#include "widgets/wx/RegisterFields.h"

NBpageBus::NBpageBus(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Bus, kPageBus, "BUS") {
    createControlsUnlessDeferred();
}

void NBpageBus::createControls() {
    beginConstruction("blank_1-page");
    // A "CAN-Bus" group box of the description replaces the page's own box and its captions;
    // the fields stay where they are.
    const bool captions = addGroupBox("CAN-Bus", kBusBoxX, kBusBoxY, kBusBoxWidth, kBusBoxHeight) != nullptr;
    // The fields carry neither a description nor a unit label.
    const LabelUnitLayout layout(TranslateString("BUS CAN "), 0, 0, 3, -1, 0, 0, false, false);
    for (const BusFieldSpec& row : kBusFields) {
        if (captions) addCaption(row.caption, row.captionX, row.captionY, 33, 14);
        const bool calc = row.field.role == PageFieldRole::Calc;
        wxWindow* field = addField(row.field, layout, kKindHex, calc ? "Tooltip CAN NBT" : "");
        // The computed row is tested first, then the two ids; whatever remains becomes btr_, so a
        // further register row in the table would need its own branch here.
        if (calc) {
            field->SetName("calc");
            nbt_ = dynamic_cast<ReadOnlyText*>(field);
        } else if (row.field.regid == 0x68) {
            rxId_ = dynamic_cast<ReadWriteText*>(field);
        } else if (row.field.regid == 0x69) {
            txId_ = dynamic_cast<ReadWriteText*>(field);
        } else {
            btr_ = dynamic_cast<ReadWriteText*>(field);
        }
    }
    endConstruction();
    setDefaultField(rxId_);
}

bool NBpageBus::refreshOwnFields() {
    if (btr_ != nullptr) btr_->setDisplayKind(btrDisplayKind(port().firmwareVersion()));
    return BuiltInPage::refreshOwnFields();
}

bool NBpageBus::readOwnFields() {
    for (ReadWriteText* field : {rxId_, txId_}) {
        // The first failed read ends the refresh, leaving BTR unread and btrReading_ untouched.
        if (field != nullptr && !field->refreshFromRegisterAsync()) return false;
    }
    if (btr_ == nullptr) return true;
    // Read into a local so that btrMutex_ is held for the move alone, not during the drive access.
    std::optional<EditableRegisterField::Reading> reading;
    if (!btr_->readForLater(reading)) return false;
    std::lock_guard<std::mutex> hold(btrMutex_);
    btrReading_ = std::move(reading);
    return true;
}

void NBpageBus::ownFieldsRefreshed() {
    std::optional<EditableRegisterField::Reading> reading;
    {
        std::lock_guard<std::mutex> hold(btrMutex_);
        // Swapping with an empty local takes the reading once; a later call without a new read
        // just recomputes NBT.
        reading.swap(btrReading_);
    }
    if (reading && btr_ != nullptr) {
        btr_->setDisplayKind(btrDisplayKind(port().firmwareVersion()));
        btr_->showReading(*reading);
    }
    showNbt();
}

void NBpageBus::fieldWritten(wxWindow* field) {
    if (btr_ != nullptr && field == static_cast<wxWindow*>(btr_)) showNbt();
}

void NBpageBus::showNbt() {
    if (btr_ == nullptr || nbt_ == nullptr) return;
    // Text and base belong together: "10" is 16 in hexadecimal but ten in decimal.
    if (std::optional<std::string> text = nbtTextOfBtrText(btr_->controlText(), btr_->displayKind()))
        nbt_->showText(*text);
}
