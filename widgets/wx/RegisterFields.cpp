#include "widgets/wx/RegisterFields.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/Stopwatch.h"
#include "core/TranslateString.h"
#include "drive/RegisterWriteGenerations.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/DriveWorker.h"
#include "widgets/ShellServices.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WindowLabelTarget.h"
#include "widgets/wx/WxText.h"

#include <algorithm>

namespace {

std::function<double()>& fieldClock() {
    static std::function<double()> clock;
    return clock;
}

double clockNow() { return fieldClock() ? fieldClock()() : secondsSinceStart(); }

// A field's overrides may also change its scaling.
ElementChangerRequest changeRequest(MorvexSettingsGUIElement& element) {
    ElementChangerRequest request = elementRequest(element);
    // A field a page builds in code takes a described element of its kind and register (one
    // without a register, a value the page computes, takes none: it would take any).
    if (firstRegid(element).id() != 0) request.elements = overrideSearch();
    request.floatdivisor = element.floatdivisor;
    request.decimals = element.decimals;
    return request;
}

std::optional<uint8_t> signOverrideOf(const MorvexSettingsGUIElement& element) {
    if (element.bitField && selectsBits(*element.bitField)) return uint8_t(element.bitField->isSigned ? 1 : 0);
    return std::nullopt;
}

std::unique_ptr<RegisterValueFormat> valueFormatOf(ZolmarPort& port, const MorvexSettingsGUIElement& element) {
    return std::make_unique<RegisterValueFormat>(&port, element.regids.at(0), element.percent100, element.floatdivisor,
                                                 element.decimals, element.isHex, signOverrideOf(element));
}

std::string whereOf(const MorvexSettingsGUIElement& element) {
    return element.sourceFile + ":" + std::to_string(element.sourceLine);
}

// The field format text of an element of several registers; none for one register.
std::optional<FieldFormatText> formatTextOf(const MorvexSettingsGUIElement& element) {
    if (element.regids.size() < 2 || element.format.empty()) return std::nullopt;
    return FieldFormatText::read(element.format, whereOf(element));
}

const MorvexSettingsUnits* unitsOf(RegisterUnitsCache& cache, ZolmarPort& port, const MorvexSettingsGUIElement& element) {
    return cache.get(&element.units, element.regids.at(0), port, getUnitsSystemIndex());
}

const RegisterMinMax* installedLimits() {
    ShellServices* shell = getShellServices();
    return shell != nullptr ? &shell->limits() : nullptr;
}

// Creates the text control of a field at the element's place; a field designed 0 by 0 is
// created at its default size and then killed by its constructor.
void createControl(wxTextCtrl* control, wxWindow* parent, const ElementChanger& place, long style) {
    const wxPoint position =
        coordinateGiven(place.x) && coordinateGiven(place.y) ? wxPoint(place.x, place.y) : wxDefaultPosition;
    const bool sized = coordinateGiven(place.w) && coordinateGiven(place.h) && place.w > 0 && place.h > 0;
    const wxSize size = sized ? wxSize(place.w, place.h) : wxDefaultSize;
    control->Create(parent, wxID_ANY, wxEmptyString, position, size, style, wxDefaultValidator, "text");
}

bool designedHidden(const ElementChanger& place) { return place.w == 0 && place.h == 0; }

}  // namespace

FieldLabels createFieldLabels(wxWindow* parent, LabelUnitLayout& layout, const wxRect& field,
                              const RegisterTexts& texts) {
    FieldLabels labels;
    const LabelPlacement place = placeLabels(layout, {field.x, field.y, field.width, field.height}, texts);
    if (place.description) {
        const LabelRect& r = *place.description;
        StaticTextOptions options;
        options.useLabelLook = true;
        labels.description = createStaticText(parent, texts.text, wxPoint(r.x, r.y), wxSize(r.width, r.height), options);
    }
    if (place.unit) {
        const LabelRect& r = *place.unit;
        StaticTextOptions options;
        options.useUnitsLook = true;
        labels.unit = createStaticText(parent, texts.unit, wxPoint(r.x, r.y), wxSize(r.width, r.height), options);
        // The unit follows the register's units definition once a drive or a units system
        // is chosen.
        if (texts.regid.id() != 0) addRegisterDependentLabel(labels.unit, texts.regid, texts.unit);
    }
    return labels;
}

namespace {

// The settings' look of a field kind: a read-back field has its own look only when a
// "GUIpara=" line described it (which records where); otherwise it looks like every other
// editable field, also one whose "editWrite" look was described.
const MorvexSettingsGUIElement& defaultLookOf(const MorvexSettingsGUIElement& element) {
    const MorvexSettings& settings = getMorvexSettings();
    if (element.kind == kKindEditRead) return settings.looks[kLookEditRead];
    const MorvexSettingsGUIElement& writeRead = settings.looks[kLookEditWriteRead];
    const bool described = writeRead.sourceLine != 0 || !writeRead.sourceFile.empty();
    if (element.kind == kKindEditWriteRead && described) return writeRead;
    return settings.looks[kLookEditWrite];
}

// The control's style: the kind's look, then the element's own style, modify the base; the
// bit that makes the field work (read-only, or Enter reaching the page) always stays.
long fieldStyle(const MorvexSettingsGUIElement& element, const ElementChanger& changer, long base) {
    long style = parseStyleModifiers(defaultLookOf(element).style, base);
    style = parseStyleModifiers(changer.styleModifiers, style);
    return style | base;
}

// The look, tool tip and side labels of a shown field, and its line in the page's dumps.
FieldLabels dressField(wxTextCtrl* control, MorvexSettingsGUIElement& element, const RegisterTexts& texts,
                       LabelUnitLayout& layout) {
    applyLook(defaultLookOf(element), control, true);
    applyLook(element, control, true);
    WidgetListsLogFiles::writeIncludeDumpItem(element);
    if (!texts.toolTip.empty()) setToolTipText(control, texts.toolTip);
    return createFieldLabels(control->GetParent(), layout, control->GetRect(), texts);
}

template <typename T>
void eraseFrom(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}

}  // namespace

RegisterTexts fieldTexts(const MorvexSettingsGUIElement& element) { return fieldTexts(element, element.regids.at(0)); }

RegisterTexts fieldTexts(const MorvexSettingsGUIElement& element, const Regid& regid) {
    RegisterTexts texts(regid, element.layout, element.label);
    if (!element.descText.empty()) texts.text = TranslateString(element.descText);
    if (!element.tooltip.empty()) texts.toolTip = TranslateString(element.tooltip);
    return texts;
}

void followFieldTexts(wxWindow* field, const MorvexSettingsGUIElement& element, const Regid& regid,
                      RegisterTexts& texts, const FieldLabels& labels, ZolmarPort& port) {
    if (regid == texts.regid) return;
    RegisterTexts now = fieldTexts(element, regid);
    // The labels keep the places made for the first register; only their texts change.
    if (labels.description != nullptr && now.text != texts.text) labels.description->SetLabel(toWxString(now.text));
    if (labels.unit != nullptr) {
        if (!getRegisterDependentLabels().retarget(labels.unit, regid, now.unit, port.isOpen() ? &port : nullptr) &&
            now.unit != texts.unit) {
            labels.unit->SetLabel(toWxString(now.unit));
        }
    }
    if (now.toolTip != texts.toolTip) setToolTipText(field, now.toolTip);
    texts = std::move(now);
}

// ---- read-only fields ----

ReadOnlyText::ReadOnlyText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists)
    : ReadOnlyText(parent, port, element, fieldTexts(element).toolTip, element.bitField.get(), lists) {}

ReadOnlyText::ReadOnlyText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                           const std::string& toolTip, const BitField* bits, WidgetLists* lists)
    : ElementChanger(changeRequest(element)),
      WidgetCommonRegidList(element.regids),
      port_(port),
      element_(element),
      format_(valueFormatOf(port, element)),
      formatText_(formatTextOf(element)),
      texts_(fieldTexts(element)),
      lists_(lists) {
    texts_.toolTip = toolTip;
    applyElement();
    createControl(this, parent, *this, fieldStyle(element, *this, wxTE_READONLY));
    FieldRegisters registers;
    registers.regids = element.regids;
    registers.format = format_.get();
    registers.bits = bits;
    registers.units = nullptr;  // resolved where the text is made, on the user-interface thread
    registers.formatText = formatText_ ? &*formatText_ : nullptr;
    if (!element.condition.empty()) {
        expressionIndex =
            getGlobalExpressionItemList().addStatementWithSource(element.condition, whereOf(element) + ", editRead");
    }
    field_ = std::make_unique<ReadOnlyField>(registers, element.format, expressionIndex);
    showText(texts_.regidText);
    if (designedHidden(*this)) {
        killWidget();
    } else {
        labels_ = dressField(this, element, texts_, layout);
    }
    if (lists_ != nullptr) lists_->readOnlyTexts.push_back(this);
}

// A page's lists die with the page and its fields; only the process-wide list outlives them.
ReadOnlyText::~ReadOnlyText() = default;

void ReadOnlyText::kill() {
    field_->kill();
    Show(false);
}

bool ReadOnlyText::refreshFromRegister() {
    bool failed = false;
    binding_.readAndShow(
        [&] {
            std::optional<ReadOnlyField::Reading> reading = field_->read(port_);
            failed = reading && reading->kind == ReadOnlyField::Reading::kFailed;
            return failed ? std::nullopt : reading;
        },
        [this](const ReadOnlyField::Reading& shown) { showReading(shown); });
    return !failed;
}

bool ReadOnlyText::refreshNow() {
    std::optional<ReadOnlyField::Reading> reading = field_->read(port_);
    if (!reading) return true;
    if (reading->kind == ReadOnlyField::Reading::kFailed) return false;
    showReading(*reading);
    return true;
}

void ReadOnlyText::followNotice(const RegisterWrittenNotice& notice) {
    const TakenWrite* value = notice.currentValueOf(regids().at(0));
    if (value == nullptr) return;
    if (std::optional<ReadOnlyField::Reading> reading = field_->readingOf(port_, *value)) showReading(*reading);
}

bool ReadOnlyText::refreshRegidIndexes() {
    const bool read = field_->refreshRegidIndexes();
    const bool listed = WidgetCommonRegidList::refreshRegidIndexes();
    if (read || listed) followFieldTexts(this, element_, regids().at(0), texts_, labels_, port_);
    return read || listed;
}

bool ReadOnlyText::refreshFromExpression() {
    if (isKilled() || expressionIndex < 0 || !getGlobalExpressionItemList().isItemUsable(expressionIndex, false))
        return false;
    resolveUnits();
    showText(withUnit(field_->display(field_->showValue(0, 0, false), port_)));
    return true;
}

void ReadOnlyText::showAgain() {
    if (lastReading_) showReading(*lastReading_);
}

void ReadOnlyText::dependOn(const Regid& regid, RegisterDependencies::Apply apply) {
    dependencies_.dependOn(regid, std::move(apply), [this] { showAgain(); });
}

void ReadOnlyText::showReading(const ReadOnlyField::Reading& reading) {
    if (isKilled()) return;
    lastReading_ = reading;
    // Never in a scale the drive did not give: the placeholder until the values are read.
    if (!dependencies_.proven()) {
        dependencies_.askMissing(port_);
        showText(texts_.regidText);
        return;
    }
    resolveUnits();
    showText(withUnit(field_->display(reading, port_)));
}

void ReadOnlyText::resolveUnits() {
    if (unitsCache_.key() == getUnitsSystemIndex()) return;
    units_ = unitsOf(unitsCache_, port_, element_);
    field_->setUnits(units_);
}

std::string ReadOnlyText::withUnit(const std::string& text) const {
    const MorvexSettingsUnits* units = units_;
    if (units == nullptr || units->text.empty() || element_.inFieldUnits != 1 || getMorvexSettings().inFieldUnits != 1)
        return text;
    return text + units->text;
}

void ReadOnlyText::showText(const std::string& text) {
    if (text == shown_ && textSets_ > 0) return;
    shown_ = text;
    SetValue(toWxString(text));
    ++textSets_;
}

// ---- bit texts ----

ReadOnlyBinaryText::ReadOnlyBinaryText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                       WidgetLists* lists)
    : ElementChanger(changeRequest(element)),
      WidgetCommonRegid(element.regids.at(0)),
      port_(port),
      element_(element),
      lamp_(element.bit, element.invert, true) {
    applyElement();
    const bool hidden = designedHidden(*this);
    const wxPoint position = coordinateGiven(x) && coordinateGiven(y) ? wxPoint(x, y) : wxDefaultPosition;
    const wxSize size = !hidden && coordinateGiven(w) && coordinateGiven(h) ? wxSize(w, h) : wxDefaultSize;
    Create(parent, wxID_ANY, toWxString(TranslateString(element.label)), position, size,
           wxST_NO_AUTORESIZE | wxBORDER_NONE, "staticText");
    Bind(EVT_BINARY_VALUE, &ReadOnlyBinaryText::onValue, this);
    if (hidden) {
        killWidget();
    } else {
        applyLook(getMorvexSettings().looks[kLookInfoBinaryOff], this, false);
    }
    (lists != nullptr ? *lists : getGlobalWidgetLists()).readOnlyBinaryTexts.push_back(this);
}

ReadOnlyBinaryText::~ReadOnlyBinaryText() {
    eraseFrom(getGlobalWidgetLists().readOnlyBinaryTexts, static_cast<ReadOnlyBinaryText*>(this));
}

bool ReadOnlyBinaryText::refreshFromRegister() {
    if (isKilled() || regid_.id() == 0) return true;
    return binding_.readAndShow(
        [this]() -> std::optional<int32_t> {
            int32_t value = 0;
            uint32_t raw = 0;
            if (!port_.readRegisterLocked(regid_, value, raw, false)) return std::nullopt;
            return port_.readingNumber(regid_, value, raw);
        },
        [this](int32_t shown) { showValue(shown); });
}

void ReadOnlyBinaryText::onValue(wxCommandEvent& event) { showValue(event.GetInt()); }

void ReadOnlyBinaryText::showValue(int32_t value) {
    if (isKilled() || regid_.id() == 0 || !lamp_.update(value)) return;
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[lamp_.lit() ? kLookInfoBinaryOn : kLookInfoBinaryOff];
    setWindowColour(look.colourBack, this, true);
    setWindowColour(look.colourText, this, false);
    Refresh(false);
}

// ---- editable fields ----

EditableRegisterField::EditableRegisterField(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                             FieldEditor::Kind kind, std::unique_ptr<RegisterValueFormat> format,
                                             Dress dress)
    : ElementChanger(changeRequest(element)),
      port_(port),
      element_(element),
      format_(std::move(format)),
      texts_(dress == Dress::Full ? fieldTexts(element) : RegisterTexts()),
      editor_(kind, registersOf(port, element, format_.get(), formatText_)) {
    if (dress == Dress::Plain) ownElement_.reset(&element);
    applyElement();
    // Enter reaches the page as a text-enter event, which writes and commits.
    createControl(this, parent, *this, fieldStyle(element, *this, wxTE_PROCESS_ENTER));
    editor_.setToolTip(texts_.toolTip);
    editor_.setShowText([this](const std::string& text) { ChangeValue(toWxString(text)); });
    if (element.visible.index != -1) {
        MorvexSettingsGUIElement* shown = &element;
        editor_.setVisibility([shown] { return shown->visible.evaluate(); });
    }
    ChangeValue(toWxString(editor_.lastShownText()));
    Bind(wxEVT_KILL_FOCUS, &EditableRegisterField::onKillFocus, this);
    Bind(wxEVT_SET_FOCUS, &EditableRegisterField::onSetFocus, this);
    if (designedHidden(*this)) {
        killWidget();
    } else if (dress == Dress::Full) {
        labels_ = dressField(this, element, texts_, layout);
    } else {
        applyLook(defaultLookOf(element), this, true);
    }
    // A write field is read once after a connect: a reading the line dropped then is asked
    // again by the following cycles until the field shows the drive's value.
    showing_ = registerViews().showRegisters(
        [this] {
            std::vector<Regid> regids;
            if (isKilled() || !editor_.bound()) return regids;
            const RegidList& list = editor_.registers().regids;
            for (size_t i = 0; i < list.size(); ++i) regids.push_back(list.at(i));
            return regids;
        },
        [this] { refreshOnDriveWorker(); });
}

EditableRegisterField::~EditableRegisterField() = default;

void EditableRegisterField::followRegisterTexts() {
    if (ownElement_ != nullptr) return;  // a plain field shows no register texts
    followFieldTexts(this, element_, editor_.registers().regids.at(0), texts_, labels_, port_);
    editor_.setToolTip(texts_.toolTip);
}

FieldRegisters EditableRegisterField::registersOf(ZolmarPort&, MorvexSettingsGUIElement& element,
                                                  RegisterValueFormat* format,
                                                  std::optional<FieldFormatText>& formatText) {
    formatText = formatTextOf(element);
    FieldRegisters registers;
    registers.regids = element.regids;
    registers.format = format;
    registers.bits = element.bitField.get();
    registers.units = nullptr;  // resolved before the first read or write
    registers.formatText = formatText ? &*formatText : nullptr;
    registers.limits = installedLimits();
    return registers;
}

void EditableRegisterField::setClock(std::function<double()> clock) { fieldClock() = std::move(clock); }

double EditableRegisterField::clock() { return clockNow(); }

void EditableRegisterField::resolveUnits() {
    std::lock_guard<std::mutex> lock(unitsMutex_);
    resolveUnitsLocked();
}

void EditableRegisterField::resolveUnitsLocked() {
    // Characters have no units.
    if (format_ == nullptr || unitsCache_.key() == getUnitsSystemIndex()) return;
    editor_.setUnits(unitsOf(unitsCache_, port_, element_));
}

int32_t EditableRegisterField::unitsKey() const {
    std::lock_guard<std::mutex> lock(unitsMutex_);
    return unitsCache_.key();
}

void EditableRegisterField::forgetUnits() {
    std::lock_guard<std::mutex> lock(unitsMutex_);
    unitsCache_.invalidate();
}

void EditableRegisterField::kill() {
    editor_.kill();
    Show(false);
}

std::string EditableRegisterField::controlText() const { return toStdString(GetValue()); }

void EditableRegisterField::setValueText(const std::string& text) {
    if (editor_.applyText(text, controlText())) ChangeValue(toWxString(text));
}

bool EditableRegisterField::refreshFromRegister() {
    // A field being written shows the write's read-back when it comes.
    if (isKilled() || !editor_.bound() || editor_.writing()) return true;
    if (reread_) return reread_();
    resolveUnits();
    const uint64_t epoch = registerViews().epoch();
    FieldDriveResult read = runFieldDriveJob(port_, editor_.readJob());
    if (!read.readings) return false;
    lastReadings_ = std::move(*read.readings);
    showing_.proven(epoch);
    // A field the user is typing into keeps the typed text until it is committed.
    if (controlText() == editor_.lastShownText()) setValueText(textOfReadings(*lastReadings_));
    return true;
}

void EditableRegisterField::dependOn(const Regid& regid, RegisterDependencies::Apply apply) {
    dependencies_.dependOn(regid, std::move(apply), [this] { showLastReadings(); });
}

void EditableRegisterField::whenValuesProven(std::function<void()> then, std::function<void()> failed) {
    registerViews().whenProven(port_, dependencies_.missing(), handOff_, std::move(then), std::move(failed));
}

void EditableRegisterField::showNumber(int32_t number) {
    lastReadings_ = std::vector<RegisterReading>{RegisterReading{number, uint32_t(number), false}};
    setValueText(textOfReadings(*lastReadings_));
}

void EditableRegisterField::showLastReadings() {
    if (!lastReadings_ || isKilled() || editor_.writing() || waitingForValues_ > 0) return;
    if (controlText() != editor_.lastShownText()) return;
    setValueText(textOfReadings(*lastReadings_));
}

void EditableRegisterField::followNotice(const RegisterWrittenNotice& notice) {
    // A field being written shows the write's read-back when it comes.
    if (isKilled() || !editor_.bound() || editor_.writing()) return;
    const FieldDriveJob job = editor_.readJob();
    bool known = true, current = false;
    for (size_t i = 0; i < job.regids.size(); ++i) {
        if (!notice.regids.containsSameRegister(job.regids.at(i))) continue;
        const TakenWrite* value = notice.valueOf(job.regids.at(i));
        if (value == nullptr) known = false;
        else if (notice.currentValueOf(job.regids.at(i)) != nullptr) current = true;
    }
    if (!known) {
        refreshOnDriveWorker();
        return;
    }
    // Every value it carries was written over since: the later write's notice shows it.
    if (!current) return;
    // A field the user is typing into keeps the typed text until it is committed.
    if (controlText() != editor_.lastShownText()) return;
    std::optional<std::vector<RegisterReading>> readings =
        jobReadingsOf(port_, job, [&notice](const Regid& regid) { return notice.valueOf(regid); });
    if (!readings) {
        // A register of the field that the notice does not carry (the other one of a field of
        // two), or a half that only the drive gives.
        refreshOnDriveWorker();
        return;
    }
    lastReadings_ = std::move(*readings);
    showing_.proven(registerViews().epoch());
    setValueText(textOfReadings(*lastReadings_));
}

std::string EditableRegisterField::textOfReadings(const std::vector<RegisterReading>& readings) {
    // Never in a scale the drive did not give: the placeholder until the values are read.
    if (!dependencies_.proven()) {
        dependencies_.askMissing(port_);
        return editor_.registers().regids.at(0).toString();
    }
    resolveUnits();
    const FieldDriveJob job = editor_.readJob();
    if (valueDisplay_ && job.kind == FieldDriveJob::Kind::Number && readings.size() == 1) {
        const RegisterReading& reading = readings.front();
        const BitField* bits = job.bits ? &*job.bits : nullptr;
        return valueDisplay_(readsUnsigned(port_, job.regids.at(0), bits) ? int32_t(reading.raw) : reading.value);
    }
    return editor_.readingText(port_, readings);
}

bool EditableRegisterField::refreshFromRegisterAsync() {
    if (isKilled() || !editor_.bound()) return true;
    if (!dependencies_.empty()) {
        // Its text is made on the window thread, in the values of the registers it depends on.
        std::optional<Reading> reading;
        if (!readForLater(reading)) return false;
        if (reading) handOff_.runHereOrPost([this, reading = std::move(*reading)] { showReading(reading); });
        return true;
    }
    const uint64_t epoch = registerViews().epoch();
    const ReadingStamp stamp = binding_.start();
    std::optional<std::string> text;
    {
        std::lock_guard<std::mutex> lock(unitsMutex_);
        resolveUnitsLocked();
        text = editor_.readText(port_);
    }
    if (!text) return false;
    handOff_.runHereOrPost([this, stamp, epoch, shown = std::move(*text)] { showReadText(shown, stamp, epoch); });
    return true;
}

bool EditableRegisterField::readForLater(std::optional<Reading>& reading) {
    reading.reset();
    if (isKilled() || !editor_.bound()) return true;
    const uint64_t epoch = registerViews().epoch();
    const ReadingStamp stamp = binding_.start();
    FieldDriveResult answer = runFieldDriveJob(port_, editor_.readJob());
    if (!answer.readings) return false;
    reading = Reading{stamp, std::move(*answer.readings), epoch};
    return true;
}

void EditableRegisterField::showReading(const Reading& reading) {
    showReadings(reading.readings, reading.stamp, reading.epoch);
}

// A reading the line doubted, or one another write overtook, is not shown; the following
// cycles ask again while the field has no proven value (RegisterViews::askUnread).
bool EditableRegisterField::showReadings(const std::vector<RegisterReading>& readings, const ReadingStamp& stamp,
                                         uint64_t epoch) {
    if (isKilled() || editor_.writing()) return false;
    return binding_.showIfCurrent(stamp, [&] {
        lastReadings_ = readings;
        showing_.proven(epoch);
        showLastReadings();
    });
}

void EditableRegisterField::showReadText(const std::string& text, const ReadingStamp& stamp, uint64_t epoch) {
    if (isKilled() || editor_.writing()) return;
    binding_.showIfCurrent(stamp, [&] {
        showing_.proven(epoch);
        // A field the user is typing into keeps the typed text until it is committed.
        if (controlText() == editor_.lastShownText()) setValueText(text);
    });
}

void EditableRegisterField::refreshOnDriveWorker() {
    // A field being written shows the write's read-back when it comes.
    if (isKilled() || !editor_.bound() || editor_.writing()) {
        showing_.answered();
        return;
    }
    resolveUnits();
    // The worker holds value types and the port only: the field may be gone when it runs.
    ZolmarPort* drive = &port_;
    auto stamp = std::make_shared<ReadingStamp>();
    auto answer = std::make_shared<FieldDriveResult>();
    auto epoch = std::make_shared<uint64_t>(0);
    runOnDriveWorker(
        handOff_,
        [drive, job = editor_.readJob(), stamp, answer, epoch] {
            // It stands in for the connect's read, which a late answer does not fail either.
            ZolmarPort::ReaskFailedReads reask;
            *epoch = registerViews().epoch();
            *stamp = ReadingStamp::start(job.regids);
            *answer = runFieldDriveJob(*drive, job);
        },
        [this, stamp, answer, epoch] {
            // A read that failed or that the line refuted leaves the field without a proven
            // value: the read-only cycles ask it again, as they ask a field the fill missed
            // (a notice without a value asked this read; what the field showed may be old).
            if (!answer->readings || !showReadings(*answer->readings, *stamp, *epoch)) showing_.lost();
            showing_.answered();
        });
}

bool EditableRegisterField::canCommit(bool checkChanged) const { return editor_.canCommit(controlText(), checkChanged); }

int EditableRegisterField::writeToDrive(bool checkChanged, std::function<void(int)> then) {
    const std::string typed = controlText();
    if (dependencies_.proven() || !port_.isOpen()) return writeText(typed, checkChanged, std::move(then));
    if (!editor_.canCommit(typed, checkChanged)) {
        if (then) then(FieldEditor::kNothingToWrite);
        return FieldEditor::kNothingToWrite;
    }
    // Composed only from the drive's values: the missing ones are read first, and the text
    // typed now is what is written then.
    ++waitingForValues_;
    auto carried = std::make_shared<std::function<void(int)>>(std::move(then));
    whenValuesProven(
        [this, typed, checkChanged, carried] {
            --waitingForValues_;
            writeText(typed, checkChanged, *carried);
        },
        [this, carried] {
            // Nothing was written; the typed text stays for the next Enter.
            --waitingForValues_;
            if (*carried) (*carried)(FieldEditor::kWriteFailed);
        });
    return FieldEditor::kWritePending;
}

int EditableRegisterField::writeText(const std::string& typed, bool checkChanged, std::function<void(int)> then) {
    resolveUnits();
    const std::string before = typed;
    std::string text = before;
    FieldEditor::WriteResult decided = FieldEditor::kNothingToWrite;
    std::optional<FieldEntry> entry = editor_.beginWrite(port_, text, checkChanged, decided);
    if (!entry) {
        if (text != before) ChangeValue(toWxString(text));
        if (then) then(decided);
        return decided;
    }
    // The worker holds value types and the port only: the field may be gone when it runs.
    ZolmarPort* drive = &port_;
    auto answer = std::make_shared<FieldDriveResult>();
    auto result = std::make_shared<int>(FieldEditor::kWritePending);
    FieldDriveJob job = entry->job;
    runOnDriveWorker(
        handOff_, [drive, job = std::move(job), answer] { *answer = runFieldDriveJob(*drive, job); },
        [this, entry = std::move(*entry), answer, result, before, then = std::move(then)] {
            std::string shown = before;
            bool refocus = false;
            *result = editor_.endWrite(port_, entry, *answer, shown, &refocus);
            if (answer->readings) {
                lastReadings_ = *answer->readings;
                showing_.proven(registerViews().epoch());
            }
            // Text typed while the write was on its way stays (the next commit writes it).
            if (controlText() == before && shown != before) ChangeValue(toWxString(shown));
            if (refocus) SetFocus();
            if (then) then(*result);
        });
    return *result;
}

std::optional<RegisterWrittenNotice> EditableRegisterField::commit(bool checkChanged) {
    resolveUnits();
    const std::string before = controlText();
    std::string text = before;
    std::optional<RegisterWrittenNotice> notice = editor_.commit(port_, text, checkChanged, asText(), asChars());
    if (text != before) ChangeValue(toWxString(text));
    return notice;
}

bool EditableRegisterField::typedInto() const { return controlText() != editor_.lastShownText(); }

bool EditableRegisterField::ignoreAfterFocusChange() { return focusGate_.ignore(this, clockNow()) && !typedInto(); }

void EditableRegisterField::onSetFocus(wxFocusEvent& event) {
    event.Skip();
    focusGate_.focusGained(this, clockNow());
}

void EditableRegisterField::onKillFocus(wxFocusEvent& event) {
    event.Skip();
    // A write that waits for the values it is composed from has the typed text already.
    if (isKilled() || waitingForValues_ > 0 || !editor_.commitOnFocusLoss(controlText())) return;
    // Posted, never processed here: the page may write, show a box or move the focus, none
    // of which may run inside the toolkit's focus-out handler.
    auto* committed = new wxCommandEvent(EVT_EDIT_COMMITTED, GetId());
    committed->SetEventObject(this);
    wxQueueEvent(GetParent(), committed);
}

ReadWriteText::ReadWriteText(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, WidgetLists* lists)
    : EditableRegisterField(parent, port, element, FieldEditor::Kind::Number, valueFormatOf(port, element)),
      WidgetCommonRegidList(element.regids) {
    lists_ = lists;
    if (lists_ != nullptr) {
        lists_->readWriteTexts.push_back(this);
        if (element.kind == kKindEditWriteRead) lists_->writeReadTexts.push_back(this);
    }
}

namespace {
// The element of a field built in code: one register in decimal at the given place.
MorvexSettingsGUIElement* plainFieldElement(const Regid& regid, const wxPoint& position, const wxSize& size) {
    auto* element = new MorvexSettingsGUIElement();
    element->kind = kKindEditWrite;
    element->regids.assign(regid);
    element->geometry.x = position.x;
    element->geometry.y = position.y;
    element->geometry.w = size.x;
    element->geometry.h = size.y;
    return element;
}
}  // namespace

// The field adopts the element it is handed (Dress::Plain).
ReadWriteText::ReadWriteText(wxWindow* parent, ZolmarPort& port, const Regid& regid, const wxPoint& position,
                             const wxSize& size, WidgetLists* lists)
    : EditableRegisterField(parent, port, *plainFieldElement(regid, position, size), FieldEditor::Kind::Number,
                            std::make_unique<RegisterValueFormat>(&port, regid, "0", "", "", kKindDecimal),
                            Dress::Plain),
      WidgetCommonRegidList(element_.regids) {
    lists_ = lists;
    if (lists_ != nullptr) lists_->readWriteTexts.push_back(this);
}

ReadWriteText::~ReadWriteText() = default;

bool ReadWriteText::incrementValue(int32_t steps, std::function<void(int)> then) {
    resolveUnits();
    std::optional<std::string> text = editor_.steppedText(steps, editor_.registers().units);
    if (!text) return false;
    SetFocus();
    ChangeValue(toWxString(*text));
    return writeToDrive(true, std::move(then)) != FieldEditor::kWriteFailed;
}

void ReadWriteText::setDisplayKind(int32_t kind) {
    if (format_ != nullptr) format_->setKind(kind);
}

int32_t ReadWriteText::displayKind() const { return format_ != nullptr ? format_->kind() : kKindDecimal; }

ReadWriteTextChars::ReadWriteTextChars(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                                       WidgetLists* lists)
    : EditableRegisterField(parent, port, element, FieldEditor::Kind::Characters, nullptr) {
    lists_ = lists;
    if (lists_ != nullptr) lists_->readWriteTextChars.push_back(this);
    if (lists_ != &getGlobalWidgetLists()) getGlobalWidgetLists().readWriteTextChars.push_back(this);
}

ReadWriteTextChars::~ReadWriteTextChars() {
    eraseFrom(getGlobalWidgetLists().readWriteTextChars, static_cast<ReadWriteTextChars*>(this));
}

// ---- finding fields and following writes ----

EditableRegisterField* findEditableFieldOfEvent(const wxEvent& event, const WidgetLists& lists,
                                                const WidgetLists* global) {
    const wxObject* object = event.GetEventObject();
    if (object == nullptr) return nullptr;
    for (const WidgetLists* searched : {&lists, global}) {
        if (searched == nullptr) continue;
        for (ReadWriteText* field : searched->readWriteTexts) {
            if (static_cast<const wxObject*>(field) == object) return field;
        }
        for (ReadWriteTextChars* field : searched->readWriteTextChars) {
            if (static_cast<const wxObject*>(field) == object) return field;
        }
    }
    return nullptr;
}

int32_t refreshReadWriteTextsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    int32_t refreshed = 0;
    for (ReadWriteText* field : lists.readWriteTexts) {
        // The writer is a text field, or a control a page wrote through (a scaled field).
        if (field == notice.writerTextField || static_cast<const void*>(field) == notice.writerWidget ||
            !textFieldFollows(field->regids(), notice))
            continue;
        field->followNotice(notice);
        ++refreshed;
    }
    return refreshed;
}

int32_t refreshReadWriteTextCharsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    int32_t refreshed = 0;
    for (ReadWriteTextChars* field : lists.readWriteTextChars) {
        if (field == notice.writerCharsField || !textFieldFollows(field->editor().registers().regids, notice))
            continue;
        field->followNotice(notice);
        ++refreshed;
    }
    return refreshed;
}

int32_t refreshReadOnlyTextsOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    int32_t refreshed = 0;
    for (ReadOnlyText* field : lists.readOnlyTexts) {
        RegidList first;
        first.assign(field->regids().at(0));
        if (!textFieldFollows(first, notice)) continue;
        field->followNotice(notice);
        ++refreshed;
    }
    return refreshed;
}
