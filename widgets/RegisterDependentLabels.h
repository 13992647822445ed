#pragma once
// Labels whose text follows a register: the unit label beside a register field shows the unit
// of the units definition that holds for its register (at the drive's firmware) in the
// selected units system, or its own default text when the register has none. The main frame
// brings the list up to date after a connection and when the units system changes. Windows
// are reached through LabelTarget, so this runs without a display; the toolkit half adds a
// target per label window and removes it when that window is destroyed, so the process-wide
// list never points at a closed dialog. User-interface thread only.

#include "drive/Regid.h"
#include "settings/MorvexSettingsUnits.h"
#include "widgets/RegisterTexts.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class RegistersInfo;

// Where a label's text goes.
class LabelTarget {
public:
    virtual ~LabelTarget() = default;
    virtual void setLabel(const std::string& text) = 0;
};

struct RegisterDependentLabel {
    RegisterDependentLabel(const void* owner, std::unique_ptr<LabelTarget> target, const Regid& regid,
                           const std::string& defaultText, const std::vector<MorvexSettingsUnits>* table);

    const void* owner;  // what the label belongs to (its window); the key for removal
    std::unique_ptr<LabelTarget> target;
    Regid regid;
    std::string defaultText;
    std::string currentText;  // what the target shows
    UnitsCache units;
};

// The translated unit text of the definition (its name when it has no text), else the
// default text.
std::string registerDependentLabelText(const MorvexSettingsUnits* units, const std::string& defaultText);
// Shows that text when it differs from what the label shows; true when it changed.
bool setRegisterDependentLabelText(const MorvexSettingsUnits* units, RegisterDependentLabel& label);
// Looks the register's units up again (the firmware or the units system may have changed)
// and shows the result; true when the text changed.
bool updateRegisterDependentLabel(const RegistersInfo& port, RegisterDependentLabel& label);

class RegisterDependentLabels {
public:
    // `table` defaults to the settings store's "units=" definitions.
    explicit RegisterDependentLabels(const std::vector<MorvexSettingsUnits>* table = nullptr) : table_(table) {}

    // A label showing `text` now; `text` is also its default.
    RegisterDependentLabel& add(const void* owner, std::unique_ptr<LabelTarget> target, const Regid& regid,
                                const std::string& text);
    // The owner's label follows another register (a regid indexed by a shared variable):
    // `text` becomes its default, and with a port its units are looked up at once. False
    // when the owner has no label.
    bool retarget(const void* owner, const Regid& regid, const std::string& text, const RegistersInfo* port);
    // Drops every label of the owner; the number dropped.
    size_t remove(const void* owner);
    // Updates every label; the number whose text changed.
    int32_t update(const RegistersInfo& port);

    size_t size() const { return labels_.size(); }
    const std::vector<std::unique_ptr<RegisterDependentLabel>>& labels() const { return labels_; }

private:
    const std::vector<MorvexSettingsUnits>* table_;
    std::vector<std::unique_ptr<RegisterDependentLabel>> labels_;
};

// The process-wide list, made on first use.
RegisterDependentLabels& getRegisterDependentLabels();
int32_t updateRegisterDependentLabels(const RegistersInfo& port);
