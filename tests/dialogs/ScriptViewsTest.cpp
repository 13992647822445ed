// What the script window and the state-machine debug windows show, without a window: the
// capped output rows, the value cells of the variable grids, the listing lines a click toggles
// and the debug controller's texts and layout.
#include "dialogs/ScriptDebugViews.h"
#include "dialogs/ScriptOutput.h"
#include "scripting/StateMachineManager.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Hands the queue's pieces to the cells in the order take() returns them. The changed rows are
// collected because apply() asks for them and then dropped, since the callers look at the cells
// alone.
void applyAll(ScriptOutputQueue& queue, ScriptOutputCells& cells) {
    std::vector<int32_t> changed;
    for (const ScriptOutputPiece& piece : queue.take()) cells.apply(piece, changed);
}

// Tab stops lie 8 columns apart and count from the start of the row, not of the piece. "b" lands
// in column 8, so the second piece begins in column 9 and its tab fills up to column 16. Expanded
// on its own, that piece would put "c" in column 17.
TEST(ScriptOutputTest, TabsExpandOverTheWholeRowAndPiecesJoinUntilTheLineEnd) {
    ScriptOutputQueue queue;
    ScriptOutputCells cells;
    EXPECT_TRUE(queue.push("a\tb", false));
    EXPECT_FALSE(queue.push("\tc", true));  // one flush serves the batch
    applyAll(queue, cells);
    EXPECT_EQ(cells.cell(0), "a       b       c");
    EXPECT_EQ(cells.row(), 1);
    EXPECT_EQ(cells.savedText(), "a       b       c\n");
}

TEST(ScriptOutputTest, RowsBeyondTheGridAreDroppedOnTheWorkerButTheEndStatusStays) {
    ScriptOutputQueue queue;
    ScriptOutputCells cells;
    for (int i = 0; i < 1001; ++i) queue.push("line " + std::to_string(i), true);
    queue.push("DialogScript finished ZOLMARSCRIPT_FILE_END", true, true);
    std::vector<ScriptOutputPiece> pieces = queue.take();
    EXPECT_EQ(pieces.size(), size_t(kScriptOutputRows) + 1);  // the 1001st line never queued
    std::vector<int32_t> changed;
    for (const ScriptOutputPiece& piece : pieces) cells.apply(piece, changed);
    EXPECT_EQ(cells.cell(kScriptOutputRows - 1), "line 999");
    EXPECT_EQ(cells.cell(kScriptOutputRows), "DialogScript finished ZOLMARSCRIPT_FILE_END");

    // A row never grows past its bound, however long the script's line.
    queue.restart();
    cells.clear();
    // The two texts together are 90 characters over the limit, and the cell keeps exactly the
    // limit. The empty push with a line end still closes the full row, so row() moves to 1.
    queue.push(std::string(kScriptOutputCellLimit - 10, 'x'), false);
    queue.push(std::string(100, 'y'), false);
    queue.push("", true);
    applyAll(queue, cells);
    EXPECT_EQ(cells.cell(0).size(), kScriptOutputCellLimit);
    EXPECT_EQ(cells.row(), 1);

    // Clear starts at the first row again; three rows save as three lines.
    cells.clear();
    // The middle text is empty but has a line end, so it takes a row of its own and is saved as a
    // blank line.
    for (const char* text : {"one", "", "three"}) queue.push(text, true);
    applyAll(queue, cells);
    EXPECT_EQ(cells.savedText(), "one\n\nthree\n");
}

// Decimal integers gain a hex form: four digits for 100, eight for 70000 and for negative values,
// while 5 stays bare. Hex, fractional and exponent spellings, bracketed lists, quoted texts and
// the text with a line break are shown as they are. Other texts get quotes, the empty one
// included, so that it can be seen in the grid.
TEST(ScriptDebugViewsTest, VariableValuesShowAsTheGridShowsThem) {
    const struct {
        const char* value;
        const char* shown;
    } cases[] = {
        {"100", "100 (0x0064): "},
        {"5", "5"},
        {"-1", "-1 (0xffffffff): "},
        {"70000", "70000 (0x00011170): "},
        {"hello", "\"hello\""},
        {"", "\"\""},
        {"\"quoted\"", "\"quoted\""},
        {"0x1f", "0x1f"},
        {"2.5", "2.5"},
        {"1e3", "1e3"},
        {"[1  2]", "[1  2]"},
        {"a\nb", "a\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(variableValueCell(c.value), c.shown) << c.value;
    EXPECT_EQ(gridCellText("a\tb", true), "a  b");
    EXPECT_EQ(gridCellText("", false), "  ");
}

TEST(ScriptDebugViewsTest, TypedValuesAreRangeCheckedIntegersNumbersOrTexts) {
    std::string error;
    auto entry = parseVariableEntry(" 42 ", error);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, VariableEntry::Kind::Integer);
    EXPECT_EQ(entry->integer, 42);
    entry = parseVariableEntry("-2147483648", error);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->integer, INT32_MIN);
    // Hex is taken as a 32-bit pattern, so 0xffffffff is accepted and becomes -1, although the
    // same value in decimal would be above INT32_MAX.
    entry = parseVariableEntry("0xffffffff", error);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->integer, -1);
    // One above INT32_MAX, a number too long even for 64 bits, and a hex value that needs 33 bits.
    // The error is cleared before each call so that a message left by the previous one cannot
    // satisfy the check.
    for (const char* tooLarge : {"2147483648", "99999999999999999999", "0x100000000"}) {
        error.clear();
        EXPECT_FALSE(parseVariableEntry(tooLarge, error)) << tooLarge;
        EXPECT_EQ(error, std::string("integer out of range (") + tooLarge + ")");
    }
    entry = parseVariableEntry("2.5", error);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, VariableEntry::Kind::Number);
    EXPECT_EQ(entry->number, 2.5);
    entry = parseVariableEntry("\"two words\"", error);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->kind, VariableEntry::Kind::Text);
    EXPECT_EQ(entry->text, "two words");
}

// The number between the brackets counts from 1 and may be padded with zeros or blanks. A file
// index before an "@" means an included file and gives no number, as does a bracket that is never
// closed.
TEST(ScriptDebugViewsTest, ListingLinesNameTheirLineOfTheMainFile) {
    const struct {
        const char* line;
        int32_t number;  // -1: none
    } cases[] = {
        {"->B| [007]\tn = 1", 7}, {"   | [ 12]\tx", 12}, {"   | [1@007]\tincluded", -1},
        {"name=t, source", -1},   {"   [---]", -1},      {"   | [007", -1},
    };
    for (const auto& c : cases) {
        const std::optional<int32_t> number = listingLineNumber(c.line);
        EXPECT_EQ(number.value_or(-1), c.number) << c.line;
    }
    // The "->" marker decides, not the position in the text: it stands before [002], so the result
    // is 2. A listing without the marker gives -1.
    EXPECT_EQ(currentListingLine("source:\n  | [001]\ta\n->| [002]\tb"), 2);
    EXPECT_EQ(currentListingLine("source:\n  | [001]\ta"), -1);
}

TEST(ScriptDebugViewsTest, ABreakpointClickFindsTheMainFileLineBehindAnInclude) {
    TempDir dir;
    dir.write("limits.sm", "#define top 9\n");
    dir.write("t.sm", "#include limits.sm\n\nstate init\n  n = top\n  continue\nend state\n");
    StateMachineList list;
    ASSERT_GE(list.add("t", dir.file("t.sm"), nullptr), 0);
    StateMachineScript& script = list.at(0)->script();
    // Searches by file and line, because the included file's lines are in the same list and an
    // index into it need not match a line of t.sm. File 0 is the main file and lineInFile counts
    // from 0, so the listing's [004] is 3 here. A result of -1 means no such line, while 0 means a
    // line without a breakpoint.
    auto flagOf = [&](int32_t lineInFile) {
        for (size_t i = 0; i < script.lineCount(); ++i)
            if (script.line(int32_t(i))->fileIndex == 0 && script.line(int32_t(i))->lineInFile == lineInFile)
                return script.line(int32_t(i))->breakpoint;
        return -1;
    };
    EXPECT_TRUE(toggleBreakpointAtListingLine(script, "  | [004]\t  n = top", 3));
    EXPECT_EQ(flagOf(3), 1);
    EXPECT_FALSE(toggleBreakpointAtListingLine(script, "  | [004]\t  n = top", 12));  // beyond column 9
    EXPECT_EQ(flagOf(3), 1);
    EXPECT_TRUE(toggleBreakpointAtListingLine(script, "B | [004]\t  n = top", 0));
    EXPECT_EQ(flagOf(3), 0);
    // Includes, empty lines and lines of the included file are never toggled.
    EXPECT_FALSE(toggleBreakpointAtListingLine(script, "  | [001]\t#include limits.sm", 3));
    // Column 3 was accepted above, so these refusals come from the line itself: [002] is empty,
    // [1@001] belongs to limits.sm and [099] lies past the six lines of t.sm.
    EXPECT_FALSE(toggleBreakpointAtListingLine(script, "  | [002]\t", 3));
    EXPECT_FALSE(toggleBreakpointAtListingLine(script, "  | [1@001]\t#define top 9", 3));
    EXPECT_FALSE(toggleBreakpointAtListingLine(script, "  | [099]\tbeyond", 3));
}

// The cut falls before the line break that precedes "SOURCE:", so the source part keeps that break
// and the info part ends without one. The line of the drive access is padded to three digits, 14
// becoming [014].
TEST(ScriptDebugViewsTest, TheControllerTextsSplitTheReportAtItsSource) {
    StateMachineInfo info;
    info.machineName = "ramp";
    info.uniqueId = 3;
    info.debugValue = 1;
    info.statusReport = "tick RUNNING, state hold\nname=ramp\n  SOURCE:\n->| [001]\tx";
    info.driveAccess.enabled = true;
    info.driveAccess.regid = Regid(0x21);
    info.driveAccess.line = 14;
    info.driveAccess.operation = "write";
    const DebugControllerTexts texts = debugControllerTexts(info);
    EXPECT_EQ(texts.info, "ramp, uniqueId=3, last drive access= line [014] write \"" + Regid(0x21).toString() +
                              "\", debug=stopped\ntick RUNNING, state hold\nname=ramp");
    EXPECT_EQ(texts.source, "\n  SOURCE:\n->| [001]\tx");
    // Clearing the flag alone removes the access part, although its register and line are still
    // set. A debug value without a text leaves nothing after "debug=", and a report without a
    // source heading goes whole into the source part.
    info.driveAccess.enabled = false;
    info.statusReport = "no listing";
    info.debugValue = 9;
    EXPECT_EQ(debugControllerTexts(info).info, "ramp, uniqueId=3, debug=");
    EXPECT_EQ(debugControllerTexts(info).source, "no listing");
}

TEST(ScriptDebugViewsTest, TheControllerLayoutNeverGoesNegative) {
    // Columns are one unit plus a gap of 10 apart, 71 here, so reLoad starts at 10 + 710 = 720.
    // The selector spans two units and the gap between them, 132.
    const DebugControllerLayout wide = debugControllerLayout(800, 600);
    EXPECT_EQ(wide.unit, 61);
    EXPECT_EQ(wide.reLoad.x, 10 + 10 * 71);
    EXPECT_EQ(wide.selector.width, 2 * 61 + 10);
    EXPECT_EQ(wide.source.height, 450);
    // The gaps before reLoad alone add up to 110, more than this window's width of 50, so sizes
    // found by plain subtraction would fall below zero.
    const DebugControllerLayout tiny = debugControllerLayout(50, 40);
    for (const LayoutRect& rect : {tiny.global, tiny.selector, tiny.info, tiny.source}) {
        EXPECT_GE(rect.width, 0);
        EXPECT_GE(rect.height, 0);
    }
}

}  // namespace
