#pragma once
// The texts a register-bound control shows beside its value, all from the language
// catalogues and the settings' translation table: the tool tip, the description left of
// the field, the unit right of it and the register's number as text. A lookup succeeds when
// the translation differs from its key; a failed lookup leaves the key text itself. Also
// where the two side labels go, and the caches that find the units definition of a
// field's register for the selected units system. No window here: the field windows create
// the labels at the rectangles computed below.

#include "drive/Regid.h"
#include "settings/LabelUnitLayout.h"
#include "settings/MorvexSettingsUnits.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class RegistersInfo;
class UnitsSelection;

class RegisterTexts {
public:
    RegisterTexts() = default;
    // A register field: keys "Tooltip Register 0x..", "RegComment_0x..", "Text reg 0x.."
    // and "Unit reg 0x.." (with the layout's regidExtension), falling back to the default
    // name's "Text <name>" / "Unit <name>".
    RegisterTexts(const Regid& regid, const LabelUnitLayout& layout, const std::string& defaultName);
    // Three given texts, each translated.
    static RegisterTexts given(const std::string& toolTip, const std::string& text, const std::string& unit);
    // A named item: "Tooltip <name>", "Text <name>" (else the name), "Unit <name>".
    static RegisterTexts named(const std::string& name);
    // One button of a pair; `label` may hold two alternatives separated by "<<OR>>".
    static RegisterTexts button(const std::string& label, const std::string& name);
    // A drop-down list.
    static RegisterTexts dropDown(const std::string& name, const std::string& defaultName, bool textFromName);

    // False for an empty name; otherwise "Text <name>", else the name, translated.
    bool setTextFromName(const std::string& name);
    bool setUnitFromName(const std::string& name);

    std::string text;       // description left of the field
    std::string regidText;  // e.g. "0x1b": a new field shows it until its first refresh
    std::string unit;
    std::string toolTip;
    std::string name;
    Regid regid;
};

struct LabelRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    bool operator==(const LabelRect&) const = default;
};

// Where the side labels of a field at `field` go; none for a label that is not made (too
// narrow, or without text). A height taken from the field is stored back into `layout`,
// so that labels made again later keep it.
struct LabelPlacement {
    std::optional<LabelRect> description;
    std::optional<LabelRect> unit;
};
LabelPlacement placeLabels(LabelUnitLayout& layout, const LabelRect& field, const RegisterTexts& texts);

// Copies into `layout` every field of `other` that differs from the default layout.
void copyChangedStyle(LabelUnitLayout& layout, const LabelUnitLayout& other);

// The selected units system ("systemUnits=").
int32_t getUnitsSystemIndex();

// The units definition of one user for one units system. The found definition is kept as
// a copy that carries the register's signedness, so the shared table is never written.
class UnitsCache {
public:
    // `table` defaults to the settings store's "units=" definitions.
    explicit UnitsCache(const std::vector<MorvexSettingsUnits>* table = nullptr) : table_(table) {}

    const MorvexSettingsUnits* getByName(const std::string& name, int32_t key, bool isSigned);
    // The register definition's units name for the regid (its half picks the list).
    const MorvexSettingsUnits* getById(const Regid& regid, const RegistersInfo& info, int32_t key);
    const MorvexSettingsUnits* getForPort(const Regid& regid, const RegistersInfo& info, int32_t key) {
        return getById(regid, info, key);
    }
    // Forget the result: the next lookup resolves again.
    void invalidate() { key_ = kUnresolved; }
    int32_t key() const { return key_; }

    static constexpr int32_t kUnresolved = -2;

protected:
    const MorvexSettingsUnits* store(std::optional<MorvexSettingsUnits> found, int32_t key);
    const std::vector<MorvexSettingsUnits>& table() const;

    const std::vector<MorvexSettingsUnits>* table_;
    std::optional<MorvexSettingsUnits> found_;
    int32_t key_ = kUnresolved;
};

// The units cache of one text field: the element's own units selection wins over the
// register definition's.
class RegisterUnitsCache : public UnitsCache {
public:
    using UnitsCache::UnitsCache;
    const MorvexSettingsUnits* get(const UnitsSelection* elementUnits, const Regid& regid, const RegistersInfo& info,
                                   int32_t key);
};
