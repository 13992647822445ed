#pragma once
// What the state-machine debug windows show, without a window: the texts of the debug
// controller (a machine's identity, last drive access and debug control, its status report
// split from its source listing), the breakpoint a click on a listing line toggles, the
// controller's fixed layout, and the cells of the sorted variable grids.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct StateMachineInfo;
class StateMachineScript;
class ExpressionItemList;

// ---- debug controller ----

// −1 "none", 0 "run", 1 "stopped", 2 "step", 3 "state", 4 "return"; any other value "".
std::string debugControlName(int32_t value);

struct DebugControllerTexts {
    std::string info;
    std::string source;
};
DebugControllerTexts debugControllerTexts(const StateMachineInfo& info);

// The line number of a listing line ("->B| [007]\t..." gives 7): after the first "[" and any
// blanks, digits and "]". None for a line of an included file ("[1@007]") or any other text.
std::optional<int32_t> listingLineNumber(const std::string& lineText);
// A click at `column` of a listing line: the breakpoint of that line of the script's main
// file is inverted, unless the click lies at column 10 or beyond, the line names no line of
// the main file, or that line is empty, an include or a define. True when it toggled.
bool toggleBreakpointAtListingLine(StateMachineScript& script, const std::string& lineText, int32_t column);
// The index of the first line that begins, after blanks, with "->"; -1 when none.
int32_t currentListingLine(const std::string& source);

struct LayoutRect {
    int x = 0, y = 0, width = 0, height = 0;
};
// The controller's fixed layout for a client area of w × h; no size is ever negative.
struct DebugControllerLayout {
    int unit = 0;
    LayoutRect global, intern, show, selector, run, brk, step, ret, state, dumpLog, reLoad, info, source;
};
DebugControllerLayout debugControllerLayout(int width, int height);

// ---- sorted variable grids ----

// The value column of a variables window: numbers beyond 0..9 get their hexadecimal form
// appended, texts are quoted.
std::string variableValueCell(const std::string& value);
// A cell's text: empty gives two blanks; in the variables window tabs give two blanks.
std::string gridCellText(const std::string& text, bool variables);
// The description of the variable at `index` (name and value, or the list's own), read under
// the list's lock; empty outside the list.
std::vector<std::string> describeVariableAt(ExpressionItemList& list, int32_t index);
std::vector<std::string> describeItemAt(ExpressionItemList& list, int32_t index);

// A value typed into a variables window's "write" column.
struct VariableEntry {
    enum class Kind { Integer, Number, Text };
    Kind kind = Kind::Text;
    int32_t integer = 0;
    double number = 0.0;
    std::string text;
};
// Integers must fit 32 bits (an error text otherwise); a decimal number with separator or
// exponent is a number; anything else a text (its enclosing double quotes removed).
std::optional<VariableEntry> parseVariableEntry(const std::string& typed, std::string& error);
// Stores the entry in the named variable of the list.
bool writeVariableEntry(ExpressionItemList& list, const std::string& name, const VariableEntry& entry);
