/*
 * Builds the widgets of a schematic page, reads its registers in cycles and routes focus, edits
 * and step clicks to its fields. A cycle reads on the worker into a local vector, parks the proven
 * values in readings_ under a mutex, and the user-interface thread takes them from there to show
 * them. Field events are first matched against the page's own read-write fields; what does not
 * belong to them goes on to the page base. The selection is the state shared by focus handling,
 * stepping and the buttons. Construction has to end with finishConstruction, which puts the event
 * handlers in place.
 */
#include "pages/wx/SchematicPage.h"

#include "core/TranslateString.h"
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/thread.h>
#include <wx/utils.h>

#include <algorithm>
#include <utility>

SchematicPage::SchematicPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                             const std::string& guiName, const std::string& defaultBackground,
                             std::vector<int32_t> cycleRegisters)
    : BuiltInPage(parent, context, kind, which, guiName),
      cycleRegisters_(std::move(cycleRegisters)),
      defaultBackground_(defaultBackground) {}

void SchematicPage::createControls() {
    beginConstruction(defaultBackground_);
    createSchematic();
}

// The members, elements_ among them, are destroyed right after this body and before the base
// classes, so leaving the children to the window base would be too late.
SchematicPage::~SchematicPage() {
    // The status texts, pictures and buttons go while their elements still exist.
    DestroyChildren();
}

// Each element has its own heap allocation, so the returned reference stays valid while elements_
// grows. The line number is a running count from 1: the third element made gets 3.
MorvexSettingsGUIElement& SchematicPage::newElement(int32_t kind) {
    elements_.push_back(std::make_unique<MorvexSettingsGUIElement>());
    MorvexSettingsGUIElement& element = *elements_.back();
    element.kind = kind;
    element.sourceFile = guiName();
    element.sourceLine = int32_t(elements_.size());
    return element;
}

// ---- construction ----

wxWindow* SchematicPage::addSchematicField(const PageFieldSpec& spec, const LabelUnitLayout& layout) {
    wxWindow* field = addField(spec, layout, 0);
    // Only remembered here and applied in finishConstruction. If several rows have the role
    // Default, the last one added wins.
    if (spec.role == PageFieldRole::Default) pendingDefault_ = field;
    return field;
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
    // The pop that follows relies on the new text being the last entry of the page's list, so
    // nothing may be added to that list in between.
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
    // Gets a default Regid instead of a register, since its state comes from the page through
    // setValue.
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
        // Both buttons carry the same window name, so onButton tells them apart by the stored
        // pointers.
        auto* button = new ButtonWidget(this, nullptr, element, false, nullptr);
        button->SetName("button");
        button->setToolTipText(TranslateString(toolTip));
        return button;
    };
    upButton_ = make("UP", upY, "Tooltip Button Up");
    downButton_ = make("DOWN", downY, "Tooltip Button Down");
}

void SchematicPage::finishConstruction() {
    endConstruction();
    // Handlers bound later run first: the schematic's own field events and its selection
    // rules come before the page base's.
    Unbind(wxEVT_CHILD_FOCUS, &SchematicPage::onChildFocus, static_cast<BuiltInPage*>(this));
    // The base's focus handler is unbound, not just outrun, because onSchematicChildFocus skips
    // the event and would otherwise pass it on to that handler.
    Bind(wxEVT_CHILD_FOCUS, &SchematicPage::onSchematicChildFocus, this);
    // Enter commits the field even if its text is unchanged; the edit-committed event below writes
    // only a changed text.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { onSchematicFieldEvent(event, false); });
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) { onSchematicFieldEvent(event, true); });
    setDefaultField(pendingDefault_);
}

// ---- the read-only cycle ----

bool SchematicPage::readOwnCycle() {
    // The first failed read ends the cycle before anything is handed over, so a partly read set of
    // values never reaches the display.
    for (ReadOnlyText* field : readOnlyTexts) {
        if (!field->refreshFromRegister()) return false;
    }
    // The status texts and pictures all come from these readings of this cycle.
    std::vector<uint32_t> raws(cycleRegisters_.size());
    int32_t value = 0;
    for (size_t i = 0; i < cycleRegisters_.size(); ++i) {
        // Only the raw value is kept for the display; `value` merely receives the call's other
        // output.
        if (!port().readRegisterLocked(Regid(cycleRegisters_[i]), value, raws[i], false)) return false;
    }
    // Kept for the user-interface phase once the line proved them all: the texts are decided
    // together, and a cycle whose reading the line refuted leaves them as they were until the
    // next cycle asks again.
    ReadingRelease::whenProven([this, raws = std::move(raws)]() mutable {
        std::lock_guard<std::mutex> lock(readingsMutex_);
        // Replaces a set that has not been shown yet, so the display gets the newest readings and
        // no backlog builds up.
        readings_ = std::move(raws);
    });
    return true;
}

void SchematicPage::showPendingReadings() {
    // The swap empties readings_, so each set is shown at most once, and a call with nothing new
    // does nothing. Showing happens after the lock is released, so drawing does not hold up the
    // thread that stores the next set.
    std::optional<std::vector<uint32_t>> readings;
    {
        std::lock_guard<std::mutex> lock(readingsMutex_);
        readings.swap(readings_);
    }
    if (readings) showCycleReadings(*readings);
}

// A page that is not shown reports success without reading, so being hidden does not look like a
// communication failure. A closed port or a failed own read returns false and leaves out the
// described items.
bool SchematicPage::updateReadOnly() {
    if (!isShownInNotebook()) return true;
    if (!port().isOpen()) return false;
    if (!readOwnCycle()) return false;
    return BuiltInPage::updateReadOnly();
}

void SchematicPage::finishReadOnly(bool online) {
    BuiltInPage::finishReadOnly(online);
    if (online) showPendingReadings();
}

// Unlike updateReadOnly this does not ask whether the page is shown, so a full refresh reads a
// hidden page too. The cycle's readings appear through ownFieldsRefreshed.
bool SchematicPage::updateAll(int32_t commErrorCount) {
    if (!port().isOpen() || !readOwnCycle()) return false;
    return BuiltInPage::updateAll(commErrorCount);
}

bool SchematicPage::refreshOwnFields() {
    // Tested before the busy cursor is created, so a closed port does not make the pointer
    // flicker. The cursor object restores the pointer when it goes out of scope.
    if (!port().isOpen()) return false;
    wxBusyCursor busy;
    return BuiltInPage::refreshOwnFields();
}

// ---- selection and events ----

ReadWriteText* SchematicPage::ownReadWriteText(const wxObject* window) const {
    // Only addresses are compared, so null or a foreign widget may be passed in; both give
    // nullptr, which callers take as "not an own field".
    auto found = std::find_if(readWriteTexts.begin(), readWriteTexts.end(),
                              [window](const ReadWriteText* field) { return static_cast<const wxObject*>(field) == window; });
    return found != readWriteTexts.end() ? *found : nullptr;
}

bool SchematicPage::isReadOnlyDisplay(const wxWindow* window) const {
    auto in = [window](const std::vector<ReadOnlyText*>& list) {
        return std::any_of(list.begin(), list.end(),
                           [window](const ReadOnlyText* field) { return static_cast<const wxWindow*>(field) == window; });
    };
    // Covers the page's own displays and those of the description. The const_cast only serves to
    // reach the list, which is not changed here.
    return in(readOnlyTexts) || in(const_cast<SchematicPage*>(this)->describedLists().readOnlyTexts);
}

// Tries stepOwnField on the selected own field and otherwise passes the unchanged arguments to the
// base. The base therefore handles a step of 0, a disabled call, a missing required focus, a
// killed field, a described field and a refusal by stepOwnField.
bool SchematicPage::stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag) {
    wxWindow* selected = selection().selected();
    if (step != 0 && enabled && (!focusRequired || wxWindow::FindFocus() == selected)) {
        ReadWriteText* field = ownReadWriteText(selected);
        if (field != nullptr && !field->isKilled() && stepOwnField(*field, step)) return true;
    }
    return BuiltInPage::stepSelected(step, focusRequired, enabled, flag);
}

void SchematicPage::onSchematicChildFocus(wxChildFocusEvent& event) {
    wxWindow* child = event.GetWindow();
    // The focus change is still under way here, so moving the focus back is put off with CallAfter
    // until this event has been handled.
    if (!settings().allowEditReadCursor && isReadOnlyDisplay(child)) {
        // A read-only display never takes the selection: the focus goes back to the field.
        CallAfter([this] { ensureSelection(); });
        return;
    }
    // The step buttons must not become the selection, or a click on UP would find the button
    // instead of the field to step. The null test keeps a null child from matching a button
    // pointer that was never set.
    const bool stepButton = child != nullptr && (child == upButton_ || child == downButton_);
    if (!stepButton) selection().select(child);
    event.Skip();
}

void SchematicPage::onSchematicFieldEvent(wxCommandEvent& event, bool onlyIfChanged) {
    ReadWriteText* field = ownReadWriteText(event.GetEventObject());
    if (field == nullptr) {
        event.Skip();  // a described field: the page base's handler
        return;
    }
    // The first event of a field within 0.25 s of it gaining the focus belongs to that
    // focus change and is dropped once.
    if (selection().ignoreFieldEvent(field)) return;
    commitField(*field, onlyIfChanged);
}

void SchematicPage::commitField(ReadWriteText& field, bool onlyIfChanged) {
    commitEditableField(this, &field, true, onlyIfChanged);
}

// Writes the pending edit first, then steps down or up, or leaves the click to the base.
void SchematicPage::onButton(wxCommandEvent& event) {
    // A pending edit of the selected field is written before the click counts.
    if (wxWindow* selected = selection().selected()) {
        // This event is never sent; it only carries the selected field into the handler. If it
        // comes back skipped, the field is not an own one and the base's onFieldEvent takes it.
        wxCommandEvent pending(wxEVT_NULL, selected->GetId());
        pending.SetEventObject(selected);
        onSchematicFieldEvent(pending, true);
        if (pending.GetSkipped()) onFieldEvent(pending, true);
    }
    if (downButton_ != nullptr && downButton_->isEventFromMe(event, false)) {
        // Focus is not required, because clicking the button may have taken it away from the
        // field.
        stepSelected(-1, false, true, false);
    } else if (upButton_ != nullptr && upButton_->isEventFromMe(event, false)) {
        stepSelected(+1, false, true, false);
    } else {
        BuiltInPage::onButton(event);
    }
}

// Delivers the value as an event processed at once, so the text has been handed its value when
// this returns.
void SchematicPage::showBinaryValue(ReadOnlyBinaryText& text, uint32_t registerValue) {
    wxCommandEvent value(EVT_BINARY_VALUE, text.GetId());
    value.SetEventObject(&text);
    // The cast keeps the bit pattern: 0x80000000 becomes -2147483648, with bit 31 still set for
    // the text to test.
    value.SetInt(int32_t(registerValue));
    text.GetEventHandler()->ProcessEvent(value);
}
