// A newcomer's start of the example and walk through every tab, online with the simulated
// drive: the start writes no developer lines to the terminal, the window shows its whole tab
// row, no page shows a catalogue key, a placeholder or one of the program's German texts where
// a register's name, unit, choice or tool tip belongs, no list offers an entry twice, no two
// texts of one page stand over each other (a field over a group's title or over the words of
// the page's picture included; the overlaps the pages design on purpose aside, listed below),
// and no text is wider or taller than the control that shows it, at the example's own window
// size and again once the window was made larger and everything rescaled. The drive status
// bar, the register windows the Diagnosis page opens (the all-registers window with its header
// and lines included) and the CAN parameters dialog are held to the same.
// The Info window has nothing to report: every picture and every register definition the
// pages use is part of the example, and the all-registers and Track windows name every
// register they list. Each page's picture is saved in the screenshot folder.
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "dialogs/RegisterLines.h"
#include "drive/ZolmarPort.h"
#include "scope/wx/NBpageOszilloskop.h"
#include "scope/wx/ReadoutText.h"
#include "settings/MorvexSettings.h"
#include "settings/RegisterTextLookup.h"
#include "shell/MenuCommands.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "tests/support/ExamplesFolder.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/image.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/tglbtn.h>
#include <wx/uiaction.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

// Texts that overlap because the page is designed so; page title and the two texts.
struct DesignedOverlap {
    const char* page;
    const char* first;
    const char* second;
};
// None: where a text of a page built into the program cannot stand at its own place, the
// example's description moves it.
const std::vector<DesignedOverlap> kDesignedOverlaps = {};

bool isDesignedOverlap(const std::string& page, const std::string& a, const std::string& b) {
    for (const DesignedOverlap& row : kDesignedOverlaps)
        if (page == row.page && ((a == row.first && b == row.second) || (a == row.second && b == row.first)))
            return true;
    return false;
}

// The picture behind each page the example draws (scripts/make-page-pictures).
struct PagePicture {
    const char* page;
    const char* picture;
};
constexpr PagePicture kPagePictures[] = {
    {"Home", "startup-page"}, {"Settings", "settings-page"}, {"Position", "position-page"}, {"Speed", "speed-page"}};

// A text with the place it takes: a window's own, or words written on the page's picture.
struct Shown {
    wxWindow* window;  // nullptr for the picture's words
    std::string text;
    wxRect rect;
};

// The words the example's pictures show behind `page`, as the drawing script lists them.
std::vector<Shown> pictureWords(const std::string& page) {
    std::string picture;
    for (const PagePicture& row : kPagePictures)
        if (page == row.page) picture = row.picture;
    std::vector<Shown> words;
    if (picture.empty()) return words;
    std::ifstream list(examplesFolder() + "/images/page-captions.txt");
    std::string line;
    while (std::getline(list, line)) {
        std::istringstream fields(line);
        std::string name;
        wxRect rect;
        if (!(fields >> name >> rect.x >> rect.y >> rect.width >> rect.height) || name != picture) continue;
        std::string text;
        std::getline(fields >> std::ws, text);
        // The picture is drawn at the window's scale.
        const ScaleFactors scale = programScaleFactors();
        rect = wxRect(int(rect.x * scale.x), int(rect.y * scale.y), int(rect.width * scale.x), int(rect.height * scale.y));
        words.push_back({nullptr, text, rect});
    }
    EXPECT_FALSE(words.empty()) << "no words listed for " << picture;
    return words;
}

// What a window shows as its text, and whether it is one at all.
bool shownText(wxWindow* window, std::string& text) {
    if (auto* combo = dynamic_cast<wxComboBox*>(window)) text = toStdString(combo->GetValue());
    else if (auto* readout = dynamic_cast<ReadoutText*>(window)) text = readout->text();
    else if (auto* choice = dynamic_cast<wxChoice*>(window)) text = toStdString(choice->GetStringSelection());
    else if (auto* entry = dynamic_cast<wxTextCtrl*>(window)) text = toStdString(entry->GetValue());
    else if (dynamic_cast<wxStaticText*>(window) || dynamic_cast<wxButton*>(window) ||
             dynamic_cast<wxCheckBox*>(window) || dynamic_cast<wxToggleButton*>(window) ||
             dynamic_cast<wxStaticBox*>(window))
        text = toStdString(window->GetLabel());
    else return false;
    return true;
}

// The entries a list offers beside its shown text (a register window's lines too).
std::vector<std::string> entriesOf(wxWindow* window) {
    std::vector<std::string> entries;
    if (auto* items = dynamic_cast<wxItemContainerImmutable*>(window))
        for (unsigned i = 0; i < items->GetCount(); ++i) entries.push_back(toStdString(items->GetString(i)));
    if (auto* lines = dynamic_cast<wxListCtrl*>(window))
        for (long i = 0; i < lines->GetItemCount(); ++i) entries.push_back(toStdString(lines->GetItemText(i)));
    return entries;
}

// A catalogue key or a stand-in where the example's own text belongs.
bool isPlaceholder(const std::string& text) {
    static const std::regex kPlaceholder(
        "^(Text reg |Unit reg |RegComment_|RegName_|Text Servo |Text Osci |Combo |Servo Command [0-9]|"
        "MOTOR_TYPE_|Motor Feedback2? Type |Servo Type |ComboLogic|IO_BIT_|STATUS_BIT_|WARNING_|ERROR_|"
        "MONITOR_|Parameter |Tooltip |Tootlip )|^<[0-9]+>!|!$|RegComment_|RegName_");
    return std::regex_search(text, kPlaceholder);
}

// One of the program's own German texts, shown where the example's English belongs.
bool isGerman(const std::string& text) {
    static const std::regex kGerman(
        "\\b(Achse|Typ|Hexwert|Dezimalwert|Bezeichnung|interner|Beschreibung|Falsche|Eingabe|keine|Nummer|"
        "nicht|Zeichen|Fehler|beim|Schalter|Kreuz|mit|ohne|Drehzahl|Taktfreq|Ossi)\\b");
    return std::regex_search(text, kGerman);
}

std::string describe(const Shown& shown) {
    const wxRect r = shown.window != nullptr ? shown.window->GetRect() : shown.rect;
    const std::string kind =
        shown.window != nullptr ? toStdString(shown.window->GetClassInfo()->GetClassName()) : "picture's words";
    return kind + " \"" + shown.text + "\" at " + std::to_string(r.x) + "," + std::to_string(r.y) + " " +
           std::to_string(r.width) + "x" + std::to_string(r.height);
}

// A group box's title: the strip along its top edge, its frame's inset and the text wide.
constexpr int kBoxTitleInset = 8;
wxRect boxTitle(wxStaticBox* box, const std::string& text) {
    const wxSize extent = box->GetTextExtent(toWxString(text));
    return wxRect(box->GetPosition(), wxSize(extent.x + 2 * kBoxTitleInset, extent.y));
}

// The size a control needs to show `text` whole, as the toolkit measures it.
wxSize neededSize(wxWindow* window, const std::string& text) {
    if (text.empty()) return wxSize(0, 0);
    if (dynamic_cast<wxStaticText*>(window) != nullptr) return window->GetBestSize();
    if (auto* box = dynamic_cast<wxStaticBox*>(window)) return boxTitle(box, text).GetSize();
    auto* control = dynamic_cast<wxControl*>(window);
    const wxSize extent = window->GetTextExtent(toWxString(text));
    if (control == nullptr) return extent;
    if (dynamic_cast<wxTextCtrl*>(window) || dynamic_cast<wxComboBox*>(window) || dynamic_cast<wxChoice*>(window)) {
        // As wide as the toolkit's frame around the text needs; as high as one line of the
        // font (a framed entry's own answer grows with the size it was given).
        wxSize need = control->GetSizeFromTextSize(extent);
        if (dynamic_cast<wxTextCtrl*>(window) != nullptr) need.y = extent.y;
        return need;
    }
    // A button's best size has a minimum width of its own: its text needs the extent and a
    // pixel of frame on each side.
    if (dynamic_cast<wxButton*>(window) || dynamic_cast<wxToggleButton*>(window)) return extent + wxSize(2, 0);
    return window->GetBestSize();
}

// Everything wrong with what `page` shows now.
std::vector<std::string> problemsOf(wxWindow* page, const std::string& title) {
    std::vector<std::string> problems;
    std::vector<wxWindow*> parents{page};
    while (!parents.empty()) {
        wxWindow* parent = parents.back();
        parents.pop_back();
        // (A group box's own children stand in its client area, below its title.)
        std::vector<Shown> texts = parent == page ? pictureWords(title) : std::vector<Shown>{};
        for (wxWindow* child : parent->GetChildren()) {
            if (!child->IsShown() || child->IsTopLevel()) continue;
            parents.push_back(child);
            const std::string toolTip = toStdString(child->GetToolTipText());
            if (isPlaceholder(toolTip) || isGerman(toolTip))
                problems.push_back("tool tip \"" + toolTip + "\" of " + describe({child, "", child->GetRect()}));
            const std::vector<std::string> entries = entriesOf(child);
            std::set<std::string> offered;
            for (const std::string& entry : entries) {
                if (isPlaceholder(entry) || isGerman(entry))
                    problems.push_back("placeholder entry \"" + entry + "\" of " + describe({child, "", child->GetRect()}));
                if (!offered.insert(entry).second)
                    problems.push_back("entry \"" + entry + "\" twice in " + describe({child, "", child->GetRect()}));
            }
            std::string text;
            if (!shownText(child, text)) continue;
            const Shown shown{child, text, child->GetRect()};
            if (isPlaceholder(text) || isGerman(text)) problems.push_back("placeholder: " + describe(shown));
            if (text.empty()) continue;
            const wxSize need = neededSize(child, text);
            const wxSize have = child->GetSize();
            if (need.x > have.x || need.y > have.y)
                problems.push_back("cut (needs " + std::to_string(need.x) + "x" + std::to_string(need.y) +
                                   "): " + describe(shown));
            auto* box = dynamic_cast<wxStaticBox*>(child);
            texts.push_back({child, text, box != nullptr ? boxTitle(box, text) : shown.rect});
        }
        for (size_t i = 0; i < texts.size(); ++i)
            for (size_t j = i + 1; j < texts.size(); ++j)
                if (texts[i].rect.Intersects(texts[j].rect) && !isDesignedOverlap(title, texts[i].text, texts[j].text))
                    problems.push_back("overlap: " + describe(texts[i]) + " and " + describe(texts[j]));
    }
    return problems;
}

// The registers that the all-registers window and the Track window's lists show for the
// connected drive and that lack a name or a unit text (an empty unit is written as one too).
std::vector<std::string> unnamedListedRegisters(ZolmarPort& port, wxWindow* parent) {
    std::vector<std::string> problems;
    auto unitMissing = [](const Regid& regid) {
        bool found = false;
        lookupRegisterText("Unit reg ", regid, "", true, &found);
        return !found;
    };
    // (A register without a text of its own, such as the configuration word 0x5a whose bits
    // the Settings page captions, is listed by the name its definition gives it.)
    for (const RegisterLine& line : buildRegisterLines(port, registerListRegids(port, true))) {
        if (line.displayText.empty() || unitMissing(line.regid))
            problems.push_back("all registers: " + line.regid.toString() + " \"" + line.displayText + "\"");
    }
    auto* track = new wxComboBox(parent, wxID_ANY);
    bool firstShown = false;
    comboBoxFillRegisters(track, true, true, firstShown, &getMorvexSettings().extraTrackDropDownList,
                          port.firmwareVersion(), false);
    for (unsigned i = 0; i < track->GetCount(); ++i) {
        comboBoxSelectIndex(track, int32_t(i));
        Regid regid;
        regid.setFromCode32(uint32_t(comboBoxGetSelectedValue(track)));
        const std::string text = toStdString(track->GetString(i));
        if (text.starts_with("Text reg ") || (regid.id() != 0 && unitMissing(regid)))
            problems.push_back("Track list: \"" + text + "\"");
    }
    track->Destroy();
    return problems;
}

// The entries of the oscilloscope's channel and trigger source lists that capture otherwise
// than they read: the drive's recorder keeps 16 bits of a value, so a whole 32-bit register
// would be recorded as its low half.
std::vector<std::string> sourcesCapturedOtherwise(NBpageOszilloskop& scope, ZolmarPort& port) {
    std::vector<std::string> problems;
    std::vector<wxComboBox*> lists{scope.triggerOn()};
    for (int c = 0; c < 8; ++c) lists.push_back(scope.channelSource(c));
    for (wxComboBox* list : lists) {
        const int selected = list->GetSelection();
        for (unsigned i = 0; i < list->GetCount(); ++i) {
            comboBoxSelectIndex(list, int32_t(i));
            const int32_t value = comboBoxGetSelectedValue(list);
            if (list == scope.triggerOn() && value >= 0 && value < 8) continue;  // "Chan 1" .. "Chan 8"
            Regid regid;
            regid.setFromCode32(uint32_t(value));
            if (regid.id() == 0 || regid.isLowHalf() || regid.isHighHalf()) continue;
            if (port.is32Bit(regid))
                problems.push_back("\"" + toStdString(list->GetString(i)) + "\" (" + regid.toString() + ") is 32 bits wide");
        }
        list->SetSelection(selected);
    }
    return problems;
}

// The button of a page that shows `label`.
wxWindow* findButton(wxWindow* page, const std::string& label) {
    for (wxWindow* child : page->GetChildren()) {
        if (dynamic_cast<wxButton*>(child) != nullptr && toStdString(child->GetLabel()) == label) return child;
        if (wxWindow* found = findButton(child, label)) return found;
    }
    return nullptr;
}

std::set<wxWindow*> shownChildren(wxWindow* parent) {
    std::set<wxWindow*> shown;
    for (wxWindow* window : parent->GetChildren())
        if (window->IsShown()) shown.insert(window);
    return shown;
}

// The Info window's lines that tell of a picture or a register definition the example lacks.
std::vector<std::string> missingPartsReported() {
    std::vector<std::string> missing;
    for (const std::string& line : getInitInfoStore().lines())
        if (line.find("para_tab") != std::string::npos || line.find("missing definiton") != std::string::npos ||
            line.find(") failed! paths=") != std::string::npos)
            missing.push_back(line);
    return missing;
}

// The example started with the terminal's error output kept in a file while the test runs.
// One test only: a second start in the same program would find the first one's settings.
class ExamplePagesWalkTest : public SimulatedDriveWindowTest {
protected:
    void SetUp() override {
        std::fflush(stderr);
        terminal_ = dup(STDERR_FILENO);
        dup2(fileno(written_), STDERR_FILENO);
        SimulatedDriveWindowTest::SetUp();
        guitest::pumpEvents();
    }
    void TearDown() override {
        std::fflush(stderr);
        dup2(terminal_, STDERR_FILENO);
        close(terminal_);
        // What the terminal got while the test ran, there for whoever reads the test's output.
        std::fputs(written().c_str(), stderr);
        SimulatedDriveWindowTest::TearDown();
        std::fclose(written_);
    }
    std::string written() {
        std::fflush(stderr);
        std::string text;
        std::rewind(written_);
        for (int c = std::fgetc(written_); c != EOF; c = std::fgetc(written_)) text += char(c);
        return text;
    }

    // Every problem `window` still shows once the refresh had a moment to settle it, each a
    // failure named after `where`. The words of the page's picture are those of `title`.
    void expectNoProblems(wxWindow* window, const std::string& title, const std::string& where = {}) {
        std::vector<std::string> problems;
        guitest::waitUntil([&] {
            problems = problemsOf(window, title);
            return problems.empty();
        }, guitest::Deadline(3000));
        for (const std::string& problem : problems) ADD_FAILURE() << (where.empty() ? title : where) << ": " << problem;
    }

private:
    FILE* written_ = std::tmpfile();
    int terminal_ = -1;
};

TEST_F(ExamplePagesWalkTest, StartsQuietlyAndEveryPageOnlineShowsNamedValuesWithoutOverlapsOrCutTexts) {
    // The terminal gets real warnings only, no lines for the program's developers.
    const std::string terminal = written();
    EXPECT_EQ(terminal.find("Debug:"), std::string::npos) << terminal;
    EXPECT_EQ(terminal.find("MainThread"), std::string::npos) << terminal;
    EXPECT_EQ(missingPartsReported(), std::vector<std::string>{});
    ASSERT_NO_FATAL_FAILURE(connect());
    wxNotebook* notebook = frame->notebook();
    // The window opens wide enough for its whole tab row: every tab answers on the row.
    std::set<int> tabsOnRow;
    for (int x = 0; x < notebook->GetSize().x; x += 4)
        for (int y = 4; y < 40; y += 6)
            if (const int tab = notebook->HitTest(wxPoint(x, y)); tab != wxNOT_FOUND) tabsOnRow.insert(tab);
    EXPECT_EQ(tabsOnRow.size(), notebook->GetPageCount()) << "window " << frame->GetSize().x << " wide";
    // The drive status bar beside the pages, in the example's small caption font too.
    {
        std::vector<std::string> problems;
        guitest::waitUntil([&] {
            problems = problemsOf(frame->driveStatusBar(), "Drive status bar");
            return problems.empty();
        }, guitest::Deadline(3000));
        for (const std::string& problem : problems) ADD_FAILURE() << "Drive status bar: " << problem;
    }
    for (const std::string& problem : sourcesCapturedOtherwise(*frame->oscilloscopePage(), frame->port()))
        ADD_FAILURE() << "Oscilloscope: " << problem;
    size_t diagnosisPage = 0;
    for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
        const std::string title = toStdString(notebook->GetPageText(page));
        if (title == "Diagnosis") diagnosisPage = page;
        notebook->SetSelection(page);
        wxWindow* shown = notebook->GetPage(page);
        ASSERT_TRUE(guitest::waitUntil([&] { return shown->IsShownOnScreen(); })) << title;
        // The page settles once the refresh has shown the drive's values.
        std::vector<std::string> problems;
        guitest::waitUntil([&] {
            problems = problemsOf(shown, title);
            return problems.empty();
        }, guitest::Deadline(3000));
        for (const std::string& problem : problems) ADD_FAILURE() << title << ": " << problem;
        // No tool tip over the page in its picture.
        wxUIActionSimulator().MouseMove(frame->GetScreenRect().GetBottomRight() - wxPoint(40, 60));
        frame->Refresh();
        frame->Update();
        {
            const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(700);
            guitest::waitUntil([&] { return std::chrono::steady_clock::now() > until; });
        }
        const std::string picture = guitest::screenshotFolder() + "/example-page-" + std::to_string(page) + ".png";
        EXPECT_TRUE(guitest::saveScreenshot(picture));
        // The README shows the drive's pages built into the program and the oscilloscope tab,
        // the window cut out of the screen.
        const char* readme = std::getenv("MORVEX_README_PAGES");
        if (readme != nullptr && dynamic_cast<MorvexSettingsGUIPage*>(shown) == nullptr) {
            std::string name = "example-" + title + ".png";
            std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
            const wxImage screen(toWxString(picture), wxBITMAP_TYPE_PNG);
            EXPECT_TRUE(screen.GetSubImage(frame->GetScreenRect()).SaveFile(toWxString(std::string(readme) + "/" + name),
                                                                           wxBITMAP_TYPE_PNG));
        }
    }
    // The register windows the Diagnosis page opens over itself show their captions in the
    // example's fonts too.
    notebook->SetSelection(diagnosisPage);
    wxWindow* diagnosis = notebook->GetPage(diagnosisPage);
    ASSERT_TRUE(guitest::waitUntil([&] { return diagnosis->IsShownOnScreen(); }));
    for (const std::string label : {"Manual Read/Write", "Track", "Show all registers"}) {
        // (The all-registers window reads every register 0x00 to 0xff, those the example does
        // not define too, and the log tells of each: the pages are held to a clean report.)
        if (label == "Show all registers") { EXPECT_EQ(missingPartsReported(), std::vector<std::string>{}); }
        wxWindow* button = findButton(diagnosis, label);
        ASSERT_NE(button, nullptr) << label;
        const std::set<wxWindow*> before = shownChildren(diagnosis);
        wxWindow* opened = nullptr;
        ASSERT_TRUE(guitest::clickUntil(button, [&] {
            for (wxWindow* window : shownChildren(diagnosis))
                if (!before.contains(window)) opened = window;
            return opened != nullptr;
        })) << label;
        std::vector<std::string> problems;
        guitest::waitUntil([&] {
            problems = problemsOf(opened, label);
            return problems.empty();
        }, guitest::Deadline(3000));
        for (const std::string& problem : problems) ADD_FAILURE() << label << ": " << problem;
        opened->Hide();
    }
    // Every register the all-registers window listed has its definition.
    EXPECT_EQ(missingPartsReported(), std::vector<std::string>{});
    // The CAN parameters dialog shows its values whole.
    choose(kMenuParametersCAN);
    ASSERT_TRUE(guitest::waitUntil([&] {
        return frame->tools().canDialog() != nullptr && frame->tools().canDialog()->IsShownOnScreen();
    }));
    expectNoProblems(frame->tools().canDialog(), "CAN parameters");
    EXPECT_TRUE(guitest::saveWindowPicture(frame->tools().canDialog(), guitest::screenshotFolder() + "/example-can.png"));
    frame->tools().canDialog()->Hide();

    // Made larger, the window rescales every page and the status bar: still nothing cut.
    const wxSize start = frame->GetClientSize();
    frame->SetClientSize(wxSize(start.x * 6 / 5, start.y * 6 / 5));
    ASSERT_TRUE(guitest::waitUntil([&] {
        const MainWindowRescale& rescale = frame->tools().rescale();
        return rescale.generation >= 1 && rescale.step == 0 &&
               rescale.resizedSize == ClientSize{frame->GetClientSize().x, frame->GetClientSize().y};
    }));
    expectNoProblems(frame->driveStatusBar(), "Drive status bar rescaled");
    for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
        const std::string title = toStdString(notebook->GetPageText(page));
        notebook->SetSelection(page);
        wxWindow* shown = notebook->GetPage(page);
        ASSERT_TRUE(guitest::waitUntil([&] { return shown->IsShownOnScreen(); })) << title;
        expectNoProblems(shown, title, title + " rescaled");
    }
    for (const std::string& problem : unnamedListedRegisters(frame->port(), frame)) ADD_FAILURE() << problem;
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
    // Connecting and changing tabs wrote no lines for the program's developers either.
    const std::string walked = written();
    EXPECT_EQ(walked.find("Debug:"), std::string::npos) << walked;
}

}  // namespace
