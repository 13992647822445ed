// Start-up in window mode end to end, in a folder whose settings ask for things that are not
// there (a broken catalogue, a missing icon, image folder and page description): the window
// still opens, with every log line and time mark of the start-up in its order.
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "drive/ZolmarLoadSave.h"
#include "scope/OscilloFile.h"
#include "settings/MorvexSettings.h"
#include "shell/InitInfoStore.h"
#include "shell/MorvexApp.h"
#include "shell/wx/MyApp.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/MyFrameTools.h"
#include "widgets/wx/DialogWidget.h"
#include "tests/support/CommandRun.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>
#include <wx/toplevel.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(WindowStartUpTest, BadInputLeavesAWorkingWindowAndTheLogLines) {
    TempDir dir(true);
    mkdir(dir.file("lang").c_str(), 0755);
    mkdir(dir.file("lang/de").c_str(), 0755);
    mkdir(dir.file("temp").c_str(), 0755);
    dir.write("lang/de/Morvex.mo", "not a catalogue");
    dir.write("settings.txt",
              "logFile=startup.log\n"
              "app=MorvexTest\n"
              "languagePath=lang/\n"
              "defaultLanguage=de\n"
              "defaultIcon=missing-icon\n"
              "imagesPath=no-such-folder\\\n"
              "include=pages/missing.txt\n"
              "GUI=Conveyor\n"
              "GUIitem=staticText label=\"Belt\" pos=10,10 size=100,20\n"
              "GUIitem=editRead regid=0x30 pos=150,10 size=80,20\n"
              "GUIitem=checkBox label=Run action=bogusAction pos=10,40\n");

    MyFrame* frame = startWindowMode();
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(guitest::showAndWait(frame));
    EXPECT_EQ(frame->GetTitle(), "Morvex V3.03.67");
    // The default page order puts the pages built in code first; the described page follows.
    const size_t pages = frame->notebook()->GetPageCount();
    ASSERT_GE(pages, 1u);
    EXPECT_EQ(frame->notebook()->GetPageText(pages - 1), "GUI=Conveyor");
    EXPECT_TRUE(frame->GetIcons().GetIconCount() > 0);  // the built-in icon
    // Settings that could not be read whole are shown at once, in the Info window that
    // start-up errors open.
    const std::string unread = "ERROR settings.txt line 7: include pages/missing.txt not read: No such file or directory";
    ASSERT_TRUE(guitest::waitUntil([&] {
        const MyFrameTools& tools = frame->tools();
        return tools.infoWindow() != nullptr &&
               toStdString(tools.infoWindow()->textField()->GetValue()).find(unread) != std::string::npos;
    }));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/window-start-up.png");

    frame->Close(true);
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    endWindowMode();

    const std::string log = dir.read("startup.log");
    const std::vector<std::string> inOrder = {
        "INFO  V3.03.67",
        ", t0 MyApp::__OnInit",
        ", t1 MyApp::__OnInit",
        ", t2 MyApp::__OnInit",
        ", log opened MyApp::__OnInit",
        ", before settings.txt MyApp::__OnInit",
        unread,
        // A mistyped action is named as the description is read, before any window exists.
        "ERROR ActionItemThings::verifyAction(bogusAction) action not recognised",
        ", before sleepGranularity MyApp::__OnInit",
        ", before regList.addLog() MyApp::__OnInit",
        ", before log flush MyApp::__OnInit",
        "INFO  language path(lang/de) prefixList(Morvex)",
        "ERROR language file (Morvex) failed",
        ", after language paths MyApp::__OnInit",
        ", start MyFrame::MyFrame",
        "WARN  defaultIcon (missing-icon) not usable",
        ", after menu bar MyFrame::MyFrame",
        ", after bottom status bar MyFrame::MyFrame",
        ", after left status bar MyFrame::MyFrame",
        "INFO  GUI=Conveyor",
        ", after page extras=Conveyor MyFrame::MyFrame",
        "INFO  pageOrder=\n",
        "INFO  definedPageOrder=Conveyor\n",
        "INFO  using pageOrder=Home,Settings,Logik,Position,Speed,BUS,Diagnose,Monitor,Oszilloskop\n",
        ", after notebook pages MyFrame::MyFrame",
        ", finished MyFrame::MyFrame",
        ", after new MyFrame(...) MyApp::__OnInit",
        ", after dumpRegidTable MyApp::__OnInit",
        ", after frame->Show(TRUE) MyApp::__OnInit",
        // The close sequence, each step once.
        "INFO  Frame::OnClose threadRO",
        "INFO  Frame::OnClose threadStatusBar",
        "INFO  Frame::OnClose port",
        "INFO  Frame::OnClose dialogProgressConnect",
        "INFO  Frame::OnClose dialogProgressShared",
        "INFO  Frame::OnClose aboutDialog",
        "INFO  Frame::OnClose Destroy",
        ", before Destroy() MyFrame::OnClose",
    };
    size_t at = 0;
    for (const std::string& line : inOrder) {
        size_t found = log.find(line, at);
        EXPECT_NE(found, std::string::npos) << "missing after position " << at << ": " << line;
        if (found != std::string::npos) at = found + line.size();
    }
    EXPECT_EQ(log.find("INFO  Frame::OnClose", at), std::string::npos) << "a close step logged twice";
    EXPECT_NE(log.find("INFO  time="), std::string::npos);
    EXPECT_FALSE(dir.read("temp/regidTable.csv").empty());
    // Each described page writes its include dumps: the elements as they finally stand.
    EXPECT_NE(dir.read("temp/Conveyor_include.txt").find("regid=0x30"), std::string::npos);
    EXPECT_FALSE(dir.read("temp/Conveyor_include.csv").empty());
}

// The pictures that lines name as missing.
std::set<std::string> missingPictures(const std::vector<std::string>& lines) {
    static const std::regex kMissing("loadBitmapFromFile\\(([^)]*)\\) failed! paths=");
    std::set<std::string> names;
    for (const std::string& line : lines)
        for (std::sregex_iterator it(line.begin(), line.end(), kMissing), end; it != end; ++it)
            names.insert((*it)[1]);
    return names;
}

// What a start in a folder without any picture reports missing: in its log, and in the
// start-up report the Info window lists. With the include dumps (a "temp" folder) every page
// is built at start; without, only the page shown first.
struct StartReport {
    std::set<std::string> logged, reported;
};
StartReport startWithoutPictures(bool buildEveryPage) {
    TempDir dir(true);
    if (buildEveryPage) mkdir(dir.file("temp").c_str(), 0755);
    dir.write("settings.txt",
              "logFile=start.log\n"
              "app=MorvexTest\n"
              "defaultLanguage=3\n"
              "imagesPath=no-such-folder\\\n"
              "pageOrder=Home,Settings,Speed,Position,Conveyor\n"
              "GUI=Settings\n"
              "GUIitem=button label=Go image=go-button pos=10,10 size=40,20\n"
              "GUI=Conveyor\n"
              "GUIitem=background image=conveyor-page\n"
              "GUIitem=bitList title=Inputs regid=0xd8 format=IN_ from=0 to=3 ledOn=led_blue pos=420,30\n"
              "GUIitem=bitList title=Outputs regid=0xd8 format=OUT_ from=4 to=7 pos=420,130\n");
    const size_t reportedBefore = getInitInfoStore().lines().size();
    StartReport report;
    MyFrame* frame = startWindowMode();
    EXPECT_NE(frame, nullptr);
    if (frame == nullptr) return report;
    EXPECT_TRUE(guitest::showAndWait(frame));
    const std::vector<std::string> lines = getInitInfoStore().lines();
    report.reported = missingPictures(std::vector<std::string>(lines.begin() + long(reportedBefore), lines.end()));
    frame->Close(true);
    EXPECT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    endWindowMode();
    report.logged = missingPictures({dir.read("start.log")});
    return report;
}

// The start-up reports the pictures that pages not built yet will miss (each page builds its
// controls only when first shown), as a start that builds every page does.
TEST(WindowStartUpTest, TheStartReportsTheMissingPicturesOfEveryPageBuiltOrNot) {
    const StartReport everyPage = startWithoutPictures(true);
    const StartReport shownPage = startWithoutPictures(false);
    for (const char* name : {"startup-page", "settings-page", "speed-page", "position-page", "switch2_on_index",
                             "go-button", "conveyor-page", "led_blue", "led_grey", "led_green"})
        EXPECT_TRUE(everyPage.logged.contains(name)) << name;
    EXPECT_EQ(shownPage.logged, everyPage.logged);
    EXPECT_EQ(shownPage.reported, everyPage.logged);
    EXPECT_EQ(everyPage.reported, everyPage.logged);
}

struct GateBox {
    std::string message, caption;
    int32_t style = 0;
    int calls = 0;
};
GateBox gateBox;

// The version gate stops window start-up before any window, with the toolkit's box (answered
// here, as a user pressing its button would) and a non-zero run result.
TEST(WindowStartUpTest, VersionGateShowsItsBoxAndOpensNoWindow) {
    TempDir dir(true);
    dir.write("settings.txt", "logFile=gate.log\napp=MorvexTest\nsoftwareVersion=3.3.68\nGUI=Conveyor\n");
    setVersionGateBox([](const std::string& message, const std::string& caption, int32_t style) {
        gateBox = {message, caption, style, gateBox.calls + 1};
        return int32_t(kMessageCancel);
    });
    MyFrame* frame = startWindowMode();
    setVersionGateBox(nullptr);
    EXPECT_EQ(frame, nullptr);
    EXPECT_EQ(getMainFrame(), nullptr);
    EXPECT_EQ(wxTopLevelWindows.GetCount(), 0u);
    ASSERT_EQ(gateBox.calls, 1);
    EXPECT_EQ(gateBox.message, "V3.03.67: This application is too old! The minimum version required is 3.3.68");
    EXPECT_EQ(gateBox.caption, "Error");
    EXPECT_EQ(gateBox.style, 528);
    const std::string log = dir.read("gate.log");
    EXPECT_NE(log.find("ERROR V3.03.67: This application is too old! The minimum version required is 3.3.68"),
              std::string::npos);
    EXPECT_EQ(log.find(", start MyFrame::MyFrame"), std::string::npos);
}

// The language's maker lines go into the files the window writes: register data files and
// oscilloscope files alike, each cut or padded to the 32 characters of the built-in line (the
// readers take any maker line of that length).
TEST(WindowStartUpTest, TranslatedMakerLinesFitTheFilesIdentifiers) {
    struct Case {
        const char* registerPrefix;
        const char* oscilloPrefix;
        const char* registerIdentifier;
        const char* oscilloIdentifier;
    };
    const Case cases[] = {
        {"Maker of drives, a line longer than its field", "Scope maker",
         "Maker of drives, a line longer tDrive data V1.0",
         "Scope maker                     Oscilloscope data V1.0"},
        {"Drives", "Scopes and more, in a line longer than its field",
         "Drives                          Drive data V1.0",
         "Scopes and more, in a line longeOscilloscope data V1.0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oscilloPrefix);
        TempDir dir(true);
        dir.write("settings.txt", std::string("logFile=maker.log\napp=MorvexTest\ndefaultLanguage=3\n") +
                                      "translation=\"RegisterFileHeaderPrefix\"=\"" + c.registerPrefix + "\"\n" +
                                      "translation=\"OscilloFileHeaderPrefix\"=\"" + c.oscilloPrefix + "\"\n");
        MyFrame* frame = startWindowMode();
        ASSERT_NE(frame, nullptr);
        int32_t format = 0;
        std::string registerIdentifier;
        EXPECT_TRUE(ZolmarLoadSave::getVersionInfo(1.0, format, registerIdentifier));
        EXPECT_EQ(registerIdentifier, c.registerIdentifier);
        EXPECT_EQ(OscilloFileIdentifier::fullIdentifier(), c.oscilloIdentifier);
        EXPECT_TRUE(sanityCheckZolmarLoadSaveIdentifier());  // an oscilloscope file can be saved
        frame->Close(true);
        ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
        endWindowMode();
        ZolmarLoadSave::setMakerLine("");
        OscilloFileIdentifier::setMakerLine("");
    }
}

// A batch run started in the window's folder while the window is open (both read the same
// "logFile="): neither empties or overwrites the other's log. The batch logs beside the window's
// log under the next free name; once the window has closed its name is free again.
TEST(WindowStartUpTest, ABatchRunBesideTheWindowLeavesBothLogsWhole) {
    TempDir dir(true);
    dir.write("settings.txt", "logFile=shared.log\napp=MorvexTest\ndefaultLanguage=3\nGUI=Conveyor\n");
    const std::string batch = "cd '" + dir.path() + "' && timeout 60 '" + MORVEX_WINDOW_PROGRAM + "' -verbose 0 2>&1";
    setBuildId("v3.3-7-gabc1234");
    MyFrame* frame = startWindowMode();
    setBuildId("");
    ASSERT_NE(frame, nullptr);
    ASSERT_TRUE(guitest::showAndWait(frame));
    EXPECT_EQ(getMorvexSettings().aboutBuildId, "v3.3-7-gabc1234");  // the About box's, as none is set
    logPrintf("INFO  the window's line before the batch run\n");
    const CommandRun besideTheWindow = runCommand(batch);
    EXPECT_EQ(besideTheWindow.status, 0) << besideTheWindow.out;
    logPrintf("INFO  the window's line after the batch run\n");
    frame->Close(true);
    ASSERT_TRUE(guitest::waitUntil([] { return getMainFrame() == nullptr; }));
    endWindowMode();

    const std::string window = dir.read("shared.log");
    EXPECT_EQ(window.find('\0'), std::string::npos);
    EXPECT_EQ(window.rfind("INFO  V3.03.67\n", 0), 0u) << window.substr(0, 200);
    const size_t before = window.find("INFO  the window's line before the batch run\n");
    EXPECT_NE(before, std::string::npos);
    EXPECT_NE(window.find("INFO  the window's line after the batch run\n", before), std::string::npos);
    EXPECT_EQ(window.find("-verbose"), std::string::npos);
    const std::string beside = dir.read("shared-2.log");
    EXPECT_EQ(beside.rfind("INFO  V3.03.67\n"
                           "INFO  log file shared.log is held by another running program: this one logs to shared-2.log\n",
                           0),
              0u)
        << beside.substr(0, 300);
    EXPECT_EQ(beside.find("the window's line"), std::string::npos);

    const CommandRun afterTheWindow = runCommand(batch);
    EXPECT_EQ(afterTheWindow.status, 0) << afterTheWindow.out;
    const std::string alone = dir.read("shared.log");
    EXPECT_EQ(alone.rfind("INFO  V3.03.67\n", 0), 0u);
    EXPECT_EQ(alone.find("the window's line"), std::string::npos);
    EXPECT_EQ(alone.find("held by another running program"), std::string::npos);
}

}  // namespace
