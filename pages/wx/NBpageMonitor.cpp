#include "pages/wx/NBpageMonitor.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ReadingRelease.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/RegisterTexts.h"
#include "widgets/RegisterValueFormat.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/WxText.h"

#include <wx/sizer.h>

#include <algorithm>
#include <memory>

namespace {

constexpr int32_t kValueTextWidth = 50;
// The room a text field needs around its text (frame and the toolkit's inner padding).
constexpr int kValueTextMargin = 10;

}  // namespace

// ---- MonitorItem ----

MonitorItem::MonitorItem(wxWindow* parent, const Regid& regid, int32_t range, int32_t marker, const wxSize& size)
    : GaugeWithBar(parent, range, double(marker), wxDefaultPosition, size, true, nullptr), regid_(regid) {
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookEditRead];
    valueText_ = new wxTextCtrl(parent, wxID_ANY, toWxString(regid.toString()), wxDefaultPosition,
                                wxSize(kValueTextWidth, size.y), parseStyleModifiers(look.style, 0),
                                wxDefaultValidator, "text");
    applyLook(look, valueText_, true);
    setValue(monitorInitialBarValue(range, marker), false);
}

void MonitorItem::showValue(int32_t value, uint32_t raw, ZolmarPort& port) {
    setValue(monitorBarValue(value), false);
    UnitsCache cache;
    const MorvexSettingsUnits* units = cache.getForPort(regid_, port, getUnitsSystemIndex());
    std::string text;
    if (units != nullptr) {
        RegisterValueFormat format(&port, regid_, "0", "", "0", kKindDecimal);
        text = format.format(value, raw, units) + " " + units->text;
    } else {
        text = stringPrintf("%d", value);
    }
    // Only a changed text is set: the cycle runs every period and an unchanged field must
    // not flicker.
    if (toStdString(valueText_->GetValue()) != text) valueText_->ChangeValue(toWxString(text));
}

int MonitorItem::valueTextWidthNeeded() const {
    return valueText_->GetTextExtent(valueText_->GetValue()).x + kValueTextMargin;
}

void MonitorItem::Refresh(bool eraseBackground, const wxRect* rect) {
    GaugeWithBar::Refresh(eraseBackground, rect);
    if (caption_ != nullptr) caption_->Refresh(eraseBackground, rect);
    if (valueText_ != nullptr) valueText_->Refresh(eraseBackground, rect);
    if (unit_ != nullptr) unit_->Refresh(eraseBackground, rect);
}

// ---- NBpageMonitor ----

NBpageMonitor::NBpageMonitor(wxWindow* parent, const BuiltInPageContext& context)
    : BuiltInPage(parent, context, Kind::Monitor, kPageMonitor, "Monitor") {
    createControlsUnlessDeferred();
}

void NBpageMonitor::createControls() {
    beginConstruction("blank_1-page");
    valueTextWidth_ = kValueTextWidth;
    box_ = new wxStaticBox(this, wxID_ANY, toWxString(TranslateString("Operating states")), wxDefaultPosition,
                           wxDefaultSize, 0, "groupBox");
    auto* top = new wxBoxSizer(wxHORIZONTAL);
    top->Add(createItems(this, box_), 0, wxLEFT | wxTOP, 45);
    // The rows are placed before the page records its children for scaling, so the resize
    // list starts from where they stand.
    SetSizer(top);
    SetSizeHints(top->GetMinSize());
    Fit();
    endConstruction();
    // No field of the page is ever the selected one (nothing to step here): a described
    // display that has the keyboard focus is still read by the cycle.
    Unbind(wxEVT_CHILD_FOCUS, &NBpageMonitor::onChildFocus, static_cast<BuiltInPage*>(this));
    // Scaling moves the rows from now on; a layout on every size event would undo it.
    SetAutoLayout(false);

    // The rows join the page's element model: the box, and each bar as its child.
    PageDescription& items = describedItems();
    MorvexSettingsGUIElement* boxElement = items.addElement();
    boxElement->kind = kKindStaticBox;
    boxElement->label = "Operating states";
    boxElement->widget.value = box_;
    for (MonitorItem* item : items_) {
        MorvexSettingsGUIElement* gauge = items.addElement();
        gauge->kind = kKindGauge;
        gauge->regids.assign(item->regid());
        gauge->widget.value = item;
        gauge->parentElement.value = boxElement;
        boxElement->children.value.push_back(gauge);
    }
}

NBpageMonitor::~NBpageMonitor() {
    handOff_.close();
    // The element model outlives the page: its links to the rows go with them.
    for (const auto& element : describedItems().elements) {
        if (box_ != nullptr && element->widget.value == box_) {
            element->widget.value = nullptr;
            for (MorvexSettingsGUIElement* child : element->children.value) child->widget.value = nullptr;
        }
    }
}

wxSizer* NBpageMonitor::createItems(wxWindow* parent, wxStaticBox* box) {
    auto* boxSizer = new wxStaticBoxSizer(box, wxVERTICAL);
    auto text = [](const std::string& key) -> std::optional<std::string> {
        std::string out;
        if (!lookupTranslation(key, out) || out == key) return std::nullopt;
        return out;
    };
    auto caption = [](const Regid& regid) -> std::optional<std::string> {
        bool found = false;
        std::string out = lookupRegisterText("Text reg ", regid, "", true, &found);
        if (!found) return std::nullopt;
        return out;
    };
    for (const MonitorRowConfig& config : monitorRowConfigs(text, caption)) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        StaticTextOptions captionLook;
        captionLook.useLabelLook = true;
        wxStaticText* captionLabel = createStaticText(parent, config.caption, wxDefaultPosition, wxSize(150, 20),
                                                      captionLook);
        row->Add(captionLabel, 0);
        auto* item = new MonitorItem(this, config.regid, config.range, config.marker, wxSize(318, 18));
        items_.push_back(item);
        setToolTipText(item->valueText(), lookupRegisterText("Tooltip Register ", config.regid, "", true, nullptr));
        row->Add(item->valueText(), 0);
        row->Add(item, 0);
        StaticTextOptions unitLook;
        unitLook.useUnitsLook = true;
        wxStaticText* unitLabel = createStaticText(parent, config.unit, wxDefaultPosition, wxSize(40, 20), unitLook);
        row->Add(unitLabel, 0);
        item->setLabels(captionLabel, unitLabel);
        // The row keeps its sizes when the value fields grow and the rows are laid out again
        // (a label's own best size is not the size it was given).
        for (wxWindow* window : {static_cast<wxWindow*>(captionLabel), static_cast<wxWindow*>(unitLabel),
                                 static_cast<wxWindow*>(item), static_cast<wxWindow*>(item->valueText())})
            window->SetMinSize(window->GetSize());
        boxSizer->Add(row, 0);
    }
    return boxSizer;
}

bool NBpageMonitor::readRows(const std::shared_ptr<std::vector<std::optional<MonitorReading>>>& values) {
    values->assign(items_.size(), std::nullopt);
    for (size_t i = 0; i < items_.size(); ++i) {
        int32_t value = 0;
        uint32_t raw = 0;
        const Regid& regid = items_[i]->regid();
        if (!port().readRegisterLocked(regid, value, raw, false)) return false;
        // A row takes its reading once the line proved it; one the line refuted stays unread
        // (the row keeps what it showed) until the next cycle asks again.
        ReadingRelease::whenProven([values, i, reading = MonitorReading{port().readingNumber(regid, value, raw), raw}] {
            (*values)[i] = reading;
        });
    }
    return true;
}

void NBpageMonitor::showRows(const std::vector<std::optional<MonitorReading>>& values) {
    for (size_t i = 0; i < items_.size() && i < values.size(); ++i) {
        if (values[i]) items_[i]->showValue(values[i]->value, values[i]->raw, port());
    }
    fitValueTexts();
}

// 50 pixels hold a bare number but not a value with its unit ("169.5 rpm"): the value fields
// grow to the widest text shown so far, all rows alike so that the bars stay in one column.
// They never shrink, so a value that changes its length does not make the bars jump.
void NBpageMonitor::fitValueTexts() {
    int needed = valueTextWidth_;
    for (MonitorItem* item : items_) needed = std::max(needed, item->valueTextWidthNeeded());
    if (needed <= valueTextWidth_) return;
    valueTextWidth_ = needed;
    for (MonitorItem* item : items_) {
        wxTextCtrl* text = item->valueText();
        const wxSize size(needed, text->GetSize().y);
        text->SetMinSize(size);
        text->SetSize(size);
    }
    if (wxSizer* sizer = GetSizer()) {
        // The sizer still has the size of construction (the page does not lay out on resizes):
        // the rows are laid out again at their new, larger size.
        const wxSize needed = sizer->GetMinSize();
        SetSizeHints(needed);
        sizer->SetDimension(wxPoint(0, 0), needed);
    }
}

bool NBpageMonitor::updateReadOnly() {
    if (!isShownInNotebook()) return true;
    auto values = std::make_shared<std::vector<std::optional<MonitorReading>>>();
    const bool ok = readRows(values);
    // Behind the rows' proofs: what the user-interface phase takes holds only proven rows.
    ReadingRelease::whenProven([this, values] {
        std::lock_guard<std::mutex> lock(readMutex_);
        read_ = std::move(*values);
    });
    // The described items follow the rows; a failed row read ends the page's cycle.
    return ok && BuiltInPage::updateReadOnly();
}

void NBpageMonitor::finishReadOnly(bool online) {
    if (online) {
        std::vector<std::optional<MonitorReading>> values;
        {
            std::lock_guard<std::mutex> lock(readMutex_);
            values.swap(read_);
        }
        showRows(values);
    }
    BuiltInPage::finishReadOnly(online);
}

bool NBpageMonitor::updateAll(int32_t commErrorCount) {
    auto values = std::make_shared<std::vector<std::optional<MonitorReading>>>();
    const bool ok = readRows(values);
    // The hand-off waits behind the rows' proofs as well.
    handOff_.runHereOrPost([this, values] { showRows(*values); });
    return ok && BuiltInPage::updateAll(commErrorCount);
}
