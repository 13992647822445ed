#pragma once
// The bookkeeping of a described page's element tree, without windows: which widget each
// element needs, and the links of elements to the parent elements that their "parent="
// texts name (group boxes own their children for visibility and repaints). Moving windows
// relative to a named window is left to the window library.

#include "settings/MorvexSettingsGUIElement.h"

#include <memory>
#include <vector>

enum class ElementWidget {
    kNone,            // nothing is created (background, bitList, none, notebook, scope, groups)
    kStaticText,
    kGroupBox,
    kButton,
    kCheckBox,
    kCharacterField,  // an edit field of format "ASCII"
    kReadWriteText,
    kReadOnlyText,
    kOnOffField,
    kDropDown,
    kOnOffText,
    kInfoImage,
    kGauge,
    kEvaluate,        // no window: a watched condition with actions
    kButtonColour,    // no window: the program's button colours
    kActionPanel,     // a clickable picture
    kPlainPanel,
    kLine,
    kEllipse,
};

// What the element's kind asks for; register widgets of an element marked empty or without
// regid, position and size get none.
ElementWidget widgetNeededFor(const MorvexSettingsGUIElement& element);

// Links every element with a "parent=" text to the element of that label (caption flags
// removed, letter case ignored): its parent element, and it among the parent's children.
// A missing parent logs "ERROR parent (%s) not found, file=%s line=%d", except for elements
// that may float (LED groups, on/off fields). Returns the number of links made. Earlier
// links are cleared first, so linking twice gives the same tree.
// `logMissing`: each element whose parent is not found logs its ERROR line (once per page:
// only the link made when the page's windows are built logs).
int32_t linkElementsToParents(const std::vector<std::unique_ptr<MorvexSettingsGUIElement>>& elements,
                              bool logMissing = true);
