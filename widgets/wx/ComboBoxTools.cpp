/*
 * Works on combo boxes whose entries pair a text with a number, for plain toolkit boxes and for
 * shadow boxes that keep their own DropDownList. Simple queries and appends go straight to
 * whichever store the box has. Operations that need the whole list wrap the box in BoxEntries,
 * change or search the list, and call show() to bring the result to the screen. Drive reads and
 * writes run the shared selection logic on that same list, and a write can end in a notice to the
 * register's other controls.
 */
#include "widgets/wx/ComboBoxTools.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <cstdint>

namespace {

// A null result means a plain box, or no box at all: dynamic_cast of a null pointer gives null,
// which comboBoxGetSelection relies on.
ValueStringPairs* shadowOf(wxComboBox* box) { return dynamic_cast<ValueStringPairs*>(box); }

// The entry a shadow box's list selects; none when nothing is.
const DropDownEntry* selectedPair(const ValueStringPairs& shadow) {
    // The index is checked at both ends because it is -1 without a selection. The pointer returned
    // leads into the vector and holds only until the entries change.
    const DropDownList& pairs = shadow.pairs;
    return pairs.selected >= 0 && size_t(pairs.selected) < pairs.entries.size() ? &pairs.entries[size_t(pairs.selected)]
                                                                                : nullptr;
}

// The box's entries as the list logic sees them, for changes that need the whole list: a
// shadow box's own list, changed in place, else one read from the toolkit entries.
class BoxEntries {
public:
    // For a plain box this is a snapshot, so changes to it are lost unless show() follows; for a
    // shadow box they hit the real list at once and show() only updates the display.
    explicit BoxEntries(wxComboBox& box) : box_(box), shadow_(shadowOf(&box)) {
        if (shadow_ != nullptr) return;
        const unsigned count = box.GetCount();
        read_.entries.reserve(count);
        for (unsigned i = 0; i < count; ++i) read_.entries.push_back({toStdString(box.GetString(i)), itemNumber(box, i)});
        // Selection and shown text come along so that the snapshot describes the whole state of
        // the box, not just its entries.
        read_.selected = box.GetSelection();
        read_.shownText = toStdString(box.GetValue());
    }
    // For a plain box the reference leads into this object, so it must not be kept longer than the
    // BoxEntries itself.
    DropDownList& list() { return shadow_ != nullptr ? shadow_->pairs : read_; }
    // The box shows the list as it is now.
    void show() { showDropDownList(box_, list(), shadow_ == nullptr); }

private:
    wxComboBox& box_;
    ValueStringPairs* shadow_;
    DropDownList read_;
};

// No element, or one whose visibility index is below 0, counts as visible; otherwise the last
// value of its visibility decides.
bool elementVisible(const MorvexSettingsGUIElement* element) {
    return element == nullptr || element->visible.index < 0 || element->visible.lastValue;
}

// Context, register and the element's source location, joined by spaces, for messages. The context
// is dereferenced unchecked, so callers test it for null first.
std::string contextWith(const std::string* context, const Regid& regid, const MorvexSettingsGUIElement* element) {
    std::string text = *context + " " + regid.toString();
    if (element != nullptr) {
        text += ' ';
        text += element->sourceLocation();
    }
    return text;
}

}  // namespace

// Runs before the handlers bound to the box, so a selection handler that asks for the selected
// value already gets the new entry from the list. The event is then passed on unchanged in its
// course.
bool ValueStringPairs::TryBefore(wxEvent& event) {
    // Events of other windows can pass through here too; only the box's own pick may move the
    // selection.
    if (event.GetEventType() == wxEVT_COMBOBOX && event.GetEventObject() == this) {
        const int picked = GetSelection();
        if (picked >= 0 && size_t(picked) < pairs.entries.size()) pairs.select(picked);
    }
    return wxComboBox::TryBefore(event);
}

ComboBoxShadowValues::ComboBoxShadowValues(wxWindow* parent, wxWindowID id, const wxPoint& position,
                                           const wxSize& size)
    : ValueStringPairs(parent, id, wxEmptyString, position, size, 0, nullptr, wxCB_READONLY) {
    comboBoxApplyDefaultLook(this);
}

// When the text is missing, only the list's selection is dropped. comboBoxSelectText returned
// before its show(), so the display is not redrawn.
void ComboBoxShadowValues::selectText(const std::string& text) {
    if (!comboBoxSelectText(this, text)) pairs.selected = -1;
}

wxComboBox* createComboBox(wxWindow* parent, wxWindowID id, const std::string& initial, const wxPoint& position,
                           const wxSize& size, const wxArrayString& choices, long style, const wxValidator& validator,
                           const wxString& name) {
    wxPoint place = position;
    wxSize extent = size;
    // A placed box grows by one pixel to the left and right and moves up by one: x 100 with width
    // 80 becomes x 99 with width 82. A default width stays default, since adding 2 to -1 would
    // turn it into a real width of 1.
    if (position != wxDefaultPosition) {
        if (place.x != wxDefaultCoord && extent.x != wxDefaultCoord) extent.x += 2;
        place -= wxPoint(1, 1);
    }
    auto* box = new wxComboBox(parent, id, toWxString(initial), place, extent, choices, style | wxCB_READONLY,
                               validator, name);
    comboBoxApplyDefaultLook(box);
    return box;
}

void comboBoxApplyDefaultLook(wxComboBox* box) {
    if (box != nullptr) applyLook(getMorvexSettings().looks[kLookDropDown], box, true);
}

// firstShown is carried by the caller through a run of appends: false on the way in lets this
// entry become the shown text, and it is true after any successful append. A refused entry leaves
// it alone.
bool comboBoxAppendValue(wxComboBox* box, const std::string& text, int32_t number, bool onlyIfTranslated,
                         bool& firstShown, bool untranslated) {
    if (box == nullptr) return false;
    const std::string shown = untranslated ? text : TranslateString(text);
    // With `untranslated` also set, shown always equals text, so that combination appends nothing.
    if (onlyIfTranslated && shown == text) return false;
    if (ValueStringPairs* shadow = shadowOf(box)) {
        shadow->pairs.append(shown, number, true);
        if (!firstShown) shadow->pairs.shownText = shown;
        showDropDownList(*box, shadow->pairs, false);
    } else {
        const wxString entry = toWxString(shown);
        // A plain box has no list beside it, so the number travels as the entry's item data, where
        // itemNumber finds it again.
        box->Append(entry, numberAsItemData(number));
        // With nothing selected the first entry appended becomes the box's text, and so does
        // any while the box shows none, as a list's shown text does.
        if (box->GetSelection() < 0 && (!firstShown || box->GetValue().empty()) && box->GetValue() != entry)
            box->SetValue(entry);
    }
    firstShown = true;
    return true;
}

// The register's 32-bit code becomes the entry's number. The cast can make it negative;
// comboBoxGetSelectedRegid casts back to unsigned, so the code survives the round trip.
bool comboBoxAppendRegid(wxComboBox* box, const std::string& text, const Regid& regid, bool onlyIfTranslated,
                         bool& firstShown, bool untranslated) {
    return comboBoxAppendValue(box, text, int32_t(regid.code32()), onlyIfTranslated, firstShown, untranslated);
}

int32_t comboBoxGetCount(wxComboBox* box) {
    if (box == nullptr) return 0;
    if (const ValueStringPairs* shadow = shadowOf(box)) return int32_t(shadow->pairs.entries.size());
    return int32_t(box->GetCount());
}

// A context asks for an error message when nothing is selected; null keeps the call silent. A null
// box counts as nothing selected and gives -1.
int32_t comboBoxGetSelection(wxComboBox* box, const std::string* context) {
    int32_t selected = -1;
    if (const ValueStringPairs* shadow = shadowOf(box)) selected = shadow->pairs.selected;
    else if (box != nullptr) selected = box->GetSelection();
    if (selected < 0 && context != nullptr)
        messageFunction(TranslateString("comboBoxGetSelection failed") + " " + *context, TranslateString("Error"),
                        kMessageErrorStyle);
    return selected;
}

std::string comboBoxGetSelectedText(wxComboBox* box) {
    if (box == nullptr) return "";
    if (const ValueStringPairs* shadow = shadowOf(box)) {
        const DropDownEntry* selected = selectedPair(*shadow);
        return selected != nullptr ? selected->text : "";
    }
    return toStdString(box->GetStringSelection());
}

// The result 0 is ambiguous: it stands for no box, no selection, or an entry whose number is 0.
// Callers that must tell these apart check comboBoxGetSelection first.
int32_t comboBoxGetSelectedValue(wxComboBox* box) {
    if (box == nullptr) return 0;
    if (const ValueStringPairs* shadow = shadowOf(box)) {
        const DropDownEntry* selected = selectedPair(*shadow);
        return selected != nullptr ? selected->number : 0;
    }
    const int selected = box->GetSelection();
    return selected >= 0 ? itemNumber(*box, unsigned(selected)) : 0;
}

// With 3 entries only 0 to 2 are accepted; -1 is refused and does not clear the selection.
bool comboBoxSelectIndex(wxComboBox* box, int32_t index) {
    if (box == nullptr || index < 0 || index >= comboBoxGetCount(box)) return false;
    if (ValueStringPairs* shadow = shadowOf(box)) {
        shadow->pairs.select(index);
        showDropDownList(*box, shadow->pairs, false);
    } else if (box->GetSelection() != index) {
        box->SetSelection(index);
    }
    return true;
}

bool comboBoxSelectText(wxComboBox* box, const std::string& text, bool appendMissing) {
    if (box == nullptr) return false;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    int32_t index = list.findText(text);
    if (index < 0 && appendMissing) {
        // An entry added this way has the number 0, so its text is all that identifies it.
        list.append(text, 0, true);
        index = int32_t(list.entries.size()) - 1;
    }
    // Leaving before show() means a failed search changes neither the list nor the display.
    if (index < 0) return false;
    list.select(index);
    entries.show();
    return true;
}

// The temporary BoxEntries lives until the end of the expression, long enough for the search, and
// needs no show(). On a plain box each call copies all entries, which matters inside loops.
int32_t comboBoxFindText(wxComboBox* box, const std::string& text) {
    return box != nullptr ? BoxEntries(*box).list().findText(text) : -1;
}

int32_t comboBoxFindValue(wxComboBox* box, int32_t number, int32_t divisor) {
    return box != nullptr ? BoxEntries(*box).list().find(number, divisor) : -1;
}

// Selects by number without touching the drive. The element adds its source location to the
// message context and decides the visibility handed to the selection logic.
bool comboBoxSelectValue(wxComboBox* box, int32_t number, const std::string* context,
                         const MorvexSettingsGUIElement* element, bool tolerant, bool asRegister, int32_t divisor) {
    if (box == nullptr) return false;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    // On a shadow box this setting stays in its list after the call; on a plain box it goes with
    // the snapshot.
    list.registersListed = asRegister;
    std::string where;
    if (context != nullptr) where = contextWith(context, Regid(), element);
    const bool selected =
        selectDropDownValue(list, number, context != nullptr ? &where : nullptr, tolerant, divisor, elementVisible(element));
    // Shown even when the selection failed, so the box agrees with whatever the selection logic
    // left in the list.
    entries.show();
    return selected;
}

bool comboBoxReadAndSelect(wxComboBox* box, const Regid& regid, ZolmarPort& port, const std::string* context,
                           const MorvexSettingsGUIElement* element, bool tolerant, const BitField* bits,
                           bool asRegister, int32_t divisor) {
    if (box == nullptr) return false;
    // Register id 0 means the box belongs to no register: nothing is read and the call counts as a
    // success.
    if (regid.id() == 0) return true;
    // Tested before the list is touched, so an offline drive leaves entries and selection as they
    // were.
    if (!port.checkOnline(true)) return false;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    list.registersListed = asRegister;
    list.mergeFactor = divisor;
    // The text is a local variable because the selection logic gets a pointer to it; without a
    // context it gets null instead.
    const std::string where = context != nullptr ? contextWith(context, regid, element) : "";
    const bool selected = readDropDownSelection(port, regid, bits, list, context != nullptr ? &where : nullptr, tolerant,
                                                elementVisible(element));
    entries.show();
    return selected;
}

// The counterpart of comboBoxReadAndSelect, with the same list settings, so that an entry is
// written under the same divisor and bits as it was read. The port's state is not tested up front
// here.
bool comboBoxWriteSelection(wxComboBox* box, const Regid& regid, ZolmarPort& port, const std::string* context,
                            const MorvexSettingsGUIElement* element, const BitField* bits, bool asRegister,
                            int32_t divisor) {
    if (box == nullptr) return false;
    if (regid.id() == 0) return true;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    list.registersListed = asRegister;
    list.mergeFactor = divisor;
    const std::string where = context != nullptr ? contextWith(context, regid, element) : "";
    const DropDownWrite written = writeDropDownSelection(port, regid, bits, list, box, where, elementVisible(element));
    // The box is brought up to date before the notice goes out, so whoever reacts to the notice
    // finds it in its final state.
    entries.show();
    // The other controls of the register read it again.
    if (written.notice && port.isOpen()) sendRegisterWrittenNotice(box->GetParent(), *written.notice);
    return written.ok;
}

// registersListed and mergeFactor go in and come back: filling may change them, and the caller
// needs the results for later reads and writes, which take them as asRegister and divisor.
void comboBoxFillFromSpec(wxComboBox* box, const std::string& spec, int32_t first, int32_t last,
                          const std::string& skip, const std::string& labelFormat, bool& registersListed,
                          int32_t& mergeFactor, int32_t firmware) {
    if (box == nullptr) return;
    comboBoxApplyDefaultLook(box);
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    // fillDropDown is handed the list and no firmware, so what depends on the firmware must be in
    // the list before filling.
    list.takeFillSources(firmware);
    list.registersListed = registersListed;
    list.mergeFactor = mergeFactor;
    fillDropDown(list, spec, first, last, skip, labelFormat);
    registersListed = list.registersListed;
    mergeFactor = list.mergeFactor;
    entries.show();
}

void comboBoxFillFromFile(wxComboBox* box, const std::string& text, bool& firstShown, int32_t& mergeFactor,
                          int32_t firmware) {
    if (box == nullptr) return;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    list.takeFillSources(firmware);
    list.mergeFactor = mergeFactor;
    // Saved before filling, because the fill may replace the shown text; it is put back only when
    // the caller's box already had one.
    const std::string shown = list.shownText;
    fillDropDownFromFile(list, text);
    if (firstShown) list.shownText = shown;  // the box keeps what it shows
    firstShown = firstShown || !list.entries.empty();
    mergeFactor = list.mergeFactor;
    entries.show();
}

// The counts are running totals taken before the first section and after each one. Starting from
// an empty box, sections adding 1, 20 and 5 entries without extra definitions give 0, 1, 21, 26,
// 26. Section n therefore starts at counts[n - 1] and ends before counts[n], and a section left
// out shows as two equal neighbours.
ComboBoxRegisterSections comboBoxFillRegisters(wxComboBox* box, bool withOff, bool offAtEnd, bool& firstShown,
                                               const MorvexSettingsRegList* extra, int32_t firmware, bool applyLook,
                                               bool withRegisterIds, bool withShared) {
    ComboBoxRegisterSections sections;
    if (box == nullptr) return sections;
    if (applyLook) comboBoxApplyDefaultLook(box);
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    list.takeFillSources(firmware);
    auto count = [&list] { return int32_t(list.entries.size()); };
    sections.counts[0] = count();
    // One call per section, each with a single flag set, so that the size can be taken in between;
    // one call with all flags would lose the borders.
    if (withOff) fillDropDownRegisters(list, true, false, false);
    sections.counts[1] = count();
    if (withRegisterIds) fillDropDownRegisters(list, false, true, false);
    sections.counts[2] = count();
    if (withShared) fillDropDownRegisters(list, false, false, true);
    sections.counts[3] = count();
    if (extra != nullptr) {
        // Replacing the shared definitions lets the same filler add the extra ones. It must come
        // after the regular shared section, which would otherwise list these instead.
        list.shared = extra;
        fillDropDownRegisters(list, false, false, true);
    }
    sections.counts[4] = count();
    list.registersListed = true;
    // Changes only the text the box shows; no entry is added, so the counts stay right.
    if (offAtEnd) list.shownText = TranslateString("--Off--");
    firstShown = firstShown || !list.entries.empty();
    entries.show();
    return sections;
}

int32_t comboBoxSelectRegid(wxComboBox* box, const Regid& regid, Regid* matched, bool select, bool append) {
    if (box == nullptr) return -1;
    BoxEntries entries(*box);
    DropDownList& list = entries.list();
    Regid found = regid;
    int32_t index = list.find(int32_t(regid.code32()));
    if (index < 0) index = list.findStandIn(regid, true, &found);
    if (index < 0 && append) {
        found = regid;
        list.append(comboBoxRegidEntryText(regid, true), int32_t(regid.code32()), true);
        index = int32_t(list.entries.size()) - 1;
    }
    if (index >= 0 && select) list.select(index);
    entries.show();
    if (matched != nullptr && index >= 0) *matched = found;
    return index;
}

Regid comboBoxGetSelectedRegid(wxComboBox* box) {
    // The selection is tested first because the value 0 would not tell an empty selection from an
    // entry numbered 0.
    if (box == nullptr || comboBoxGetSelection(box) < 0) return Regid();
    Regid regid;
    regid.setFromCode32(uint32_t(comboBoxGetSelectedValue(box)));
    return regid;
}

// A register with a named definition gives its code in hex and the name: code 0x2a named Speed
// becomes "<0x2a>! Speed", whatever withText says. Any other gives its own text in angle brackets,
// followed on request by the register text.
std::string comboBoxRegidEntryText(const Regid& regid, bool withText) {
    if (const MorvexSettingsRegList* definitions = RegistersInfo::definitionList()) {
        const int32_t at = MorvexSettingsRegList::findIndex(regid, definitions->definitions(), 0, false, 0);
        // A definition with an empty name falls through to the general form, since the entry would
        // otherwise end after the mark.
        if (at >= 0 && !definitions->definitions()[size_t(at)].name.empty())
            return stringPrintf("<0x%lx>! %s", (unsigned long)regid.code32(),
                                definitions->definitions()[size_t(at)].name.c_str());
    }
    std::string text = regid.toString();
    text.insert(text.begin(), '<');
    text += '>';
    if (!withText) return text;
    bool found = false;
    const std::string registerText = lookupRegisterText("Text reg ", regid, "", true, &found);
    // The flag decides, not the text: a question mark marks a register without a text, while a
    // text found empty stays empty.
    return text + (found ? registerText : "?");
}

void comboBoxDumpEntries(wxComboBox* box, bool asRegister, const std::string& heading) {
    if (box == nullptr) return;
    // A copy on purpose: asRegister applies to this dump only and must not stay behind in a shadow
    // box's own list.
    DropDownList list = BoxEntries(*box).list();
    list.registersListed = asRegister;
    dumpDropDownEntries(list, heading);
}
