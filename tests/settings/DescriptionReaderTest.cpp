/*
 * Runs the settings reader on small files in a temporary folder, or on single lines, and checks
 * what lands in the settings store, the expression list and the log. The fixture ties one reader
 * to one store and one expression list; item lines act on the page the store has selected, so the
 * order of the lines fed in matters. Log lines are mostly compared word for word, and taking the
 * log empties it, which separates one step from the next. The last part covers the scrambled twin,
 * which is read when the settings file itself is missing.
 */
#include "settings/DescriptionReader.h"

#include "settings/BitListText.h"

#include "core/ExpressionItemList.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogLines.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <sys/stat.h>

namespace {

// Start of the log lines about opening, closing and returning to files. The tests compare whole
// lines or line starts, so the number of blanks and dashes has to match the reader's output
// exactly.
const std::string kEvent = "      - - - - - - - - - - - - - - - - - - ";

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives the labels in element order, which shows both which lines were read and in what sequence.
std::vector<std::string> labels(const PageDescription& page) {
    std::vector<std::string> result;
    for (const auto& element : page.elements) result.push_back(element->label);
    return result;
}

class DescriptionReaderTest : public ::testing::Test {
protected:
    // An empty key list together with true is the full read. The pre-read passes a list of keys
    // and false instead.
    bool readFull(const std::string& name) { return reader.interpretFile(dir.file(name), {}, true); }
    PageDescription& home() { return settings.page(kPageHome); }

    LogLines log;
    TempDir dir;
    MorvexSettings settings;
    ExpressionItemList expressions;
    // Members are initialised in the order they are declared, so the reader has to stay below the
    // store and the expression list it is built from.
    DescriptionReader reader{settings, expressions};
};

// The slashes in the web address stay because a colon stands before them, not a blank. In the
// title case the slashes inside the quotes are passed over and the ones after the closing quote
// are cut. Blanks and tabs at the end go even when the line has no comment.
TEST(StripComment, CutsAtSlashesStandingFirstOrAfterABlankOutsideQuotes) {
    const std::pair<const char*, const char*> cases[] = {
        {"x // comment", "x"},
        {"x\t// comment", "x"},
        {"a//b", "a//b"},
        {"// whole line", ""},
        {"title=\"a // b\" // c", "title=\"a // b\""},
        {"label='a // b' //c", "label='a // b'"},
        {"label=\"it's // here\"", "label=\"it's // here\""},  // a quote of the other kind stays inside
        {"URL=http://example.org/x", "URL=http://example.org/x"},
        {"trailing blanks \t ", "trailing blanks"},
        {"/", "/"},
    };
    for (const auto& [line, expected] : cases) {
        std::string text = line;
        DescriptionReader::stripComment(text);
        EXPECT_EQ(text, expected) << line;
    }
}

TEST_F(DescriptionReaderTest, AFileThatCannotBeOpenedReadsNothing) {
    EXPECT_FALSE(readFull("missing.txt"));
    EXPECT_FALSE(reader.interpretFile(dir.file("missing.sqs"), {}, true));  // a twin has no twin
}

TEST_F(DescriptionReaderTest, IncludesAreReadWhereTheyStandAndLinesCountOn) {
    dir.write("a.txt", "// line 1\n\nGUIitem=staticText label=A3\ninclude=b.txt\nGUIitem=staticText label=A5\n");
    // The first line ends in a carriage return and a line feed. Neither may turn up in the label
    // or in the logged line.
    dir.write("b.txt", "GUIitem=staticText label=B1 // from b\r\ninclude=missing.txt\nGUIitem=staticText label=B3\n");
    ASSERT_TRUE(readFull("a.txt"));
    EXPECT_EQ(labels(home()), (std::vector<std::string>{"A3", "B1", "B3", "A5"}));
    const auto& elements = home().elements;
    EXPECT_EQ(elements[0]->sourceLine, 3);
    EXPECT_EQ(elements[1]->sourceLine, 1);
    EXPECT_EQ(elements[1]->sourceFile, dir.file("b.txt"));
    EXPECT_EQ(elements[2]->sourceLine, 3);
    EXPECT_EQ(elements[3]->sourceLine, 5);
    EXPECT_EQ(elements[3]->sourceFile, dir.file("a.txt"));

    const std::vector<std::string> lines = log.take();
    // Keeps only the file events and the errors, since the entries for single lines would hide the
    // order that is checked here.
    const std::vector<std::string> events = [&] {
        std::vector<std::string> found;
        for (const std::string& line : lines)
            if (line.starts_with(kEvent) || line.starts_with("ERROR")) found.push_back(line);
        return found;
    }();
    // Opening is logged before the file is tried and with the name as written in the include,
    // while closing and returning give the full path. The missing file therefore has an opening
    // entry but neither a closing nor a returning one.
    EXPECT_EQ(events, (std::vector<std::string>{
                          kEvent + "opening(b.txt)",
                          kEvent + "opening(missing.txt)",
                          // Settings read without a part of them are an error; reading goes on.
                          "ERROR " + dir.file("b.txt") + " line 2: include missing.txt not read: No such file or directory",
                          kEvent + "closing(" + dir.file("b.txt") + ")",
                          kEvent + "returning to(" + dir.file("a.txt") + ")",
                          kEvent + "closing(" + dir.file("a.txt") + ")",
                      }));
    EXPECT_TRUE(contains(lines, "INFO  getLine: GUIitem=staticText label=B1 // from b"));
}

// Settings read without a part of them would drive with wrong definitions: the first file
// that had to be read and could not be is kept, with why; the read goes on all the same.
TEST_F(DescriptionReaderTest, AnIncludeThatCannotBeReadIsTheReadError) {
    ::mkdir(dir.file("folder.txt").c_str(), 0755);
    // A plain open of a fifo for reading waits until someone writes to it. A reader that did not
    // look at the kind of file first would hang here instead of reporting an error.
    ASSERT_EQ(::mkfifo(dir.file("fifo.txt").c_str(), 0600), 0);
    dir.write("there.txt", "GUIitem=staticText label=T\n");
    const struct {
        std::string include;
        std::string error;
    } cases[] = {
        {"there.txt", ""},
        {"<optional>missing.txt", ""},
        {"missing.txt", "line 2: include missing.txt not read: No such file or directory"},
        {"folder.txt", "line 2: include folder.txt not read: is a folder"},
        {"fifo.txt", "line 2: include fifo.txt not read: is not a regular file"},
    };
    for (const auto& c : cases) {
        dir.write("main.txt", "GUIitem=staticText label=A\ninclude=" + c.include + "\nGUIitem=staticText label=B\n");
        // The read succeeds even when the include fails, so the return value alone does not tell a
        // caller that a part is absent; the read error has to be asked for as well.
        EXPECT_TRUE(readFull("main.txt"));
        EXPECT_EQ(reader.readError(), c.error.empty() ? "" : dir.file("main.txt") + " " + c.error);
    }
    // For the first file the rule differs from that for an include: a folder makes the read fail
    // and sets the error, and the text then names no line because no include line led to it.
    EXPECT_FALSE(readFull("folder.txt"));
    EXPECT_EQ(reader.readError(), dir.file("folder.txt") + " not read: is a folder");
    EXPECT_FALSE(readFull("missing.txt"));  // no file is no error: the built-in settings hold
    // The same reader held the folder error just before, so this also shows that each read starts
    // with an empty error.
    EXPECT_EQ(reader.readError(), "");
}

TEST_F(DescriptionReaderTest, IncludeNamesAreRelativeToTheIncludingFile) {
    ::mkdir(dir.file("pages").c_str(), 0755);
    dir.write("settings.txt", "include=pages/motor.txt\n");
    dir.write("pages/motor.txt", "include=common.txt\n");
    // Both folders hold a common.txt with a different label, so the label shows which folder the
    // name was resolved against. The folder of the first file would give fromTop.
    dir.write("pages/common.txt", "GUIitem=staticText label=fromPages\n");
    dir.write("common.txt", "GUIitem=staticText label=fromTop\n");
    ASSERT_TRUE(readFull("settings.txt"));
    EXPECT_EQ(labels(home()), (std::vector<std::string>{"fromPages"}));
}

TEST_F(DescriptionReaderTest, AnIncludeBeyondTenOpenFilesIsNotReadButLogged) {
    // The loop writes f0 to f10, so f10 does exist and is refused only for its depth: f0 to f9 are
    // the ten open files. Each include stands above the item of its file, which is why the
    // innermost label F9 comes first and F0 last.
    for (int i = 0; i <= 10; ++i) {
        dir.write(stringPrintf("f%d.txt", i), stringPrintf("include=f%d.txt\nGUIitem=staticText label=F%d\n", i + 1, i));
    }
    ASSERT_TRUE(readFull("f0.txt"));
    EXPECT_EQ(labels(home()),
              (std::vector<std::string>{"F9", "F8", "F7", "F6", "F5", "F4", "F3", "F2", "F1", "F0"}));
    const std::vector<std::string> lines = log.take();
    EXPECT_TRUE(contains(lines, kEvent + "opening(f10.txt)"));
    EXPECT_TRUE(contains(lines, "WARN  too deep include file f10.txt not read: 10 files are open"));
}

// An include of a file that is open already would only repeat lines: it is refused with
// one warning per include line, however the name is written.
TEST_F(DescriptionReaderTest, AnIncludeLoopIsRefusedWithAWarning) {
    ::mkdir(dir.file("sub").c_str(), 0755);
    dir.write("self.txt", "GUIitem=staticText label=S1\ninclude=self.txt\ninclude=sub/inner.txt\n");
    // Both names lead back to open files by another spelling, one through the parent folder and in
    // capitals, the other with a leading dot. Comparing the names as written would miss them. The
    // capitals have to be recognised even where the file system tells letter case apart and has no
    // file of that name.
    dir.write("sub/inner.txt", "GUIitem=staticText label=I1\ninclude=../SELF.txt\ninclude=./inner.txt\n");
    ASSERT_TRUE(readFull("self.txt"));
    EXPECT_EQ(labels(home()), (std::vector<std::string>{"S1", "I1"}));
    std::vector<std::string> warnings;
    for (const std::string& line : log.take())
        if (line.starts_with("WARN") || line.starts_with("ERROR")) warnings.push_back(line);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "WARN  include file self.txt not read: it is already open",
                            "WARN  include file ../SELF.txt not read: it is already open",
                            "WARN  include file ./inner.txt not read: it is already open",
                        }));

    // A CSV table that includes itself twice is read once, not 2^10 times.
    dir.write("settings.txt", "GUI=T\ninclude=t.csv\n");
    dir.write("t.csv", "label;pos\nA;1,1\ninclude=t.csv\ninclude=t.csv\nB;2,2\n");
    MorvexSettings tableSettings;
    ExpressionItemList tableExpressions;
    DescriptionReader tableReader{tableSettings, tableExpressions};
    ASSERT_TRUE(tableReader.interpretFile(dir.file("settings.txt"), {}, true));
    EXPECT_EQ(labels(tableSettings.findGUIPage("T")->description), (std::vector<std::string>{"A", "B"}));
    const std::vector<std::string> lines = log.take();
    // One warning for each of the two include rows, because the table is gone through a single
    // time.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "WARN  include file t.csv not read: it is already open"), 2);
}

TEST_F(DescriptionReaderTest, ReadingStopsAfterTenThousandPassesWithAWarning) {
    std::string text = "outputOptions=0x20\n";  // no log line per line read
    for (int i = 0; i < 10000; ++i) text += "\n";
    text += "title=Too late\n";
    dir.write("long.txt", text);
    // A read that is cut short still counts as done; the warning in the log is what tells that the
    // rest is absent.
    ASSERT_TRUE(readFull("long.txt"));
    EXPECT_EQ(settings.title, "Morvex");
    const std::vector<std::string> lines = log.take();
    EXPECT_TRUE(contains(lines, "WARN  reading stopped after 10000 passes, the rest of " + dir.file("long.txt") +
                                    " is not read"));
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
                  return line.starts_with("INFO  getLine: ");
              }),
              1);  // only the line that switched the logging off
}

// A sep= line names the separator outright; otherwise it is found from the header, here a
// semicolon, a colon or a comma. Where the comma separates the columns, a cell such as 10,20 needs
// quotes to stay in one piece; with the other separators it can stand bare.
TEST_F(DescriptionReaderTest, CsvTablesTakeTheirSeparatorFromSepLineOrHeader) {
    struct Case {
        const char* table;
        const char* label;
        int32_t x, y;
    };
    const Case cases[] = {
        {"sep=,\nlabel,pos\n\"Belt, left\",\"10,20\"\n", "Belt, left", 10, 20},
        {"label;pos\nMotor 1;30,40\n", "Motor 1", 30, 40},
        {"label:pos\nLimit:50,60\n", "Limit", 50, 60},
        {"item,label,pos\nstaticText,Axis,\"70,80\"\n", "Axis", 70, 80},
        {"sep=|\nitem|label|pos\nstaticText|Pipe|90,100\n", "Pipe", 90, 100},
    };
    for (const Case& c : cases) {
        // Each case gets its own store, since the page Table would otherwise collect the rows of
        // the cases before it and the count of one element would not hold.
        MorvexSettings store;
        ExpressionItemList list;
        DescriptionReader tableReader(store, list);
        dir.write("t.csv", c.table);
        // The title line after the include would be taken for a table row if the reader did not
        // leave CSV mode at the end of the table.
        dir.write("settings.txt", "GUI=Table\ninclude=t.csv\ntitle=after the table\n");
        ASSERT_TRUE(tableReader.interpretFile(dir.file("settings.txt"), {}, true));
        const PageDescription& page = store.findGUIPage("Table")->description;
        ASSERT_EQ(page.elements.size(), 1u) << c.table;
        EXPECT_EQ(page.elements[0]->label, c.label);
        EXPECT_EQ(page.elements[0]->geometry.x, c.x);
        EXPECT_EQ(page.elements[0]->geometry.y, c.y);
        EXPECT_TRUE(page.elements[0]->fromCSV);
        EXPECT_EQ(store.title, "after the table");  // CSV mode ends with the table
    }
}

TEST_F(DescriptionReaderTest, CsvRowsKeepCommentsAndSkipCommentRows) {
    // Two slashes inside a cell are plain text even after a blank, where an ordinary line would be
    // cut. A row that begins with them still takes its place in the list, so the four rows below
    // the header give four elements and the indexes match the rows.
    dir.write("io.csv", "item;label;tooltip\nstaticText;Speed // rpm;x // y\n//staticText;Hidden;\n"
                        "notebook;;\nbitList;;\n");
    dir.write("settings.txt", "GUI=IO\ninclude=io.csv\n");
    ASSERT_TRUE(readFull("settings.txt"));
    const PageDescription& page = settings.findGUIPage("IO")->description;
    ASSERT_EQ(page.elements.size(), 4u);
    EXPECT_EQ(page.elements[0]->label, "Speed // rpm");
    EXPECT_EQ(page.elements[0]->tooltip, "x // y");
    EXPECT_EQ(page.elements[1]->kind, kKindNone);  // a comment row: an empty element of no kind
    EXPECT_TRUE(page.elements[1]->empty);
    EXPECT_EQ(page.elements[1]->label, "");
    EXPECT_EQ(page.elements[2]->kind, kKindNotebook);
    EXPECT_EQ(page.elements[3]->kind, kKindBitList);
    EXPECT_TRUE(page.bitListTexts.empty());  // an empty bit-list row records no text
}

TEST_F(DescriptionReaderTest, CsvRowsWithoutAPageAreReportedNotRead) {
    dir.write("t.csv", "label\nrow\n");
    dir.write("settings.txt", "GUI=\ninclude=t.csv\n");
    ASSERT_TRUE(readFull("settings.txt"));
    EXPECT_TRUE(contains(log.take(), "WARN  CSV row not read, no page is selected: file=" + dir.file("t.csv") +
                                         ", line=2"));
}

TEST_F(DescriptionReaderTest, CsvHeadersAreChecked) {
    // Titles are compared without regard to letter case, so Label repeats label and is reported
    // for columns 1 and 4, counted from 1. The unknown title in column 2 gets a message of its
    // own, and neither of them stops the row from becoming an element.
    dir.write("t.csv", "label;colour;pos;Label\nx;y;1,2;z\n");
    dir.write("settings.txt", "GUI=T\ninclude=t.csv\n");
    ASSERT_TRUE(readFull("settings.txt"));
    const std::vector<std::string> lines = log.take();
    EXPECT_TRUE(contains(lines, "ERROR CSV header column title (colour) is not knonwn, file=" + dir.file("t.csv") +
                                    ", column=2"));
    EXPECT_TRUE(contains(lines, "ERROR CSV header column title (Label) appears more than once, file=" +
                                    dir.file("t.csv") + ", columns=1 4"));
    // The header is used as it is.
    EXPECT_EQ(settings.findGUIPage("T")->description.elements.size(), 1u);
}

TEST_F(DescriptionReaderTest, ThePreReadTakesOnlyItsKeys) {
    dir.write("settings.txt",
              "title=Not now\n"
              "  logFile=x.log // the log\n"
              "iniFile=x.ini\n"
              "vendor=V\n"
              "outputOptions=0x03\n"
              "include=more.txt\n"
              "include=table.csv\n"
              "foo=1\n"
              "  LOGFILE=y.log\n");
    dir.write("more.txt", "app=FromInclude\nGUI=Never\n");
    dir.write("table.csv", "label\nrow\n");
    // Only lines starting with one of these keys are interpreted. Includes are followed all the
    // same, which is how app arrives from more.txt, but CSV tables are not opened. Other lines are
    // passed over without a message, so foo=1 gives no syntax error here although a full read
    // would report it.
    const std::vector<std::string> keys{"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="};
    ASSERT_TRUE(reader.interpretFile(dir.file("settings.txt"), keys, false));
    EXPECT_EQ(settings.logFile, "x.log");
    EXPECT_EQ(settings.iniFile, "x.ini");
    EXPECT_EQ(settings.vendor, "V");
    EXPECT_EQ(settings.app, "FromInclude");
    EXPECT_EQ(settings.outputOptions, 3);
    EXPECT_EQ(settings.title, "Morvex");
    // The GUI line in the included file is not on the key list, so no page may come into being
    // during the pre-read.
    EXPECT_EQ(settings.findGUIPage("Never"), nullptr);
    const std::vector<std::string> lines = log.take();
    EXPECT_FALSE(contains(lines, kEvent + "opening(table.csv)"));
    EXPECT_FALSE(contains(lines, "ERROR bad syntax (foo=1)"));
    // The key filter ignores letter case; the statement itself is read as written.
    EXPECT_TRUE(contains(lines, "ERROR bad syntax (  LOGFILE=y.log)"));
    EXPECT_FALSE(dir.read("settings.sqs").size());
}

TEST_F(DescriptionReaderTest, PagesAreSelectedByName) {
    struct Case {
        const char* line;
        FixedPage page;
    };
    const Case cases[] = {{"GUI=home", kPageHome},   {"GUI=HOME", kPageHome},         {"GUI=Logik", kPageLogic},
                          {"GUI=logic", kPageLogic}, {"GUI=Oszilloskop", kPageOscilloscope}, {"GUI=BUS", kPageBus}};
    for (const Case& c : cases) {
        // Cleared before every line, because several neighbouring cases expect the same page and a
        // line that selected nothing would otherwise pass on the selection left by the one before.
        settings.currentPage = nullptr;
        EXPECT_TRUE(reader.interpretLine(c.line, "f", 1)) << c.line;
        EXPECT_EQ(settings.currentPage, &settings.page(c.page)) << c.line;
    }
    EXPECT_TRUE(reader.interpretLine("GUI=Extra", "f", 1));
    PageDescription* extra = settings.currentPage;
    // Going to another page and back under a different spelling must find the page made first. A
    // second page would show in the count of described pages, and the defined order must hold the
    // name once, as first written.
    EXPECT_TRUE(reader.interpretLine("GUI=Home", "f", 2));
    EXPECT_TRUE(reader.interpretLine("GUI=extra", "f", 3));
    EXPECT_EQ(settings.currentPage, extra);
    EXPECT_TRUE(reader.interpretLine("GUI=Extra", "f", 4));
    EXPECT_EQ(settings.describedPages().size(), 1u);
    EXPECT_EQ(std::count(settings.definedPageOrder.begin(), settings.definedPageOrder.end(), "Extra"), 1);

    log.take();
    // The empty name is reported as bad syntax and drops the selection as well. The item line
    // after it is well formed and fails only because there is no page to take it.
    EXPECT_FALSE(reader.interpretLine("GUI=", "f", 5));
    EXPECT_EQ(settings.currentPage, nullptr);
    EXPECT_FALSE(reader.interpretLine("GUIitem=staticText label=x", "f", 6));  // no page: bad syntax
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ERROR bad syntax (GUI=)",
                                                   "ERROR bad syntax (GUIitem=staticText label=x)"}));
}

// The number runs over all conditioned pages and not per name, so Status gets 3 although it is the
// first of its name. The two Home lines make two separate pages that can exist side by side. The
// condition may stand in double quotes, single quotes or none, and the quotes are not kept.
TEST_F(DescriptionReaderTest, ConditionedPagesGetNumberedNamesAndAnExpression) {
    ASSERT_TRUE(reader.interpretLine("GUI=Home condition=\"x>1\"", "f", 1));
    ASSERT_TRUE(reader.interpretLine("GUI=Home condition='y==2'", "f", 2));
    ASSERT_TRUE(reader.interpretLine("GUI=Status  condition=z", "f", 3));
    ASSERT_EQ(settings.describedPages().size(), 3u);
    const DescribedPage& first = *settings.describedPages()[0];
    EXPECT_EQ(first.name(), "condition1-Home");
    EXPECT_EQ(first.conditionText, "x>1");
    EXPECT_FALSE(first.conditionEvaluated);
    // Reading only registers the condition in the expression list and keeps its index with the
    // page; evaluating it comes later. The item's text names the page it belongs to.
    EXPECT_EQ(expressions.getItemInfo(first.conditionIndex).texts.at(0), "page condition condition1-Home");
    EXPECT_EQ(settings.currentPage, &settings.describedPages()[2]->description);
    EXPECT_EQ(settings.describedPages()[1]->name(), "condition2-Home");
    EXPECT_EQ(settings.describedPages()[1]->conditionText, "y==2");
    EXPECT_EQ(settings.describedPages()[2]->name(), "condition3-Status");
    EXPECT_EQ(settings.definedPageOrder,
              (std::vector<std::string>{"condition1-Home", "condition2-Home", "condition3-Status"}));
}

TEST_F(DescriptionReaderTest, LooksFontsAndItems) {
    EXPECT_TRUE(reader.interpretLine("GUIpara=button colourBack=RGB(1,2,3)", "looks.txt", 7));
    EXPECT_EQ(settings.looks[kLookButton].colourBack, Colour::rgb(1, 2, 3));
    // The names of the other two looks also begin with button, so the look name has to be matched
    // as a whole. For the same reason buttons is refused further down instead of being taken for
    // button.
    EXPECT_NE(settings.looks[kLookButtonColour].colourBack, Colour::rgb(1, 2, 3));
    EXPECT_NE(settings.looks[kLookButtonBackground].colourBack, Colour::rgb(1, 2, 3));
    EXPECT_EQ(settings.looks[kLookButton].sourceFile, "looks.txt");
    EXPECT_EQ(settings.looks[kLookButton].sourceLine, 7);
    EXPECT_TRUE(reader.interpretLine("GUIpara=feedback fontHeight=9", "looks.txt", 8));
    // This name leads to the look of the fixed feedback page, not to an entry in the table of
    // looks.
    EXPECT_EQ(settings.page(kPageFeedback).look.font.height, 9);
    log.take();
    EXPECT_FALSE(reader.interpretLine("GUIpara=buttons colourBack=RGB(1,2,3)", "looks.txt", 9));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ERROR bad syntax (GUIpara=buttons colourBack=RGB(1,2,3))"}));

    EXPECT_TRUE(reader.interpretLine("GUI=Motor", "f", 1));
    EXPECT_TRUE(reader.interpretLine("GUIfont=fontHeight=13", "f", 2));
    PageDescription& page = *settings.currentPage;
    EXPECT_EQ(page.look.font.height, 13);
    // With only a colour the notebook line adds no element to the page; the next one adds an
    // element because it names an image.
    EXPECT_TRUE(reader.interpretLine("GUIitem=notebook colourBack=RGB(1,2,3)", "f", 3));
    EXPECT_TRUE(page.elements.empty());
    EXPECT_TRUE(reader.interpretLine("GUIitem=notebook image=motor-tab", "f", 4));
    EXPECT_TRUE(reader.interpretLine("GUIitem=background", "f", 5));
    EXPECT_TRUE(reader.interpretLine("GUIitem=background image=motor-page", "f", 6));
    EXPECT_EQ(page.notebookImage, "motor-tab");
    EXPECT_EQ(page.backgroundImage, "motor-page");
    ASSERT_EQ(page.elements.size(), 2u);  // the second background line found the first element
    EXPECT_EQ(page.elements[0]->kind, kKindNotebook);
    EXPECT_EQ(page.elements[1]->kind, kKindBackground);

    // A static text with an empty label is the prototype of the following static texts.
    EXPECT_TRUE(reader.interpretLine("GUIitem=staticText label= colourText=RGB(9,9,9)", "f", 7));
    EXPECT_TRUE(reader.interpretLine("GUIitem=staticText label=Torque pos=1,2", "f", 8));
    EXPECT_EQ(page.elements.back()->colourText, Colour::rgb(9, 9, 9));
    // The new prototype takes the place of the old one and does not build on it; otherwise the
    // colour 9,9,9 would still reach the text Current.
    EXPECT_TRUE(reader.interpretLine("GUIitem=staticText label= ", "f", 9));  // a plain prototype again
    EXPECT_TRUE(reader.interpretLine("GUIitem=staticText label=Current", "f", 10));
    EXPECT_NE(page.elements.back()->colourText, Colour::rgb(9, 9, 9));

    EXPECT_TRUE(reader.interpretLine("GUIitem=bitList title=Out regid=0xd9 from=0 to=7", "f", 11));
    EXPECT_EQ(page.elements.back()->kind, kKindBitList);
    EXPECT_TRUE(reader.interpretLine("GUIitem=bitList title=\"Digital out\" regid=0xd9 from=8 to=15", "f", 12));
    // Besides adding an element, each line leaves its text behind the item name on the page,
    // letter for letter and with its quotes, so that it can be expanded later.
    EXPECT_EQ(page.bitListTexts, (std::vector<std::string>{"title=Out regid=0xd9 from=0 to=7",
                                                           "title=\"Digital out\" regid=0xd9 from=8 to=15"}));
}

// An LED group described by a CSV row and by a "GUIitem=bitList" line becomes the same
// element once the page expands the recorded bit-list texts.
TEST_F(DescriptionReaderTest, CsvBitListRowRecordsTheTextOfABitListLine) {
    dir.write("leds.csv", "item;regid;bit;bits;label;image;imageOff;pos;size;border;format;where;clickable;"
                          "regidExtension\n"
                          "bitList;0xd9;8;8;Digital out;led_green;led_grey;[5,6];[100,20];2;IO_BIT_;below;1;X\n");
    dir.write("settings.txt", "GUI=Leds\ninclude=leds.csv\n"
                              "GUIitem=bitList title=\"Digital out\" regid=0xd9 from=8 to=15 ledOn=led_green "
                              "ledOff=led_grey pos=5,6 size=100,20 border=2 format=IO_BIT_ where=below clickable=1 "
                              "regidExtension=X\n");
    ASSERT_TRUE(readFull("settings.txt"));
    const PageDescription& page = settings.findGUIPage("Leds")->description;
    ASSERT_EQ(page.bitListTexts.size(), 2u);
    // The row is rewritten as a bit-list text with its keys in a fixed order, not in the order of
    // the columns. The brackets around pos and size go, label becomes title and is quoted because
    // of its blank, and image and imageOff become ledOn and ledOff.
    EXPECT_EQ(page.bitListTexts[0], "regid=0xd9 bit=8 bits=8 pos=5,6 size=100,20 border=2 title=\"Digital out\" "
                                    "format=IO_BIT_ where=below ledOn=led_green ledOff=led_grey clickable=1 "
                                    "regidExtension=X");
    MorvexSettingsGUIElement fromRow, fromLine;
    expandBitList(page.bitListTexts[0], fromRow, false);
    expandBitList(page.bitListTexts[1], fromLine, false);
    // The two texts differ in wording and order, so the expanded elements are compared. The row
    // says bit=8 bits=8, the line from=8 to=15, which is 15 - 8 + 1 = 8 bits from bit 8.
    EXPECT_EQ(fromRow.printLine(), fromLine.printLine());
    EXPECT_EQ(fromRow.kind, kKindBitList);
    EXPECT_EQ(fromRow.label, "Digital out");
    EXPECT_EQ(fromRow.bit, 8);
    EXPECT_EQ(fromRow.bits, 8);
    EXPECT_EQ(fromRow.image, "led_green");
    EXPECT_EQ(fromRow.imageOff, "led_grey");
    EXPECT_EQ(fromRow.layout.regidExtension, "X");
    EXPECT_EQ(fromRow.geometry, fromLine.geometry);
    // Both fields have to be set before the next line looks through them, and their contents are
    // compared, not the pointers.
    ASSERT_TRUE(fromRow.bitField && fromLine.bitField);
    EXPECT_EQ(*fromRow.bitField, *fromLine.bitField);
}

// The items between an editGroup and the next editGroup1 start as copies of the group (its
// looks, size, layout and texts), without its position and step; each then reads its own
// properties. The same from "GUIitem=" lines and from the rows of a CSV table.
TEST_F(DescriptionReaderTest, ItemsOfAnEditGroupStartAsCopiesOfIt) {
    dir.write("group.csv", "item;regid;label;pos;size;step;colourBack;descWidth;decimals\n"
                           "editGroup;;g;[10,10];[80,20];[0,25,2];RGB(1,2,3);70;2\n"
                           "editRead;0x30;;;;;;;\n"
                           "editWrite;0x31;;[300,300];;;;;1\n"
                           "editGroup1;;;;;;;;\n"
                           "editRead;0x32;;;;;;;\n");
    dir.write("settings.txt", "GUI=Lines\n"
                              "GUIitem=editGroup label=g pos=10,10 size=80,20 step=0,25,2 colourBack=RGB(1,2,3) "
                              "descWidth=70 decimals=2\n"
                              "GUIitem=editRead regid=0x30\n"
                              "GUIitem=editWrite regid=0x31 pos=300,300 decimals=1\n"
                              "GUIitem=editGroup1\n"
                              "GUIitem=editRead regid=0x32\n"
                              "GUI=Table\ninclude=group.csv\n");
    ASSERT_TRUE(readFull("settings.txt"));
    for (const char* name : {"Lines", "Table"}) {
        const auto& elements = settings.findGUIPage(name)->description.elements;
        ASSERT_EQ(elements.size(), 5u) << name;
        // Only the items read after a group are listed. Elements 0 and 3 are the group and the
        // editGroup1 that ends it, and they are checked after the loop. The flag copied tells
        // whether the item stands inside the group, and so whether it has the group's values or
        // the defaults.
        struct Case {
            size_t index;
            int32_t kind;
            int32_t regid;
            bool copied;
            int32_t x, y;
            // The second item gives its own decimals and position, so its 1 and 300,300 must win
            // over the group's 2, while size and colour still come from the group.
            const char* decimals;
        } cases[] = {
            {1, kKindEditRead, 0x30, true, ElementGeometry::kNotGiven, ElementGeometry::kNotGiven, "2"},
            {2, kKindEditWrite, 0x31, true, 300, 300, "1"},
            {4, kKindEditRead, 0x32, false, ElementGeometry::kNotGiven, ElementGeometry::kNotGiven, ""},
        };
        for (const Case& c : cases) {
            const MorvexSettingsGUIElement& e = *elements[c.index];
            const std::string where = std::string(name) + " item " + std::to_string(c.index);
            EXPECT_EQ(e.kind, c.kind) << where;
            EXPECT_EQ(e.regids.at(0).id(), c.regid) << where;
            EXPECT_EQ(e.colourBack == Colour::rgb(1, 2, 3), c.copied) << where;
            EXPECT_EQ(e.layout.descWidth, c.copied ? 70 : 40) << where;
            EXPECT_EQ(e.geometry.w, c.copied ? 80 : ElementGeometry::kNotGiven) << where;
            EXPECT_EQ(e.geometry.h, c.copied ? 20 : ElementGeometry::kNotGiven) << where;
            EXPECT_EQ(e.geometry.x, c.x) << where;
            EXPECT_EQ(e.geometry.y, c.y) << where;
            EXPECT_EQ(e.geometry.dx, ElementGeometry::kNotGiven) << where;
            EXPECT_EQ(e.geometry.dy, ElementGeometry::kNotGiven) << where;
            EXPECT_EQ(e.layout.step[2], 0) << where;
            // A copy has 0 here, while an item outside a group keeps the default of -1.
            EXPECT_EQ(e.layout.groupCountdown, c.copied ? 0 : -1) << where;
            EXPECT_EQ(e.decimals, c.decimals) << where;
        }
        // The group itself keeps what it was given.
        EXPECT_EQ(elements[0]->kind, kKindEditGroup) << name;
        EXPECT_EQ(elements[0]->geometry.x, 10) << name;
        EXPECT_EQ(elements[0]->layout.step, (std::array<int32_t, 3>{0, 25, 2})) << name;
        EXPECT_EQ(elements[3]->kind, kKindEditGroup1) << name;
    }
}

TEST_F(DescriptionReaderTest, ListsVariablesAndTranslations) {
    EXPECT_TRUE(reader.interpretLine("units=rpm text=rpm fromRaw=x*60 toRaw=x/60", "f", 1));
    EXPECT_TRUE(reader.interpretLine("regid=0x30 name=\"Speed\" type=RO units=rpm", "f", 2));
    // What follows the first equals sign is a complete definition of its own. Each of the three
    // keys fills a separate list, and the main register list must still hold only the one entry
    // from the regid line.
    EXPECT_TRUE(reader.interpretLine("sharedDropDown=regid=0x31 name=\"A\"", "f", 3));
    EXPECT_TRUE(reader.interpretLine("extraOsciDropDown=regid=0x32 name=\"B\"", "f", 4));
    EXPECT_TRUE(reader.interpretLine("extraTrackDropDown=regid=0x33 name=\"C\"", "f", 5));
    EXPECT_EQ(settings.units.size(), 1u);
    ASSERT_EQ(settings.regList.definitions().size(), 1u);
    EXPECT_EQ(settings.regList.definitions()[0].name, "Speed");
    EXPECT_EQ(settings.sharedDropDownList.definitions().at(0).name, "A");
    EXPECT_EQ(settings.extraOsciDropDownList.definitions().at(0).name, "B");
    EXPECT_EQ(settings.extraTrackDropDownList.definitions().at(0).name, "C");

    EXPECT_TRUE(reader.interpretLine("variable=beltLength=2500", "f", 6));
    // The second variable is worked out from the first, so the line defining beltLength has to
    // come before it: 2500 / 2 = 1250.
    EXPECT_TRUE(reader.interpretLine("variable=beltHalf=beltLength/2", "f", 7));
    int32_t half = 0;
    expressions.getNumber("beltHalf", half);
    EXPECT_EQ(half, 1250);

    log.take();
    EXPECT_TRUE(reader.interpretLine("translation=Speed=Drehzahl", "f", 8));
    // Quotes let the text itself contain an equals sign. Without them a=b=c could be split in two
    // places, so it is not stored, and neither is a line with no equals sign at all.
    EXPECT_TRUE(reader.interpretLine("translation=\"Set = point\"=Sollwert", "f", 9));
    // The same text a second time replaces the earlier translation, so Drehzahl is gone
    // afterwards.
    EXPECT_TRUE(reader.interpretLine("translation=Speed=Geschwindigkeit", "f", 10));
    EXPECT_TRUE(reader.interpretLine("translation=a=b=c", "f", 11));
    EXPECT_TRUE(reader.interpretLine("translation=lonely", "f", 12));
    EXPECT_EQ(settings.translations,
              (std::map<std::string, std::string>{{"Speed", "Geschwindigkeit"}, {"Set = point", "Sollwert"}}));
    // Lines that store nothing are recognised, and say so.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"WARN  translation not stored, text=translation expected (a=b=c)",
                                                   "WARN  translation not stored, text=translation expected (lonely)"}));

    EXPECT_FALSE(reader.interpretLine("foo=1", "f", 13));
    // Empty lines and comment lines count as understood and log nothing; the only message from
    // this group of lines is the one for foo=1.
    EXPECT_TRUE(reader.interpretLine("", "f", 14));
    EXPECT_TRUE(reader.interpretLine("//GUI=x", "f", 15));
    EXPECT_TRUE(reader.interpretLine("title=A app=B", "f", 16));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ERROR bad syntax (foo=1)"}));
    // The title takes the whole rest of the line, yet app= is found in that line too, so one line
    // sets both fields.
    EXPECT_EQ(settings.title, "A app=B");
    EXPECT_EQ(settings.app, "B");
}

TEST_F(DescriptionReaderTest, BuiltInLinesDescribeTheFeedbackPage) {
    reader.interpretBuiltInLines();
    // The built-in lines fill the feedback page but finish with the home page selected, which is
    // where item lines go until a settings file picks a page. They must not count as pages defined
    // by a description either, so the defined order stays empty.
    EXPECT_EQ(settings.currentPage, &home());
    EXPECT_TRUE(settings.definedPageOrder.empty());
    EXPECT_TRUE(home().elements.empty());
    const PageDescription& feedback = settings.page(kPageFeedback);
    ASSERT_EQ(feedback.bitListTexts.size(), 3u);
    EXPECT_TRUE(feedback.bitListTexts[0].starts_with("title=In-Out regid="));
    EXPECT_TRUE(feedback.bitListTexts[2].ends_with("from=16 to=31 ledOn=led_orange ledOff=led_grey"));
}

// What a read leaves in a store, as text: enough to tell two stores apart wherever a
// description can change one.
std::string storeContents(MorvexSettings& s) {
    std::string text = s.title + "|" + s.vendor + "|" + std::to_string(s.comWaitCommand) + "|" +
                       std::to_string(s.mainWindowSize.first) + "|" + std::to_string(s.outputOptions) + "|" +
                       std::to_string(s.squashMode) + "|" + std::to_string(s.useRegidTable) + "|" + s.pageOrder + "\n";
    for (const auto& look : s.looks) text += "look " + look.printLine() + "\n";
    text += "printFont " + s.printFont.printLine() + "\n";
    // Elements and bit-list texts are written out in their order, so an extra, absent or swapped
    // one changes the text. Of the prototype only its presence is recorded.
    auto addPage = [&](const PageDescription& page) {
        text += "page " + page.look.printLine() + " " + page.notebookImage + " " + page.backgroundImage + "\n";
        for (const auto& element : page.elements) text += "  " + element->printLine() + "\n";
        for (const auto& bits : page.bitListTexts) text += "  bits " + bits + "\n";
        text += std::string("  prototype ") + (page.staticTextPrototype ? "yes" : "no") + "\n";
    };
    // The cast relies on the fixed pages being numbered from 0 without gaps up to the count.
    for (int32_t fixed = 0; fixed < kFixedPageCount; ++fixed) addPage(s.page(FixedPage(fixed)));
    for (const auto& described : s.describedPages()) {
        text += "described " + described->name() + " if " + described->conditionText + "\n";
        addPage(described->description);
    }
    for (const auto* list : {&s.regList, &s.sharedDropDownList, &s.extraOsciDropDownList, &s.extraTrackDropDownList}) {
        for (const auto& definition : list->definitions()) text += "definition " + definition.name + "\n";
    }
    for (const auto& units : s.units) text += "units " + units.name + "\n";
    for (const auto& [name, units] : s.unitsNames) text += "unitsList " + name + "=" + units + "\n";
    for (const auto& [from, to] : s.translations) text += "translation " + from + "=" + to + "\n";
    for (const auto& name : s.definedPageOrder) text += "order " + name + "\n";
    // An address would differ from store to store, so only whether the home page is selected goes
    // into the text.
    text += "current " + std::to_string(s.currentPage == &s.page(kPageHome));
    return text;
}

// Stores made one after another in the same place (as the description fuzzing does): a new
// one holds nothing of what the last one read, and reading into it gives exactly what the
// first read gave; nothing carries over through process-wide state.
TEST_F(DescriptionReaderTest, AStoreMadeAfterReadsReadsLikeTheFirst) {
    dir.write("t.csv", "sep=;\nitem;label;regid\neditRead;Belt;0x50\nbitList;Out;0xd9\n");
    dir.write("settings.txt",
              "title=Reset COMWaitCommand=7\nmainWindowSize=900,600\noutputOptions=0x20\nsquashMode=1\n"
              "useRegidTable=0\npageOrder=defined\nunitsList=speed rpm\nprintFont=fontHeight=9\n"
              "units=rpm text=rpm fromRaw=x*60 toRaw=x/60\nregid=0x30 name=\"Speed\" type=RO units=rpm\n"
              "sharedDropDown=regid=0x31 name=\"A\"\nextraOsciDropDown=regid=0x32 name=\"B\"\n"
              "extraTrackDropDown=regid=0x33 name=\"C\"\ntranslation=Speed=Drehzahl\nvariable=x=2\n"
              "GUIpara=button colourBack=RGB(1,2,3)\nGUIpara=feedback fontHeight=9\n"
              "GUIitem=staticText label= colourText=RGB(9,9,9)\nGUIitem=staticText label=OnHome\n"
              "GUI=Feedback\nGUIitem=bitList title=More regid=0xd9 from=0 to=3\n"
              "GUI=Belt condition=\"x==2\"\nGUIfont=fontHeight=13\nGUIitem=notebook image=tab\ninclude=t.csv\n"
              "GUI=Settings\nGUIitem=background image=other\n");
    // The variables and the reader are new on every call, so a difference between two reads can
    // come only from the store or from state kept for the whole process. An ASSERT in here ends
    // the lambda and not the test.
    auto readInto = [&](MorvexSettings& store) {
        ExpressionItemList variables;
        DescriptionReader fresh(store, variables);
        fresh.interpretBuiltInLines();
        ASSERT_TRUE(fresh.interpretFile(dir.file("settings.txt"), {}, true));
    };

    MorvexSettings untouched;
    const std::string newStore = storeContents(untouched);
    MorvexSettings expected;
    readInto(expected);
    const std::string read = storeContents(expected);
    // If the read changed nothing that the text shows, the comparisons below would pass without
    // proving anything.
    ASSERT_NE(read, newStore);

    std::optional<MorvexSettings> store;
    store.emplace();
    readInto(*store);
    readInto(*store);  // a second read on top piles up elements and pages
    ASSERT_NE(storeContents(*store), read);
    // The old store is destroyed and a new one is built in the same memory, so anything not
    // initialised would show what the two reads left there.
    store.emplace();
    EXPECT_EQ(storeContents(*store), newStore);
    readInto(*store);
    EXPECT_EQ(storeContents(*store), read);
}

TEST_F(DescriptionReaderTest, FontDefaultsAreAppliedOnTheFirstReadOnly) {
    dir.write("a.txt", "printFont=fontHeight=9\n");
    dir.write("b.txt", "title=x\n");
    ASSERT_TRUE(readFull("a.txt"));
    EXPECT_EQ(settings.printFont.font.height, 9);
    // The file does not set this font, so the height of 14 shows that the first read applied the
    // defaults, and the 9 above shows that the file's own value wins over them.
    EXPECT_EQ(settings.dialogScript.font.height, 14);
    ASSERT_TRUE(readFull("b.txt"));
    // The second file says nothing about fonts. Applying the defaults again would wipe out the 9
    // from the first one.
    EXPECT_EQ(settings.printFont.font.height, 9);
}

// ---- scrambled twins ----

class TwinTest : public DescriptionReaderTest {
protected:
    // The switch that asks for the twin stands below the title and the includes, so lines read
    // before it must reach the twin as well. The last line holds a single byte that is not valid
    // UTF-8 and comes back from the twin as a question mark.
    void writeSettings() {
        dir.write("settings.txt",
                  "title=\"Twin\ttest\"\n"  // the tab comes back as a blank
                  "include=regs.txt\n"
                  "GUI=Table\n"
                  "include=t.csv\n"
                  "squashMode=1 // write the twin\n"
                  "label=\xf5\n");
        dir.write("regs.txt", "units=rpm text=rpm\nregid=0x30 name=\"Speed\" units=rpm\n");
        dir.write("t.csv", "sep=,\nlabel,pos\nBelt // no comment here,\"10,20\"\n");
    }
    // A fresh store and reader, as at the next start.
    struct Fresh {
        MorvexSettings settings;
        ExpressionItemList expressions;
        DescriptionReader reader{settings, expressions};
    };
};

TEST_F(TwinTest, TheFullReadWritesTheTwinThatIsReadWhenTheFileIsMissing) {
    writeSettings();
    ASSERT_TRUE(readFull("settings.txt"));
    ASSERT_FALSE(dir.read("settings.sqs").empty());
    const std::string twin = dir.read("settings.sqs");
    // The name stands in plain text in regs.txt, so not finding it shows that the included line
    // was not copied readably into the twin.
    EXPECT_EQ(twin.find("Speed"), std::string::npos);

    std::remove(dir.file("settings.txt").c_str());
    Fresh next;
    // The caller still passes the name of the settings file; the reader itself turns to the file
    // of the same name ending in .sqs.
    ASSERT_TRUE(next.reader.interpretFile(dir.file("settings.txt"), {}, true));
    EXPECT_EQ(next.settings.title, "Twin test");
    EXPECT_EQ(next.settings.squashMode, 1);
    // The included lines must count once: regs.txt is still in the folder, and reading it on top
    // of the twin would double the units.
    EXPECT_EQ(next.settings.units.size(), 1u);
    ASSERT_EQ(next.settings.regList.definitions().size(), 1u);
    const PageDescription& page = next.settings.findGUIPage("Table")->description;
    ASSERT_EQ(page.elements.size(), 1u);
    // The slashes in a cell must survive the way through the twin, although comments are cut from
    // ordinary lines.
    EXPECT_EQ(page.elements[0]->label, "Belt // no comment here");
    EXPECT_EQ(page.elements[0]->geometry.x, 10);
    EXPECT_EQ(page.elements[0]->geometry.y, 20);
    EXPECT_TRUE(contains(log.take(), "ERROR bad syntax (label=?)"));
    // Reading from the twin writes no new one.
    EXPECT_EQ(dir.read("settings.sqs"), twin);

    // The pre-read finds its keys in the twin too.
    Fresh pre;
    ASSERT_TRUE(pre.reader.interpretFile(dir.file("settings.txt"), {"title="}, false));
    EXPECT_EQ(pre.settings.title, "Twin test");
}

// A set-up that ships only the twin starts without an error line: the start-up warnings
// would show one at every start.
TEST_F(TwinTest, AMissingFileWhoseTwinIsReadLogsNoError) {
    writeSettings();
    ASSERT_TRUE(readFull("settings.txt"));
    std::remove(dir.file("settings.txt").c_str());
    // Drops what the first read logged, so that the loop below sees only the lines of the second
    // start.
    log.take();
    Fresh next;
    ASSERT_TRUE(next.reader.interpretFile(dir.file("settings.txt"), {}, true));
    for (const std::string& line : log.take()) EXPECT_FALSE(line.starts_with("ERROR file open")) << line;
    Fresh none;
    // With both files gone there is nothing left to read.
    std::remove(dir.file("settings.sqs").c_str());
    EXPECT_FALSE(none.reader.interpretFile(dir.file("settings.txt"), {}, true));
    EXPECT_TRUE(log.take().empty());  // neither file: false, nothing logged
}

TEST_F(TwinTest, AChangedTwinIsRefused) {
    writeSettings();
    ASSERT_TRUE(readFull("settings.txt"));
    std::remove(dir.file("settings.txt").c_str());
    std::string twin = dir.read("settings.sqs");
    // The line feed ends the first line, one further is the first character of the second line,
    // and two further is the character that is changed. Raising it by one alters the content but
    // keeps the length and the line structure.
    const size_t second = twin.find('\n') + 2;
    twin[second] = char(twin[second] + 1);
    dir.write("settings.sqs", twin);
    Fresh next;
    EXPECT_FALSE(next.reader.interpretFile(dir.file("settings.txt"), {}, true));
    // The title still has its built-in value, so the change was noticed before the title line took
    // effect.
    EXPECT_EQ(next.settings.title, "Morvex");
}

TEST_F(TwinTest, OnlyAFullReadWithSquashModeWritesATwin) {
    dir.write("settings.txt", "squashMode=1\ntitle=x\n");
    // The key passes the filter, so the mode is switched on in the store, and still no twin may
    // appear because this is not a full read.
    ASSERT_TRUE(reader.interpretFile(dir.file("settings.txt"), {"squashMode="}, false));
    EXPECT_TRUE(dir.read("settings.sqs").empty());
    dir.write("plain.txt", "title=x\n");
    // The first store may already have the mode switched on from the pre-read, so the second case
    // needs a new one to show a full read without it.
    Fresh other;
    ASSERT_TRUE(other.reader.interpretFile(dir.file("plain.txt"), {}, true));
    EXPECT_TRUE(dir.read("plain.sqs").empty());
}

}  // namespace
