#include "widgets/wx/PageInteraction.h"

#include "widgets/CycleReads.h"

#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "settings/PageDescription.h"
#include "widgets/FieldEditor.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/Looks.h"
#include "settings/BitListText.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WidgetListsOperations.h"

#include <wx/dc.h>
#include <wx/event.h>
#include <wx/window.h>

#include <algorithm>

// ---- selection ----

double PageSelection::now() { return EditableRegisterField::clock(); }

bool PageSelection::select(wxWindow* child) {
    if (child == selected_.load() || base_.selectionHeld) return false;
    previous_ = selected_.load();
    lastFocused_ = child;
    selected_ = child;
    base_.selectedWidget = child;
    selectedAt_ = now();
    base_.selectionWatch.restart();
    return true;
}

namespace {
// A field whose text the user changed since it was last shown: its Enter is the user's, also
// right after the focus came (typed into a page just built).
bool typedInto(const wxWindow* source) {
    const auto* field = dynamic_cast<const EditableRegisterField*>(source);
    return field != nullptr && field->typedInto();
}
}  // namespace

bool PageSelection::ignoreFieldEvent(const wxWindow* source) {
    // An expired mark is cleared first, then the mark is used up by this event whatever
    // its source: only the focus change's own event is dropped, and only once.
    if (lastFocused_ != nullptr && now() - selectedAt_ >= FocusCommitGate::kIgnoreSeconds) lastFocused_ = nullptr;
    const wxWindow* taken = lastFocused_;
    lastFocused_ = nullptr;
    return taken != nullptr && taken == source && !typedInto(source);
}

void PageSelection::forget(const wxWindow* window) {
    if (window == nullptr) return;
    if (selected_.load() == window) {
        selected_ = nullptr;
        base_.selectedWidget = nullptr;
    }
    if (previous_ == window) previous_ = nullptr;
    if (lastFocused_ == window) lastFocused_ = nullptr;
}

// ---- finding and stepping fields ----

int32_t wheelStepOf(const wxMouseEvent& event) {
    int32_t steps = 0;
    if (!wheelRotationToSteps(event.GetWheelRotation(), event.GetWheelDelta(), steps)) return 0;
    return steps;
}

ReadWriteText* findReadWriteText(PageListChain lists, const wxWindow* window) {
    if (window == nullptr) return nullptr;
    for (const WidgetLists* list : lists) {
        if (list == nullptr) continue;
        for (ReadWriteText* field : list->readWriteTexts) {
            if (static_cast<const wxWindow*>(field) == window) return field;
        }
    }
    return nullptr;
}

EditableRegisterField* findEditableFieldOfEvent(PageListChain lists, const wxEvent& event) {
    const wxObject* object = event.GetEventObject();
    if (object == nullptr) return nullptr;
    for (const WidgetLists* list : lists) {
        if (list == nullptr) continue;
        for (ReadWriteText* field : list->readWriteTexts) {
            if (static_cast<const wxObject*>(static_cast<wxWindow*>(field)) == object) return field;
        }
        for (ReadWriteTextChars* field : list->readWriteTextChars) {
            if (static_cast<const wxObject*>(static_cast<wxWindow*>(field)) == object) return field;
        }
    }
    return nullptr;
}

void forwardDropDownWheels(const WidgetLists& lists, const std::function<void(wxMouseEvent&)>& toPage) {
    for (ComboBoxWidget* box : lists.comboBoxes) {
        // Not skipped: the toolkit's own scroll handling of the box never runs.
        box->Bind(wxEVT_MOUSEWHEEL, [toPage](wxMouseEvent& event) { toPage(event); });
    }
}

bool stepSelectedField(PageListChain lists, wxWindow* selected, int32_t step, bool focusRequired, wxWindow* notify) {
    if (step == 0 || selected == nullptr) return false;
    if (focusRequired && wxWindow::FindFocus() != selected) return false;
    ReadWriteText* field = findReadWriteText(lists, selected);
    if (field == nullptr || field->isKilled()) return false;
    field->incrementValue(step, [notify, field](int written) {
        if (written != FieldEditor::kWriteFailed) commitEditableField(notify, field, false, false);
    });
    return true;
}

bool restoreFocus(PageListChain lists, wxWindow* window) {
    ReadWriteText* field = findReadWriteText(lists, window);
    if (field == nullptr || field->isKilled() || field->IsBeingDeleted()) return false;
    focusIfShown(field);
    return true;
}

void focusIfShown(wxWindow* field) {
    if (field == nullptr) return;
    // Before its window shows, the focus set is where the window starts with it.
    const wxWindow* window = wxGetTopLevelParent(field);
    if (field->IsShownOnScreen() || (window != nullptr && !window->IsShown())) field->SetFocus();
}

EditableRegisterField* commitFieldEvent(PageListChain lists, PageSelection& selection, wxCommandEvent& event,
                                        bool onlyIfChanged, wxWindow* notify, bool* handled) {
    if (handled != nullptr) *handled = true;
    const wxWindow* source = dynamic_cast<const wxWindow*>(event.GetEventObject());
    if (selection.ignoreFieldEvent(source)) return nullptr;
    EditableRegisterField* field = findEditableFieldOfEvent(lists, event);
    if (field == nullptr) {
        if (handled != nullptr) *handled = false;
        return nullptr;
    }
    field->writeToDrive(onlyIfChanged, [notify, field, onlyIfChanged](int written) {
        if (written == FieldEditor::kWriteFailed) return;
        if (onlyIfChanged && written == FieldEditor::kNothingToWrite) return;
        // The read-back text equals the last shown one after a good write, so the commit does
        // not test for a change again, or the other fields of the register would not follow.
        commitEditableField(notify, field, false, false);
    });
    return field;
}

// ---- the two halves of a refresh ----

bool readWidgetsForCycle(WidgetLists& lists, const wxWindow* except) {
    const void* selected = except;
    auto reads = [selected](CycleWidget kind, wxWindow* widget) {
        return readsInCycle(kind, static_cast<const void*>(widget), selected);
    };
    for (ReadWriteText* field : lists.writeReadTexts) {
        if (reads(CycleWidget::WriteReadText, field)) field->refreshFromRegisterAsync();
    }
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        if (reads(CycleWidget::ReadOnlyText, field)) field->refreshFromRegister();
    }
    for (ReadOnlyBinaryText* text : lists.readOnlyBinaryTexts) text->refreshFromRegister();
    for (ReadWriteBinary* bits : lists.readWriteBinaries) bits->refreshFromRegisterAsync();
    // LED groups, info images and gauges read here and post what they show; a failed read
    // leaves a control as it was.
    for (AnAusAnzeigeList* group : lists.ledLists) group->readValue();
    for (InfoImageWidget* image : lists.infoImages) image->refreshFromRegister();
    for (ReadOnlyGauge* gauge : lists.gauges) gauge->refreshFromRegister();
    // Buttons and drop-downs are read here too, inside the cycle's read cache (a register that
    // a field shows as well costs no second request); they show it in the user-interface phase.
    for (ButtonWidget* button : lists.buttons) button->readForRefresh();
    for (ButtonWidget* button : lists.moreButtons) button->readForRefresh();
    for (ComboBoxWidget* box : lists.comboBoxes) {
        if (reads(CycleWidget::DropDown, box)) box->readForRefresh();
    }
    return true;
}

void applyCycleReadings(WidgetLists& lists, const wxWindow* except) {
    for (ButtonWidget* button : lists.buttons) button->applyRefreshReading();
    for (ButtonWidget* button : lists.moreButtons) button->applyRefreshReading();
    for (ComboBoxWidget* box : lists.comboBoxes) box->applyRefreshReading(static_cast<wxWindow*>(box) != except);
}

void readWriteFields(WidgetLists& lists) {
    for (ReadWriteText* field : lists.readWriteTexts) field->refreshFromRegisterAsync();
    for (ReadWriteTextChars* field : lists.readWriteTextChars) field->refreshFromRegisterAsync();
}

void readWidgetsForFullRefresh(WidgetLists& lists) {
    readWidgetsForCycle(lists, nullptr);
    readWriteFields(lists);
}

bool refreshWidgetsNow(WidgetLists& lists) {
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        if (!field->refreshFromRegister()) return false;
    }
    return refreshAll(lists, true, true, true);
}

// ---- building ----

// The LED groups of the "bitList" texts. A group that gives no position starts a column beside
// the previous column; "where=below" puts a group under the previous one in its column (the
// column keeps the place of its first group, the group's own one is not used); "where=join" or
// "where=stack" continues the previous group's LEDs. A column with a position of its own stands
// apart: the columns without one follow each other from the parent's corner.
void createBitListGroups(wxWindow* parent, ZolmarPort& port, PageDescription& description, WidgetLists& lists) {
    wxPoint beside(0, 0);              // where the next column without a position starts
    wxRect column;                     // the groups of the open column
    bool columnPlaced = false;         // its first group gave its own position
    AnAusAnzeigeList* last = nullptr;  // the last group of the open column
    for (size_t i = 0; i < description.bitListTexts.size() && i < description.bitListElements.size(); ++i) {
        const std::string& text = description.bitListTexts[i];
        MorvexSettingsGUIElement* element = description.bitListElements[i];
        if (text.empty() || element == nullptr) continue;
        expandBitList(text, *element, false);
        const bool joining = i > 0 && !lists.ledLists.empty() &&
                             (text.find("where=join") != std::string::npos ||
                              text.find("where=stack") != std::string::npos);
        const bool below = last != nullptr && text.find("where=below", 1) != std::string::npos;
        if (!joining && below) {
            const wxRect previous = last->groupBox()->GetRect();
            element->geometry.x = column.x;
            element->geometry.y = previous.GetBottom() + 1 + 4;
        } else if (!joining) {
            if (last != nullptr && !columnPlaced) beside = wxPoint(column.GetRight() + 1 + 4, column.y);
            column = wxRect();
            last = nullptr;
            columnPlaced = element->hasPosition();
            if (!columnPlaced) {
                element->geometry.x = beside.x;
                element->geometry.y = beside.y;
            }
        }
        AnAusAnzeigeList* group = createLedList(parent, port, *element, &lists, joining);
        element->commonStuff.value = group;
        element->movablePart.value = static_cast<MoveRelativeToParent*>(group);
        element->markUsed(true);
        if (!joining && group->groupBox() != nullptr) {
            const wxRect box = group->groupBox()->GetRect();
            column = last == nullptr ? box : column.Union(box);
            last = group;
        }
    }
}

// ---- painting ----

std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> elementPictures(
    const PageDescription& description) {
    std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>> pictures;
    for (const auto& owned : description.elements) {
        const MorvexSettingsGUIElement& element = *owned;
        // A bit list's picture is the lit LED of its group, drawn by every LED; painted on the
        // page as well it would stand as a stray LED over the group's title.
        if (element.widget.value != nullptr || element.actionPanel.value != nullptr || element.image.empty() ||
            element.kind == kKindStaticBox || element.kind == kKindBackground || element.kind == kKindBitList)
            continue;
        if (const wxBitmap* picture = pageBackgroundPicture(element.image.substr(0, element.image.find(';'))))
            pictures.emplace_back(&element, picture);
    }
    return pictures;
}

std::vector<std::string> describedPictureNames(const PageDescription& description) {
    std::vector<std::string> names;
    auto add = [&names](const std::string& list) {
        for (const std::string& name : splitString(list, ";"))
            if (!name.empty() && !equalsNoCase(name, "background") && name != "!button!") names.push_back(name);
    };
    add(description.backgroundImage);
    for (const auto& element : description.elements) {
        if (element->kind == kKindBitList) continue;  // below, as its text makes it
        add(element->image);
        add(element->imageOff);
    }
    for (size_t i = 0; i < description.bitListTexts.size() && i < description.bitListElements.size(); ++i) {
        if (description.bitListTexts[i].empty() || description.bitListElements[i] == nullptr) continue;
        MorvexSettingsGUIElement leds = *description.bitListElements[i];
        expandBitList(description.bitListTexts[i], leds, false);
        add(leds.image.empty() ? kLedOnPicture : leds.image);
        add(leds.imageOff.empty() ? kLedOffPicture : leds.imageOff);
    }
    return names;
}

void buildPageControls(wxWindow* page, const std::function<void()>& build) {
    wxWindow* focus = page->IsShownOnScreen() ? nullptr : wxWindow::FindFocus();
    {
        const LooksForUnshownPage looks(page);
        build();
    }
    if (focus != nullptr && wxWindow::FindFocus() != focus) focus->SetFocus();
}

void DeferredPageControls::ensure(wxWindow* page, const std::function<void()>& build) {
    if (built_.load() || building_) return;
    building_ = true;
    buildPageControls(page, build);
    building_ = false;
    built_.store(true);
}

const wxBitmap* pageBackgroundPicture(const std::string& name) {
    if (name.empty()) return nullptr;
    const wxBitmap& picture = getImageFromList(name);
    const ImageItemList* cache = getImageItemList();
    if (!picture.IsOk() || cache == nullptr || cache->isPlaceholder(picture)) return nullptr;
    return &picture;
}

void paintPagePictures(wxDC& dc, const BackgroundHelper& background,
                       const std::vector<std::pair<const MorvexSettingsGUIElement*, const wxBitmap*>>& pictures,
                       float scaleX, float scaleY) {
    background.drawBitmap(dc, 0, 0, false);
    for (const auto& [element, picture] : pictures) {
        // An element whose visibility condition is false draws nothing.
        if (element->visible.index >= 0 && !element->visible.lastValue) continue;
        const ElementGeometry& g = element->geometry;
        dc.DrawBitmap(*picture, g.x != ElementGeometry::kNotGiven ? int(g.x * scaleX) : 0,
                      g.y != ElementGeometry::kNotGiven ? int(g.y * scaleY) : 0, false);
    }
}
