#pragma once
// The entries of a drop-down list bound to a register, without any window: each entry is a
// text and the number written when it is chosen. The entries come from a list specification:
// "#"-separated items (with ":N:" numbers, "!select!", "!file!" list files and "!regs!" the
// register catalogue), or a translation-key series whose length the catalogue decides.
// Choosing an entry writes its number (modulo the merge factor) into the register's bits.

#include "widgets/FieldEditor.h"

#include "drive/Regid.h"
#include "settings/BitField.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

class ExpressionItemList;
class MorvexSettingsRegList;
class RegistersInfo;
class ZolmarPort;

struct DropDownEntry {
    std::string text;
    int32_t number = 0;
    bool operator==(const DropDownEntry&) const = default;
};

struct DropDownList {
    std::vector<DropDownEntry> entries;
    int32_t selected = -1;        // index, -1: none
    std::string shownText;         // the box's text ("!select!", the first shown entry)
    bool registersListed = false;  // entries are register identifiers
    int32_t mergeFactor = 0;       // the last "mergeFactor=" of a list file
    // The registers the catalogue appended so far: a register that two of its sources name
    // (a register id key and the shared list, the shared and an extra list) is offered once.
    std::set<int32_t> catalogueRegisters;

    // What fills may need besides the list text: the drive's firmware version (for
    // "regid=" lines of list files and the shared list), the shared entries of "!regs!" and
    // "!shared!" ("sharedDropDown="; none: no shared entries) and "formatComboReg=".
    int32_t firmware = 0;
    const MorvexSettingsRegList* shared = nullptr;
    int32_t formatComboReg = 0;
    // The shared entries and "formatComboReg=" of the program's settings, for a drive of
    // that firmware version.
    void takeFillSources(int32_t driveFirmware);

    // The first entry whose number (modulo `divisor` when above 0) is `number`; -1 when none.
    int32_t find(int32_t number, int32_t divisor = 0) const;
    int32_t findText(const std::string& text) const;
    // A whole register of the halved range (ids below 0x100) and its low half stand for each
    // other: the entry of the low half of `regid`, or with `wholeForLow` that of a low half's
    // whole register; -1 when none. `standIn` receives the identifier found.
    int32_t findStandIn(const Regid& regid, bool wholeForLow, Regid* standIn = nullptr) const;
    // Appends (text translated unless `untranslated`); the first entry appended becomes the
    // shown text when none is shown yet.
    void append(const std::string& text, int32_t number, bool untranslated = false);
    // Selects the entry at `index` (an existing one), whose text is then shown.
    void select(int32_t index);
    // A list bound to a register shows no entry until the drive's value selected one: its
    // first entry (or one marked "!select!") would pass for the drive's value.
    void showNoValue() {
        selected = -1;
        shownText.clear();
    }
    bool showsNoValue() const { return selected < 0 && shownText.empty(); }
};

// A number of a list specification (":N:") or list file: a whole decimal ("012" is twelve) or
// "0x" number, kept as its 32-bit pattern; none for anything else or a number beyond 32 bits.
std::optional<int32_t> dropDownListNumber(const std::string& text);

// The last number of a translation-key series for a register's bit selection: 2^n - 1 for n
// selected bits, 9998 for 32 or more, -1 (no limit) without selection.
int32_t dropDownLastNumber(const BitField* bits);

// Fills `list` from a specification; `skip` is the translation that hides an entry ("."),
// `labelFormat` the key format of a series (empty: "%s%d"; a format that does not take a text
// and a number is replaced by the default), `last` < 0 means no limit.
void fillDropDown(DropDownList& list, const std::string& spec, int32_t first, int32_t last,
                  const std::string& skip = ".", const std::string& labelFormat = "");
// The text after "!file!": options "name=", "value=", "merge=" (keys) and "mergeFactor=" (a
// number) separated by "!", then the file name. A ".csv" file gives one entry per line after
// the heading line that names the columns; any other file one entry per line holding
// "<value key>=". A missing file appends nothing and is logged.
void fillDropDownFromFile(DropDownList& list, const std::string& text);
// The register catalogue: "--Off--" first when asked (unless the list offers it already),
// then (withIds) each register named by the translations of "Combo box registers id %d"
// (n = 0..500), then (withShared) the shared entries of the list's firmware, each shown as its
// register text ("formatComboReg=" 0: the text, 1: "<id> text", 2: "<id>:text"), and each
// register once.
void fillDropDownRegisters(DropDownList& list, bool withOff, bool withIds = true, bool withShared = true);
// The entry of one register of the catalogue (its register text, formatted); nothing when the
// catalogue listed the register already.
void appendDropDownRegister(DropDownList& list, const Regid& regid);

// Lists the entries in the application log after `heading` (none when empty), one line each:
// "%3d: %s (%s)" with the number as a register identifier for a register list, else
// "%3d: %s (%ld)".
void dumpDropDownEntries(const DropDownList& list, const std::string& heading);

// Selects the entry of `number` (modulo `divisor`); for a register list a miss is retried
// with the register's low half. On a miss, with a context and "warnDropDownRange=" on and the
// control visible, a box says so ("Warning" tolerant, "Error" strict). Tolerant: the number is
// appended as "<%ld>!" (or its register text) and shown, true. Strict: nothing changes, false.
bool selectDropDownValue(DropDownList& list, int32_t number, const std::string* context, bool tolerant,
                         int32_t divisor, bool visible = true);

// The initial selection of a box without register from its element's "condition":
// "index:<expr>" selects by position, "value:<expr>" by number, a plain expression by
// position. A special list ("#...") needs one of the two prefixes. Problems are WARN lines
// and leave the box unselected.
void selectInitialDropDownEntry(DropDownList& list, const std::string& condition, const std::string& spec,
                                const std::string& where, ExpressionItemList& expressions);

// The register value written for the entry's number: modulo `divisor` when above 0.
int32_t dropDownWrittenNumber(int32_t number, int32_t divisor);

// Why the register (or its bit selection) cannot take `number` from a list (empty when it
// can): the list's numbers are the register's values or their raw patterns, so a 16-bit
// register takes -32768..65535 and two bits 0..3; a whole 32-bit register takes any.
std::string dropDownNumberProblem(int32_t number, const Regid& regid, const RegistersInfo& info, const BitField* bits);

// Writes the selected entry's number into the register (its bits only, with a selection) and
// reads it back: the list then shows what the drive holds. A number the register cannot take
// (dropDownNumberProblem) is an error box naming register and value; nothing is written.
// Offline, nothing selected or a
// failed write: false after the port's box, and the list returns to the drive's state when it
// can be read. The notice follows only a successful write. Regid 0: true, nothing written.
// A value read back that has no entry is a strict miss of selectDropDownValue, its box naming
// `context` (and none for a control that is not visible).
struct DropDownWrite {
    bool ok = false;
    std::optional<RegisterWrittenNotice> notice;
};
DropDownWrite writeDropDownSelection(ZolmarPort& port, const Regid& regid, const BitField* bits, DropDownList& list,
                                     const void* writer, const std::string& context = "", bool visible = true);
// Reads the register (offline: false, nobody asked) and selects its entry modulo the merge
// factor (selectDropDownValue). The periodic refresh gives no context: a failed read asks
// nobody and a value without an entry is appended as "<%ld>!" and shown. With a context the
// port says why a read failed and a miss is reported. False on a failed read, selection
// unchanged, or a strict miss.
bool readDropDownSelection(ZolmarPort& port, const Regid& regid, const BitField* bits, DropDownList& list,
                           const std::string* context = nullptr, bool tolerant = true, bool visible = true);
// The periodic refresh in two halves: the worker reads the number here (inside its read cache;
// none for regid 0, offline or a failed read), the user-interface phase selects it with
// selectDropDownValue (tolerant, no context), as readDropDownSelection does in one step.
std::optional<int32_t> readDropDownValue(ZolmarPort& port, const Regid& regid, const BitField* bits);
