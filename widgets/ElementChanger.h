#pragma once
// Overrides: a widget built in code takes its position, size, label, images and style from a
// described element of its kind when the description of the page being built holds one
// (matched by label, else by register), and every widget that matched marks the element
// used, so the next widget takes the next one. A described element with nothing but its
// kind removes the widget (size 0,0).

#include "drive/Regid.h"
#include "settings/BitField.h"
#include "settings/LabelUnitLayout.h"
#include "settings/PageDescription.h"

#include <string>

struct ElementChangerRequest {
    PageDescription* elements = nullptr;          // the page being built, or none: no override
    MorvexSettingsGUIElement* given = nullptr;    // an element the caller already chose
    const LabelUnitLayout* layout = nullptr;
    int32_t kind = 0;
    Regid regid;
    ElementGeometry geometry;                     // the widget's own position, size and step
    const BitField* bitField = nullptr;           // the bits the widget shows, or none
    const std::string* label = nullptr;           // none: matched by register
    int32_t match = 0;                            // take the n-th match
    std::string image, imageOff;
    long style = 0;
    std::string floatdivisor, decimals;
};

class ElementChanger {
public:
    explicit ElementChanger(const ElementChangerRequest& request);
    // Takes over what the matched element gives, then advances the running position by the
    // running step, so the next widget of a group lands one step further.
    void applyElement();

    LabelUnitLayout layout;
    int32_t x, y, w, h, dx, dy;
    std::string image, imageOff, label;
    long style;
    std::string styleModifiers;  // the element's style text; the widget applies it to `style`
    std::string floatdivisor, decimals;
    MorvexSettingsGUIElement* matched = nullptr;
    const LabelUnitLayout* groupKey = nullptr;

private:
    void takeElement();
    void placeInParentBox(MorvexSettingsGUIElement& element, PageDescription* page);
};

// The running geometry that consecutive widgets of one layout group share: a group element
// ("editGroup" labelled with the layout's name) gives its start position, size and step, and
// its third step number counts the widgets the group holds.
struct OverrideGroupState {
    ElementGeometry running;
    const LabelUnitLayout* key = nullptr;
    MorvexSettingsGUIElement* group = nullptr;
};
OverrideGroupState& overrideGroupState();
// Forgets the group and the running geometry (a page starts building).
void resetOverrideGroup();

// Overrides are on unless a widget turns them off while it builds its inner parts.
void setOverridesEnabled(bool enabled);
// The description whose elements reshape the register fields a page builds in code: set by
// such a page while it builds its own controls, none otherwise (no override).
void setOverrideSearch(PageDescription* elements);
PageDescription* overrideSearch();
// The last buttonColour element met by an override search.
MorvexSettingsGUIElement* getButtonColourElement();
