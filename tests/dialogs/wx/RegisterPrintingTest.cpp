// Register printouts printed by the toolkit's printer into a PostScript file, without a
// dialog: the page count, the header and the lines in the file, the lines a page takes, and
// the boxes of an empty selection.

#include "core/MessageFunction.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"

#include <wx/frame.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Lives outside the fixture because recordBox is a plain function without access to a test object.
// SetUp() empties it, or boxes of an earlier test would be counted again.
std::vector<std::string> boxes;
// Takes the place of the real message box and answers OK at once, so no test stops to wait for a
// click.
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}

// A file that does not exist gives an empty text, not an error. The tests below rely on this to
// show that a refused printout wrote nothing.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// Counts the comment that opens each page in a PostScript file. The colon directly after "Page"
// keeps the "%%Pages:" total from being counted as a page.
int pagesOf(const std::string& postScript) {
    int pages = 0;
    for (size_t at = postScript.find("%%Page: "); at != std::string::npos; at = postScript.find("%%Page: ", at + 1))
        ++pages;
    return pages;
}

class RegisterPrinting : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
        // The settings are shared by the whole test program, so the two values the tests change
        // are kept here and put back in TearDown().
        saved = getMorvexSettings().printRegistersPerPage;
        savedList = getMorvexSettings().regListFile;
        frame = new wxFrame(nullptr, wxID_ANY, "printing", wxPoint(0, 0), wxSize(300, 200));
    }
    void TearDown() override {
        getMorvexSettings().printRegistersPerPage = saved;
        getMorvexSettings().regListFile = savedList;
        setMessageFunction(nullptr);
        frame->Destroy();
        // Destroy() on a frame merely schedules its deletion; handling the pending events lets it
        // happen before the next test starts.
        guitest::pumpEvents();
    }
    PrintDestination toFile(const std::string& name) { return PrintDestination{false, dir.path() + "/" + name}; }

    TempDir dir;
    wxFrame* frame = nullptr;
    int32_t saved = 0;
    std::string savedList;
};

// The texts a PostScript file shows, in order (the renderer writes each as "(...)" with
// parentheses escaped).
std::vector<std::string> shownTexts(const std::string& postScript) {
    std::vector<std::string> texts;
    std::istringstream in(postScript);
    std::string line;
    while (std::getline(in, line)) {
        // A text line looks like "(abc) (\n) strsplit", where \n is a backslash and an n, not a
        // line break.
        const std::string tail = " (\\n) strsplit";
        // The length check leaves room for both parentheses and must come before the subtraction,
        // which would wrap around on a shorter line.
        if (line.empty() || line[0] != '(' || line.size() < tail.size() + 2 ||
            line.compare(line.size() - tail.size(), tail.size(), tail) != 0)
            continue;
        // Cuts off the opening parenthesis in front and the closing one together with the tail.
        // The 19 characters of "(abc) (\n) strsplit" less the tail's 14 and 2 more leave the 3 of
        // "abc".
        std::string text = line.substr(1, line.size() - tail.size() - 2);
        std::string plain;
        for (size_t i = 0; i < text.size(); ++i) {
            // Skips the backslash and takes the next character as it stands, so "\(UK\)" becomes
            // "(UK)". An escaped backslash stays a single one, because the second is consumed
            // here.
            if (text[i] == '\\' && i + 1 < text.size()) ++i;
            plain += text[i];
        }
        texts.push_back(plain);
    }
    return texts;
}

size_t countEndingIn(const std::vector<std::string>& texts, const std::string& end) {
    return size_t(std::count_if(texts.begin(), texts.end(), [&end](const std::string& text) {
        // The size is compared first, since the subtraction would wrap around for a text shorter
        // than the ending.
        return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
    }));
}

// The port is never opened, so the registers print as offline. Of the 256 registers from 0x00 to
// 0xff the write-only 0x21 is left out, which gives 255 lines: three full pages of 70 and a fourth
// with 45.
TEST_F(RegisterPrinting, OfflineDrivePrintsEveryRegisterAsOfflineOnPagesOfSeventy) {
    TestDefinitions definitions({"regid=0x21 type=WO firmware=0-4095"}, false);
    ZolmarPort port;
    const PrintDestination destination = toFile("all.ps");
    ASSERT_TRUE(printRegisters(frame, port, true, "drive.qrf", destination));
    const std::string ps = readFile(destination.file);
    EXPECT_EQ(pagesOf(ps), 4);  // 255 lines, 70 a page
    const std::vector<std::string> texts = shownTexts(ps);
    // The texts include the headers repeated on each page, so the register lines are counted by
    // their ending instead of by the size of the list.
    EXPECT_EQ(countEndingIn(texts, ": offline"), 255U);
    ASSERT_GE(texts.size(), 5U);
    EXPECT_EQ(texts[0].substr(0, 23), "Morvex: all registers (");
    // The heading is compared at its start and its end, and the part between them is left open.
    // The total of pages is already known on page 1.
    EXPECT_EQ(texts[0].substr(texts[0].size() - 14), ", page 1 of 4)");
    EXPECT_EQ(texts[1], "Morvex: register file (drive.qrf)");
    EXPECT_EQ(texts[3], std::string(98, '-'));
    EXPECT_EQ(texts[4], "0x00 (UK): offline");
    EXPECT_EQ(std::count(texts.begin(), texts.end(), "0x21 (RW): offline"), 0);
    // The last page: its header and the 45 remaining lines.
    EXPECT_EQ(texts.back(), "0xff (UK): offline");
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(RegisterPrinting, FewerLinesThanTwentyAPageAreNotAsked) {
    // The setting is raised to 20 lines: 256 lines then take 13 pages, where 10 a page would take
    // 26. No register is defined as write-only here, so none is left out.
    getMorvexSettings().printRegistersPerPage = 10;
    ZolmarPort port;
    const PrintDestination destination = toFile("twenty.ps");
    ASSERT_TRUE(printRegisters(frame, port, true, "", destination));
    EXPECT_EQ(pagesOf(readFile(destination.file)), 13);  // 256 lines, 20 a page
}

TEST_F(RegisterPrinting, SelectionReadsTheDriveAndAnEmptyListSaysSo) {
    // 0x30 answers two bytes where its definition asks for four: its read fails.
    TestDefinitions definitions({"regid=0x20 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x30 type=RO is32Bit=1 firmware=0-4095"},
                                false);
    SimulatedPort sim;
    sim.drive.define(Regid(0x1b), 16, 100);
    sim.drive.define(Regid(0x20), 16, 0x1234);
    sim.drive.define(Regid(0x30), 16, 0);
    ASSERT_TRUE(sim.open());
    getMorvexSettings().regListFile = dir.file("Reglist.txt");
    // The stream is a temporary that closes at the end of the statement, so the list is completely
    // on disk before printRegisters() reads it.
    std::ofstream(dir.file("Reglist.txt")) << "0x20\n0x30\n";
    PrintDestination destination = toFile("selection.ps");
    ASSERT_TRUE(printRegisters(frame, sim.port, false, "", destination));
    std::vector<std::string> texts = shownTexts(readFile(destination.file));
    ASSERT_EQ(texts.size(), 5U);  // no register file line
    EXPECT_EQ(texts[0].substr(0, 32), "Morvex: selection of registers (");
    // 0x1234 is 4660 in decimal. The comparison stops after 55 characters, so what follows the
    // padding is not checked. The failed read in the next line costs that register its value but
    // does not end the printout.
    EXPECT_EQ(texts[3].substr(0, 55), "0x20 (RW): 0x1234     4660                             ");
    EXPECT_EQ(texts[4], "0x30 (RO): unable to read");

    // A list of comments alone counts as empty: the call fails with a box that names the file, and
    // no printout is written.
    std::ofstream(dir.file("Reglist.txt"), std::ios::trunc) << "# nothing\n";
    destination = toFile("empty.ps");
    EXPECT_FALSE(printRegisters(frame, sim.port, false, "", destination));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Printing: Can't load the list of registers to print! (" +
                                               dir.file("Reglist.txt") + ")"}));
    EXPECT_EQ(readFile(destination.file), "");

    // A line that names no register refuses the list, and the box says which.
    boxes.clear();
    // The valid first line does not save the list; one bad line refuses it whole, so a shorter
    // printout is never mistaken for the full selection. Lines are counted from 1 in the box.
    std::ofstream(dir.file("Reglist.txt"), std::ios::trunc) << "0x20\n0x30 junk\n";
    EXPECT_FALSE(printRegisters(frame, sim.port, false, "", destination));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Printing: Can't load the list of registers to print! (" +
                                               dir.file("Reglist.txt") + ")\n" + dir.file("Reglist.txt") +
                                               ", line 2: \"0x30 junk\": scanned beyond"}));
    EXPECT_EQ(readFile(destination.file), "");
}

TEST_F(RegisterPrinting, WindowPrintoutPrintsTheTextsShownWhenPrintingStarted) {
    std::vector<std::string> shown;
    for (int i = 0; i < 25; ++i) shown.push_back("line " + std::to_string(i));
    const PrintDestination destination = toFile("window.ps");
    WindowRegisterPrintout printout("title", shown, false);
    // Checks the copy in the printout object. printWindowRegisters() below is called after this
    // change, so its file shows the new text.
    shown[0] = "changed later";  // the printout holds its own copy
    EXPECT_EQ(printout.lines().front(), "line 0");
    EXPECT_EQ(printout.lines().size(), 25U);
    ASSERT_TRUE(printWindowRegisters(frame, shown, false, destination));
    const std::string ps = readFile(destination.file);
    EXPECT_EQ(pagesOf(ps), 1);
    const std::vector<std::string> texts = shownTexts(ps);
    ASSERT_EQ(texts.size(), 3U + 25U);
    EXPECT_EQ(texts[3], "changed later");
    EXPECT_EQ(texts[6], "line 3");
}

}  // namespace
