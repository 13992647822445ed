#include "pages/wx/SchematicPage.h"

#include "core/LogFile.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/dcclient.h>

#include <algorithm>

SchematicPage::SchematicPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                             const std::string& guiName, const std::string& defaultBackground)
    : BuiltInPage(parent, context, kind, which, guiName) {
    WidgetLists::port = &context.port;
    logPrintf("\nINFO  GUI=%s", guiName.c_str());
    // The page's fields go into its include dumps while it is built, so that the page reads
    // back as a description.
    open(guiName);
    WidgetListsLogFiles::makeCurrent(this, true);
    PageDescription& described = describedItems();
    applyDefaultLook(this, &described);
    SetMinSize(wxSize(831, 619));
    // A "background" item of the page's description names another picture.
    const std::string name = described.backgroundImage.empty() ? defaultBackground : described.backgroundImage;
    const wxBitmap& picture = getImageFromList(name);
    const ImageItemList* cache = getImageItemList();
    if (picture.IsOk() && cache != nullptr && !cache->isPlaceholder(picture)) {
        background_ = picture;
        backgroundHelper_.setSource(&background_);
    }
}

SchematicPage::~SchematicPage() {
    // The fields go while their elements and the lists they are in still exist.
    DestroyChildren();
}

MorvexSettingsGUIElement& SchematicPage::newElement(int32_t kind) {
    elements_.push_back(std::make_unique<MorvexSettingsGUIElement>());
    MorvexSettingsGUIElement& element = *elements_.back();
    element.kind = kind;
    element.sourceFile = guiName();
    element.sourceLine = int32_t(elements_.size());
    return element;
}

namespace {

void placeElement(MorvexSettingsGUIElement& element, const PageFieldSpec& spec, const LabelUnitLayout& layout) {
    element.regids.assign(Regid(spec.regid));
    element.geometry.x = spec.x;
    element.geometry.y = spec.y;
    element.geometry.w = spec.width;
    element.geometry.h = spec.height;
    element.layout = layout;
    element.percent100 = spec.percent100;
    element.floatdivisor = spec.floatdivisor;
    element.decimals = spec.decimals;
    element.isHex = 0;
}

}  // namespace

ReadOnlyText* SchematicPage::addReadOnly(const PageFieldSpec& spec, const LabelUnitLayout& layout) {
    MorvexSettingsGUIElement& element = newElement(kKindEditRead);
    placeElement(element, spec, layout);
    return new ReadOnlyText(this, port(), element, this);
}

ReadWriteText* SchematicPage::addReadWrite(const PageFieldSpec& spec, const LabelUnitLayout& layout) {
    MorvexSettingsGUIElement& element = newElement(kKindEditWrite);
    placeElement(element, spec, layout);
    return new ReadWriteText(this, port(), element, this);
}

ReadOnlyBinaryText* SchematicPage::addBinaryText(const std::string& caption, int32_t regid, int32_t bit, bool invert,
                                                 const LabelUnitLayout& layout, int32_t x, int32_t y) {
    MorvexSettingsGUIElement& element = newElement(kKindInfoBinary);
    element.label = caption;
    element.regids.assign(Regid(regid));
    element.bit = bit;
    element.invert = invert;
    element.layout = layout;
    element.geometry.x = x;
    element.geometry.y = y;
    element.geometry.w = -1;  // as wide as the caption
    element.geometry.h = 12;
    auto* text = new ReadOnlyBinaryText(this, port(), element, this);
    // Listed nowhere: the page shows it from its own readings.
    readOnlyBinaryTexts.pop_back();
    return text;
}

InfoImageWidget* SchematicPage::addPicture(const std::string& name, const std::string& onPicture,
                                           const std::string& offPicture, int32_t x, int32_t y) {
    MorvexSettingsGUIElement& element = newElement(kKindInfoImage);
    element.label = name;
    element.image = onPicture;
    element.imageOff = offPicture;
    element.geometry.x = x;
    element.geometry.y = y;
    auto* picture = new InfoImageWidget(this, &port(), element, Regid(), wxPoint(x, y), wxSize(1, 1), true, false,
                                        nullptr);
    picture->SetName(toWxString(name));
    return picture;
}

void SchematicPage::addStepButtons(int32_t x, int32_t upY, int32_t downY) {
    auto make = [&](const char* label, int32_t y, const char* toolTip) {
        MorvexSettingsGUIElement& element = newElement(kKindButton);
        element.label = label;
        element.geometry.x = x;
        element.geometry.y = y;
        element.geometry.w = 49;
        element.geometry.h = 18;
        auto* button = new ButtonWidget(this, nullptr, element, false, nullptr);
        button->SetName("button");
        button->setToolTipText(TranslateString(toolTip));
        return button;
    };
    upButton_ = make("UP", upY, "Tooltip Button Up");
    downButton_ = make("DOWN", downY, "Tooltip Button Down");
}

void SchematicPage::finishConstruction() {
    csvDump.close();
    textDump.close();
    WidgetListsLogFiles::makeCurrent(nullptr, false);
    SetAutoLayout(true);
    selectDefaultField();
    Bind(wxEVT_MOUSEWHEEL, &SchematicPage::onWheel, this);
    Bind(wxEVT_CHILD_FOCUS, &SchematicPage::onChildFocus, this);
    Bind(wxEVT_PAINT, &SchematicPage::onPaint, this);
    Bind(wxEVT_BUTTON, &SchematicPage::onButton, this);
    Bind(wxEVT_TEXT_ENTER, &SchematicPage::onTextEnter, this);
    Bind(EVT_EDIT_COMMITTED, &SchematicPage::onEditCommitted, this);
    resize_.setMainWindow(this);
    resize_.addChildren(false, "create");
}

void SchematicPage::scaleOwnWindows(float x, float y) {
    if (!resize_.apply(x, y, false, false, "scale")) return;
    const float factors[2] = {x, y};
    backgroundHelper_.setScale(factors);
    Refresh();
}

// ---- selection ----

ReadWriteText* SchematicPage::ownReadWriteText(const wxObject* window) const {
    auto found = std::find_if(readWriteTexts.begin(), readWriteTexts.end(),
                              [window](const ReadWriteText* field) { return static_cast<const wxObject*>(field) == window; });
    return found != readWriteTexts.end() ? *found : nullptr;
}

bool SchematicPage::isOwnReadOnlyText(const wxWindow* window) const {
    return std::any_of(readOnlyTexts.begin(), readOnlyTexts.end(),
                       [window](const ReadOnlyText* field) { return static_cast<const wxWindow*>(field) == window; });
}

void SchematicPage::select(wxWindow* window) {
    if (window == selectedWidget) return;
    previousSelection_ = selectedWidget;
    selectedWidget = window;
    selectionWatch.restart();
}

bool SchematicPage::stepSelected(int32_t step, bool focusRequired, bool enabled, bool) {
    if (step == 0 || !enabled || selectedWidget == nullptr) return false;
    if (focusRequired && wxWindow::FindFocus() != selectedWidget) return false;
    ReadWriteText* field = ownReadWriteText(selectedWidget);
    if (field == nullptr) return false;
    if (field->isKilled()) return true;
    if (!stepOwnField(*field, step)) {
        field->incrementValue(step);
        commitEditableField(this, field, false, false);
    }
    return true;
}

void SchematicPage::ensureSelection() {
    for (wxWindow* candidate : {selectedWidget, previousSelection_}) {
        ReadWriteText* field = ownReadWriteText(candidate);
        if (field != nullptr && field->GetHandle() != nullptr) {
            field->SetFocus();
            return;
        }
    }
    selectDefaultField();
}

void SchematicPage::selectDefaultField() {
    if (defaultField_ == nullptr) return;
    select(defaultField_);
    selectedWidget->SetFocus();
}

// ---- events ----

void SchematicPage::onChildFocus(wxChildFocusEvent& event) {
    wxWindow* child = event.GetWindow();
    if (!settings().allowEditReadCursor && isOwnReadOnlyText(child)) {
        // A read-only display never takes the selection: the focus goes back to the field.
        CallAfter([this] { ensureSelection(); });
        return;
    }
    const bool stepButton = child != nullptr && (child == upButton_ || child == downButton_);
    if (!stepButton) select(child);
    event.Skip();
}

void SchematicPage::onFieldEvent(wxObject* source, bool onlyIfChanged) {
    ReadWriteText* field = ownReadWriteText(source);
    // The first event of a field within 0.25 s of it gaining the focus belongs to that
    // focus change and is dropped once.
    if (field == nullptr || field->ignoreAfterFocusChange()) return;
    commitField(*field, onlyIfChanged);
}

void SchematicPage::onTextEnter(wxCommandEvent& event) {
    if (ownReadWriteText(event.GetEventObject()) == nullptr) {
        event.Skip();
        return;
    }
    onFieldEvent(event.GetEventObject(), false);
}

void SchematicPage::onEditCommitted(wxCommandEvent& event) {
    if (ownReadWriteText(event.GetEventObject()) == nullptr) {
        event.Skip();
        return;
    }
    onFieldEvent(event.GetEventObject(), true);
}

void SchematicPage::onButton(wxCommandEvent& event) {
    // A pending edit of the selected field is written before the click counts.
    onFieldEvent(selectedWidget, true);
    if (downButton_ != nullptr && downButton_->isEventFromMe(event, false)) {
        stepSelected(-1, false, true, false);
        return;
    }
    if (upButton_ != nullptr && upButton_->isEventFromMe(event, false)) {
        stepSelected(+1, false, true, false);
        return;
    }
    if (!dispatchClickToReadWriteBinaries(readWriteBinaries, event)) event.Skip();
}

void SchematicPage::onWheel(wxMouseEvent& event) {
    int32_t steps = 0;
    if (!wheelRotationToSteps(event.GetWheelRotation(), event.GetWheelDelta(), steps) ||
        !stepSelected(steps, true, true, true)) {
        event.Skip();
    }
}

void SchematicPage::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    if (background_.IsOk()) backgroundHelper_.drawBitmap(dc, 0, 0, false);
}

void SchematicPage::showBinaryValue(ReadOnlyBinaryText& text, uint32_t registerValue) {
    wxCommandEvent value(EVT_BINARY_VALUE, text.GetId());
    value.SetEventObject(&text);
    value.SetInt(int32_t(registerValue));
    text.GetEventHandler()->ProcessEvent(value);
}
