#include "pages/wx/DriveStatusBar.h"

#include "pages/wx/SpeedScaleRead.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "pages/DriveStatusValues.h"
#include "pages/TestBoxEntry.h"
#include "settings/BitListText.h"
#include "settings/CaptionFlags.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/OscilloscopeService.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/DriveWorker.h"
#include "widgets/RegisterValueFormat.h"
#include "widgets/WidgetRegisterIO.h"
#include "widgets/ShellServices.h"
#include "widgets/WindowScaling.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/WindowLabelTarget.h"
#include "widgets/wx/WxText.h"

#include <wx/dcclient.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kSpeedScaleRegister = 0xce;
constexpr int32_t kSpeedLimitRegister = 0x34;
constexpr int32_t kCurrentAt200Register = 0xd9;
constexpr int32_t kDeviceCurrentRegister = 0xc6;
constexpr int32_t kClearErrorsRegister = 0x8e;
constexpr int32_t kPresetRegister = 0x7a;
constexpr int32_t kCalibRegister = 0x78;
constexpr const char* kUnitsDefault = "  ";

void showError(const std::string& text) {
    messageFunction(text, TranslateString("Error"), kMessageErrorStyle);
}

bool readRegister(ZolmarPort& port, int32_t id, int32_t& value) { return readRegisterNumber(port, Regid(id), value, false); }

// The caption of a row: a static text translated, default style.
wxStaticText* caption(wxWindow* parent, const char* key) {
    return createStaticText(parent, TranslateString(key), wxDefaultPosition, wxDefaultSize);
}

}  // namespace

DriveStatusBar::DriveStatusBar(wxWindow* parent, const BuiltInPageContext& context, const wxSize& size,
                               bool fixedSize)
    : BuiltInPage(parent, context, Kind::StatusBar, kPageFeedback, "Feedback") {
    SetName("DriveStatusBar");
    // The override elements shape the bar's own widgets: set aside before the described items
    // are made, so that none of them also becomes a widget of its own.
    reserveOverrides();
    // The bar has no picture of its own; a background line of its block may give one.
    beginConstruction("");
    SetSize(size);

    auto* main = new wxBoxSizer(wxVERTICAL);
    main->Add(buildSpeedBox(), 0, wxEXPAND | wxALL, 2);
    main->Add(buildCurrentBox(), 0, wxEXPAND | wxALL, 2);
    if (wxWindow* leds = buildLedGroups()) main->Add(leds, 0, wxALL, 2);
    main->Add(buildMessageBox("Warnings", warnings_), 0, wxEXPAND | wxALL, 2);
    wxSizer* errorsBox = buildMessageBox("Errors", errors_);
    MorvexSettingsGUIElement* clearLook = takeOverride(kKindButton, "Errors Clear errors");
    clearErrors_ = new wxButton(this, wxID_ANY, toWxString(TranslateString("Clear errors")), wxDefaultPosition,
                                wxDefaultSize, wxBU_EXACTFIT);
    wxFont smaller = GetFont();
    smaller.SetPointSize(std::max(1, smaller.GetPointSize() - 1));
    clearErrors_->SetFont(smaller);
    setToolTipText(clearErrors_, TranslateString("Tooltip Button Clear errors"));
    applyOverrideLook(clearLook, clearErrors_, false);  // its look only
    errorsBox->Add(clearErrors_, 0, wxALL, 2);
    main->Add(errorsBox, 0, wxEXPAND | wxALL, 2);
    main->Add(buildTestBox(), 0, wxEXPAND | wxALL, 2);

    if (MorvexSettingsGUIElement* others = takeOverride(kKindStaticBox, "FeedbackOthers");
        others != nullptr && others->geometry.h > 0) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, toWxString(TranslateString(others->label)));
        const int32_t width = std::max(0, others->geometry.w - 10);
        box->Add(new wxPanel(box->GetStaticBox(), wxID_ANY, wxDefaultPosition,
                             wxSize(width, std::max(0, others->geometry.h - 10)), wxTAB_TRAVERSAL | wxNO_BORDER,
                             "panel"));
        main->Add(box, 0, wxALL, 2);
    }

    SetSizer(main);
    // The main window's sizer gives the bar its minimum size: the settings' size when fixed,
    // else at least that size and whatever the contents need.
    if (fixedSize) {
        SetMinSize(size);
        SetSize(size);
        Layout();
    } else {
        const wxSize needed = main->GetMinSize();
        SetMinSize(wxSize(std::max(size.x, needed.x), std::max(size.y, needed.y)));
        Fit();
    }

    // Placed before the page records its children's places for scaling.
    if (fixedSize) applyOverridePositions();
    // The bar has placed its LED groups in its own column; the base would place them again.
    PageDescription& items = describedItems();
    std::vector<std::string> bitLists;
    bitLists.swap(items.bitListTexts);
    endConstruction();
    bitLists.swap(items.bitListTexts);
    designedSize_ = GetMinSize();
    // The bar has no selected field (nothing to step): a described display that has the
    // keyboard focus is still read by the status cycle.
    Unbind(wxEVT_CHILD_FOCUS, &DriveStatusBar::onChildFocus, static_cast<BuiltInPage*>(this));
    // The LED groups draw their LEDs themselves, inside the bar's LED panel: their elements'
    // pictures painted on the bar would stand as stray LEDs at the top of it.
    for (const auto& picture : elementPictures(items)) {
        const auto& groups = items.bitListElements;
        if (std::find(groups.begin(), groups.end(), picture.first) == groups.end()) pictures_.push_back(picture);
    }
    if (fixedSize) {
        // The bar keeps the places it was given; a layout on a size event would undo them.
        SetAutoLayout(false);
    }
    Unbind(wxEVT_PAINT, &DriveStatusBar::onPaint, static_cast<BuiltInPage*>(this));
    Bind(wxEVT_PAINT, &DriveStatusBar::paintBar, this);

    buildTestTypes();
    // The entries show a raw 0 from the start. Its units depend on the register definitions
    // of the drive's firmware: before any firmware is known (the definitions would be looked up
    // for none) it shows without units, and the first full refresh applies them.
    if (port().firmwareVersion() != 0) {
        followFirmware();
    } else {
        testValue_->ChangeValue("0");
        position_->ChangeValue("0");
    }
    setOnlineControls(false);

    Bind(wxEVT_COMBOBOX, &DriveStatusBar::onTestTypeSelected, this);
}

DriveStatusBar::~DriveStatusBar() { handOff_.close(); }

void DriveStatusBar::setScaleChildren(float x, float y) {
    // The main window's sizer gives the bar its minimum size: it grows with the bar's windows.
    const wxSize scaled(scaleCoordinate(designedSize_.x, x), scaleCoordinate(designedSize_.y, y));
    SetMinSize(scaled);
    SetSize(scaled);
}

// ---- building ----

namespace {

// The elements of the bar's block that shape its own widgets: kind and name.
struct OverrideName {
    int32_t kind;
    const char* name;
};
const OverrideName kOverrideNames[] = {
    {kKindEditRead, "SPEED RPM"},     {kKindEditRead, "SPEED NUM"},      {kKindGauge, "SPEED GAUGE"},
    {kKindEditRead, "CURRENT A rms"}, {kKindEditRead, "CURRENT NUM"},    {kKindGauge, "CURRENT GAUGE"},
    {kKindEditRead, "Warnings"},      {kKindEditRead, "Errors"},         {kKindButton, "Errors Clear errors"},
    {kKindStaticBox, "Test"},         {kKindDropDown, "Test Type"},      {kKindEditWrite, "Test Speed"},
    {kKindButton, "Test +"},          {kKindButton, "Test O"},           {kKindButton, "Test -"},
    {kKindEditWrite, "Test Position"}, {kKindButton, "Test Dest"},       {kKindButton, "Test Preset"},
    {kKindButton, "Test Calib"},      {kKindStaticBox, "FeedbackOthers"},
};

}  // namespace

void DriveStatusBar::reserveOverrides() {
    for (const OverrideName& wanted : kOverrideNames) {
        for (const auto& owned : describedItems().elements) {
            MorvexSettingsGUIElement& element = *owned;
            if (element.used || element.kind != wanted.kind || element.label != wanted.name) continue;
            element.used = true;  // written to the dumps when the bar takes it
            reserved_.push_back(&element);
            break;
        }
    }
}

MorvexSettingsGUIElement* DriveStatusBar::takeOverride(int32_t kind, const std::string& name) {
    const int32_t options = settings().outputOptions;
    for (auto it = reserved_.begin(); it != reserved_.end(); ++it) {
        MorvexSettingsGUIElement& element = **it;
        if (element.kind != kind || element.label != name) continue;
        reserved_.erase(it);
        element.markUsed(true);
        if (options & 0x04) logPrintf("INFO  override found %s\n", element.sourceText.c_str());
        return &element;
    }
    if (options & 0x08)
        logPrintf("INFO  override not found item=%s label=\"%s\"\n", elementKindName(kind).c_str(), name.c_str());
    return nullptr;
}

wxSize DriveStatusBar::overrideSize(const MorvexSettingsGUIElement* element, const wxSize& size) const {
    wxSize result = size;
    if (element == nullptr) return result;
    if (element->geometry.w > 0) result.x = element->geometry.w;
    if (element->geometry.h > 0) result.y = element->geometry.h;
    return result;
}

long DriveStatusBar::overrideStyle(const MorvexSettingsGUIElement* element, long style) const {
    return element != nullptr && !element->style.empty() ? parseStyleModifiers(element->style, style) : style;
}

void DriveStatusBar::applyOverrideLook(const MorvexSettingsGUIElement* element, wxWindow* window, bool placeable) {
    if (element == nullptr) return;
    applyLook(*element, window, true);
    if (placeable && element->hasPosition()) placed_.push_back({element, window});
}

wxWindow* DriveStatusBar::overrideWindow(const std::string& name) const {
    for (const auto& [element, window] : placed_) {
        if (element->label == name) return window;
    }
    return wxWindow::FindWindowByName(toWxString(name), const_cast<DriveStatusBar*>(this));
}

// With a fixed size the description lays the bar out: an override's position (relative to the
// window its parent text names, unless that text starts with "!pos!" or "!posnone!") replaces
// where the sizers put the widget; a coordinate not given keeps the sizers' one. A message
// box's frame and an entry's units label go with their control.
void DriveStatusBar::applyOverridePositions() {
    for (const auto& [element, window] : placed_) {
        const wxPoint laid = window->GetPosition();
        wxPoint at(element->geometry.x != ElementGeometry::kNotGiven ? element->geometry.x : laid.x,
                   element->geometry.y != ElementGeometry::kNotGiven ? element->geometry.y : laid.y);
        if (!element->parent.empty()) {
            const CaptionFlags parent(element->parent);
            wxWindow* base = parent.autoLayout ? overrideWindow(parent.caption) : nullptr;
            if (base != nullptr && base != window) at += base->GetPosition();
        }
        // The sizers may have stretched the window; the override's size holds where given.
        const wxSize size = overrideSize(element, window->GetSize());
        window->SetSize(at.x, at.y, size.x, size.y);
        for (const auto& [text, frame] : messageFrames_) {
            if (text == window) frame->SetSize(at.x - 7, at.y - 16, size.x + 14, size.y + 21);
        }
        for (const auto& [entry, label] : unitsLabels_) {
            if (entry == window) label->Move(at.x + size.x + 2, at.y);
        }
    }
}

wxSizer* DriveStatusBar::buildSpeedBox() {
    return buildMeterBox("SPEED", "RPM", speedText_, speedRaw_, "100%", [this](const wxSize& size) {
        speedGauge_ = new GaugeWithBar(this, kSpeedGaugeRange, 64.0, wxDefaultPosition, size, true, nullptr);
        return speedGauge_;
    });
}

wxSizer* DriveStatusBar::buildCurrentBox() {
    return buildMeterBox("CURRENT", "A rms", currentText_, currentRaw_, "200%", [this](const wxSize& size) {
        currentGauge_ = new GaugeWidget(this, kCurrentGaugeRange, wxDefaultPosition, size, true, nullptr);
        return currentGauge_;
    });
}

// The SPEED and CURRENT boxes: a large value text, the raw register words in half its size
// and a gauge, each with its override from the description ("<title> <caption>", "<title>
// NUM", "<title> GAUGE").
wxSizer* DriveStatusBar::buildMeterBox(const std::string& title, const std::string& valueCaption,
                                       wxStaticText*& valueText, wxStaticText*& rawText,
                                       const std::string& gaugeCaption,
                                       const std::function<GaugeWidget*(const wxSize&)>& makeGauge) {
    auto* box = new wxStaticBoxSizer(new wxStaticBox(this, wxID_ANY, toWxString(TranslateString(title)),
                                                     wxDefaultPosition, wxDefaultSize, 0, "groupBox"),
                                     wxVERTICAL);
    const long textStyle = wxBORDER_SUNKEN | wxST_NO_AUTORESIZE;
    int largeSize = 0;
    auto addTextRow = [&](const std::string& rowCaption, const char* initial, bool large) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(caption(this, rowCaption.c_str()), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
        MorvexSettingsGUIElement* element = takeOverride(kKindEditRead, title + " " + rowCaption);
        auto* text = newStaticText(this, initial, wxDefaultPosition, overrideSize(element, wxSize(70, 30)),
                                   overrideStyle(element, textStyle));
        wxFont font = text->GetFont();
        if (large) largeSize = font.GetPointSize() + 8;
        font.SetPointSize(large ? largeSize : std::max(1, largeSize / 2));
        text->SetFont(font);
        applyOverrideLook(element, text);
        // The designed box, grown where the font needs more: a value cut at the bottom or
        // the right shows digits that cannot be read. A size the description gives holds.
        if (element == nullptr || element->geometry.h <= 0) {
            const wxString widest = large ? " -0000.0" : " 0xffff\n -00000";
            wxSize size = text->GetSize();
            wxClientDC dc(text);
            dc.SetFont(text->GetFont());
            size.IncTo(dc.GetMultiLineTextExtent(widest) + wxSize(6, 4));  // and the sunken frame
            text->SetMinSize(size);
            text->SetSize(size);
        }
        row->Add(text, 0);
        box->Add(row, 0, wxBOTTOM, 2);
        return text;
    };
    valueText = addTextRow(valueCaption, kNoValueText, true);
    rawText = addTextRow("NUM", kNoRawText, false);

    auto* gaugeRow = new wxBoxSizer(wxHORIZONTAL);
    MorvexSettingsGUIElement* element = takeOverride(kKindGauge, title + " GAUGE");
    // Empty until the first value arrives: a filled bar beside "-" reads as a value.
    GaugeWidget* gauge = makeGauge(overrideSize(element, wxSize(115, 15)));
    gauge->setValue(0, false);
    applyOverrideLook(element, gauge);
    gaugeRow->Add(gauge, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 2);
    gaugeRow->Add(caption(this, gaugeCaption.c_str()), 0, wxALIGN_CENTER_VERTICAL);
    box->Add(gaugeRow, 0);
    return box;
}

// The LED groups stand at pixel positions of their own; they go into one panel that the
// sizer places, in columns as their texts say (three columns of sixteen LEDs stacked would make
// the bar taller than most screens).
wxWindow* DriveStatusBar::buildLedGroups() {
    PageDescription& items = describedItems();
    if (items.bitListTexts.empty()) return nullptr;
    auto* panel = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER,
                              "panel");
    createBitListGroups(panel, port(), items, *this);
    wxRect covered;
    for (AnAusAnzeigeList* group : ledLists)
        if (group->groupBox() != nullptr) covered.Union(group->groupBox()->GetRect());
    ledPanel_ = panel;
    panel->SetMinSize(wxSize(covered.GetRight() + 1, covered.GetBottom() + 1));
    return panel;
}

wxSizer* DriveStatusBar::buildMessageBox(const char* title, wxTextCtrl*& text) {
    auto* frame = new wxStaticBox(this, wxID_ANY, toWxString(TranslateString(title)), wxDefaultPosition,
                                  wxDefaultSize, 0, "groupBox");
    auto* box = new wxStaticBoxSizer(frame, wxVERTICAL);
    MorvexSettingsGUIElement* look = takeOverride(kKindEditRead, title);
    const long style = wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH | wxHSCROLL;
    text = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, overrideSize(look, wxSize(155, 50)),
                          overrideStyle(look, style), wxDefaultValidator, "text");
    messageFrames_.emplace_back(text, frame);
    applyOverrideLook(look, text);
    box->Add(text, 1, wxEXPAND);
    return box;
}

wxButton* DriveStatusBar::addButton(wxSizer* row, const char* label, const char* overrideName, const wxSize& size,
                                    const char* toolTip) {
    MorvexSettingsGUIElement* look = takeOverride(kKindButton, overrideName);
    auto* button = new wxButton(this, wxID_ANY, toWxString(TranslateString(label)), wxDefaultPosition,
                                overrideSize(look, size), overrideStyle(look, wxBU_EXACTFIT));
    setToolTipText(button, TranslateString(toolTip));
    applyOverrideLook(look, button);
    row->Add(button, 0, wxLEFT, 1);
    return button;
}

wxTextCtrl* DriveStatusBar::addEntry(wxSizer* row, const char* overrideName, const char* initial,
                                     const char* toolTip, wxStaticText*& unitsLabel) {
    MorvexSettingsGUIElement* look = takeOverride(kKindEditWrite, overrideName);
    auto* entry = new wxTextCtrl(this, wxID_ANY, initial, wxDefaultPosition, overrideSize(look, wxSize(65, 19)),
                                 overrideStyle(look, wxBORDER_SUNKEN | wxTE_PROCESS_ENTER), wxDefaultValidator,
                                 "text");
    setToolTipText(entry, TranslateString(toolTip));
    row->Add(entry, 0, wxALIGN_CENTER_VERTICAL);
    unitsLabel = createStaticText(this, kUnitsDefault, wxDefaultPosition, wxSize(25, 21));
    unitsLabels_.emplace_back(entry, unitsLabel);
    applyOverrideLook(look, entry);
    row->Add(unitsLabel, 0, wxALIGN_CENTER_VERTICAL | wxLEFT, 2);
    return entry;
}

wxSizer* DriveStatusBar::buildTestBox() {
    MorvexSettingsGUIElement* boxLook = takeOverride(kKindStaticBox, "Test");
    auto* staticBox = new wxStaticBox(this, wxID_ANY, toWxString(TranslateString("Test")), wxDefaultPosition,
                                      wxDefaultSize, 0, "groupBox");
    applyOverrideLook(boxLook, staticBox);
    auto* box = new wxStaticBoxSizer(staticBox, wxVERTICAL);

    MorvexSettingsGUIElement* typeLook = takeOverride(kKindDropDown, "Test Type");
    testType_ = createComboBox(this, wxID_ANY, "", wxDefaultPosition, overrideSize(typeLook, wxSize(70, 21)), {},
                               overrideStyle(typeLook, 0));
    setToolTipText(testType_, TranslateString("Tooltip Test Type"));
    applyOverrideLook(typeLook, testType_);
    box->Add(testType_, 0, wxEXPAND | wxBOTTOM, 2);

    auto* speedRow = new wxBoxSizer(wxHORIZONTAL);
    testValue_ = addEntry(speedRow, "Test Speed", "500", "Tooltip Test Speed", testUnits_);
    plus_ = addButton(speedRow, "+", "Test +", wxSize(30, 21), "Tooltip Button Test +");
    stop_ = addButton(speedRow, "O", "Test O", wxSize(25, 21), "Tooltip Button Test Stop");
    minus_ = addButton(speedRow, "-", "Test -", wxSize(30, 21), "Tooltip Button Test -");
    box->Add(speedRow, 0, wxBOTTOM, 2);

    box->Add(caption(this, "Position"), 0, wxBOTTOM, 2);

    auto* positionRow = new wxBoxSizer(wxHORIZONTAL);
    position_ = addEntry(positionRow, "Test Position", "0", "Tooltip Test Position", positionUnits_);
    wxFont smaller = position_->GetFont();
    smaller.SetPointSize(std::max(1, GetFont().GetPointSize() - 1));
    position_->SetFont(smaller);
    dest_ = addButton(positionRow, "Dest", "Test Dest", wxSize(30, 21), "Tooltip Button Test Dest.");
    preset_ = addButton(positionRow, "P.", "Test Preset", wxSize(25, 21), "Tooltip Button Test Preset");
    calib_ = addButton(positionRow, "Calib", "Test Calib", wxSize(30, 21), "Tooltip Button Test Calib.");
    box->Add(positionRow, 0);

    addRegisterDependentLabel(testUnits_, Regid(0), kUnitsDefault);
    addRegisterDependentLabel(positionUnits_, Regid(kPositionRegister), kUnitsDefault);
    return box;
}

void DriveStatusBar::buildTestTypes() {
    for (int32_t n = 0; n <= 99; ++n) {
        const std::string key = stringPrintf("FEEDBACK_TEST_%d", n);
        std::string text;
        if (lookupTranslation(key, text) && text != key) addTestType(text, testType_);
    }
    if (testTypes_.empty()) {
        addTestType(builtInTorqueTestText(), testType_);
        addTestType(builtInSpeedTestText(), testType_);
    }
    selectSpeedTest();
}

void DriveStatusBar::resolveTestUnits() {
    for (TestType& test : testTypes_) {
        const int32_t system = test.type.unitsSystem == -1 ? getUnitsSystemIndex() : test.type.unitsSystem;
        test.units.invalidate();
        const MorvexSettingsUnits* found = nullptr;
        if (!test.type.unitName.empty())
            found = test.units.getByName(test.type.unitName, system, !port().isUnsigned(test.type.regid));
        if (found == nullptr) {
            test.units.invalidate();
            test.units.getById(test.type.regid, port(), system);
        }
    }
}

void DriveStatusBar::followFirmware() {
    const int32_t firmware = port().firmwareVersion();
    if (firmware == unitsFirmware_) return;
    unitsFirmware_ = firmware;
    resolveTestUnits();
    applyTestUnits();
    applyPositionUnits();
}

// ---- the Test box ----

bool DriveStatusBar::addTestType(const std::string& text, wxComboBox* box) {
    FeedbackTestType type = FeedbackTestType::parse(text);
    if (!type.hasRegister()) return false;
    if (box != nullptr && type.name.empty()) return false;
    if (box != nullptr) {
        bool firstShown = comboBoxGetCount(box) > 0;
        comboBoxAppendValue(box, type.name, int32_t(type.regid.code32()), false, firstShown);
    }
    testTypes_.push_back({std::move(type), UnitsCache()});
    return true;
}

int32_t DriveStatusBar::selectedIndex() const {
    const int32_t index = comboBoxGetSelection(testType_);
    return index < 0 || size_t(index) >= testTypes_.size() ? -1 : index;
}

const DriveStatusBar::TestType* DriveStatusBar::selectedTestType() const {
    const int32_t index = selectedIndex();
    return index < 0 ? nullptr : &testTypes_[size_t(index)];
}

DriveStatusBar::TestType* DriveStatusBar::selectedType() {
    const int32_t index = selectedIndex();
    return index < 0 ? nullptr : &testTypes_[size_t(index)];
}

const MorvexSettingsUnits* DriveStatusBar::unitsOf(TestType& test) {
    // The cache answers what the last resolution found (none before the first one).
    return test.units.getById(test.type.regid, port(), test.units.key());
}

void DriveStatusBar::selectSpeedTest() {
    const int32_t index = comboBoxFindText(testType_, TranslateString("Speed"));
    // A description may name no type "Speed": the first one then, so that "O" always stops
    // the type shown rather than nothing.
    if (index >= 0) comboBoxSelectIndex(testType_, index);
    else if (comboBoxGetCount(testType_) > 0 && comboBoxGetSelection(testType_) < 0) comboBoxSelectIndex(testType_, 0);
}

void DriveStatusBar::returnToSpeedTest() {
    const int32_t before = selectedIndex();
    selectSpeedTest();
    // A selection made in code sends no event: the entry takes the speed type's units here.
    if (selectedIndex() != before) applyTestUnits();
}

void DriveStatusBar::applyTestUnits() {
    TestType* selected = selectedType();
    const Regid regid = selected != nullptr ? selected->type.regid : Regid(0);
    UnitsCache portUnits;
    const MorvexSettingsUnits* units = selected != nullptr ? unitsOf(*selected)
                                                           : portUnits.getForPort(regid, port(), getUnitsSystemIndex());
    RegisterDependentLabels& labels = getRegisterDependentLabels();
    labels.retarget(testUnits_, regid, kUnitsDefault, nullptr);
    for (const auto& label : labels.labels()) {
        if (label->owner == testUnits_) setRegisterDependentLabelText(units, *label);
    }
    RegisterValueFormat format(&port(), regid, "0", "", "0", kKindDecimal);
    testValue_->ChangeValue(toWxString(format.format(0, 0, units)));
}

void DriveStatusBar::applyPositionUnits() {
    const Regid regid(kPositionRegister);
    positionUnitsCache_.invalidate();
    const MorvexSettingsUnits* units = positionUnitsCache_.getForPort(regid, port(), getUnitsSystemIndex());
    for (const auto& label : getRegisterDependentLabels().labels()) {
        if (label->owner == positionUnits_) setRegisterDependentLabelText(units, *label);
    }
    RegisterValueFormat format(&port(), regid, "0", "", "0", kKindDecimal);
    position_->ChangeValue(toWxString(format.format(0, 0, units)));
}

bool DriveStatusBar::checkTestValue(const std::string& text, int64_t& value, TestType& type) {
    value = 0;
    if (!type.type.hasRegister()) return false;
    const std::optional<int64_t> entered =
        readTestEntry(text, type.type.regid, port(), unitsOf(type), TranslateString(type.type.parseErrorText));
    if (!entered) return false;
    value = *entered;
    if (type.type.inRange(value)) return true;
    showError(TranslateString(type.type.rangeErrorText));
    return false;
}

bool DriveStatusBar::checkPositionValue(const std::string& text, int64_t& value, const Regid& regid) {
    value = 0;
    UnitsCache cache;
    const MorvexSettingsUnits* units = cache.getForPort(regid, port(), getUnitsSystemIndex());
    const std::optional<int64_t> entered =
        readTestEntry(text, regid, port(), units, TranslateString("Wrong value for Test position!"));
    if (!entered) return false;
    value = *entered;
    return true;
}

void DriveStatusBar::writeTestRegister(const Regid& regid, int32_t value, std::function<void()> written) {
    ZolmarPort* drive = &port();
    const int32_t priority = settings().statusBarTestLockPriority;
    auto ok = std::make_shared<bool>(false);
    runOnDriveWorker(
        handOff_, [drive, regid, value, priority, ok] { *ok = drive->writeRegisterLocked(regid, value, true, priority); },
        [regid, ok, written = std::move(written)] {
            if (!*ok) return;
            // Every field, check box and lamp of the register follows the Test box's write.
            if (ShellServices* shell = getShellServices()) shell->notifyRegisterWritten(regid, nullptr);
            if (written) written();
        });
}

wxButton* DriveStatusBar::testButton(char which) const {
    switch (which) {
        case '+': return plus_;
        case 'O': return stop_;
        case '-': return minus_;
        case 'D': return dest_;
        case 'P': return preset_;
        case 'C': return calib_;
        default: return nullptr;
    }
}

void DriveStatusBar::onButton(wxCommandEvent& event) {
    wxObject* source = event.GetEventObject();
    const wxButton* own[] = {plus_, stop_, minus_, dest_, preset_, calib_, clearErrors_};
    if (std::find(std::begin(own), std::end(own), source) == std::end(own)) {
        // The on/off buttons of the described items.
        BuiltInPage::onButton(event);
        return;
    }
    if (!port().isOpen()) {
        showError(TranslateString("Drive is not online!"));
        return;
    }
    stopOscilloscopeStepGenerator();
    const std::string entry = toStdString(testValue_->GetValue());
    if (source == plus_ || source == minus_) {
        TestType* selected = selectedType();
        int64_t value = 0;
        if (selected == nullptr || !checkTestValue(entry, value, *selected)) return;
        if (source == minus_) value = -value;
        if (const std::optional<int32_t> written = testValueToWrite(value, selected->type.regid, port())) {
            // Noted before the write: a box that its failure opens stops it, as a value may have arrived.
            testMotion_.written(selected->type.regid, *written);
            updateTestHalt();
            writeTestRegister(selected->type.regid, *written);
        }
    } else if (source == stop_) {
        const TestType* selected = selectedType();
        if (selected == nullptr) {
            showError(TranslateString("No test type selected!"));
            return;
        }
        const Regid regid = selected->type.regid;
        writeTestRegister(regid, 0, [this, regid] {
            testMotion_.written(regid, 0);
            updateTestHalt();
        });
    } else if (source == dest_ || source == preset_) {
        if (source == dest_) returnToSpeedTest();
        const Regid target(source == dest_ ? kPositionRegister : kPresetRegister);
        int64_t value = 0;
        if (!checkPositionValue(toStdString(position_->GetValue()), value, target)) return;
        if (const std::optional<int32_t> written = testValueToWrite(value, target, port()))
            writeTestRegister(target, *written);
    } else if (source == calib_) {
        returnToSpeedTest();
        writeTestRegister(Regid(kCalibRegister), 0);
    } else if (source == clearErrors_) {
        port().clearErrorText();
        port().clearInfoText();
        writeTestRegister(Regid(kClearErrorsRegister), -1);
    }
}

namespace {

// A Test box register set back at rest, on the drive worker; quiet: a stop raises no box.
void writeTestZero(ZolmarPort* drive, const Regid& regid, int32_t priority) {
    if (drive->isOpen()) drive->writeRegisterLocked(regid, 0, false, priority);
}

}  // namespace

void DriveStatusBar::stopMotion() {
    ZolmarPort* drive = &port();
    const int32_t priority = settings().statusBarTestLockPriority;
    for (const Regid& regid : testMotion_.takeMoving()) {
        runOnDriveWorker(handOff_, [drive, regid, priority] { writeTestZero(drive, regid, priority); });
    }
    updateTestHalt();
}

void DriveStatusBar::updateTestHalt() {
    if (!testMotion_.moving()) {
        testHalt_.clear();
        return;
    }
    testHalt_.set([drive = &port(), moving = testMotion_.movingRegisters(), priority = settings().statusBarTestLockPriority] {
        for (const Regid& regid : moving) writeTestZero(drive, regid, priority);
    });
}

void DriveStatusBar::onTestTypeSelected(wxCommandEvent& event) {
    if (event.GetEventObject() != testType_) {
        event.Skip();
        return;
    }
    applyTestUnits();
}

void DriveStatusBar::setOnlineControls(bool online) {
    for (wxWindow* window : std::initializer_list<wxWindow*>{testValue_, position_, plus_, stop_, minus_, dest_,
                                                             preset_, calib_, clearErrors_}) {
        window->Enable(online);
    }
    if (!online) showNoDriveValues();
}

void DriveStatusBar::showNoDriveValues() {
    // Offline the last reading is no longer the drive's: a speed or a lit "Enable" would
    // read as the state of a drive that may since have stopped or been switched off.
    for (wxStaticText* value : {speedText_, currentText_}) setTextIfChanged(value, kNoValueText);
    for (wxStaticText* raw : {speedRaw_, currentRaw_}) setTextIfChanged(raw, kNoRawText);
    speedGauge_->setValue(0, false);
    currentGauge_->setValue(0, false);
    for (AnAusAnzeigeList* group : ledLists) group->showNoValue();
    // The error word's warnings and errors go too; what the connection said (why it ended) stays.
    errorWord_ = 0;
    const ErrorWordTexts texts = errorWordTexts(errorWord_, connectionText_, statusBitTexts());
    setBoxText(warnings_, warningsShown_, texts.warnings);
    setBoxText(errors_, errorsShown_, texts.errors);
    lastPosted_.forget();
}

bool DriveStatusBar::refreshUnits(int32_t unitsMode) {
    if (unitsFirmware_ != kUnitsUnresolved) {
        resolveTestUnits();
        applyTestUnits();
        applyPositionUnits();
    }
    return BuiltInPage::refreshUnits(unitsMode);
}

// ---- the refresh ----

bool DriveStatusBar::updateAll(int32_t commErrorCount) {
    if (!port().isOpen()) return false;
    // Each scale is taken through the hand-off as every reading is shown: only once the line
    // proved it, so that a repeated or late answer never scales the speed or the current (a
    // doubted one leaves its scale unknown, and the value it scales shows no value).
    int32_t value = 0;
    if (!readRegister(port(), kSpeedScaleRegister, value)) return false;
    handOff_.runHereOrPost([this, value] { speedScale_ = value; });
    if (!readRegister(port(), kSpeedLimitRegister, value)) return false;
    handOff_.runHereOrPost([this, marker = speedMarkerOfRaw(value)] { setSpeedMarker(marker); });
    if (!readRegister(port(), kCurrentAt200Register, value)) return false;
    handOff_.runHereOrPost([this, value] { currentAt200_ = value; });
    if (!readRegister(port(), kDeviceCurrentRegister, value)) return false;
    handOff_.runHereOrPost([this, value] { deviceCurrent_ = value; });
    handOff_.runHereOrPost([this] { followFirmware(); });
    // The described items read after connecting (on a worker they are shown by finishUpdateAll).
    if (!BuiltInPage::updateAll(commErrorCount)) return false;
    return updateStatus(commErrorCount);
}

bool DriveStatusBar::updateStatus(int32_t commErrorCount) {
    if (!port().isOpen()) return false;
    StatusReading reading;
    const uint32_t count = uint32_t(std::max(commErrorCount, 0));
    postConnectionState(count, reading);
    if (count != 0) postConnectionState(count, reading);
    for (AnAusAnzeigeList* group : ledLists) {
        if (!group->readValue()) {
            handOver(reading);
            return false;
        }
    }
    int32_t value = 0;
    if (!readRegister(port(), kSpeedRegister, value)) {
        handOver(reading);
        return false;
    }
    reading.speed = value;
    if (!readRegister(port(), kCurrentRegister, value)) {
        handOver(reading);
        return false;
    }
    reading.current = value;
    // The described items read here and show their readings with the rest of the cycle; the
    // field being edited is left alone.
    if (!describedItems().frozen) {
        reading.described = true;
        if (!readWidgetsForCycle(describedLists(), selection().selected())) {
            handOver(reading);
            return false;
        }
    }
    handOver(reading);
    return true;
}

bool DriveStatusBar::postConnectionState(uint32_t count, StatusReading& reading) {
    static const std::string noReply = TranslateString(kNoReplyText);
    static const std::string noCom = TranslateString(kNoComText);
    ErrorWordRead read = ErrorWordRead::PortClosed;
    uint32_t word = 0;
    if (port().isOpen()) {
        int32_t value = 0;
        read = readRegister(port(), kErrorWordRegister, value) ? ErrorWordRead::Read : ErrorWordRead::Failed;
        if (read == ErrorWordRead::Read) word = uint32_t(value);
    }
    // A communication error that a later read recovered from is no fault of the drive: only
    // what the line has not recovered from stands here.
    const std::string text = driveConnectionText(read, count, port().unrecoveredErrorText(), noReply, noCom);
    if (lastPosted_.takeIfChanged(word, text)) reading.errors = StatusReading::Errors{word, text};
    return true;
}

void DriveStatusBar::handOver(const StatusReading& reading) {
    handOff_.runHereOrPost([this, reading] { showStatus(reading); });
}

bool DriveStatusBar::setTextIfChanged(wxStaticText* label, const std::string& text) {
    if (!setLabelTextIfChanged(label, text)) return false;
    ++textRepaints_;
    return true;
}

void DriveStatusBar::setBoxText(wxTextCtrl* box, std::string& shown, const std::string& text) {
    if (text == shown) return;
    shown = text;
    box->Clear();
    box->ChangeValue(toWxString(text));
    ++textRepaints_;
}

void DriveStatusBar::showStatus(const StatusReading& reading) {
    if (reading.errors) {
        errorWord_ = reading.errors->word;
        connectionText_ = reading.errors->connectionText;
        const ErrorWordTexts texts = errorWordTexts(errorWord_, connectionText_, statusBitTexts());
        setBoxText(warnings_, warningsShown_, texts.warnings);
        setBoxText(errors_, errorsShown_, texts.errors);
    }
    if (reading.speed) {
        const SpeedDisplay display = speedDisplay(kSpeedRegister, speedScale_.load(), *reading.speed);
        setTextIfChanged(speedRaw_, display.rawText);
        setTextIfChanged(speedText_, display.speedText);
        speedGauge_->setValue(display.gauge, false);
    }
    if (reading.current) {
        const CurrentDisplay display =
            currentDisplay(kCurrentRegister, deviceCurrent_.load(), currentAt200_.load(), *reading.current);
        setTextIfChanged(currentRaw_, display.rawText);
        setTextIfChanged(currentText_, display.currentText);
        currentGauge_->setValue(display.gauge, false);
    }
    if (reading.described && !describedItems().frozen) applyCycleReadings(describedLists(), selection().selected());
}

void DriveStatusBar::paintBar(wxPaintEvent&) {
    wxPaintDC dc(this);
    paintPagePictures(dc, background(), pictures_, scaleX, scaleY);
    if (const ShapeLayer* shapes = ShapeLayer::find(this)) shapes->paint(dc);
    paintGroupBoxes(dc, this);
}

int32_t DriveStatusBar::repaints() const {
    int32_t total = textRepaints_ + speedGauge_->repaints() + currentGauge_->repaints();
    for (AnAusAnzeigeList* group : ledLists) {
        for (size_t i = 0; i < group->size(); ++i) total += group->led(i)->repaints();
    }
    return total;
}

void DriveStatusBar::setSpeedMarker(int32_t marker) {
    if (speedGauge_->mark() != double(marker)) speedGauge_->setMark(double(marker));
}

void DriveStatusBar::onRegisterWritten(const RegisterWrittenNotice& notice) {
    if (const std::optional<int32_t> limit = notice.numberOf(Regid(kSpeedLimitRegister), port()))
        setSpeedMarker(speedMarkerOfRaw(*limit));
    if (notice.regids.containsSameRegister(Regid(0xc8)) || notice.regids.containsSameRegister(Regid(0x59))) {
        readSpeedScaleOnDriveWorker(port(), handOff_, [this](int32_t scale) { speedScale_ = scale; });
    }
    // The LED groups and the described items bound to the written register follow it.
    BuiltInPage::onRegisterWritten(notice);
}
