/*
 * Builds the texts shown beside a control, works out where its side labels go and finds the units
 * definition that applies to it. The text builders try catalogue keys from the most specific to
 * the most general, and since each try overwrites its target, the order also decides which key
 * stays visible when all of them miss. The filled texts then go to placeLabels, which skips a
 * label whose text is empty. The units caches are separate: they resolve a definition once per key
 * and answer from the stored result, found or not, until the key changes or the cache is
 * invalidated.
 */
#include "widgets/RegisterTexts.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "drive/UnitsSelection.h"
#include "settings/MorvexSettings.h"
#include "settings/RegisterTextLookup.h"

namespace {

// `out` is the translation of `key` (true), or the key itself (false).
bool lookup(const std::string& key, std::string& out) {
    out = key;
    // An entry translated to exactly its own key counts as a miss, so callers go on to their next
    // key.
    return translateStdString(key, out) && out != key;
}

const char* halfSuffix(const Regid& regid) {
    return regid.isLowHalf() ? "_low" : regid.isHighHalf() ? "_high" : "";
}

}  // namespace

RegisterTexts::RegisterTexts(const Regid& regid, const LabelUnitLayout& layout, const std::string& defaultName)
    : regid(regid) {
    bool found = false;
    toolTip = lookupRegisterText("Tooltip Register ", regid, "", true, &found);
    // The number has at least two hex digits and the half is appended: the low half of register
    // 0x5 gives "RegComment_0x05_low".
    if (!found)
        lookup(stringPrintf("RegComment_0x%02x%s", uint32_t(regid.idWithoutHalf()), halfSuffix(regid)), toolTip);
    text = lookupRegisterText("Text reg ", regid, layout.regidExtension, true, &found);
    if (!found) setTextFromName(defaultName);
    unit = lookupRegisterText("Unit reg ", regid, layout.regidExtension, true, &found);
    if (!found) setUnitFromName(defaultName);
    regidText = regid.toString();
}

RegisterTexts RegisterTexts::given(const std::string& toolTip, const std::string& text, const std::string& unit) {
    RegisterTexts texts;
    texts.toolTip = TranslateString(toolTip);
    texts.text = TranslateString(text);
    texts.unit = TranslateString(unit);
    return texts;
}

RegisterTexts RegisterTexts::named(const std::string& name) {
    RegisterTexts texts;
    texts.name = name;
    lookup("Tooltip " + name, texts.toolTip);
    // A miss on both keys leaves the plain name as text, not "Text <name>".
    if (!lookup("Text " + name, texts.text)) lookup(name, texts.text);
    lookup("Unit " + name, texts.unit);
    return texts;
}

RegisterTexts RegisterTexts::button(const std::string& label, const std::string& name) {
    RegisterTexts texts;
    texts.name = name;
    const size_t split = label.find("<<OR>>");
    const std::string first = label.substr(0, split);
    // 6 is the length of "<<OR>>": "Start<<OR>>Go" splits at 5, giving "Start" and, from position
    // 11, "Go". Without a separator the first part is the whole label.
    const std::optional<std::string> second =
        split == std::string::npos ? std::nullopt : std::optional<std::string>(label.substr(split + 6));
    auto toolTipOf = [&](const std::string& part) {
        return lookup(part + " " + name, texts.toolTip) || lookup("Tooltip Button " + part + " " + name, texts.toolTip);
    };
    // The second alternative is tried only after the first has missed, because a further lookup
    // would overwrite a translation already found.
    if (!toolTipOf(first) && second) toolTipOf(*second);
    if (!lookup("Text Buttons " + first, texts.text) && second) lookup("Text Buttons " + *second, texts.text);
    if (!lookup("Unit Buttons " + first, texts.unit) && second) lookup("Unit Buttons " + *second, texts.unit);
    return texts;
}

RegisterTexts RegisterTexts::dropDown(const std::string& name, const std::string& defaultName, bool textFromName) {
    RegisterTexts texts;
    texts.name = name;
    // The last lookup repeats the "Tooltip Combo" key so that this key, and not "Tooltip <name>",
    // remains when nothing is translated.
    if (!lookup("Tooltip Combobox " + name, texts.toolTip) && !lookup("Tooltip Combo " + name, texts.toolTip) &&
        !lookup("Tooltip " + name, texts.toolTip))
        lookup("Tooltip Combo " + name, texts.toolTip);
    const std::string textKey = "Text Combo " + name;
    // With textFromName the bare name is tried before defaultName; if it misses too and
    // defaultName is empty, the bare name stays as the text.
    if (!lookup(textKey, texts.text) && !(textFromName && lookup(name, texts.text)) &&
        !texts.setTextFromName(defaultName) && !textFromName)
        lookup(textKey, texts.text);
    if (!lookup("Unit Combo " + name, texts.unit)) texts.setUnitFromName(defaultName);
    return texts;
}

// True means only that a name was given, not that a translation exists; dropDown ends its search
// on it. An empty name leaves the text as it was.
bool RegisterTexts::setTextFromName(const std::string& itemName) {
    if (itemName.empty()) return false;
    if (!lookup("Text " + itemName, text)) lookup(itemName, text);
    return true;
}

bool RegisterTexts::setUnitFromName(const std::string& itemName) {
    if (itemName.empty()) return false;
    if (!lookup("Unit " + itemName, unit)) lookup(itemName, unit);
    return true;
}

LabelPlacement placeLabels(LabelUnitLayout& layout, const LabelRect& field, const RegisterTexts& texts) {
    LabelPlacement placement;
    // A negative width with a non-negative descLeft stretches the description from descLeft to the
    // field: descLeft 20 and a field at 120 give a width of 100.
    const bool fromLeft = layout.descWidth < 0 && layout.descLeft >= 0;
    const int32_t descWidth = fromLeft ? field.x - layout.descLeft : layout.descWidth;
    if (descWidth > 3 && !texts.text.empty()) {
        // Zero means no height yet. The first label made fixes it for this layout: a field 20 high
        // with descExpandY 2 stores 22, and a later field 30 high still gets 22.
        if (layout.descSizeY == 0) layout.descSizeY = field.height + layout.descExpandY;
        LabelRect rect;
        rect.width = descWidth;
        rect.height = layout.descSizeY;
        // With a fixed width the label ends `spacing` before the field: field at 120, width 80,
        // spacing 5 and no offset give x 35 and a right edge at 115.
        rect.x = fromLeft ? layout.descLeft : field.x + layout.descOffsetX - layout.spacing - descWidth;
        rect.y = field.y + layout.descOffsetY;
        placement.description = rect;
    }
    if (layout.unitsWidth >= 4 && !texts.unit.empty()) {
        if (layout.unitsSizeY == 0) layout.unitsSizeY = field.height + layout.unitsExpandY;
        placement.unit = LabelRect{field.x + field.width + layout.spacing + layout.unitsOffsetX,
                                   field.y + layout.unitsOffsetY, layout.unitsWidth, layout.unitsSizeY};
    }
    return placement;
}

// A value in `other` equal to the default cannot override `layout`, even if it was set on purpose.
// A field added to the layout is carried over only once it is listed here.
void copyChangedStyle(LabelUnitLayout& layout, const LabelUnitLayout& other) {
    const LabelUnitLayout defaults;
    auto copy = [&](auto member) {
        if (other.*member != defaults.*member) layout.*member = other.*member;
    };
    copy(&LabelUnitLayout::descWidth);
    copy(&LabelUnitLayout::unitsWidth);
    copy(&LabelUnitLayout::spacing);
    copy(&LabelUnitLayout::descLeft);
    copy(&LabelUnitLayout::regidExtension);
    copy(&LabelUnitLayout::descFontCorrection);
    copy(&LabelUnitLayout::unitsFontCorrection);
    copy(&LabelUnitLayout::descTransparentBackground);
    copy(&LabelUnitLayout::unitsTransparentBackground);
    copy(&LabelUnitLayout::descOffsetY);
    copy(&LabelUnitLayout::descExpandY);
    copy(&LabelUnitLayout::descSizeY);
    copy(&LabelUnitLayout::unitsOffsetY);
    copy(&LabelUnitLayout::unitsExpandY);
    copy(&LabelUnitLayout::unitsSizeY);
    copy(&LabelUnitLayout::step);
    copy(&LabelUnitLayout::descOffsetX);
    copy(&LabelUnitLayout::unitsOffsetX);
}

int32_t getUnitsSystemIndex() { return getMorvexSettings().systemUnits; }

const std::vector<MorvexSettingsUnits>& UnitsCache::table() const {
    return table_ ? *table_ : getMorvexSettings().units;
}

// The returned pointer refers to the copy inside this cache, so the next store changes or ends
// what it points to. Misses are stored too and are not searched again for the same key.
const MorvexSettingsUnits* UnitsCache::store(std::optional<MorvexSettingsUnits> found, int32_t key) {
    found_ = std::move(found);
    key_ = key;
    return found_ ? &*found_ : nullptr;
}

const MorvexSettingsUnits* UnitsCache::getByName(const std::string& unitsName, int32_t key, bool isSigned) {
    // Only the key is compared, not the name or signedness. A caller that switches to another name
    // or register under the same key must call invalidate first.
    if (key == key_) return found_ ? &*found_ : nullptr;
    const MorvexSettingsUnits* units = findUnits(table(), unitsName, key);
    if (units == nullptr) return store(std::nullopt, key);
    MorvexSettingsUnits copy = *units;
    copy.isSigned = isSigned;
    return store(std::move(copy), key);
}

const MorvexSettingsUnits* UnitsCache::getById(const Regid& regid, const RegistersInfo& info, int32_t key) {
    if (key == key_) return found_ ? &*found_ : nullptr;
    const MorvexSettingsReg* definition = info.findDefinition(regid);
    // The miss is kept under this key, so a definition that becomes available later is seen only
    // after invalidate or with another key.
    if (definition == nullptr) return store(std::nullopt, key);
    const std::string unitsName = definition->units.unitName(regid, 0);
    if (unitsName.empty()) return store(std::nullopt, key);
    return getByName(unitsName, key, definition->isSigned);
}

const MorvexSettingsUnits* RegisterUnitsCache::get(const UnitsSelection* elementUnits, const Regid& regid,
                                                   const RegistersInfo& info, int32_t key) {
    if (key == key_) return found_ ? &*found_ : nullptr;
    const std::string unitsName = elementUnits ? elementUnits->unitName(regid, 0) : "";
    if (unitsName.empty()) return getForPort(regid, info, key);
    const MorvexSettingsReg* definition = info.findDefinition(regid);
    // The element chooses the units, but signedness still comes from the register's definition; a
    // register without one counts as signed.
    return getByName(unitsName, key, definition == nullptr || definition->isSigned);
}
