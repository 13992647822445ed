/*
 * Keeps a read-only combo box, its DropDownList and a drive register in step. The list is changed
 * first and showList then carries the difference to the toolkit control. Values read from the
 * drive come in through refreshFromRegister, a notice, the readForRefresh and applyRefreshReading
 * pair, or followNewRegister; all but the first end in showDriveValue, which gives way while
 * writesOnTheirWay_ is above zero. A user's choice runs the other way: onSelected, writeSelection,
 * the drive worker, then back to the window thread for the list, the variable and the notice.
 */
#include "widgets/wx/DropDowns.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/BitSelection.h"
#include "widgets/DriveWorker.h"
#include "widgets/FieldEditor.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/ControlPlacement.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <memory>

namespace {

// The settled place, grown around it by the "dropDown" look's "expand" when a size is given.
wxRect grownPlace(const ElementChanger& place) {
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookDropDown];
    wxPoint position = settledPosition(place);
    wxSize size = settledSize(place);
    // Both sides must be positive: wxWidgets reads -1 as "pick a size yourself", and growing that
    // would turn it into a real, tiny size.
    if (size.x > 0 && size.y > 0) centreOnPosition(wxSize(look.expand[0], look.expand[1]), position, size);
    return wxRect(position, size);
}

}  // namespace

ComboBoxWidget::ComboBoxWidget(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, bool writable,
                               WidgetLists* lists)
    : ElementChanger(controlRequest(element)),
      WidgetCommonRegid(firstRegid(element)),
      port_(port),
      element_(element),
      writable_(writable) {
    applyElement();
    const wxRect place = grownPlace(*this);
    // The wxComboBox base was default-constructed, so the native control exists only from here on;
    // the look, entries and tool tip have to come after this call.
    Create(parent, wxID_ANY, wxEmptyString, place.GetPosition(), place.GetSize(), 0, nullptr, wxCB_READONLY,
           wxDefaultValidator, "comboBox");
    applyLook(getMorvexSettings().looks[kLookDropDown], this, true);
    if (element.bitField) bits_ = *element.bitField;
    // The list: the element's "format", else the register's own text (its translation is a
    // key series or a special list).
    spec_ = element.format;
    // An element with a label of its own gets no looked-up text, even when its format is empty.
    if (spec_.empty() && element.label.empty() && regid_.id() != 0)
        spec_ = lookupRegisterText("Text reg ", regid_, "", true, nullptr);
    // The entries must be in the list before selectInitialDropDownEntry picks one of them below.
    refillEntries();
    if (designedZero(*this)) {
        // A killed box still gets its expression and joins the lists; the refresh, notice and
        // write paths test isKilled themselves.
        killWidget();
    } else {
        const RegisterTexts texts =
            RegisterTexts::given(dropDownDescription(spec_, element.label), element.descText, "");
        labels_ = createFieldLabels(parent, element.layout, GetRect(), texts);
        const std::string toolTip = element.tooltip.empty() ? texts.toolTip : TranslateString(element.tooltip);
        if (!toolTip.empty()) setToolTipText(this, toolTip);
        // Only a box without a register takes its first entry from the condition; a register's box
        // waits for the drive's value.
        if (!element.condition.empty() && regid_.id() == 0) {
            selectInitialDropDownEntry(list_, element.condition, spec_, element.sourceLocation(),
                                       getGlobalExpressionItemList());
            showList();
        }
    }
    std::string expression = element.expression;
    if (expression.find("x.value") != std::string::npos) {
        // The mode covers the whole expression: after the replacement, a plain x standing beside
        // x.value gets the entry's number too.
        valueMode_ = true;
        replaceAll(expression, "x.value", "x");
    }
    if (!expression.empty()) {
        expressionIndex = getGlobalExpressionItemList().addStatementWithSource(
            expression, element.sourceLocation() + ", dropDown expression");
        updateVariable();
    }
    Bind(wxEVT_COMBOBOX, &ComboBoxWidget::onSelected, this);
    WidgetListsLogFiles::dumpCreatedWidget(element, kKindDropDown, settledGeometry(*this));
    dumpDropDownEntries(list_, "INFO  dropDown " + element.sourceLocation() + " entries:");
    if (lists != nullptr) lists->comboBoxes.push_back(this);
}

void ComboBoxWidget::refillEntries() {
    if (isKilled()) return;
    // The merge factor is carried over the reset; the rest of the list starts from its defaults.
    const int32_t mergeFactor = list_.mergeFactor;
    list_ = DropDownList();
    list_.mergeFactor = mergeFactor;
    list_.takeFillSources(port_.firmwareVersion());
    fillDropDown(list_, spec_, 0, dropDownLastNumber(bits_ ? &*bits_ : nullptr));
    // Until the drive filled it (at the first showing, offline, a register never answered),
    // a box of a register shows no entry rather than a default.
    if (regid_.id() != 0) list_.showNoValue();
    // The refill flag is needed because showDropDownList compares only counts: four new entries
    // replacing four old ones would otherwise keep the old texts.
    updates_ += showDropDownList(*this, list_, false, true);
}

// Entries added by a refresh (a value the list lacked) join the box first.
void ComboBoxWidget::showList() { updates_ += showDropDownList(*this, list_, false); }

// Reads on the calling thread. The result is true even when the read fails, in which case the box
// and the variable stay as they were.
bool ComboBoxWidget::refreshFromRegister() {
    if (isKilled()) return true;
    if (readDropDownSelection(port_, regid_, bits_ ? &*bits_ : nullptr, list_)) {
        showList();
        updateVariable();
    }
    return true;
}

void ComboBoxWidget::followNotice(const RegisterWrittenNotice& notice) {
    if (isKilled() || writesOnTheirWay_ > 0) return;
    std::optional<RegisterReading> reading = notice.readingOf(regid_, port_, bits_ ? &*bits_ : nullptr);
    if (reading) showDriveValue(int32_t(reading->raw));
}

void ComboBoxWidget::readForRefresh() {
    if (isKilled()) return;
    // The stamp is taken before the drive is read, so it dates from the state in which the read
    // began. A failed read stores nothing.
    const ReadingStamp stamp = binding_.start();
    if (std::optional<int32_t> number = readDropDownValue(port_, regid_, bits_ ? &*bits_ : nullptr))
        pending_.put(stamp, *number);
}

void ComboBoxWidget::applyRefreshReading(bool show) {
    // The reading is taken out even when it is not to be shown, so a later call cannot show it
    // belatedly.
    std::optional<int32_t> number = pending_.take(binding_);
    if (number && show) showDriveValue(*number);
}

void ComboBoxWidget::showDriveValue(int32_t number) {
    if (isKilled() || writesOnTheirWay_ > 0) return;
    if (selectDropDownValue(list_, number, nullptr, true, list_.mergeFactor)) {
        showList();
        updateVariable();
    }
}

void ComboBoxWidget::followNewRegister() {
    if (isKilled()) return;
    // Clearing first keeps the old register's value from standing under the new index; the box
    // stays empty when there is no register, the port is closed or the read gives nothing.
    list_.showNoValue();
    showList();
    if (regid_.id() == 0 || !port_.isOpen()) return;
    binding_.readOnDriveWorkerAndShow(
        [drive = &port_, regid = regid_, bits = bits_] { return readDropDownValue(*drive, regid, bits ? &*bits : nullptr); },
        [this](int32_t number) { showDriveValue(number); });
}

void ComboBoxWidget::writeSelection() {
    if (isKilled()) return;
    // The toolkit has already moved its selection but the list has not: with entry 1 shown and
    // entry 3 chosen, shown is 1 and list_.selected becomes 3.
    const int32_t shown = list_.selected;
    list_.selected = GetSelection();
    if (regid_.id() == 0) {
        // Only the shared variable behind the box.
        showList();
        updateVariable();
        return;
    }
    if (!port_.checkOnline(true)) {
        // Offline: back to what was shown (no value, when the drive never filled the box).
        if (shown >= 0) list_.select(shown);
        else list_.showNoValue();
        showList();
        return;
    }
    // The worker writes into a copy of the list (values only); the box takes it back after.
    struct Written {
        DropDownList list;
        DropDownWrite write;
        bool readBack = false;  // after a failure: the drive's state was read into the list
    };
    // Shared by both lambdas, which run one after the other: the worker fills it, then the window
    // thread reads it, so it needs no lock.
    auto written = std::make_shared<Written>();
    written->list = list_;
    // A count rather than a flag, as choices can overlap: with entry 3 and then 5 chosen it
    // reaches 2, the first completion lowers it to 1 and leaves the box alone, and the second
    // reaches 0 and updates it.
    ++writesOnTheirWay_;
    runOnDriveWorker(
        handOff_,
        [port = &port_, regid = regid_, bits = bits_, written, writer = static_cast<const void*>(this)] {
            const BitField* selection = bits ? &*bits : nullptr;
            written->write = writeDropDownSelection(*port, regid, selection, written->list, writer);
            if (!written->write.ok) written->readBack = readDropDownSelection(*port, regid, selection, written->list);
        },
        [this, shown, written] {
            // Lowered before any early return, or the box would ignore drive values from then on.
            --writesOnTheirWay_;
            if (isKilled()) return;
            // A later choice on its way decides what the box shows.
            if (writesOnTheirWay_ == 0) {
                list_ = written->list;
                if (!written->write.ok) {
                    // A failed write: back to what the drive holds, else to what was shown.
                    if (!written->readBack && shown >= 0) list_.select(shown);
                    else if (!written->readBack) list_.showNoValue();
                }
                showList();
            }
            if (!written->write.ok) return;
            if (writesOnTheirWay_ == 0) updateVariable();
            // Sent for each successful write, even with a later choice still on its way, so the
            // register's other controls follow every value the drive took.
            if (written->write.notice && port_.isOpen()) sendRegisterWrittenNotice(GetParent(), *written->write.notice);
        });
}

void ComboBoxWidget::updateVariable() {
    if (expressionIndex < 0 || list_.selected < 0 || size_t(list_.selected) >= list_.entries.size()) return;
    // With entry 2 selected and carrying the number 16, x is 16 in value mode and 2 otherwise.
    const int32_t x = valueMode_ ? list_.entries[size_t(list_.selected)].number : list_.selected;
    getGlobalExpressionItemList().evaluateNumber(expressionIndex, x, true);
}

void ComboBoxWidget::fitToContent() {
    if (isKilled()) return;
    SetSize(grownPlace(*this).GetSize());
}

void ComboBoxWidget::onSelected(wxCommandEvent& event) {
    event.Skip();
    // A box that is not writable skips writeSelection altogether, so neither its list nor its
    // variable follows the choice.
    if (writable_ && event.GetEventObject() == this) writeSelection();
}

std::string dropDownDescription(const std::string& spec, const std::string& label) {
    // An untranslated register text came back as its key: its register part names the box.
    const size_t at = spec.find("reg 0x");
    // For example "Text reg 0x0012" gives "reg 0x0012"; whatever follows the match is kept.
    return at != std::string::npos ? spec.substr(at) : label;
}

ComboBoxWidget* createDropDown(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                               WidgetLists* lists) {
    // The parent window owns the box and deletes it; the box keeps references to the port and the
    // element, so both must outlive it.
    return new ComboBoxWidget(parent, port, element, true, lists);
}

int32_t showDropDownList(wxComboBox& box, const DropDownList& list, bool numbersAsItemData, bool refill) {
    int32_t changes = 0;
    // A box of 5 entries and a list of 3 start over; a box of 5 and a list of 6 only append the
    // entry at index 5.
    const bool startOver = refill || box.GetCount() > list.entries.size();
    const size_t held = startOver ? 0 : box.GetCount();
    if (startOver || held < list.entries.size()) {
        box.Freeze();
        if (startOver) box.Clear();
        for (size_t i = held; i < list.entries.size(); ++i) {
            const DropDownEntry& entry = list.entries[i];
            if (numbersAsItemData) box.Append(toWxString(entry.text), numberAsItemData(entry.number));
            else box.Append(toWxString(entry.text));
        }
        box.Thaw();
        ++changes;
    }
    if (list.selected >= 0 && size_t(list.selected) < list.entries.size()) {
        if (box.GetSelection() != list.selected) {
            box.SetSelection(list.selected);
            ++changes;
        }
    } else if (list.showsNoValue()) {
        // Counted before the call below clears what is compared here.
        if (box.GetSelection() != wxNOT_FOUND || !box.GetValue().empty()) ++changes;
        showNoDropDownEntry(box);
    } else if (toStdString(box.GetValue()) != list.shownText) {
        // A changed text alone is not counted, so the result stays at most 2: one for the entries,
        // one for the selection.
        box.SetValue(toWxString(list.shownText));
    }
    return changes;
}

void showNoDropDownEntry(wxComboBox& box) {
    // GTK keeps the entry's text when the selection goes: both are cleared.
    if (box.GetSelection() != wxNOT_FOUND) box.SetSelection(wxNOT_FOUND);
    // ChangeValue, unlike SetValue, sends no text event.
    if (!box.GetValue().empty()) box.ChangeValue(wxString());
}

// The number itself is stored in the pointer's bits, negative ones included; the result must never
// be dereferenced or freed.
void* numberAsItemData(int32_t number) { return reinterpret_cast<void*>(intptr_t(number)); }

int32_t itemNumber(const wxComboBox& box, unsigned index) {
    return box.HasClientUntypedData() ? int32_t(reinterpret_cast<intptr_t>(box.GetClientData(index))) : 0;
}

int32_t refreshComboBoxesOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice) {
    return followNoticeInEach(lists.comboBoxes, notice);
}
