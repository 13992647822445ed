#pragma once
// Drop-down lists bound to a register ("dropDown"): a read-only combo box whose entries each
// carry a number; choosing one writes it (or its bits) and the refresh selects the entry of
// the register's value. The entries and every decision are DropDownList's; the box shows
// them and forwards the choice.
//
// Threads: the user-interface thread only; the page's refresh calls refreshFromRegister
// there (the same-register follow-up too). The port takes the drive-access lock per access.
// A choice is written on the drive worker's short lane and comes back through the box's
// hand-off, so that a choice never waits behind the drive.

#include "widgets/DropDownList.h"
#include "widgets/ElementChanger.h"
#include "widgets/PendingReading.h"
#include "widgets/RegisterBinding.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"

#include "settings/BitField.h"

#include <wx/combobox.h>

#include <optional>
#include <string>

class MorvexSettingsGUIElement;
class WidgetLists;
class ZolmarPort;
struct RegisterWrittenNotice;

class ComboBoxWidget : public ElementChanger, public wxComboBox, public WidgetKiller, public ExpressionItemListIndex,
                       public WidgetCommonRegid, public SideLabelled {
public:
    // `spec` the list specification ("format" of the element); `writable`: a choice is written.
    ComboBoxWidget(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element, bool writable = true,
                   WidgetLists* lists = nullptr);

    // Clears and fills the entries from the list specification.
    void refillEntries();
    // Reads the register and selects its entry (a value without one is added and shown).
    bool refreshFromRegister() override;
    // The value a notice carries for its register (none: the next cycle shows it); a box
    // whose choice is on its way keeps it.
    void followNotice(const RegisterWrittenNotice& notice);
    // The periodic refresh in two halves: the worker reads the register, the user-interface
    // phase selects what it read (`show` false: the reading is dropped, the box being edited).
    void readForRefresh();
    void applyRefreshReading(bool show);
    // Its register index moved: the box shows no value until the new register's value, read
    // on the drive worker, is shown here (while still current).
    void followNewRegister();
    // Writes the chosen entry on the drive worker, in the order chosen; once the drive took it
    // the shared variable follows and the page hears of the write. A failure (or offline)
    // shows the drive's state again. Meanwhile the box shows the choice and the refresh
    // leaves it alone.
    void writeSelection();
    // The "expression" gets the chosen entry's number ("x.value") or its index.
    void updateVariable();
    // Back to the settled size widened by the "dropDown" look's "expand" (the position stays).
    void fitToContent();

    const DropDownList& list() const { return list_; }
    MorvexSettingsGUIElement& element() const { return element_; }
    wxStaticText* descriptionLabel() const { return labels_.description; }
    const FieldLabels& labels() const override { return labels_; }
    // How many times the box's entries or selection were actually changed.
    int32_t updates() const { return updates_; }

protected:
    void kill() override { Show(false); }

private:
    void showList();
    // Window thread: shows a value read from the drive, unless the box is gone or its own
    // write is on its way (the entry chosen stays shown).
    void showDriveValue(int32_t number);
    void onSelected(wxCommandEvent& event);

    ZolmarPort& port_;
    MorvexSettingsGUIElement& element_;
    std::optional<BitField> bits_;
    DropDownList list_;
    std::string spec_;
    bool writable_;
    bool valueMode_ = false;
    int32_t updates_ = 0;
    int32_t writesOnTheirWay_ = 0;
    FieldLabels labels_;
    PendingReading pending_;
    WindowHandOff handOff_{this};
    RegisterBinding binding_{handOff_, [this] { return regidList(regid_); }};
};

// The tool tip of a box without its own: the register part ("reg 0x..") of an untranslated
// register text, else the element's label.
std::string dropDownDescription(const std::string& spec, const std::string& label);

// The box of a "dropDown" element; `lists` (may be none) lists it.
ComboBoxWidget* createDropDown(wxWindow* parent, ZolmarPort& port, MorvexSettingsGUIElement& element,
                               WidgetLists* lists = nullptr);

// Makes the box show the list: the entries it lacks join it (with their numbers as item data
// when asked), then the selection, or without one the shown text. The box is taken to hold
// the list's first entries, as only this fills it; with `refill`, or when it holds more than
// the list, it starts over. A list that shows no value (DropDownList::showsNoValue) leaves the
// box without entry and text. Returns how many of the two (entries, selection) changed.
int32_t showDropDownList(wxComboBox& box, const DropDownList& list, bool numbersAsItemData, bool refill = false);
// Makes the box show no entry and no text: a read-only box whose register the drive has not
// filled yet.
void showNoDropDownEntry(wxComboBox& box);
// An entry's number kept as its item data, and read back (0 for a box without item data).
void* numberAsItemData(int32_t number);
int32_t itemNumber(const wxComboBox& box, unsigned index);

// Same-register follow-up: every other box of the written register reads it again.
int32_t refreshComboBoxesOfRegister(const WidgetLists& lists, const RegisterWrittenNotice& notice);
