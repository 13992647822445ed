#pragma once
// Drop-down lists of pages built in code and of dialogs: plain read-only combo boxes whose
// entries carry numbers, filled from the same list specifications as the described pages'
// boxes and read from and written to a register the same way. Every function takes any
// combo box: a ComboBoxShadowValues keeps its numbers and selection in its own list, a plain
// box keeps each entry's number as the entry's item data. The decisions are DropDownList's;
// these functions only move its result into the box. Null boxes answer false, -1 or 0.
//
// User-interface thread only; the port takes the drive-access lock for each access.

#include "widgets/DropDownList.h"

#include <wx/combobox.h>

#include <array>
#include <cstdint>
#include <string>

class MorvexSettingsGUIElement;
class MorvexSettingsRegList;
class Regid;
class ZolmarPort;
struct BitField;

// A combo box whose entries' numbers and selection live in its own ordered list. The user's
// pick becomes the list's selection before any handler hears of it (a handler bound to the
// box later runs before one bound here), so that a write in a handler takes its number.
class ValueStringPairs : public wxComboBox {
public:
    using wxComboBox::wxComboBox;
    DropDownList pairs;

protected:
    bool TryBefore(wxEvent& event) override;
};

class ComboBoxShadowValues : public ValueStringPairs {
public:
    ComboBoxShadowValues(wxWindow* parent, wxWindowID id, const wxPoint& position = wxDefaultPosition,
                         const wxSize& size = wxDefaultSize);
    // The selection becomes the first entry of exactly that text, else none.
    void selectText(const std::string& text);
};

// A read-only box; a given position moves one pixel up and left and a given width (at a
// given x) grows by 2, so that the box lines up with the text fields beside it.
wxComboBox* createComboBox(wxWindow* parent, wxWindowID id, const std::string& initial, const wxPoint& position,
                           const wxSize& size, const wxArrayString& choices = {}, long style = 0,
                           const wxValidator& validator = wxDefaultValidator, const wxString& name = "comboBox");
void comboBoxApplyDefaultLook(wxComboBox* box);

// Appends (text translated unless `untranslated`); with `onlyIfTranslated` a text without a
// translation is left out (false). The first entry appended while `firstShown` is false
// becomes the box's text.
bool comboBoxAppendValue(wxComboBox* box, const std::string& text, int32_t number, bool onlyIfTranslated,
                         bool& firstShown, bool untranslated = false);
bool comboBoxAppendRegid(wxComboBox* box, const std::string& text, const Regid& regid, bool onlyIfTranslated,
                         bool& firstShown, bool untranslated = false);

int32_t comboBoxGetCount(wxComboBox* box);
// -1 when nothing is selected; with a context an error box says so.
int32_t comboBoxGetSelection(wxComboBox* box, const std::string* context = nullptr);
std::string comboBoxGetSelectedText(wxComboBox* box);
// The selected entry's number; 0 when nothing is selected.
int32_t comboBoxGetSelectedValue(wxComboBox* box);
bool comboBoxSelectIndex(wxComboBox* box, int32_t index);
bool comboBoxSelectText(wxComboBox* box, const std::string& text, bool appendMissing = false);
int32_t comboBoxFindText(wxComboBox* box, const std::string& text);
int32_t comboBoxFindValue(wxComboBox* box, int32_t number, int32_t divisor = 0);

// Selects the entry of `number` (see selectDropDownValue); the element's "visible" condition
// decides whether a miss is worth a box.
bool comboBoxSelectValue(wxComboBox* box, int32_t number, const std::string* context,
                         const MorvexSettingsGUIElement* element, bool tolerant, bool asRegister, int32_t divisor);
// Reads the register (its bits) and selects the entry. Regid 0: true. Offline: "Drive is not
// online!" and false; a failed read: false (the port's box only with a context).
bool comboBoxReadAndSelect(wxComboBox* box, const Regid& regid, ZolmarPort& port, const std::string* context,
                           const MorvexSettingsGUIElement* element, bool tolerant, const BitField* bits,
                           bool asRegister, int32_t divisor);
// Writes the selected entry's number (modulo `divisor`) and reads it back (a value without an
// entry is reported with the context); after a successful write the box's parent hears of it
// (EVT_REGISTER_WRITTEN) and true. Regid 0: true.
bool comboBoxWriteSelection(wxComboBox* box, const Regid& regid, ZolmarPort& port, const std::string* context,
                            const MorvexSettingsGUIElement* element, const BitField* bits, bool asRegister,
                            int32_t divisor);

// Fills from a list specification ("#..." items, a translation-key series); `registersListed`
// and `mergeFactor` carry over between calls.
void comboBoxFillFromSpec(wxComboBox* box, const std::string& spec, int32_t first, int32_t last,
                          const std::string& skip, const std::string& labelFormat, bool& registersListed,
                          int32_t& mergeFactor, int32_t firmware);
void comboBoxFillFromFile(wxComboBox* box, const std::string& text, bool& firstShown, int32_t& mergeFactor,
                          int32_t firmware);

// The register catalogue; the five section counts (before "--Off--", before the register
// ids, before the shared entries, before the extra list, at the end) are returned.
struct ComboBoxRegisterSections {
    std::array<int32_t, 5> counts{};
};
ComboBoxRegisterSections comboBoxFillRegisters(wxComboBox* box, bool withOff, bool offAtEnd, bool& firstShown,
                                               const MorvexSettingsRegList* extra, int32_t firmware, bool applyLook,
                                               bool withRegisterIds = true, bool withShared = true);

// The index of the register's entry (a whole register and its low half stand for each
// other); with `append` a missing one is added. `matched` receives the identifier found.
int32_t comboBoxSelectRegid(wxComboBox* box, const Regid& regid, Regid* matched, bool select, bool append);
Regid comboBoxGetSelectedRegid(wxComboBox* box);
// "<0x%lx>! <name>" for a register with a definition name, else "<regid>" and (asked) its
// register text or "?".
std::string comboBoxRegidEntryText(const Regid& regid, bool withText);

void comboBoxDumpEntries(wxComboBox* box, bool asRegister, const std::string& heading);
