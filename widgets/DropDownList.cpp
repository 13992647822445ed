/*
 * Builds the entries of a drop-down from a specification and ties the selected entry to a register
 * of the drive. fillDropDown either numbers a series of labels or passes "#" items to
 * fillSpecialList, which can pull in a file or the register catalogue; entries from these paths go
 * through DropDownList::append. The entry's number links list and drive: a read looks the
 * register's raw bits up among the entries, a write sends the chosen number and reads it back. The
 * fill leaves mergeFactor and registersListed on the list for later lookups, while firmware,
 * shared and formatComboReg must be set before registers are filled in.
 */
#include "widgets/DropDownList.h"

#include "core/ExpressionItemList.h"
#include "core/FileUtil.h"
#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/FormatCheck.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "settings/RegisterTextLookup.h"
#include "widgets/BitSelection.h"
#include "widgets/WidgetRegisterIO.h"

#include <cstdint>

namespace {

constexpr int32_t kSeriesLimit = 100000;  // a catalogue translating every key cannot loop forever

// An entry's number: merge factor * merge + value, none beyond 32 bits.
std::optional<int32_t> mergedNumber(int32_t mergeFactor, int32_t merge, int32_t value) {
    // Computed in 64 bits so that the product cannot overflow before the range check. Factor 100,
    // merge 3 and value 7 give 307.
    const int64_t number = int64_t(mergeFactor) * merge + value;
    if (number < INT32_MIN || number > int64_t(UINT32_MAX)) return std::nullopt;
    // Keeps the 32-bit pattern, so 4294967295 is stored as -1.
    return int32_t(uint32_t(uint64_t(number)));
}

// "name=", "value=", "merge=" keys and "mergeFactor=" before the file name.
struct FileOptions {
    // The keys are held without their "=": a CSV header cell is compared with the bare key, while
    // fillFromNameValues adds the "=" itself.
    std::string nameKey = "name";
    std::string valueKey = "value";
    std::string mergeKey = "merge";
    std::string fileName;
};

// Takes options off the front, each ended by "!": "name=Label!value=Id!list.csv" gives the keys
// Label and Id and the file list.csv. mergeFactor goes to the list instead of the options because
// lookups and writes need it after the file is closed.
FileOptions readFileOptions(const std::string& text, DropDownList& list) {
    FileOptions options;
    std::string rest = text;
    for (int i = 0; i < 99; ++i) {
        const size_t bang = rest.find('!');
        if (bang == std::string::npos) break;
        const std::string option = rest.substr(0, bang);
        if (auto key = startsWith(option, "name=")) options.nameKey = *key;
        else if (auto key = startsWith(option, "value=")) options.valueKey = *key;
        else if (auto key = startsWith(option, "mergeFactor=")) list.mergeFactor = dropDownListNumber(*key).value_or(0);
        else if (auto key = startsWith(option, "merge=")) options.mergeKey = *key;
        else break;
        // Done only for a known option. An unknown one leaves the loop before this, so its text
        // and its "!" stay part of the file name.
        rest.erase(0, bang + 1);
    }
    options.fileName = rest;
    return options;
}

// Skips lines until one names both the name and the value column, then treats each later line as a
// row. A row that cannot be used is dropped and the reading goes on.
void fillFromCsv(DropDownList& list, FILE* file, const FileOptions& options) {
    const char* fileName = options.fileName.c_str();
    int nameColumn = -1, valueColumn = -1, mergeColumn = -1;
    std::string line;
    while (readLine(line, file, false)) {
        const std::vector<std::string> fields = splitQuoted(line, ";");
        if (valueColumn < 0) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i] == options.nameKey) nameColumn = int(i);
                else if (fields[i] == options.valueKey) valueColumn = int(i);
                else if (fields[i] == options.mergeKey) mergeColumn = int(i);
            }
            // A line with only one of the two columns is no header. All three positions are
            // cleared so that none of them is carried into the next candidate line.
            if (nameColumn < 0 || valueColumn < 0) nameColumn = valueColumn = mergeColumn = -1;
            continue;
        }
        // A row too short for the rightmost column needed is skipped, which keeps the indexing
        // below in bounds. An absent merge column is -1 and does not raise the limit.
        if (int(fields.size()) <= std::max({nameColumn, valueColumn, mergeColumn})) continue;
        std::optional<int32_t> value = dropDownListNumber(fields[size_t(valueColumn)]);
        // A value that is no number may still name a register; the register's 32-bit code then
        // becomes the value.
        if (!value) {
            Regid regid;
            std::string problem;
            if (!Regid::fromWholeText(fields[size_t(valueColumn)], regid, problem)) {
                logPrintf("WARN  dropDown list file %s: value (%s) is neither a number of 32 bits nor a regid\n",
                          fileName, fields[size_t(valueColumn)].c_str());
                continue;
            }
            value = int32_t(regid.code32());
        }
        // A missing column or an unreadable merge counts as 0, so the entry keeps its plain value.
        // With a mergeFactor of 0 the merge has no effect either.
        const int32_t merge = mergeColumn >= 0 ? dropDownListNumber(fields[size_t(mergeColumn)]).value_or(0) : 0;
        const std::optional<int32_t> merged = mergedNumber(list.mergeFactor, merge, *value);
        if (!merged) {
            logPrintf("WARN  dropDown list file %s: value (%s) with merge (%d) is beyond 32 bits\n", fileName,
                      fields[size_t(valueColumn)].c_str(), merge);
            continue;
        }
        const int32_t number = *merged;
        std::string text = fields[size_t(nameColumn)];
        // "!reg!" in the name column asks for the text of the register whose code is the merged
        // number, so it can be resolved only after the merge.
        if (text == "!reg!") text = lookupRegisterText("Text reg ", Regid(number), "", true, nullptr);
        list.append(text, number);
    }
}

// Each line stands alone here, with no header: it either defines a register or carries its own
// value, name and merge keys. A line without the value key is passed over without a log line.
void fillFromNameValues(DropDownList& list, FILE* file, const FileOptions& options) {
    std::string line;
    KeyValueExtractor extractor;
    while (readLine(line, file, false)) {
        if (line.find("regid=") != std::string::npos) {
            // A register definition line: its register is an entry where it exists in the
            // drive's firmware.
            MorvexSettingsReg definition;
            definition.interpret(line, getMorvexSettings().unitsNames);
            if (definition.regid.id() != 0 && definition.matchesFirmware(list.firmware))
                appendDropDownRegister(list, definition.regid);
            // Also taken when the register was not added, so a definition line is never read as a
            // name and value pair.
            continue;
        }
        std::string valueText;
        if (!extractor.extractString(line, options.valueKey + "=", valueText)) continue;
        std::optional<int32_t> value = dropDownListNumber(valueText);
        if (!value) {
            logPrintf("WARN  dropDown list file %s: value (%s) is not a number of 32 bits\n", options.fileName.c_str(),
                      valueText.c_str());
            continue;
        }
        std::string name, mergeText;
        extractor.extractString(line, options.nameKey + "=", name);
        int32_t merge = 0;
        if (extractor.extractString(line, options.mergeKey + "=", mergeText)) merge = dropDownListNumber(mergeText).value_or(0);
        const std::optional<int32_t> merged = mergedNumber(list.mergeFactor, merge, *value);
        if (!merged) {
            logPrintf("WARN  dropDown list file %s: value (%s) with merge (%d) is beyond 32 bits\n",
                      options.fileName.c_str(), valueText.c_str(), merge);
            continue;
        }
        list.append(name, *merged);
    }
}

// Splits the items at "#" and numbers them from `first`. With `first` 0, "A#:10:B#C" gives A 0, B
// 10 and C 2: an explicit number replaces the running one for its own item only.
void fillSpecialList(DropDownList& list, const std::string& items, int32_t first, int32_t last, const std::string& skip) {
    int32_t running = first;
    size_t start = 0;
    while (start <= items.size()) {
        // The limit is on the running number, not on explicit ones; a negative `last` means no
        // limit.
        if (last >= 0 && running > last) break;
        size_t end = items.find('#', start);
        if (end == std::string::npos) end = items.size();
        std::string item = items.substr(start, end - start);
        start = end + 1;
        // Counted before the item is examined, so an item that is skipped, or that expands into a
        // whole file, still uses up exactly one number.
        int32_t number = running++;
        if (item.size() > 2 && item[0] == ':') {
            const size_t colon = item.find(':', 1);
            // Text between the colons that is not a number leaves the item whole, colons included,
            // under its running number.
            std::optional<int32_t> explicitNumber =
                colon == std::string::npos ? std::nullopt : dropDownListNumber(item.substr(1, colon - 1));
            if (explicitNumber) {
                number = *explicitNumber;
                item.erase(0, colon + 1);
            }
        }
        bool select = false;
        if (auto rest = startsWith(item, "!select!")) {
            select = true;
            item = *rest;
        }
        if (auto rest = startsWith(item, "!file!")) {
            fillDropDownFromFile(list, *rest);
        } else if (item == "!regs!" || item == "!regswithoutshared!" || item == "!shared!") {
            // The off entry is asked for in each case. "!shared!" leaves out the catalogue's
            // registers, "!regswithoutshared!" leaves out the shared ones, and "!regs!" takes
            // both.
            fillDropDownRegisters(list, true, item != "!shared!", item != "!regswithoutshared!");
        } else if (select) {
            const std::string translated = TranslateString(item);
            // Entries normally hold translated text, but some were appended as given, so both
            // forms are tried before a new entry is made. `skip` is not consulted for a selected
            // item.
            int32_t index = list.findText(item);
            if (index < 0) index = list.findText(translated);
            if (index < 0) {
                list.append(item, number);
                index = int32_t(list.entries.size()) - 1;
            }
            list.select(index);
        } else if (TranslateString(item) != skip) {
            list.append(item, number);
        }
        // Ends after the last item. A trailing "#" is not the end yet: it yields one more, empty
        // item.
        if (end == items.size()) break;
    }
}

}  // namespace

// Accepts the signed and the unsigned 32-bit range and keeps the bit pattern: "-1" and
// "4294967295" both give -1. Numbers read from a register are cast the same way, so the two can be
// compared directly.
std::optional<int32_t> dropDownListNumber(const std::string& text) {
    int64_t value = 0;
    if (!parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, value)) return std::nullopt;
    return int32_t(uint32_t(uint64_t(value)));
}

// With a positive divisor only the remainder of an entry's number counts: entry 307 with divisor
// 100 matches 7. The first match wins, so among 107 and 207 the earlier entry is found.
int32_t DropDownList::find(int32_t number, int32_t divisor) const {
    for (size_t i = 0; i < entries.size(); ++i) {
        const int32_t entry = divisor > 0 ? entries[i].number % divisor : entries[i].number;
        if (entry == number) return int32_t(i);
    }
    return -1;
}

int32_t DropDownList::findText(const std::string& text) const {
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].text == text) return int32_t(i);
    return -1;
}

// Looks for the other form of the same register. A low half is replaced by the whole register only
// if `wholeForLow` allows it; a whole register with an id below 0x100 is replaced by its low half.
// `standIn` is written only when an entry was found.
int32_t DropDownList::findStandIn(const Regid& regid, bool wholeForLow, Regid* standIn) const {
    Regid other = regid;
    if (regid.isLowHalf() && wholeForLow) other.setId(regid.idWithoutHalf());
    else if (!regid.isLowHalf() && !regid.isHighHalf() && regid.id() < 0x100) other.setId(regid.id() | Regid::kLowHalf);
    else return -1;
    const int32_t index = find(int32_t(other.code32()));
    if (index >= 0 && standIn != nullptr) *standIn = other;
    return index;
}

void DropDownList::takeFillSources(int32_t driveFirmware) {
    firmware = driveFirmware;
    // A pointer into the settings, not a copy, so a later fill sees the shared list as it is then.
    shared = &getMorvexSettings().sharedDropDownList;
    formatComboReg = getMorvexSettings().formatComboReg;
}

void DropDownList::append(const std::string& text, int32_t number, bool untranslated) {
    entries.push_back({untranslated ? text : TranslateString(text), number});
    // The first non-empty text becomes the shown text, though `selected` is left as it was:
    // showing a text does not mean an entry is chosen.
    if (shownText.empty()) shownText = entries.back().text;
}

// The index is not checked here. Callers pass one that was just found, just appended or tested
// against the size.
void DropDownList::select(int32_t index) {
    selected = index;
    shownText = entries[size_t(index)].text;
}

// The highest number a bit selection can hold: 3 bits give 7. Without bits the result is -1, which
// the fill functions take as no limit.
int32_t dropDownLastNumber(const BitField* bits) {
    const int32_t n = bits ? bitFieldWidth(*bits) : 0;
    if (n <= 0) return -1;
    // Shifting a 32-bit one by 32 or more is undefined, so full width must leave before the shift.
    if (n >= 32) return 9998;
    return int32_t((1u << n) - 1);
}

void fillDropDown(DropDownList& list, const std::string& spec, int32_t first, int32_t last, const std::string& skip,
                  const std::string& labelFormat) {
    if (auto items = startsWith(spec, "#")) {
        fillSpecialList(list, *items, first, last, skip);
        return;
    }
    // The label format is passed to a printf-style call with a string and an integer, so it is
    // checked against "%s%d" first.
    const std::string format = checkedFormat(labelFormat.empty() ? "%s%d" : labelFormat, "%s%d");
    const int32_t end = last < 0 ? first + kSeriesLimit : last;
    for (int32_t i = first; i <= end; ++i) {
        const std::string label = stringPrintf(format.c_str(), spec.c_str(), i);
        const std::string translated = TranslateString(label);
        // Tested before the end of the series, so a skipped label leaves a gap in the numbers
        // without stopping the loop.
        if (translated == skip) continue;
        // The first label is exempt, so a series without any translation still gets one entry
        // unless that label is the skipped one. With "Mode " from 0, translations for "Mode 0" and
        // "Mode 1" but not "Mode 2" give two entries.
        if (i != first && translated == label) break;  // the catalogue ends the series
        list.append(translated, i, true);
    }
}

void fillDropDownFromFile(DropDownList& list, const std::string& text) {
    // Read before the file is opened, so a mergeFactor option reaches the list even when the
    // opening fails.
    const FileOptions options = readFileOptions(text, list);
    FILE* file = openFile(options.fileName, "r", true, true);
    if (!file) return;
    if (hasExtension(stripOptionalMarker(options.fileName), "csv")) fillFromCsv(list, file, options);
    else fillFromNameValues(list, file, options);
    closeFile(file);
}

void appendDropDownRegister(DropDownList& list, const Regid& regid) {
    // The set keeps a register from being listed twice when the catalogue, the shared list or a
    // file name it again; the first one keeps its place.
    if (!list.catalogueRegisters.insert(int32_t(regid.code32())).second) return;
    const std::string text = lookupRegisterText("Text reg ", regid, "", true, nullptr);
    std::string shown = text;
    if (list.formatComboReg == 1) shown = regid.toString() + " " + text;
    else if (list.formatComboReg == 2) shown = regid.toString() + ":" + text;
    // The text is already looked up and may have the regid in front, so it must not go through
    // translation again.
    list.append(shown, int32_t(regid.code32()), true);
}

void dumpDropDownEntries(const DropDownList& list, const std::string& heading) {
    if (!heading.empty()) logPrintf("%s\n", heading.c_str());
    for (size_t i = 0; i < list.entries.size(); ++i) {
        const DropDownEntry& entry = list.entries[i];
        if (list.registersListed)
            logPrintf("%3d: %s (%s)\n", int(i), entry.text.c_str(), Regid(entry.number).toString().c_str());
        else
            logPrintf("%3d: %s (%ld)\n", int(i), entry.text.c_str(), long(entry.number));
    }
}

void fillDropDownRegisters(DropDownList& list, bool withOff, bool withIds, bool withShared) {
    // A specification may give "--Off--" itself before "!regs!" ("#--Off--#!regs!").
    if (withOff && list.findText(TranslateString("--Off--")) < 0) list.append("--Off--", int32_t(Regid(0).code32()));
    // All 501 keys are tried, since a gap in the catalogue's numbering does not end the list.
    // These registers come first, and a shared one that repeats them is dropped.
    for (int32_t n = 0; withIds && n <= 500; ++n) {
        std::string translation;
        const std::string key = stringPrintf("Combo box registers id %d", n);
        if (!lookupTranslation(key, translation) || translation == key) continue;
        const Regid regid = Regid::fromText(translation);
        // validate returns a problem text, so a non-empty result means the catalogue's entry is
        // passed over.
        if (regid.id() == 0 || !regid.validate().empty()) continue;
        appendDropDownRegister(list, regid);
    }
    if (withShared && list.shared != nullptr) {
        // The drive's own table, when it sent one, holds exactly the firmware's registers.
        const bool fromDrive = !list.shared->driveTable().empty();
        for (const MorvexSettingsReg& definition : fromDrive ? list.shared->driveTable() : list.shared->definitions()) {
            if (fromDrive || definition.matchesFirmware(list.firmware)) appendDropDownRegister(list, definition.regid);
        }
    }
    list.registersListed = true;
}

bool selectDropDownValue(DropDownList& list, int32_t number, const std::string* context, bool tolerant,
                         int32_t divisor, bool visible) {
    int32_t index = list.find(number, divisor);
    if (index < 0 && list.registersListed) {
        Regid regid;
        regid.setFromCode32(uint32_t(number));
        // With false, only a whole register may be shown by its low-half entry, not the reverse.
        index = list.findStandIn(regid, false);
    }
    if (index >= 0) {
        list.select(index);
        return true;
    }
    // The message depends on the caller's context, the setting and visibility; the result of the
    // call does not.
    if (context != nullptr && getMorvexSettings().warnDropDownRange && visible) {
        std::string message = TranslateString("Dropdown value out of range ") + *context +
                              stringPrintf(", %lu", (unsigned long)uint32_t(number));
        // A negative number is shown both ways: -1 appears as 4294967295 and then -1.
        if (number < 0) message += stringPrintf(", %ld", long(number));
        messageFunction(message, tolerant ? "Warning" : "Error",
                        tolerant ? kMessageOk | kMessageIconExclamation : kMessageErrorStyle);
    }
    if (!tolerant) return false;
    std::string text = stringPrintf("<%ld>!", long(number));
    if (list.registersListed) {
        Regid regid;
        regid.setFromCode32(uint32_t(number));
        text = regid.toString();
        text.insert(text.begin(), '<');
        text += '>';
    }
    // The added entry stays in the list, so without a divisor the same number is found directly
    // next time.
    list.append(text, number, true);
    list.select(int32_t(list.entries.size()) - 1);
    return true;
}

// The condition is an expression giving a position (plain or "index:") or an entry number
// ("value:"). Each failure is logged and leaves the selection unchanged.
void selectInitialDropDownEntry(DropDownList& list, const std::string& condition, const std::string& spec,
                                const std::string& where, ExpressionItemList& expressions) {
    if (condition.empty()) return;
    std::string expression = condition;
    bool valueMode = false;
    if (auto rest = startsWith(condition, "index:")) {
        expression = *rest;
    } else if (auto rest = startsWith(condition, "value:")) {
        expression = *rest;
        valueMode = true;
    } else if (!spec.empty() && spec[0] == '#') {
        // In a special list explicit numbers can make position and number differ, so the condition
        // has to say which one it means.
        logPrintf("WARN  initial dropDown condition (%s) with special format (%s) must start with index: or value: (%s)\n",
                  condition.c_str(), spec.c_str(), where.c_str());
        return;
    }
    const int32_t index = expressions.addStatementWithSource(expression, where + ", comboBox");
    if (index < 0) {
        logPrintf("WARN  initial dropDown condition (%s) has bad syntax, (%s)\n", condition.c_str(), where.c_str());
        return;
    }
    ExpressionResult result;
    const int32_t value = expressions.evaluateNumber(index, 0, false, &result);
    // Checked before the value is used, because evaluation returns a number even when it reports
    // an error.
    const std::string error = expressions.getErrorMsg(index);
    if (!error.empty()) {
        logPrintf("WARN  initial dropDown condition (%s) has bad syntax (%s), (%s)\n", condition.c_str(), error.c_str(),
                  where.c_str());
        return;
    }
    if (valueMode) {
        // Without a context no message box appears, and a number the list lacks is logged instead
        // of being added.
        if (!selectDropDownValue(list, value, nullptr, false, list.mergeFactor))
            logPrintf("WARN  initial dropDown condition (%s) has invalid VALUE %d, (%s)\n", condition.c_str(), value,
                      where.c_str());
        return;
    }
    // select indexes the entries unchecked, so the position is tested here; an empty list rejects
    // every value.
    if (value < 0 || size_t(value) >= list.entries.size()) {
        logPrintf("WARN  initial dropDown condition (%s) has INDEX %d out of range 0..%d, (%s)\n", condition.c_str(),
                  value, int32_t(list.entries.size()), where.c_str());
        return;
    }
    list.select(value);
}

// Undoes the merge, as find does: entry 307 with divisor 100 writes 7.
int32_t dropDownWrittenNumber(int32_t number, int32_t divisor) { return divisor > 0 ? number % divisor : number; }

std::string dropDownNumberProblem(int32_t number, const Regid& regid, const RegistersInfo& info, const BitField* bits) {
    const bool selected = bits && selectsBits(*bits);
    const int32_t bitCount = selected ? bitFieldWidth(*bits) : 0;
    RegisterRange range = registerRange(regid, info, bitCount, selected && bits->isSigned);
    // The difference of a full 32-bit range is UINT32_MAX; each number of the list fits it, so
    // there is nothing to check.
    if (range.highest - range.lowest >= int64_t(UINT32_MAX)) return "";  // a whole 32-bit pattern
    // The list compares the register's raw bits, so a signed register's pattern is a number
    // of the list as well: -1 and 0xffff write the same 16 bits.
    range.highest = range.highest - range.lowest;
    range.lowest = std::min<int64_t>(range.lowest, 0);
    return registerRangeProblem(number, regid, range);
}

namespace {

// The register's number as the list compares it: the raw pattern of its bits with a
// selection (a signed selection too: entries are numbered 0, 1, 2, ...), else the raw value.
bool readDropDownNumber(ZolmarPort& port, const Regid& regid, const BitField* bits, int32_t& number,
                        bool showErr = false) {
    int32_t value = 0;
    uint32_t raw = 0;
    if (!readRegisterBits(port, regid, value, raw, showErr, bits)) return false;
    number = int32_t(raw);
    return true;
}

}  // namespace

bool readDropDownSelection(ZolmarPort& port, const Regid& regid, const BitField* bits, DropDownList& list,
                           const std::string* context, bool tolerant, bool visible) {
    // A list without a register has nothing to read, which counts as success.
    if (regid.id() == 0) return true;
    if (!port.checkOnline(false)) return false;
    int32_t number = 0;
    if (!readDropDownNumber(port, regid, bits, number, context != nullptr)) return false;
    return selectDropDownValue(list, number, context, tolerant, list.mergeFactor, visible);
}

// Changes no list. An empty result means no register, offline or a failed read, and so stays
// distinct from a register that holds 0.
std::optional<int32_t> readDropDownValue(ZolmarPort& port, const Regid& regid, const BitField* bits) {
    if (regid.id() == 0 || !port.checkOnline(false)) return std::nullopt;
    int32_t number = 0;
    if (!readDropDownNumber(port, regid, bits, number)) return std::nullopt;
    return number;
}

// Checks, writes and reads back, in that order. `ok` stays false when offline, when nothing is
// selected, or when the number is refused or the write fails.
DropDownWrite writeDropDownSelection(ZolmarPort& port, const Regid& regid, const BitField* bits, DropDownList& list,
                                     const void* writer, const std::string& context, bool visible) {
    DropDownWrite result;
    if (regid.id() == 0) {
        result.ok = true;
        return result;
    }
    if (!port.checkOnline(true)) return result;
    if (list.selected < 0 || size_t(list.selected) >= list.entries.size()) return result;
    const int32_t written = dropDownWrittenNumber(list.entries[size_t(list.selected)].number, list.mergeFactor);
    if (const std::string problem = dropDownNumberProblem(written, regid, port, bits); !problem.empty()) {
        messageFunction(problem, TranslateString("Error"), kMessageErrorStyle);
        readDropDownSelection(port, regid, bits, list);  // back to what the drive holds
        return result;
    }
    if (!writeRegisterBits(port, written, regid, bits)) {
        readDropDownSelection(port, regid, bits, list);  // back to what the drive holds
        return result;
    }
    // Set as soon as the write succeeds: a failed read-back or a differing value later does not
    // take back `ok` or the notice.
    result.ok = true;
    result.notice = noticeOfWrite(regid, writer);
    const DropDownEntry chosen = list.entries[size_t(list.selected)];
    const int32_t chosenIndex = list.selected;
    int32_t held = 0;
    if (!readDropDownNumber(port, regid, bits, held)) return result;
    // A held number the list lacks gives -1, and the warning then shows it with an empty text.
    const int32_t heldIndex = list.find(held, list.mergeFactor);
    if (heldIndex == chosenIndex) return result;
    warnValueChanged(stringPrintf("%s [%d,%ld,0x%lx]", chosen.text.c_str(), chosenIndex, long(written),
                                  (unsigned long)uint32_t(written)),
                     stringPrintf("%s [%d,%ld,0x%lx]", heldIndex >= 0 ? list.entries[size_t(heldIndex)].text.c_str() : "",
                                  heldIndex, long(held), (unsigned long)uint32_t(held)),
                     regid);
    // Show what the drive holds; a number the list lacks is not made up (the box says so).
    selectDropDownValue(list, held, &context, false, list.mergeFactor, visible);
    return result;
}
