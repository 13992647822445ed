/*
 * Keeps label texts in step with the units of their registers. An update looks up the units for
 * the label's register and the current units system, derives a text and passes it to the target
 * only when it differs from the last one. Without units the default text returns. Labels are found
 * again by their owner pointer, which is compared and not followed.
 */
#include "widgets/RegisterDependentLabels.h"

#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"

#include <algorithm>

// currentText starts as the default, so the target should already show it: an update that yields
// the same text does not call setLabel().
RegisterDependentLabel::RegisterDependentLabel(const void* owner, std::unique_ptr<LabelTarget> target,
                                               const Regid& regid, const std::string& defaultText,
                                               const std::vector<MorvexSettingsUnits>* table)
    : owner(owner), target(std::move(target)), regid(regid), defaultText(defaultText), currentText(defaultText),
      units(table) {}

std::string registerDependentLabelText(const MorvexSettingsUnits* units, const std::string& defaultText) {
    if (units == nullptr) return defaultText;
    // The name stands in for units without a text; only these are translated here, the default
    // text is returned as given.
    return TranslateString(units->text.empty() ? units->name : units->text);
}

bool setRegisterDependentLabelText(const MorvexSettingsUnits* units, RegisterDependentLabel& label) {
    const std::string text = registerDependentLabelText(units, label.defaultText);
    if (text == label.currentText) return false;
    label.currentText = text;
    if (label.target) label.target->setLabel(text);
    return true;
}

bool updateRegisterDependentLabel(const RegistersInfo& port, RegisterDependentLabel& label) {
    // The cache is keyed by the units system only; a new drive may have another firmware.
    label.units.invalidate();
    return setRegisterDependentLabelText(label.units.getForPort(label.regid, port, getUnitsSystemIndex()), label);
}

RegisterDependentLabel& RegisterDependentLabels::add(const void* owner, std::unique_ptr<LabelTarget> target,
                                                     const Regid& regid, const std::string& text) {
    // Each label has its own allocation, so the returned reference survives growth of the vector
    // and ends when remove() erases the label.
    labels_.push_back(std::make_unique<RegisterDependentLabel>(owner, std::move(target), regid, text, table_));
    return *labels_.back();
}

bool RegisterDependentLabels::retarget(const void* owner, const Regid& regid, const std::string& text,
                                       const RegistersInfo* port) {
    // Only the owner's first label is changed, whereas remove() erases all of them; add() does not
    // look for duplicates.
    auto found = std::find_if(labels_.begin(), labels_.end(), [owner](const auto& label) { return label->owner == owner; });
    if (found == labels_.end()) return false;
    RegisterDependentLabel& label = **found;
    label.regid = regid;
    label.defaultText = text;
    // The cached units belong to the old register, which the cache key does not include. Without a
    // port the label shows its new default until a later update().
    label.units.invalidate();
    if (port != nullptr) updateRegisterDependentLabel(*port, label);
    else setRegisterDependentLabelText(nullptr, label);
    return true;
}

size_t RegisterDependentLabels::remove(const void* owner) {
    return std::erase_if(labels_, [owner](const auto& label) { return label->owner == owner; });
}

int32_t RegisterDependentLabels::update(const RegistersInfo& port) {
    int32_t changed = 0;
    for (const auto& label : labels_) {
        if (updateRegisterDependentLabel(port, *label)) ++changed;
    }
    return changed;
}

RegisterDependentLabels& getRegisterDependentLabels() {
    // Never destroyed: windows destroyed during exit still remove themselves.
    static RegisterDependentLabels* labels = new RegisterDependentLabels;
    return *labels;
}

int32_t updateRegisterDependentLabels(const RegistersInfo& port) { return getRegisterDependentLabels().update(port); }
