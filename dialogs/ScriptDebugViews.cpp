/*
 * Builds the strings, rectangles and parsed values behind the state-machine debug windows, with no
 * state kept between calls. Machine data is flattened into an info text and a source listing, and
 * a clicked listing line is traced back to its script line through the number in its brackets.
 * Variable values travel both ways: outward as decorated cells, inward through parseVariableEntry,
 * whose result writeVariableEntry passes to the setter for its kind. The describe functions hold
 * the list's lock for the whole lookup.
 */
#include "dialogs/ScriptDebugViews.h"

#include "core/ExpressionItemList.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "scripting/StateMachineManager.h"
#include "scripting/StateMachineScript.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// The whole text is a decimal integer (optional sign).
bool wholeInteger(const std::string& text, long long& value) {
    int64_t number = 0;
    if (!parseWholeSigned(text, INT64_MIN, INT64_MAX, number)) return false;
    value = number;
    return true;
}

// Checks the shape only: "0x" or "0X" and at least one hex digit, with no limit on length.
// parseVariableEntry relies on that to recognise hex numbers too large for 32 bits. The cast
// matters because isxdigit is undefined for negative char values.
bool wholeHex(const std::string& text) {
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return false;
    return std::all_of(text.begin() + 2, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

// The whole text is a finite decimal number with a point or an exponent.
bool wholeDecimal(const std::string& text, double& value) {
    // Plain digits stop here, so "12" stays an integer and is not also taken as a decimal.
    if (text.find_first_of(".eE") == std::string::npos) return false;
    return parseWholeDouble(text, value);
}

bool wholeDecimal(const std::string& text) {
    double value = 0;
    return wholeDecimal(text, value);
}

std::string replaceTabs(std::string text) {
    for (size_t at = text.find('\t'); at != std::string::npos; at = text.find('\t', at + 2)) text.replace(at, 1, "  ");
    return text;
}

}  // namespace

std::string debugControlName(int32_t value) {
    switch (value) {
        case -1: return "none";
        case 0: return "run";
        case 1: return "stopped";
        case 2: return "step";
        case 3: return "state";
        case 4: return "return";
        default: return "";
    }
}

DebugControllerTexts debugControllerTexts(const StateMachineInfo& info) {
    DebugControllerTexts texts;
    texts.info = info.machineName + ", uniqueId=" + std::to_string(info.uniqueId);
    const StateMachineDriveAccess& access = info.driveAccess;
    if (access.enabled && access.regid.code32() != 0) {
        texts.info += ", last drive access=";
        if (access.line > 0) texts.info += stringPrintf(" line [%03d]", int(access.line));
        if (!access.operation.empty()) texts.info += " " + access.operation;
        texts.info += " \"" + access.regid.toString() + "\"";
    }
    texts.info += ", debug=" + debugControlName(info.debugValue);
    // "\nsource:" found ignoring letter case and blanks after the line end.
    const std::string& report = info.statusReport;
    size_t found = std::string::npos;
    // Only text after a line end can match, so a report that opens with "source:" is not split
    // there. The first match wins. `word` can reach the report's size, where substr still returns
    // an empty string instead of throwing.
    for (size_t at = report.find('\n'); at != std::string::npos; at = report.find('\n', at + 1)) {
        size_t word = at + 1;
        while (word < report.size() && isBlank(report[word])) ++word;
        if (asciiLowerCase(report.substr(word, 7)) == "source:") {
            found = at;
            break;
        }
    }
    if (found == std::string::npos) {
        texts.source = report;
    } else {
        texts.info += '\n';
        texts.info.append(report, 0, found);
        texts.source = report.substr(found);
    }
    return texts;
}

std::optional<int32_t> listingLineNumber(const std::string& lineText) {
    size_t at = lineText.find('[');
    if (at == std::string::npos) return std::nullopt;
    ++at;
    while (at < lineText.size() && isBlank(lineText[at])) ++at;
    const size_t digits = at;
    int64_t number = 0;
    // Nine digits at most keep the number inside int32_t. With a tenth digit the loop stops on a
    // digit instead of "]", and the next test returns none.
    while (at < lineText.size() && std::isdigit(static_cast<unsigned char>(lineText[at])) && at - digits < 9)
        number = number * 10 + (lineText[at++] - '0');
    if (at == digits || at >= lineText.size() || lineText[at] != ']') return std::nullopt;
    return int32_t(number);
}

bool toggleBreakpointAtListingLine(StateMachineScript& script, const std::string& lineText, int32_t column) {
    if (column < 0 || column >= 10) return false;
    const std::optional<int32_t> number = listingLineNumber(lineText);
    if (!number || *number <= 0) return false;
    // The number counts lines of the main file; included lines sit between them in the
    // script, so the line is looked up by its place in the main file.
    for (size_t index = 0; index < script.lineCount(); ++index) {
        StateMachineLine* line = script.line(int32_t(index));
        // Listing numbers count from 1 and lineInFile from 0, so "[007]" looks for lineInFile 6.
        if (line->fileIndex != 0 || line->lineInFile != *number - 1) continue;
        if (line->type == LINE_EMPTY || line->type == LINE_INCLUDE || line->type == LINE_DEFINE) return false;
        line->breakpoint = line->breakpoint ? 0 : 1;
        return true;
    }
    return false;
}

int32_t currentListingLine(const std::string& source) {
    int32_t index = 0;
    size_t start = 0;
    // With `<=` the empty line after a final line end is examined too; the break below ends the
    // loop at the last line.
    while (start <= source.size()) {
        size_t end = source.find('\n', start);
        if (end == std::string::npos) end = source.size();
        size_t at = start;
        while (at < end && isBlank(source[at])) ++at;
        if (source.compare(at, 2, "->") == 0) return index;
        if (end == source.size()) break;
        start = end + 1;
        ++index;
    }
    return -1;
}

DebugControllerLayout debugControllerLayout(int width, int height) {
    DebugControllerLayout layout;
    // Eleven columns, ten gaps of 10 and two margins of 10 fill the width: 11 * unit + 120. A
    // width of 780 gives unit 60, and column 10 runs from 710 to 770. Below a width of 131 the
    // unit is 0.
    layout.unit = std::max(0, (width - 120) / 11);
    const int unit = layout.unit;
    auto column = [&](int k, int y) { return LayoutRect{10 + k * (unit + 10), y, unit, 20}; };
    layout.global = column(0, 10);
    layout.intern = column(1, 10);
    layout.show = column(3, 10);
    // Covers columns 0 and 1 with the gap between them, so its right edge meets that of `intern`.
    layout.selector = LayoutRect{10, 40, 2 * unit + 10, 20};
    layout.run = column(3, 40);
    layout.brk = column(4, 40);
    layout.step = column(5, 40);
    layout.ret = column(6, 40);
    layout.state = column(7, 40);
    layout.dumpLog = column(9, 40);
    layout.reLoad = column(10, 40);
    layout.info = LayoutRect{10, 70, std::max(0, width - 20), 60};
    layout.source = LayoutRect{10, 140, std::max(0, width - 20), std::max(0, height - 150)};
    return layout;
}

std::string variableValueCell(const std::string& value) {
    if (!value.empty() && value[0] == '"') return value;
    long long n = 0;
    if (wholeInteger(value, n)) {
        if (n >= 0 && n <= 9) return value;
        if (n >= 0 && n <= 0xffff) return value + stringPrintf(" (0x%04lx): ", static_cast<unsigned long>(n));
        // Negative numbers and those above 0xffff show their low 32 bits as eight digits: -1 gives
        // "-1 (0xffffffff): " and 70000 gives "70000 (0x00011170): ".
        return value + stringPrintf(" (0x%08lx): ", static_cast<unsigned long>(static_cast<uint32_t>(n)));
    }
    // Bracketed values, multi-line texts, hex and decimal numbers stay as they are. What is left
    // counts as plain text and gets quotes.
    if ((!value.empty() && value[0] == '[') || value.find('\n') != std::string::npos || wholeHex(value) ||
        wholeDecimal(value))
        return value;
    return "\"" + value + "\"";
}

std::string gridCellText(const std::string& text, bool variables) {
    if (text.empty()) return "  ";
    return variables ? replaceTabs(text) : text;
}

std::vector<std::string> describeVariableAt(ExpressionItemList& list, int32_t index) {
    // The list itself serves as the mutex. Holding it over both calls keeps the name found at
    // `index` matched to the dump that follows, against threads that take the same lock.
    std::lock_guard<ExpressionItemList> guard(list);
    std::string name, value;
    if (index < 0 || !list.getVariableAt(index, name, value)) return {};
    std::vector<std::string> texts;
    if (list.dumpVariable(name, texts) && !texts.empty()) return texts;
    return {name, value};
}

std::vector<std::string> describeItemAt(ExpressionItemList& list, int32_t index) {
    std::lock_guard<ExpressionItemList> guard(list);
    if (index < 0 || index >= list.itemCount()) return {};
    // The result is built before the guard is destroyed, so the texts are read while the list is
    // still locked.
    return list.getItemInfo(index).texts;
}

std::optional<VariableEntry> parseVariableEntry(const std::string& typed, std::string& error) {
    std::string text = typed;
    text.erase(0, std::min(text.find_first_not_of(" \t"), text.size()));
    trimTrailingBlanks(text);
    VariableEntry entry;
    const size_t digits = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    // Digits alone settle the kind before the range is checked. 3000000000 therefore becomes an
    // error and not a text. A lone "-" has no digit and goes on to the later tests.
    const bool looksInteger = text.size() > digits && text.find_first_not_of("0123456789", digits) == std::string::npos;
    long long n = 0;
    if (looksInteger) {
        if (!wholeInteger(text, n) || n < INT32_MIN || n > INT32_MAX) {
            error = "integer out of range (" + text + ")";
            return std::nullopt;
        }
        entry.kind = VariableEntry::Kind::Integer;
        entry.integer = int32_t(n);
    } else if (double number = 0; wholeDecimal(text, number)) {
        entry.kind = VariableEntry::Kind::Number;
        entry.number = number;
    } else if (uint64_t pattern = 0; parseWholeUnsigned(text, NumberForm::Hexadecimal, UINT32_MAX, pattern)) {
        entry.kind = VariableEntry::Kind::Integer;
        // The value is taken as a 32-bit pattern, so 0xffffffff is stored as -1.
        entry.integer = int32_t(uint32_t(pattern));
    } else if (wholeHex(text)) {
        // Reached by text with the shape of a hex number that the parse above refused, such as
        // 0x100000000, which exceeds UINT32_MAX. Without this branch it would be stored as a text.
        error = "integer out of range (" + text + ")";
        return std::nullopt;
    } else {
        entry.kind = VariableEntry::Kind::Text;
        // Quotes let digits be entered as a text. The length test keeps a lone quote, which is
        // both first and last character, from being stripped to nothing.
        entry.text = text.size() >= 2 && text.front() == '"' && text.back() == '"' ? text.substr(1, text.size() - 2)
                                                                                   : text;
    }
    return entry;
}

bool writeVariableEntry(ExpressionItemList& list, const std::string& name, const VariableEntry& entry) {
    switch (entry.kind) {
        case VariableEntry::Kind::Integer: return list.setNumber(name, entry.integer) != nullptr;
        case VariableEntry::Kind::Number: return list.setDouble(name, entry.number) != nullptr;
        case VariableEntry::Kind::Text: return list.setString(name, entry.text) != nullptr;
    }
    // Reached only when `kind` holds none of the enumerators.
    return false;
}
