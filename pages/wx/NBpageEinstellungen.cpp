#include "pages/wx/NBpageEinstellungen.h"

#include "pages/wx/SpeedScaleRead.h"

#include "widgets/DriveWorker.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "dialogs/wx/SettingsMailDialog.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/ShellServices.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/StaticTextWidget.h"
#include "widgets/RegisterValueFormat.h"
#include "widgets/RegisterViews.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/wx/WidgetListsOperations.h"

#include <wx/utils.h>

#include <algorithm>

wxDEFINE_EVENT(EVT_SETTINGS_DRIVE_ENABLED, wxCommandEvent);
wxDEFINE_EVENT(EVT_SETTINGS_RESTORE_SELECTION, wxCommandEvent);

namespace {

constexpr int32_t kWarnBoxStyle = kMessageIconExclamation | kMessageOk;   // 0x104

void errorBox(const std::string& text) { messageFunction(TranslateString(text), TranslateString("Error"), kErrorBoxStyle); }

// The register the buttons stepping and the drive-enable rule act on.
constexpr SettingsButton kDriveChangingButtons[] = {SettingsButton::Load,   SettingsButton::Read0,
                                                    SettingsButton::Read1,  SettingsButton::Read2,
                                                    SettingsButton::Write0, SettingsButton::Write1,
                                                    SettingsButton::Write2};

}  // namespace

NBpageEinstellungen::NBpageEinstellungen(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Settings, kPageSettings, "Settings") {
    createControlsUnlessDeferred();
}

void NBpageEinstellungen::createControls() {
    beginConstruction("settings-page");
    build();
    endConstruction();
    // The page starts offline: the connection enables the buttons (setOnlineControls).
    enableButtons(false);

    // Bound after the base's handlers, so these run first and keep the events: the page's
    // field events, focus rule and drop-down choice extend the shared ones.
    Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent& event) { onFieldEvent(event, false); });
    Bind(EVT_EDIT_COMMITTED, [this](wxCommandEvent& event) { onFieldEvent(event, true); });
    Bind(wxEVT_COMBOBOX, &NBpageEinstellungen::onComboSelected, this);
    Bind(wxEVT_CHILD_FOCUS, &NBpageEinstellungen::onChildFocus, this);
    Bind(EVT_SETTINGS_DRIVE_ENABLED, &NBpageEinstellungen::applyDriveEnabled, this);
    Bind(EVT_SETTINGS_RESTORE_SELECTION, [this](wxCommandEvent&) { ensureSelection(); });

    ensureSelection();
}

NBpageEinstellungen::~NBpageEinstellungen() {
    // A command still running finishes its wait; its result has nowhere to go.
    handOff_.close();
    if (eepromRunning_.exchange(false)) wxEndBusyCursor();
}

MorvexSettingsGUIElement& NBpageEinstellungen::newElement() {
    elements_.push_back(std::make_unique<MorvexSettingsGUIElement>());
    return *elements_.back();
}

void NBpageEinstellungen::build() {
    for (size_t i = 0; i < kSettingsFields.size(); ++i) {
        if (i == kSettingsButtonsBefore) createButtons();
        createRow(i);
    }
}

void NBpageEinstellungen::createRow(size_t index) {
    const SettingsFieldSpec& spec = kSettingsFields[index];
    MorvexSettingsGUIElement& element = newElement();
    element.geometry.x = spec.x;
    element.geometry.y = spec.y;
    element.geometry.w = spec.w;
    element.geometry.h = spec.h;
    element.regids.assign(Regid(spec.regid));
    element.percent100 = spec.percent100;
    element.floatdivisor = spec.floatdivisor;
    element.decimals = spec.decimals;
    element.label = spec.label;
    element.descText = spec.descText;
    element.format = spec.format;
    element.isSigned = !spec.isUnsigned;
    if (spec.bitNums[0] != '\0') {
        element.bitNums = spec.bitNums;
    } else if (spec.bits > 0 && spec.widget != SettingsWidget::Binary) {
        element.bit = spec.bit;
        element.bits = spec.bits;
    } else if (spec.widget == SettingsWidget::Binary) {
        element.bit = spec.bit;
    }
    const SettingsGroupLayout& group =
        spec.widget == SettingsWidget::DropDown ? kDropDownLayout : settingsGroupLayout(spec.group);
    element.layout = LabelUnitLayout(group.name[0] != '\0' ? TranslateString(group.name) : std::string(),
                                     group.descWidth, group.unitsWidth, group.spacing, group.descLeft);
    element.layout.regidExtension = spec.regidExtension;

    ZolmarPort& drive = BuiltInPage::port();
    wxWindow* made = nullptr;
    switch (spec.widget) {
        case SettingsWidget::Text: {
            element.kind = kKindEditWrite;
            element.rebuildDerived();
            auto* field = new ReadWriteText(this, drive, element, this);
            made = field;
            switch (spec.role) {
                case SettingsRole::Default: defaultField_ = field; break;
                case SettingsRole::PercentC4: percentC4_ = field; break;
                case SettingsRole::PercentC5: percentC5_ = field; break;
                case SettingsRole::ScaledSpeed:
                    (spec.regid == 0x76 ? scaled76_ : scaled77_) = field;
                    field->setReread([this, field] {
                        showScaledValue(field);
                        return true;  // a failure does not stop the others
                    });
                    field->setValueDisplay([](int32_t number) { return provenSpeedScale().shownText(number); });
                    field->dependOn(Regid(kSpeedScaleRegister));
                    break;
                case SettingsRole::Divisor:
                    divisorField_ = field;
                    // Shown and written in the drive's "Inc per mm" (0x7C), 3 decimals.
                    field->dependOn(Regid(kDivisorRegister), [field](int32_t divisor) {
                        if (RegisterValueFormat* format = field->editor().registers().format)
                            format->setFloatDivisorText(std::to_string(divisor), 3);
                    });
                    break;
                case SettingsRole::DivisorSource: divisorSource_ = field; break;
                default: break;
            }
            break;
        }
        case SettingsWidget::ReadOnly:
        case SettingsWidget::Amps: {
            element.kind = kKindEditRead;
            element.rebuildDerived();
            // The computed displays belong to no list: no cycle reads them.
            const bool computed = spec.widget == SettingsWidget::Amps;
            auto* field = new ReadOnlyText(this, drive, element, computed ? nullptr : this);
            made = field;
            if (spec.role == SettingsRole::AmpsC4) ampsC4_ = field;
            if (spec.role == SettingsRole::AmpsC5) ampsC5_ = field;
            break;
        }
        case SettingsWidget::Chars: {
            element.kind = kKindEditWrite;
            element.rebuildDerived();
            nameField_ = new ReadWriteTextChars(this, drive, element, this);
            made = nameField_;
            break;
        }
        case SettingsWidget::Binary: {
            element.kind = kKindEditBinary;
            element.textOff = spec.textOff;
            element.textOn = spec.textOn;
            element.invert = spec.invert;
            element.rebuildDerived();
            made = new ReadWriteBinary(this, drive, element, spec.textOff, spec.textOn, this);
            break;
        }
        case SettingsWidget::DropDown: {
            element.kind = kKindDropDown;
            element.rebuildDerived();
            auto* box = new ComboBoxWidget(this, drive, element, true, this);
            made = box;
            if (spec.role == SettingsRole::ServoCommand) servoCommand_ = box;
            break;
        }
        case SettingsWidget::Title: {
            element.kind = kKindStaticText;
            element.rebuildDerived();
            titles_.push_back(std::make_unique<StaticTextWidget>(this, element));
            made = titles_.back()->text();
            break;
        }
    }
    rows_[index] = made;
}

void NBpageEinstellungen::createButtons() {
    for (const SettingsButtonSpec& spec : kSettingsButtons) {
        MorvexSettingsGUIElement& element = newElement();
        element.kind = kKindButton;
        element.label = spec.label;
        element.geometry.x = spec.x;
        element.geometry.y = spec.y;
        element.geometry.w = kSettingsButtonWidth;
        element.geometry.h = kSettingsButtonHeight;
        element.rebuildDerived();
        auto* button = new ButtonWidget(this, nullptr, element, false, nullptr);
        button->SetName("button");
        button->setToolTipText(TranslateString(spec.toolTip));
        buttons_[size_t(spec.button)] = button;
        if (spec.button == SettingsButton::MailTo) {
            // Decided once: the desktop has a mail program to hand the message to.
            mapiAvailable_ = settingsMailAvailable();
            button->Enable(mapiAvailable_);
        }
        if (spec.button == SettingsButton::Write2) {
            // Saving into bank 2 is for those whose preferences ask for it.
            ShellServices* shell = getShellServices();
            write2Shown_ = shell != nullptr && !shell->preferenceText("Write2").empty();
            button->Show(write2Shown_);
        }
    }
}

ReadWriteText* NBpageEinstellungen::textField(int32_t regid) const {
    for (ReadWriteText* field : readWriteTexts)
        if (field->regids().at(0) == Regid(regid)) return field;
    return nullptr;
}

ReadWriteText* NBpageEinstellungen::scaledField(const wxWindow* window) const {
    if (window == nullptr) return nullptr;
    for (ReadWriteText* field : {scaled76_, scaled77_})
        if (field != nullptr && static_cast<const wxWindow*>(field) == window) return field;
    return nullptr;
}

// ---------------------------------------------------------------- refresh

bool NBpageEinstellungen::updateAll(int32_t commErrorCount) {
    ZolmarPort& drive = BuiltInPage::port();
    // Many fields share a register (the bit pairs and drop-downs of 0x5A, 0x36 and 0xA4, the
    // halves): within one full refresh each register is read from the drive once.
    struct CacheCycle {
        explicit CacheCycle(ZolmarPort& port) : port(port) { port.readCacheCycle(true); }
        ~CacheCycle() { port.readCacheCycle(false); }
        ZolmarPort& port;
    } cycle(drive);
    int32_t current = 0;
    // A failed read ends the refresh; the connection's failure handling reports it.
    std::optional<ViewReading> scale = readForView(BuiltInPage::port(), Regid(kSpeedScaleRegister));
    if (!scale) return false;
    if (!readRegisterNumber(drive, Regid(kDeviceCurrentRegister), current, false)) return false;
    const bool ui = onUiThread();
    if (ui) {
        scale->prove();
        deviceCurrent_ = current;
    } else {
        std::lock_guard<std::mutex> lock(workerMutex_);
        workerReading_ = WorkerReading{};
        workerReading_.speedScale = scale;
        workerReading_.deviceCurrent = current;
    }
    if (!readOnlyCycle()) return false;
    // A worker: the base reads the own fields (readOwnFields) and the described items; on the
    // user-interface thread it asks refreshOwnFields, then refreshes the described items.
    if (!ui) return BuiltInPage::updateAll(commErrorCount);
    // One busy cursor over the own fields and the described items: the cursor is set on every
    // window of the program, which costs as much as a tenth of the reads; the inner ones
    // (own fields, each list's refresh) only count.
    wxBusyCursor busy;
    return BuiltInPage::updateAll(commErrorCount);
}

void NBpageEinstellungen::finishUpdateAll() {
    // The own fields were read on the worker: what they queued is shown already; the base's
    // finish would read them again, so only its described half runs here.
    if (!describedItems().frozen) applyCycleReadings(describedLists(), nullptr);
    WorkerReading reading;
    {
        std::lock_guard<std::mutex> lock(workerMutex_);
        reading = std::move(workerReading_);
        workerReading_ = WorkerReading{};
    }
    // The scale and the divisor first: the fields computed from them show in the drive's.
    if (reading.speedScale) reading.speedScale->prove();
    if (reading.divisor) reading.divisor->prove();
    if (reading.deviceCurrent) deviceCurrent_ = *reading.deviceCurrent;
    for (const auto& [field, scaled] : reading.scaled) field->showReading(scaled);
    for (ComboBoxWidget* box : comboBoxes) box->applyRefreshReading(true);
    if (divisorField_ != nullptr && reading.divided) divisorField_->showReading(*reading.divided);
    showAmps(true);
    showAmps(false);
}

bool NBpageEinstellungen::readOwnFields() {
    ZolmarPort& drive = BuiltInPage::port();
    if (!drive.isOpen()) return false;
    // Every control is read even after a failed read: each one read is filled, the others
    // keep showing no value (a drop-down no entry). A failure still fails the refresh.
    bool allRead = true;
    for (ReadWriteText* field : readWriteTexts) {
        // Shown in speed units through the field's value display, with the scale this refresh
        // read; a failed read leaves the field as it is.
        if (isScaled(field)) {
            std::optional<EditableRegisterField::Reading> scaled;
            if (field->readForLater(scaled) && scaled) {
                std::lock_guard<std::mutex> lock(workerMutex_);
                workerReading_.scaled.insert_or_assign(field, std::move(*scaled));
            }
            continue;
        }
        // Its divisor comes from 0x7C: the user-interface phase shows it with the divisor.
        if (field == divisorField_) {
            std::optional<EditableRegisterField::Reading> divided;
            if (!field->readForLater(divided)) {
                allRead = false;
                continue;
            }
            std::lock_guard<std::mutex> lock(workerMutex_);
            workerReading_.divided = std::move(divided);
            continue;
        }
        if (!field->refreshFromRegisterAsync()) allRead = false;
    }
    if (std::optional<ViewReading> divisor = readForView(BuiltInPage::port(), Regid(kDivisorRegister))) {
        std::lock_guard<std::mutex> lock(workerMutex_);
        workerReading_.divisor = divisor;
    }
    if (nameField_ != nullptr && !nameField_->refreshFromRegisterAsync()) allRead = false;
    for (ReadWriteBinary* binary : readWriteBinaries)
        if (!binary->refreshFromRegisterAsync()) allRead = false;
    for (ComboBoxWidget* box : comboBoxes) box->readForRefresh();
    return allRead;
}

bool NBpageEinstellungen::refreshOwnFields() {
    if (!BuiltInPage::port().isOpen()) return false;
    wxBusyCursor busy;
    // As on the worker: a failed read does not keep the other controls from being filled.
    bool allRead = true;
    for (ReadWriteText* field : readWriteTexts)
        if (!field->refreshFromRegister()) allRead = false;  // the scaled speeds read themselves
    if (std::optional<ViewReading> divisor = readForView(BuiltInPage::port(), Regid(kDivisorRegister))) {
        divisor->prove();
        if (divisorField_ != nullptr) divisorField_->refreshFromRegister();
    }
    if (nameField_ != nullptr && !nameField_->refreshFromRegister()) allRead = false;
    showAmps(true);
    showAmps(false);
    return refreshAll(*this, false, true, true) && allRead;
}

bool NBpageEinstellungen::updateReadOnly() {
    if (!isShownInNotebook()) return true;
    if (!readOnlyCycle()) return false;
    return BuiltInPage::updateReadOnly();
}

bool NBpageEinstellungen::readOnlyCycle() {
    ZolmarPort& drive = BuiltInPage::port();
    int32_t enabled = 0;
    if (drive.isOpen()) {
        int32_t value = 0;
        uint32_t raw = 0;
        if (!drive.readRegisterLocked(Regid(kDriveStatusRegister), value, raw, false)) return false;
        enabled = int32_t(raw & 1u);
    }
    // Always queued, also from the user-interface thread: the buttons follow when the queue
    // is next handled.
    handOff_.post([this, enabled] {
        wxCommandEvent event(EVT_SETTINGS_DRIVE_ENABLED);
        event.SetInt(enabled);
        applyDriveEnabled(event);
    });
    for (ReadOnlyText* field : readOnlyTexts)
        if (!field->refreshFromRegister()) return false;
    return true;
}

std::string NBpageEinstellungen::showScaledValue(ReadWriteText* field) {
    int32_t value = 0;
    const bool read = readRegisterNumber(BuiltInPage::port(), field->regids().at(0), value, true);
    return showScaledNumber(field, read ? std::optional<int32_t>(value) : std::nullopt);
}

std::string NBpageEinstellungen::showScaledNumber(ReadWriteText* field, std::optional<int32_t> value) {
    if (!value) {
        field->setValueText(field->editor().lastShownText());
        return {};
    }
    field->showNumber(*value);
    return field->valuesProven() ? field->editor().lastShownText() : std::string();
}

void NBpageEinstellungen::showAmps(bool c4) {
    ReadWriteText* percent = c4 ? percentC4_ : percentC5_;
    ReadOnlyText* display = c4 ? ampsC4_ : ampsC5_;
    if (percent == nullptr || display == nullptr) return;
    if (std::optional<std::string> text = settingsAmpsText(percent->controlText(), deviceCurrent_, c4))
        display->showText(*text);
}

void NBpageEinstellungen::onRegisterWritten(const RegisterWrittenNotice& notice) {
    // A new divisor first, so that its field follows in the new scaling: with the same
    // divisor nothing changes; another one shows the field's value in it, read on the worker.
    ZolmarPort& drive = BuiltInPage::port();
    // The fields computed from a written register (0x72 from 0x7C, the speeds from 0xCE)
    // follow through its view; every other control of a written register follows as on any page (the scaled speeds
    // in their units); then this page's own reactions.
    refreshFieldsOfRegister(*this, notice);
    for (ReadWriteText* field : readWriteTexts) {
        if (!field->regids().matches(notice.regids)) continue;
        if (field == percentC4_) showAmps(true);
        if (field == percentC5_) showAmps(false);
    }
    if (notice.regids.containsSameRegister(Regid(0x59)) || notice.regids.containsSameRegister(Regid(0xC8))) {
        readSpeedScaleOnDriveWorker(drive, handOff_, {});
    }
    if (!describedItems().frozen) refreshFieldsOfRegister(describedLists(), notice);
}

// ---------------------------------------------------------------- fields


void NBpageEinstellungen::onFieldEvent(wxCommandEvent& event, bool onlyIfChanged) {
    // The focus change's own event (within 0.25 s of the focus) is dropped once.
    if (selection().ignoreFieldEvent(dynamic_cast<const wxWindow*>(event.GetEventObject()))) return;
    EditableRegisterField* editable = findEditableFieldOfEvent({this, &describedLists()}, event);
    if (editable == nullptr) {
        event.Skip();
        return;
    }
    auto* field = dynamic_cast<ReadWriteText*>(editable);
    if (field == nullptr) {
        // The name field (or a described character field).
        editable->writeToDrive(onlyIfChanged, [this, editable](int written) {
            if (written == FieldEditor::kWritten) commitEditableField(this, editable, false, false);
        });
        return;
    }
    if (field->regids().at(0).id() == 0) {
        messageFunction(TranslateString(kNotImplementedText), TranslateString("Error"), kErrorBoxStyle);
        return;
    }
    if (isScaled(field)) {
        checkTypedValue(field);
        return;
    }
    field->writeToDrive(onlyIfChanged, [this, field, onlyIfChanged](int result) {
        if (field == percentC4_) showAmps(true);
        if (field == percentC5_) showAmps(false);
        // Enter commits what stands (changed or not); a focus loss only a good write.
        if (!onlyIfChanged || result == FieldEditor::kWritten) commitEditableField(this, field, false, false);
    });
}

void NBpageEinstellungen::checkTypedValue(ReadWriteText* field) {
    const std::string typed = field->controlText();
    const std::string last = field->editor().lastShownText();
    if (typed == last) return;
    // Its write is on its way already (an Enter, then the focus left).
    if (auto writing = scaledWriting_.find(field); writing != scaledWriting_.end() && writing->second == typed) return;
    // Written in the drive's scale only: without one the drive worker reads 0xCE first.
    scaledWriting_[field] = typed;
    field->whenValuesProven(
        [this, field, typed] {
            scaledWriting_.erase(field);
            composeScaled(field, typed);
        },
        [this, field] { scaledWriting_.erase(field); });
}

void NBpageEinstellungen::composeScaled(ReadWriteText* field, const std::string& typed) {
    const Regid regid = field->regids().at(0);
    ZolmarPort& drive = BuiltInPage::port();
    const RawRange range = registerRawRange(drive.is32Bit(regid), !drive.isUnsigned(regid));
    const ScaledSpeed speed = provenSpeedScale();
    const ScaledEntry entry = speed.rawOfEntry(typed, range);
    if (entry.status != ScaledEntryStatus::Ok) {
        const std::string prefix = field->texts().toolTip.empty() ? "" : field->texts().toolTip + ": ";
        messageFunction(prefix + speed.refusalText(entry, typed, range), TranslateString("Error"), kErrorBoxStyle);
        field->setValueText(field->editor().lastShownText());
        return;
    }
    writeScaled(field, entry, typed, true);
}

void NBpageEinstellungen::writeScaled(ReadWriteText* field, const ScaledEntry& entry, const std::string& typed,
                                      bool warnKept) {
    const Regid regid = field->regids().at(0);
    ZolmarPort* drive = &BuiltInPage::port();
    const int32_t raw = entry.raw;
    auto answer = std::make_shared<NumberWrite>();
    scaledWriting_[field] = entry.shown;
    runOnDriveWorker(
        handOff_, [drive, regid, raw, answer] { *answer = writeAndReadNumber(*drive, regid, raw); },
        [this, field, regid, typed, warnKept, entryShown = entry.shown, answer] {
            scaledWriting_.erase(field);
            if (!answer->written) {
                field->setValueText(field->editor().lastShownText());
                return;
            }
            const std::string shown = showScaledNumber(field, answer->readBack);
            if (warnKept && !shown.empty() && shown != entryShown)
                messageFunction(stringPrintf(TranslateString("Value changed by the Drive (%s -> %s)!").c_str(),
                                             typed.c_str(), shown.c_str()),
                                TranslateString("Warning"), kWarnBoxStyle);
            if (!shown.empty()) notifyRegisterWritten(this, regid, field, BuiltInPage::port());
        });
}

void NBpageEinstellungen::onComboSelected(wxCommandEvent& event) {
    if (servoCommand_ != nullptr && event.GetEventObject() == servoCommand_) {
        Refresh(false);
        return;
    }
    event.Skip();
}

// ---------------------------------------------------------------- selection and stepping

void NBpageEinstellungen::onChildFocus(wxChildFocusEvent& event) {
    wxWindow* child = event.GetWindow();
    auto inList = [child](const std::vector<ReadOnlyText*>& list) {
        return std::find(list.begin(), list.end(), child) != list.end();
    };
    const bool display = child == ampsC4_ || child == ampsC5_ || inList(readOnlyTexts) ||
                         inList(describedLists().readOnlyTexts);
    if (display && !getMorvexSettings().allowEditReadCursor) {
        wxQueueEvent(this, new wxCommandEvent(EVT_SETTINGS_RESTORE_SELECTION));
        return;
    }
    if (child == button(SettingsButton::Up) || child == button(SettingsButton::Down)) return;
    selection().select(child);
}

void NBpageEinstellungen::refocus() { ensureSelection(); }

void NBpageEinstellungen::ensureSelection() {
    wxWindow* selected = selection().selected();
    if (selected != nullptr && selected == nameField_) {
        focusIfShown(nameField_);
        return;
    }
    if (restoreFocus({this, &describedLists()}, selected)) return;
    if (restoreFocus({this, &describedLists()}, selection().previous())) return;
    if (defaultField_ == nullptr) return;
    focusIfShown(defaultField_);
    selection().select(defaultField_);
}

bool NBpageEinstellungen::stepSelected(int32_t step, bool focusRequired, bool enabled, bool) {
    wxWindow* selected = selection().selected();
    if (step == 0 || !enabled || selected == nullptr) return false;
    if (focusRequired && wxWindow::FindFocus() != selected) return false;
    if (!isScaled(selected)) return stepSelectedField({this, &describedLists()}, selected, step, focusRequired, this);
    // A scaled field steps what it shows: one unit of speed, written as its raw conversion.
    ReadWriteText* field = scaledField(selected);
    if (!field->valuesProven()) return true;  // no value to step from yet
    const Regid regid = field->regids().at(0);
    ZolmarPort& drive = BuiltInPage::port();
    // A step while the last one is on its way steps on from the value being written.
    const auto writing = scaledWriting_.find(field);
    const std::string& from = writing != scaledWriting_.end() ? writing->second : field->editor().lastShownText();
    const ScaledEntry entry =
        provenSpeedScale().rawOfStep(from, step, registerRawRange(drive.is32Bit(regid), !drive.isUnsigned(regid)));
    if (entry.status != ScaledEntryStatus::Ok) return true;
    field->ChangeValue(wxString::FromUTF8(entry.shown));
    writeScaled(field, entry, entry.shown, false);
    return true;
}

// ---------------------------------------------------------------- buttons

void NBpageEinstellungen::refuseOffline() { errorBox("Drive is offline!"); }

void NBpageEinstellungen::onButton(wxCommandEvent& event) {
    // A changed, not yet committed text of the selected field is written first.
    if (wxWindow* selected = selection().selected()) {
        wxCommandEvent pending;
        pending.SetEventObject(selected);
        onFieldEvent(pending, true);
    }

    std::optional<SettingsButton> which;
    for (const SettingsButtonSpec& spec : kSettingsButtons)
        if (button(spec.button) != nullptr && button(spec.button)->isEventFromMe(event, true)) which = spec.button;
    if (!which) {
        // The bit pairs of the own lists, then of the described items.
        BuiltInPage::onButton(event);
        return;
    }
    ZolmarPort& drive = BuiltInPage::port();
    ShellServices* shell = getShellServices();
    switch (*which) {
        case SettingsButton::Print:
            if (!drive.isOpen()) return refuseOffline();
            if (shell != nullptr) shell->printDriveRegisters(false);
            break;
        case SettingsButton::Read0: readEeprom(0); break;
        case SettingsButton::Read1: readEeprom(1); break;
        case SettingsButton::Read2: readEeprom(2); break;
        case SettingsButton::Write0: writeEeprom(0); break;
        case SettingsButton::Write1: writeEeprom(1); break;
        case SettingsButton::Write2: writeEeprom(2); break;
        case SettingsButton::Down: stepSelected(-1, false, true, false); break;
        case SettingsButton::Up: stepSelected(+1, false, true, false); break;
        case SettingsButton::Save:
        case SettingsButton::Load:
            if (!drive.isOpen()) return refuseOffline();
            // Save: all registers, the user picks the file.
            if (shell != nullptr) shell->postRegisterFileRequest(*which == SettingsButton::Save, std::string());
            break;
        case SettingsButton::MailTo:
            if (shell != nullptr) shell->mailSettings(this);
            break;
    }
}

void NBpageEinstellungen::enableButtons(bool on) {
    for (const SettingsButtonSpec& spec : kSettingsButtons) {
        ButtonWidget* b = button(spec.button);
        if (b == nullptr) continue;
        b->Enable(spec.button == SettingsButton::MailTo ? on && mapiAvailable_ : on);
    }
}

void NBpageEinstellungen::setOnlineControls(bool online) {
    online_ = online;
    // A file shown through the port is no drive: nothing to load into, save or switch.
    enableButtons(online && !BuiltInPage::port().isVirtual());
}

void NBpageEinstellungen::applyDriveEnabled(wxCommandEvent& event) {
    // A state read before the drive went offline (or while a file is shown) must not enable
    // drive buttons; neither while an EEPROM command runs.
    if (!online_ || BuiltInPage::port().isVirtual() || !BuiltInPage::port().isOpen() || eepromRunning_) return;
    const bool enabled = event.GetInt() == 0;
    for (SettingsButton which : kDriveChangingButtons)
        if (ButtonWidget* b = button(which)) b->Enable(enabled);
}

bool NBpageEinstellungen::readEeprom(int32_t bank) { return startEeprom(kEepromReadRegister, bank); }

bool NBpageEinstellungen::writeEeprom(int32_t bank) { return startEeprom(kEepromWriteRegister, bank); }

bool NBpageEinstellungen::startEeprom(int32_t regid, int32_t bank) {
    ZolmarPort& drive = BuiltInPage::port();
    if (!drive.isOpen()) {
        refuseOffline();
        return false;
    }
    if (eepromRunning_.exchange(true)) return false;
    enableButtons(false);
    wxBeginBusyCursor();
    // On the drive worker, behind what the user asked before. The drive-access lock is held
    // for the whole wait: no other request reaches the drive while it reads or writes its
    // EEPROM.
    auto ok = std::make_shared<bool>(false);
    runOnDriveWorker(handOff_, [&drive, regid, bank, ok] { *ok = drive.writeAndSleep(Regid(regid), bank, kEepromBusyMs); },
                     [this, regid, ok] { finishEeprom(regid, *ok); });
    return true;
}

void NBpageEinstellungen::finishEeprom(int32_t regid, bool ok) {
    if (ok) {
        if (regid == kEepromReadRegister) shellPostUpdateAll();
    } else {
        errorBox(regid == kEepromReadRegister ? "Fehler beim Lesen vom EEprom (Kommando FUN_PARAREAD)!"
                                              : "Fehler beim Speichern ins EEprom (Kommando FUN_PARAWRITE)!");
    }
    eepromRunning_ = false;
    enableButtonsAfterCommand();
    wxEndBusyCursor();
}

void NBpageEinstellungen::enableButtonsAfterCommand() {
    // Every button comes back, unless the drive went offline (or a file is shown) meanwhile;
    // the next read-only cycle applies the drive-enable rule again.
    ZolmarPort& drive = BuiltInPage::port();
    enableButtons(online_ && drive.isOpen() && !drive.isVirtual());
}

int32_t NBpageEinstellungen::speedScale() const { return provenSpeedScale().scale(); }
