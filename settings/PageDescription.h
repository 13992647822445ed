#pragma once
// The description of one page: its own look, its elements in the order they were added,
// its images and the state that reading the description keeps (the static-text prototype,
// the bit-list texts, the described group boxes). The settings store holds one for each
// page built in code and one inside every described page; the page's widgets are created
// from it and its frozen flag stops the page's refreshes.

#include "settings/MorvexSettingsGUIElement.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct PageDescription {
    PageDescription() = default;
    PageDescription(const PageDescription&) = delete;
    PageDescription& operator=(const PageDescription&) = delete;

    // Appends a new element; it keeps its address for the whole run.
    MorvexSettingsGUIElement* addElement() {
        elements.push_back(std::make_unique<MorvexSettingsGUIElement>());
        return elements.back().get();
    }
    // Appends a copy of `element`; the element keeps its address for the whole run.
    MorvexSettingsGUIElement* addElement(const MorvexSettingsGUIElement& element) {
        elements.push_back(std::make_unique<MorvexSettingsGUIElement>(element));
        return elements.back().get();
    }
    // Appends the element of a described item whose own reading gives the kind `itemKind`.
    // An editGroup item becomes the template of the items that follow up to the next
    // editGroup1: each of them starts as a copy of it, without position and step (its group
    // not started), and then reads its own properties.
    MorvexSettingsGUIElement* addItemElement(int32_t itemKind) {
        MorvexSettingsGUIElement* element = addElement();
        if (itemKind == kKindEditGroup) {
            groupTemplate = element;
            return element;
        }
        if (itemKind == kKindEditGroup1) groupTemplate = nullptr;
        if (groupTemplate != nullptr) {
            *element = *groupTemplate;
            element->geometry.x = element->geometry.y = ElementGeometry::kNotGiven;
            element->geometry.dx = element->geometry.dy = ElementGeometry::kNotGiven;
            element->layout.groupCountdown = 0;
            element->layout.step[2] = 0;
        }
        return element;
    }
    void addBitListText(const std::string& text, MorvexSettingsGUIElement* element) {
        bitListTexts.push_back(text);
        bitListElements.push_back(element);
    }

    MorvexSettingsGUIElement look;  // target of "GUIfont=" (and of "GUIpara=feedback")
    std::vector<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    int32_t pendingCountdown = 0;
    std::string notebookImage;
    std::string backgroundImage;
    std::unique_ptr<MorvexSettingsGUIElement> staticTextPrototype;  // none until a "label=" static text
    MorvexSettingsGUIElement* groupTemplate = nullptr;               // the open editGroup, or none
    bool frozen = false;  // left out of the notebook, or the page condition is false
    bool refreshRequested = false;
    std::vector<std::string> bitListTexts;                 // in step with bitListElements
    std::vector<MorvexSettingsGUIElement*> bitListElements;
    std::vector<std::string> describedBoxLabels;
    std::vector<std::string> removedBoxLabels;
    ElementGeometry runningGeometry;
};

// A page described entirely in the description files ("GUI=" with a name that is not a
// page built in code). The main frame makes a notebook page from it; the optional
// condition decides whether the page is frozen.
struct DescribedPage {
    explicit DescribedPage(const std::string& pageName) { pageElement.label = pageName; }
    const std::string& name() const { return pageElement.label; }

    MorvexSettingsGUIElement pageElement;  // its label is the page name
    PageDescription description;
    bool conditionEvaluated = false;
    std::string conditionText;
    int32_t conditionIndex = -1;  // item "page condition <name>" in the global expression list
    bool conditionValue = false;
};
