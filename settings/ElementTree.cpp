/*
 * Decides from an element's kind and contents which widget it gets, and ties the elements of a
 * page into a tree by the names in their parent texts. The two parts do not call each other and
 * create no windows. Linking compares captions with the flags removed and stores plain pointers to
 * the elements of the given list, so the links hold only while those elements live.
 */
#include "settings/ElementTree.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "settings/CaptionFlags.h"

#include <algorithm>

namespace {

bool hasPlacement(const MorvexSettingsGUIElement& element) {
    const ElementGeometry& g = element.geometry;
    const bool hasPosition = g.x != ElementGeometry::kNotGiven || g.y != ElementGeometry::kNotGiven;
    const bool hasSize = g.w != ElementGeometry::kNotGiven || g.h != ElementGeometry::kNotGiven;
    // Only the first regid counts, and an id of 0 is taken as none. One given coordinate, such as
    // x alone, is enough.
    return (element.regids.size() > 0 && element.regids.at(0).id() != 0) || hasPosition || hasSize;
}

bool isRegisterWidgetKind(int32_t kind) {
    switch (kind) {
    case kKindEditWriteRead: case kKindEditRead: case kKindEditWrite: case kKindEditBinary:
    case kKindDropDown: case kKindInfoBinary: case kKindGauge: return true;
    default: return false;
    }
}

}  // namespace

ElementWidget widgetNeededFor(const MorvexSettingsGUIElement& element) {
    const int32_t kind = element.kind;
    // Decided before the switch, so that the cases for register kinds below need not ask again;
    // other kinds pass without a placement.
    if (isRegisterWidgetKind(kind) && (element.empty || !hasPlacement(element))) return ElementWidget::kNone;
    switch (kind) {
    case kKindStaticText: return element.label.empty() ? ElementWidget::kNone : ElementWidget::kStaticText;
    case kKindStaticBox: return ElementWidget::kGroupBox;
    case kKindButton: return ElementWidget::kButton;
    case kKindCheckBox: return ElementWidget::kCheckBox;
    case kKindEditWriteRead:
    case kKindEditWrite:
        return equalsNoCase(element.format, "ASCII") ? ElementWidget::kCharacterField : ElementWidget::kReadWriteText;
    case kKindEditRead: return ElementWidget::kReadOnlyText;
    case kKindEditBinary: return ElementWidget::kOnOffField;
    case kKindDropDown: return ElementWidget::kDropDown;
    case kKindInfoBinary: return ElementWidget::kOnOffText;
    case kKindInfoImage: return ElementWidget::kInfoImage;
    case kKindGauge: return ElementWidget::kGauge;
    case kKindEvaluate: return element.empty ? ElementWidget::kNone : ElementWidget::kEvaluate;
    case kKindButtonColour: return ElementWidget::kButtonColour;
    case kKindPanel: return element.image.empty() ? ElementWidget::kPlainPanel : ElementWidget::kActionPanel;
    case kKindLine: return ElementWidget::kLine;
    case kKindEllipse: return ElementWidget::kEllipse;
    default: return ElementWidget::kNone;
    }
}

int32_t linkElementsToParents(const std::vector<std::unique_ptr<MorvexSettingsGUIElement>>& elements,
                              bool logMissing) {
    // Cleared in a pass of its own: a parent may stand later in the list than its child, and
    // clearing it while linking would drop children it has just been given.
    for (const auto& element : elements) {
        element->parentElement.value = nullptr;
        element->children.value.clear();
    }
    int32_t links = 0;
    for (const auto& element : elements) {
        if (element->parent.empty()) continue;
        const std::string name = CaptionFlags(element->parent).caption;
        MorvexSettingsGUIElement* parent = nullptr;
        for (const auto& candidate : elements) {
            // The first matching label wins when several are equal. An element is not compared
            // with itself, so one whose parent text equals its own label looks for another of that
            // name.
            if (candidate.get() != element.get() && !candidate->label.empty() &&
                equalsNoCase(CaptionFlags(candidate->label).caption, name)) {
                parent = candidate.get();
                break;
            }
        }
        if (parent) {
            element->parentElement.value = parent;
            parent->children.value.push_back(element.get());
            ++links;
            continue;
        }
        const bool mayFloat = element->kind == kKindBitList || element->kind == kKindEditBinary;
        if (!mayFloat && logMissing) {
            logPrintf("ERROR parent (%s) not found, file=%s line=%d\n", name.c_str(), element->sourceFile.c_str(),
                      element->sourceLine);
        }
    }
    return links;
}
