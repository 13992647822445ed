#include "widgets/wx/DescribedPageWindow.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/WidgetHelperText.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/PageDescription.h"
#include "widgets/ShellServices.h"
#include "widgets/WidgetRegisterIO.h"
#include "settings/BitListText.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/PageBuilder.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/WidgetListsOperations.h"

#include <wx/dcclient.h>

#include <algorithm>

MorvexSettingsGUIPage::MorvexSettingsGUIPage(wxWindow* parent, DescribedPage& page, ZolmarPort& port,
                                             bool deferControls)
    : page_(page),
      port_(port),
      selection_(*this) {
    Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    SetMinSize(wxSize(831, 619));
    frozen_ = page_.description.frozen;
    this->description = &page_.description;
    this->port = &port_;
    if (!deferControls) ensureControls();
}

void MorvexSettingsGUIPage::ensureControls() {
    controls_.ensure(this, [this] { build(); });
}

MorvexSettingsGUIPage::~MorvexSettingsGUIPage() {
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    if (statics.currentPageLists == this) statics.currentPageLists = nullptr;
    if (statics.currentDescriptionLists == this) statics.currentDescriptionLists = nullptr;
    // The widgets go while the lists they are in still exist.
    DestroyChildren();
    for (const auto& element : page_.description.elements) {
        element->widget.value = nullptr;
        element->actionPanel.value = nullptr;
        element->commonStuff.value = nullptr;
        element->movablePart.value = nullptr;
    }
}

void MorvexSettingsGUIPage::build() {
    PageDescription& description = page_.description;

    WidgetCreationContext context;
    context.parent = this;
    context.port = &port_;
    context.lists = this;
    context.description = &description;
    context.geometry = &description.runningGeometry;
    applyDefaultLook(this, &description);
    // Before any control exists, so that every caption inherits a colour that reads on the
    // page's picture.
    if (const wxBitmap* picture = pageBackgroundPicture(description.backgroundImage))
        keepTextReadableOnPicture(this, &description, *picture);

    WidgetHelperStatics& statics = getWidgetHelperStatics();
    statics.currentPageLists = this;
    statics.currentDescriptionLists = this;
    statics.buildingPage = this;
    createWidgetsOfElements(context, false);
    for (const auto& element : description.elements) {
        if (element->kind == kKindBackground && !element->used) {
            element->markUsed(true);
            break;
        }
    }
    if (const wxBitmap* picture = pageBackgroundPicture(description.backgroundImage)) {
        background_ = *picture;
        backgroundHelper_.setSource(&background_);
    }
    createLedGroups();
    createWidgetsOfElements(context, true);
    statics.currentElement = nullptr;
    statics.buildingPage = nullptr;
    linkElementsToParents(description, *this);
    statics.currentPageLists = nullptr;
    statics.currentDescriptionLists = nullptr;

    conditions_ = std::make_unique<DescribedItemConditions>(description, *this, port_, static_cast<const wxWindow*>(this),
                                                            [this] { return frozen_.load(); });
    pictures_ = elementPictures(description);

    // Variable-indexed regids take their variables' values before the first read.
    followRegidIndexes();
    Bind(wxEVT_PAINT, &MorvexSettingsGUIPage::onPaint, this);
    Bind(wxEVT_CHILD_FOCUS, &MorvexSettingsGUIPage::onChildFocus, this);
    Bind(wxEVT_SHOW, &MorvexSettingsGUIPage::onShow, this);
    Bind(wxEVT_BUTTON, &MorvexSettingsGUIPage::onButton, this);
    Bind(wxEVT_CHECKBOX, &MorvexSettingsGUIPage::onCheckBox, this);
    Bind(wxEVT_MOUSEWHEEL, &MorvexSettingsGUIPage::onWheel, this);
    forwardDropDownWheels(*this, [this](wxMouseEvent& event) {
        if (const int32_t steps = wheelStepOf(event)) stepSelected(steps, true, true, true);
    });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { onFieldEvent(event, false); });
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) { onFieldEvent(event, true); });

    resize_.setMainWindow(this);
    resize_.addChildren(false, "create");
    for (StaticBoxWidget* box : staticBoxes) resize_.addScaleItem(box);
}

void MorvexSettingsGUIPage::createLedGroups() { createBitListGroups(this, port_, page_.description, *this); }

// ---- the two phases ----

bool MorvexSettingsGUIPage::readAllRegisters(bool onlyIfShown) {
    if (onlyIfShown && !shown_) return true;
    if (!port_.isOpen()) return false;
    if (frozen_) return true;
    evaluateAll(true);
    // The field being edited is left alone: a worker read must not overwrite the user's text.
    readWidgetsForCycle(*this, selection_.selected());
    std::vector<EditableRegisterField*> rereads;
    {
        std::lock_guard<std::mutex> lock(rereadMutex_);
        rereads.swap(rereads_);
    }
    // Even the selected field: its register is another now, and a text the user typed into
    // it is kept anyway (the queued text is dropped then).
    for (EditableRegisterField* field : rereads) field->refreshFromRegisterAsync();
    return true;
}

bool MorvexSettingsGUIPage::finishRefresh(bool onlyIfShown) {
    if (onlyIfShown && !shown_) return true;
    if (!port_.isOpen()) return false;
    return finishCycle(true, false);
}

bool MorvexSettingsGUIPage::finishOfflineCycle(bool onlyIfShown) {
    if (onlyIfShown && !shown_) return true;
    return finishCycle(false, true);
}

bool MorvexSettingsGUIPage::refreshAfterConnect(bool onlyIfShown) {
    if (!readAllRegisters(onlyIfShown) || !refreshCycle(false)) return false;
    readWriteFieldsOnce(onlyIfShown);
    return finishRefresh(onlyIfShown);
}

bool MorvexSettingsGUIPage::readAfterConnect(bool onlyIfShown) {
    if (!readAllRegisters(onlyIfShown)) return false;
    readWriteFieldsOnce(onlyIfShown);
    return true;
}

void MorvexSettingsGUIPage::readWriteFieldsOnce(bool onlyIfShown) {
    // The plain write fields are read once after a connection; the cycles after it only read
    // the read-back ones.
    if (frozen_ || (onlyIfShown && !shown_)) return;
    readWriteFields(*this);
}

bool MorvexSettingsGUIPage::finishCycle(bool readAllowed, bool evaluate, int32_t* index) {
    if (frozen_) return true;
    Freeze();
    if (index == nullptr || *index == 0) {
        followRegidIndexes();
        conditions_->refreshVisibility(true);
    }
    if (evaluate && !evaluateStep(readAllowed, index)) {
        // The rest waits for the call that ends the round; what fired so far is kept until then.
        Thaw();
        return false;
    }
    // Buttons and drop-downs show what the worker read for them (they are toolkit controls
    // whose state the user changes on this thread); the box being edited keeps its choice.
    if (readAllowed && port_.isOpen()) applyCycleReadings(*this, selection_.selected());
    conditions_->refreshButtons();
    conditions_->runFired();
    page_.description.refreshRequested = false;
    // Offline the worker reads nothing: what follows shared variables alone is shown from
    // them. Group boxes take their condition's value in either case.
    if (!readAllowed) refreshExpressionWidgets(*this);
    else for (StaticBoxWidget* box : staticBoxes) box->refreshBox();
    Thaw();
    return true;
}

// Regids indexed by a shared variable ("0x805[axis*2]") follow it here, between two worker
// phases, so that no read or write ever sees a list half changed. Controls that the worker
// reads every cycle read the new register next time; a write field is read once more then,
// and a drop-down, button or check box at once on the drive worker (a drop-down shows no
// value until then). The text fields' side labels and tool tips name the new register from
// here on.
void MorvexSettingsGUIPage::followRegidIndexes() {
    std::vector<EditableRegisterField*> rereads;
    for (ReadWriteText* field : readWriteTexts) {
        const bool read = field->editor().refreshRegidIndexes();
        const bool listed = field->refreshRegidIndexes();
        if (read || listed) {
            field->followRegisterTexts();
            rereads.push_back(field);
        }
    }
    for (ReadWriteTextChars* field : readWriteTextChars) {
        if (field->editor().refreshRegidIndexes()) {
            field->followRegisterTexts();
            rereads.push_back(field);
        }
    }
    for (ReadOnlyText* field : readOnlyTexts) field->refreshRegidIndexes();
    for (ReadOnlyBinaryText* text : readOnlyBinaryTexts) text->refreshRegidIndex();
    for (ReadWriteBinary* bits : readWriteBinaries) bits->refreshRegidIndex();
    for (AnAusAnzeigeList* group : ledLists) group->refreshRegidIndex();
    for (InfoImageWidget* image : infoImages) image->refreshRegidIndex();
    for (ReadOnlyGauge* gauge : gauges) gauge->refreshRegidIndex();
    // Read on the drive worker: this thread never waits for the drive.
    for (ComboBoxWidget* box : comboBoxes) {
        if (box->refreshRegidIndex()) box->followNewRegister();
    }
    for (const std::vector<ButtonWidget*>* list : {&buttons, &moreButtons}) {
        for (ButtonWidget* button : *list) {
            if (button->refreshRegidIndex() && port_.isOpen()) button->refreshOnDriveWorker();
        }
    }
    if (rereads.empty()) return;
    std::lock_guard<std::mutex> lock(rereadMutex_);
    rereads_.insert(rereads_.end(), rereads.begin(), rereads.end());
}

void MorvexSettingsGUIPage::evaluateAll(bool readAllowed) { conditions_->evaluateAll(readAllowed); }

bool MorvexSettingsGUIPage::evaluateStep(bool readAllowed, int32_t* index) {
    return conditions_->evaluateStep(readAllowed, index);
}

bool MorvexSettingsGUIPage::refreshCycle(bool apply) {
    conditions_->refreshVisibility(apply);
    return true;
}

int32_t MorvexSettingsGUIPage::visitWidgetLists(const RegisterWrittenNotice& notice) {
    if (frozen_) return 0;
    return refreshFieldsOfRegister(*this, notice);
}

void MorvexSettingsGUIPage::setFrozen(bool frozen) {
    frozen_ = frozen;
    page_.description.frozen = frozen;
}

bool MorvexSettingsGUIPage::applyScale(double x, double y) {
    if (!resize_.apply(x, y, false, false, "scale")) return false;
    scaleX = float(x);
    scaleY = float(y);
    for (StaticBoxWidget* box : staticBoxes) box->moveParts();
    const float factors[2] = {float(x), float(y)};
    backgroundHelper_.setScale(factors);
    for (SetScaleItem* item : scaleItems) {
        if (auto* shape = dynamic_cast<GraphicPrimitive*>(item)) shape->setScale(factors);
    }
    Refresh();
    return true;
}

// ---- selection ----

bool MorvexSettingsGUIPage::stepSelected(int32_t steps, bool needFocus, bool enabled, bool) {
    if (!enabled) return false;
    return stepSelectedField({this}, selection_.selected(), steps, needFocus, this);
}

void MorvexSettingsGUIPage::ensureSelection() {
    if (restoreFocus({this}, selection_.selected()) || restoreFocus({this}, selection_.previous())) return;
    selectDefaultField();
}

void MorvexSettingsGUIPage::selectDefaultField() {
    if (readWriteTexts.empty()) return;
    ReadWriteText* first = readWriteTexts.front();
    selection_.select(first);
    focusIfShown(first);
}

// ---- events ----

void MorvexSettingsGUIPage::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintPagePictures(dc, backgroundHelper_, pictures_, scaleX, scaleY);
    // Lines and ellipses lie on the page, beneath its controls and over its pictures.
    if (const ShapeLayer* shapes = ShapeLayer::find(this)) shapes->paint(dc);
    paintGroupBoxes(dc, this);
}

void MorvexSettingsGUIPage::onChildFocus(wxChildFocusEvent& event) {
    wxWindow* window = event.GetWindow();
    const bool readOnly = std::find(readOnlyTexts.begin(), readOnlyTexts.end(), window) != readOnlyTexts.end();
    if (!getMorvexSettings().allowEditReadCursor && readOnly) {
        CallAfter([this] { ensureSelection(); });
        return;
    }
    selection_.select(window);
    event.Skip();
}

void MorvexSettingsGUIPage::onShow(wxShowEvent& event) {
    shown_ = event.IsShown();
    event.Skip();
}

void MorvexSettingsGUIPage::onButton(wxCommandEvent& event) {
    // A pending edit is taken over before the click counts.
    if (auto* field = dynamic_cast<EditableRegisterField*>(selection_.selected())) commitEditableField(this, field, true, true);
    if (!dispatchClickToReadWriteBinaries(readWriteBinaries, event)) event.Skip();
}

void MorvexSettingsGUIPage::onCheckBox(wxCommandEvent& event) {
    // A check box of a fixed page reaches a described page only by mistake.
    if (event.GetString() == "ONLYFORFIXEDPAGES") return;
    dispatchCheckBoxToButtons(buttons, event);
    event.Skip();
}

void MorvexSettingsGUIPage::onWheel(wxMouseEvent& event) {
    const int32_t steps = wheelStepOf(event);
    if (steps == 0 || !stepSelected(steps, true, true, true)) event.Skip();
}

void MorvexSettingsGUIPage::onFieldEvent(wxCommandEvent& event, bool onlyIfChanged) {
    bool handled = false;
    commitFieldEvent({this}, selection_, event, onlyIfChanged, this, &handled);
    if (!handled) event.Skip();
}

wxWindow* createDescribedPage(wxWindow* parent, DescribedPage& page, ZolmarPort& port, bool deferControls) {
    return new MorvexSettingsGUIPage(parent, page, port, deferControls);
}
