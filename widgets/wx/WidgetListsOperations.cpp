/*
 * Walks the vectors of a page's WidgetLists, one control kind after another, to refresh, rescale
 * or search them. Register refreshes stop at the first false and hand it up, whereas the
 * expression refresh feeds 0 in place of a register value and counts what it updated. After a
 * units change, editable fields read again on the drive worker while read-only ones show their
 * last reading again. The search compares window pointers and returns the element of the first
 * match.
 */
#include "widgets/wx/WidgetListsOperations.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/utils.h>

namespace {

// Refreshes every control of a list, stopping at the first failed read.
template <typename Control, typename Refresh>
bool refreshEach(const std::vector<Control*>& controls, Refresh refresh) {
    for (Control* control : controls) {
        if (!refresh(*control)) return false;
    }
    // Also reached for an empty list, so a page without this kind of control does not count as a
    // failure.
    return true;
}

bool ownsWindow(const wxWindow* window, std::initializer_list<const wxWindow*> parts) {
    for (const wxWindow* part : parts) {
        // Null parts are skipped, so a control lacking a description or unit label can pass its
        // pointers as they are, and a null window never matches.
        if (part != nullptr && part == window) return true;
    }
    return false;
}

// A control's side labels belong to its element as much as the control does.
bool isSideLabelOf(const SideLabelled& control, const wxWindow* window) {
    return ownsWindow(window, {control.labels().description, control.labels().unit});
}

}  // namespace

bool refreshAll(WidgetLists& lists, bool textFields, bool bitFields, bool dropDowns) {
    wxBusyCursor busy;
    // Runs whatever the flags say and before the first read, so a read that fails below still
    // leaves the units of both kinds forgotten.
    for (ReadWriteText* field : lists.readWriteTexts) field->forgetUnits();
    for (ReadOnlyText* field : lists.readOnlyTexts) field->forgetUnits();
    if (textFields) {
        if (!refreshEach(lists.readWriteTexts, [](ReadWriteText& f) { return f.refreshFromRegister(); })) return false;
        if (!refreshEach(lists.readWriteTextChars, [](ReadWriteTextChars& f) { return f.refreshFromRegister(); }))
            return false;
    }
    if (bitFields &&
        !refreshEach(lists.readWriteBinaries, [](ReadWriteBinary& b) { return b.refreshFromRegister(); }))
        return false;
    if (dropDowns &&
        !refreshEach(lists.comboBoxes, [](ComboBoxWidget& box) { return box.refreshFromRegister(); }))
        return false;
    return refreshEach(lists.buttons, [](ButtonWidget& button) { return button.refreshFromRegister(); });
}

int32_t refreshExpressionWidgets(WidgetLists& lists) {
    ExpressionItemList& globals = getGlobalExpressionItemList();
    // Only a condition that does without x can be shown without reading its register.
    auto usable = [&](int32_t index) { return index >= 0 && globals.isItemUsable(index, false); };
    int32_t updated = 0;
    for (InfoImageWidget* image : lists.infoImages) {
        if (image->isExternal() || !usable(image->expressionIndex)) continue;
        // The 0 only fills the parameter: usable() has already established that the condition does
        // without the register's value.
        image->setValue(0);
        ++updated;
    }
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        if (field->refreshFromExpression()) ++updated;
    }
    for (ReadOnlyGauge* gauge : lists.gauges) {
        if (!usable(gauge->expressionIndex)) continue;
        gauge->setValue(0, 0);
        ++updated;
    }
    // Group boxes are refreshed without a test and are left out of the returned count.
    for (StaticBoxWidget* box : lists.staticBoxes) box->refreshBox();
    return updated;
}

void refreshTextFields(WidgetLists& lists, int32_t unitsKey) {
    // The drive is read on the drive worker; the window thread only shows in the new units.
    for (ReadWriteText* field : lists.readWriteTexts) {
        // A field whose key already equals unitsKey is left alone, which spares it a read.
        if (field->unitsKey() != unitsKey) field->refreshOnDriveWorker();
    }
    // The read-only cycles read these anyway: their last reading is shown in the new units.
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        if (field->unitsKey() != unitsKey) field->showAgain();
    }
}

void fitPanelsToText(WidgetLists& lists, const float factors[2]) {
    for (wxWindow* text : lists.fitToLabelTexts) fitWidgetToText(text, toStdString(text->GetLabel()));
    for (SetScaleItem* item : lists.scaleItems) item->setScale(factors);
}

MorvexSettingsGUIElement* findElementOfWindow(const WidgetLists& lists, const wxWindow* window) {
    // IsShown looks at the window's own flag only, so a shown window inside a hidden parent still
    // goes through the search.
    if (window == nullptr || !window->IsShown()) return nullptr;
    for (ReadWriteText* field : lists.readWriteTexts) {
        if (ownsWindow(window, {field}) || isSideLabelOf(*field, window)) return &field->element();
    }
    for (ReadWriteTextChars* field : lists.readWriteTextChars) {
        if (ownsWindow(window, {field}) || isSideLabelOf(*field, window)) return &field->element();
    }
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        if (ownsWindow(window, {field}) || isSideLabelOf(*field, window)) return &field->element();
    }
    for (ReadWriteBinary* bits : lists.readWriteBinaries) {
        // The control itself is not compared here; its two buttons and its side labels are what
        // lead to the element.
        if (ownsWindow(window, {bits->leftButton(), bits->rightButton()}) || isSideLabelOf(*bits, window))
            return &bits->element();
    }
    for (ReadOnlyBinaryText* text : lists.readOnlyBinaryTexts) {
        if (ownsWindow(window, {text})) return &text->element();
    }
    for (ComboBoxWidget* box : lists.comboBoxes) {
        if (ownsWindow(window, {box}) || isSideLabelOf(*box, window)) return &box->element();
    }
    for (InfoImageWidget* image : lists.infoImages) {
        if (image->element() != nullptr && ownsWindow(window, {image})) return image->element();
    }
    for (ReadOnlyGauge* gauge : lists.gauges) {
        // A gauge without a matched element is passed over instead of returning null, so the lists
        // after it still get their turn.
        if (gauge->matched != nullptr && (ownsWindow(window, {gauge}) || isSideLabelOf(*gauge, window)))
            return gauge->matched;
    }
    for (CustomButton* button : lists.customButtons) {
        // The list holds CustomButton pointers, and the window comparison needs the
        // CustomButtonWidget; for an entry of another class the cast gives null and the entry is
        // skipped.
        auto* face = dynamic_cast<CustomButtonWidget*>(button);
        if (face != nullptr && ownsWindow(window, {face})) return &face->owner().element();
    }
    // Both button lists are searched, although refreshAll reads only the first.
    for (const auto* buttons : {&lists.buttons, &lists.moreButtons}) {
        for (ButtonWidget* button : *buttons) {
            if (button->ownsWindow(window, false) || isSideLabelOf(*button, window)) return &button->element();
        }
    }
    return nullptr;
}
