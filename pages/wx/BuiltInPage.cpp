#include "pages/wx/BuiltInPage.h"

#include "settings/CaptionFlags.h"

#include "core/LogFile.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/CaptionFlags.h"
#include "settings/LabelUnitLayout.h"
#include "widgets/ElementChanger.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/PageBuilder.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/WidgetListsOperations.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/dcclient.h>
#include <wx/stattext.h>

#include <algorithm>

namespace {

// Every page built in code is at least this big; the main window's minimum follows from it.
constexpr int kPageMinWidth = 831;
constexpr int kPageMinHeight = 619;

// The kinds of the register fields and buttons a page builds in code.
bool mayOverrideOwnField(const MorvexSettingsGUIElement& element) {
    return element.kind == kKindEditWrite || element.kind == kKindEditRead || element.kind == kKindButton;
}

// A described group box of the label, caption flags left out, takes the place of the
// page's own box (or, of size 0,0, removes it).
bool hasDescribedBox(const PageDescription& description, const std::string& label) {
    return std::any_of(description.elements.begin(), description.elements.end(), [&](const auto& element) {
        return element->kind == kKindStaticBox && CaptionFlags(element->label).caption == label;
    });
}

// Every text and character field of `lists` reads its registers the one way `read` gives
// (shown at once, or handed to the user-interface thread); false at the first failure.
bool readTextFields(const WidgetLists& lists, bool (EditableRegisterField::*read)()) {
    for (ReadWriteText* field : lists.readWriteTexts) {
        if (!(field->*read)()) return false;
    }
    for (ReadWriteTextChars* field : lists.readWriteTextChars) {
        if (!(field->*read)()) return false;
    }
    return true;
}

}  // namespace

BuiltInPage::BuiltInPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                         const std::string& guiName)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      context_(context),
      kind_(kind),
      which_(which),
      guiName_(guiName),
      selection_(*this),
      controls_(!context.deferControls) {
    WidgetLists::port = &context_.port;
    description = &describedItems();
    describedLists_.port = &context_.port;
    describedLists_.description = &describedItems();
    // The notebook and the main window size themselves from this before the controls exist.
    SetMinSize(wxSize(kPageMinWidth, kPageMinHeight));
}

BuiltInPage::~BuiltInPage() {
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    if (statics.currentPageLists == this) statics.currentPageLists = nullptr;
    if (statics.currentDescriptionLists == &describedLists_) statics.currentDescriptionLists = nullptr;
    if (statics.buildingPage == this) statics.buildingPage = nullptr;
    // The widgets go while the lists they are in still exist; the described elements (which
    // belong to the settings and outlive the page) forget them.
    DestroyChildren();
    for (const auto& element : describedItems().elements) {
        element->widget.value = nullptr;
        element->actionPanel.value = nullptr;
        element->commonStuff.value = nullptr;
        element->movablePart.value = nullptr;
    }
}

// ---------------------------------------------------------------- construction

void BuiltInPage::createControlsUnlessDeferred() {
    if (!context_.deferControls) createControls();
}

void BuiltInPage::ensureControls() {
    controls_.ensure(this, [this] { createControls(); });
}

void BuiltInPage::beginConstruction(const std::string& defaultBackground) {
    PageDescription& items = describedItems();
    logGuiStart(guiName_.c_str());
    WidgetListsLogFiles::enableIncludeDump();
    open(guiName_);
    WidgetListsLogFiles::makeCurrent(this, true);
    applyDefaultLook(this, &items);
    // Before any control exists, so that every caption inherits a colour that reads on the
    // page's picture.
    if (const wxBitmap* picture =
            pageBackgroundPicture(items.backgroundImage.empty() ? defaultBackground : items.backgroundImage))
        keepTextReadableOnPicture(this, &items, *picture);

    WidgetHelperStatics& statics = getWidgetHelperStatics();
    statics.currentPageLists = this;
    statics.currentDescriptionLists = &describedLists_;
    statics.buildingPage = this;

    // Described fields may reshape the page's own ones: they are made after them, unless
    // an own field took one as its override.
    // (The status bar takes its overrides by name instead.)
    const bool overridable = kind_ != Kind::StatusBar;
    createWidgetsOfDescription(this, &context_.port, describedLists_, items, false,
                               [overridable](const MorvexSettingsGUIElement& element) {
                                   return !overridable || !mayOverrideOwnField(element);
                               });
    if (overridable) setOverrideSearch(&items);

    SetMinSize(wxSize(kPageMinWidth, kPageMinHeight));
    SetSize(0, 0, 300, 500);

    // The first background element not yet taken goes to the dumps; without one, a
    // placeholder naming the page's own picture stands for it.
    bool taken = false;
    for (const auto& element : items.elements) {
        if (element->kind == kKindBackground && !element->used) {
            element->markUsed(true);
            taken = true;
            break;
        }
    }
    backgroundName_ = items.backgroundImage.empty() ? defaultBackground : items.backgroundImage;
    if (!taken && !backgroundName_.empty()) {
        MorvexSettingsGUIElement placeholder;
        placeholder.kind = kKindBackground;
        placeholder.image = backgroundName_;
        WidgetListsLogFiles::writeIncludeDumpItem(placeholder);
    }
    // The page paints the picture itself: a child window over it would take the clicks
    // meant for the page (the Home page's link area).
    if (const wxBitmap* picture = pageBackgroundPicture(backgroundName_)) {
        backgroundPicture_ = *picture;
        background_.setSource(&backgroundPicture_);
    }
}

void BuiltInPage::endConstruction() {
    PageDescription& items = describedItems();
    WidgetHelperStatics& statics = getWidgetHelperStatics();
    if (kind_ != Kind::StatusBar) {
        setOverrideSearch(nullptr);
        createWidgetsOfDescription(this, &context_.port, describedLists_, items, false, mayOverrideOwnField);
    }
    createBitListGroups(this, context_.port, items, describedLists_);

    createWidgetsOfDescription(this, &context_.port, describedLists_, items, true);
    statics.currentElement = nullptr;
    statics.buildingPage = nullptr;
    statics.currentPageLists = nullptr;
    statics.currentDescriptionLists = nullptr;

    WidgetListsLogFiles::makeCurrent(nullptr, false);
    csvDump.close();
    textDump.close();

    SetAutoLayout(true);
    linkElementsToParents(items, describedLists_);
    pictures_ = elementPictures(items);
    conditions_ = std::make_unique<DescribedItemConditions>(items, describedLists_, context_.port,
                                                            static_cast<const wxWindow*>(this),
                                                            [this] { return describedItems().frozen; });

    resize_.setMainWindow(this);
    resize_.addChildren(false, "PageCommonStuff::PageCommonStuff");
    for (StaticBoxWidget* box : staticBoxes) resize_.addScaleItem(box);
    for (StaticBoxWidget* box : describedLists_.staticBoxes) resize_.addScaleItem(box);

    Bind(wxEVT_PAINT, &BuiltInPage::onPaint, this);
    Bind(wxEVT_CHILD_FOCUS, &BuiltInPage::onChildFocus, this);
    Bind(wxEVT_MOUSEWHEEL, &BuiltInPage::onMouseWheelStep, this);
    auto stepPage = [this](wxMouseEvent& event) {
        if (const int32_t step = wheelStepOf(event)) stepSelected(step, true, true, true);
    };
    forwardDropDownWheels(*this, stepPage);
    forwardDropDownWheels(describedLists_, stepPage);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) { onButton(event); });
    // A check box takes its state (after its "popup" question) and writes its register bit.
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        if (dispatchCheckBoxToButtons(buttons, event) == CheckBoxClick::kNotOurs)
            dispatchCheckBoxToButtons(describedLists_.buttons, event);
        event.Skip();
    });
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { onFieldEvent(event, false); });
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) { onFieldEvent(event, true); });
    constructed_ = true;
}

void BuiltInPage::setDefaultField(wxWindow* field) {
    defaultField_ = field;
    if (field != nullptr) selectDefaultField();
}

StaticBoxWidget* BuiltInPage::addGroupBox(const std::string& label, int x, int y, int width, int height) {
    if (hasDescribedBox(describedItems(), label)) return nullptr;
    auto* box = new StaticBoxWidget(this, wxPoint(x, y), wxSize(width, height), TranslateString(label), nullptr);
    staticBoxes.push_back(box);
    return box;
}

wxStaticText* BuiltInPage::addCaption(const std::string& key, int x, int y, int width, int height) {
    auto* caption = newStaticText(this, toWxString(TranslateString(key)), wxPoint(x, y), wxSize(width, height),
                                  wxST_NO_AUTORESIZE | wxBORDER_NONE);
    fitToLabelTexts.push_back(caption);
    return caption;
}

wxWindow* BuiltInPage::addField(const PageFieldSpec& spec, const LabelUnitLayout& layout, int32_t displayKind,
                                const std::string& toolTipKey) {
    auto element = std::make_unique<MorvexSettingsGUIElement>();
    element->kind = spec.kind == PageFieldKind::ReadWrite ? kKindEditWrite : kKindEditRead;
    element->regids = RegidList(spec.regid);
    element->geometry.x = spec.x;
    element->geometry.y = spec.y;
    element->geometry.w = spec.width;
    element->geometry.h = spec.height;
    element->layout = layout;
    element->percent100 = spec.percent100 != nullptr ? spec.percent100 : "";
    element->floatdivisor = spec.floatdivisor != nullptr ? spec.floatdivisor : "";
    element->decimals = spec.decimals != nullptr ? spec.decimals : "";
    element->isHex = displayKind;
    if (!toolTipKey.empty()) element->tooltip = TranslateString(toolTipKey);
    element->used = true;
    wxWindow* field = nullptr;
    if (spec.kind == PageFieldKind::ReadWrite) {
        field = new ReadWriteText(this, context_.port, *element, this);
    } else {
        field = new ReadOnlyText(this, context_.port, *element, element->tooltip, nullptr, this);
    }
    ownElements_.emplace_back(field, std::move(element));
    return field;
}

MorvexSettingsGUIElement* BuiltInPage::ownElement(const wxWindow* field) const {
    for (const auto& [window, element] : ownElements_) {
        if (window == field) return element.get();
    }
    return nullptr;
}

// ---------------------------------------------------------------- refresh hooks

bool BuiltInPage::updateReadOnly() {
    if (!shown_.load()) return true;
    if (!context_.port.isOpen()) return false;
    if (describedItems().frozen) return true;
    prepareReadOnly();
    if (conditions_) conditions_->evaluateAll(true);
    // The field being edited is left alone: a read must not overwrite what the user types.
    return readWidgetsForCycle(describedLists_, selection_.selected());
}

void BuiltInPage::finishReadOnly(bool online) {
    if (!shown_.load() || describedItems().frozen) return;
    const bool reading = online && context_.port.isOpen();
    // Offline nothing was read on the worker: evaluate elements see x = 0 here.
    if (!reading && conditions_) conditions_->evaluateAll(false);
    applyDescribedConditions();
    if (reading) {
        applyCycleReadings(describedLists_, selection_.selected());
    } else {
        refreshExpressionWidgets(describedLists_);
    }
    for (StaticBoxWidget* box : describedLists_.staticBoxes) box->refreshBox();
}

void BuiltInPage::applyDescribedConditions() {
    if (!conditions_) return;
    conditions_->applyCycle();
    describedItems().refreshRequested = false;
}

bool BuiltInPage::updateAll(int32_t /*commErrorCount*/) {
    if (!context_.port.isOpen()) return false;
    if (!onUiThread()) {
        // The full refresh reads on the drive worker and hands each reading over; the windows
        // follow in finishUpdateAll.
        if (!readOwnFields()) return false;
        if (describedItems().frozen) return true;
        if (conditions_) conditions_->evaluateAll(true);
        readWidgetsForFullRefresh(describedLists_);
        return true;
    }
    if (!refreshOwnFields()) return false;
    ownFieldsRefreshed();
    if (describedItems().frozen) return true;
    if (conditions_) conditions_->evaluateAll(true);
    if (!refreshWidgetsNow(describedLists_)) return false;
    applyDescribedConditions();
    return true;
}

void BuiltInPage::finishUpdateAll() {
    if (!describedItems().frozen) {
        applyDescribedConditions();
        applyCycleReadings(describedLists_, nullptr);
    }
    ownFieldsRefreshed();
}

bool BuiltInPage::readOwnFields() { return readTextFields(*this, &EditableRegisterField::refreshFromRegisterAsync); }

bool BuiltInPage::refreshOwnFields() { return readTextFields(*this, &EditableRegisterField::refreshFromRegister); }

void BuiltInPage::onRegisterWritten(const RegisterWrittenNotice& notice) {
    refreshFieldsOfRegister(*this, notice);
    if (!describedItems().frozen) refreshFieldsOfRegister(describedLists_, notice);
}

bool BuiltInPage::refreshUnits(int32_t unitsMode) {
    // The fields read on the drive worker: a read that fails there leaves them to the cycles.
    refreshTextFields(*this, unitsMode);
    refreshTextFields(describedLists_, unitsMode);
    return true;
}

// ---------------------------------------------------------------- selection

bool BuiltInPage::stepSelected(int32_t step, bool focusRequired, bool enabled, bool /*flag*/) {
    if (!enabled || defaultField_ == nullptr) return false;
    // The notice goes up from the page to the main window, which hands it to every page.
    return stepSelectedField({this, &describedLists_}, selection_.selected(), step, focusRequired, this);
}

void BuiltInPage::ensureSelection() {
    if (defaultField_ == nullptr) {
        ++getWidgetHelperStatics().anomalies;
        return;
    }
    if (restoreFocus({this, &describedLists_}, selection_.selected())) return;
    if (restoreFocus({this, &describedLists_}, selection_.previous())) return;
    selectDefaultField();
}

void BuiltInPage::selectDefaultField() {
    if (defaultField_ == nullptr) {
        ++getWidgetHelperStatics().anomalies;
        return;
    }
    selection_.select(defaultField_);
    focusIfShown(defaultField_);
}

// ---------------------------------------------------------------- events

void BuiltInPage::onChildFocus(wxChildFocusEvent& event) {
    selection_.select(event.GetWindow());
}

void BuiltInPage::onMouseWheelStep(wxMouseEvent& event) {
    const int32_t step = wheelStepOf(event);
    if (step == 0 || !stepSelected(step, true, true, true)) event.Skip();
}

void BuiltInPage::onFieldEvent(wxCommandEvent& event, bool onlyIfChanged) {
    bool handled = false;
    EditableRegisterField* written =
        commitFieldEvent({this, &describedLists_}, selection_, event, onlyIfChanged, this, &handled);
    if (written != nullptr) fieldWritten(written);
    if (!handled) event.Skip();
}

void BuiltInPage::onButton(wxCommandEvent& event) {
    if (dispatchClickToReadWriteBinaries(readWriteBinaries, event)) return;
    if (!describedItems().frozen && dispatchClickToReadWriteBinaries(describedLists_.readWriteBinaries, event)) return;
    event.Skip();
}

void BuiltInPage::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintPagePictures(dc, background_, pictures_, scaleX, scaleY);
    if (const ShapeLayer* shapes = ShapeLayer::find(this)) shapes->paint(dc);
    paintGroupBoxes(dc, this);
}

void BuiltInPage::scaleOwnWindows(float x, float y) {
    if (!resize_.apply(x, y, false, false, "scale")) return;
    for (StaticBoxWidget* box : staticBoxes) box->moveParts();
    for (StaticBoxWidget* box : describedLists_.staticBoxes) box->moveParts();
    const float factors[2] = {x, y};
    background_.setScale(factors);
    fitPanelsToText(*this, factors);
    fitPanelsToText(describedLists_, factors);
    Refresh();
}
