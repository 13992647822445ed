/*
 * Pins down how MorvexSettings turns one line of text into typed values, which values a new store
 * starts with, and how it finds its looks and pages. The parsing tests hand a line to
 * readTypedSettings, then check its return value and the members it should have changed, several
 * of them also the messages caught by the fixture. Loops over many lines build a new store per
 * line, while the tests on combined keys, appended texts and units keep one store whose state
 * carries over. The default baud rate and the text translator are reached through free functions,
 * so tests that change them set them back.
 */
#include "settings/MorvexSettings.h"

#include "settings/PropertyTokenizer.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using S = MorvexSettings;

// GoogleTest builds a new fixture object for each test, so neither a changed setting nor a caught
// message passes from one test to the next through these members. State behind free functions is
// not covered by this and has to be restored by hand.
class MorvexSettingsTest : public ::testing::Test {
protected:
    // Declared before the store because members are constructed in order of declaration: the log
    // exists before the settings are built and is destroyed after them. It also receives messages
    // from stores that a test creates locally.
    LogLines log;
    MorvexSettings settings;
};

// Every typed key lands in its own member: one line per key, checked on a fresh store.
TEST_F(MorvexSettingsTest, EveryKeyReadsIntoItsSetting) {
    // Some checks look at a second member as well, because one key name begins with another:
    // "COMReadTimeoutPerChar=15" must give 15 there and leave comReadTimeout at -1. Text values
    // differ in their treatment of quotes: osciCSVSep loses them, so "," in quotes becomes a bare
    // comma, while compileZiz keeps them, as they group words of a command, and loses only the
    // trailing blank. A new key needs its own row here.
    struct Case {
        const char* line;
        std::function<bool(S&)> check;
    } cases[] = {
        {"homeURLClick=1,2,3,4", [](S& s) { return s.homeURLClick == Rect{1, 2, 3, 4}; }},
        {"warnDropDownRange=1", [](S& s) { return s.warnDropDownRange; }},
        {"COMWaitCommand=11", [](S& s) { return s.comWaitCommand == 11; }},
        {"COMWaitReply=12", [](S& s) { return s.comWaitReply == 12; }},
        {"COMFlushBeforeCommand=13", [](S& s) { return s.comFlushBeforeCommand == 13; }},
        {"COMReadTimeout=14", [](S& s) { return s.comReadTimeout == 14; }},
        {"COMReadTimeoutPerChar=15", [](S& s) { return s.comReadTimeoutPerChar == 15 && s.comReadTimeout == -1; }},
        {"COMWriteTimeout=16", [](S& s) { return s.comWriteTimeout == 16; }},
        {"COMWriteTimeoutPerChar=17", [](S& s) { return s.comWriteTimeoutPerChar == 17 && s.comWriteTimeout == -1; }},
        {"COMTiming=1", [](S& s) { return s.comTiming; }},
        {"COMFair=0", [](S& s) { return !s.comFair; }},
        {"COMFlushAfterWrite=1", [](S& s) { return s.comFlushAfterWrite; }},
        {"COMDebug=1", [](S& s) { return s.comDebug; }},
        {"osciCaptureChunk=18", [](S& s) { return s.osciCaptureChunk == 18; }},
        {"osciCaptureCombos=1", [](S& s) { return s.osciCaptureCombos; }},
        {"osciRollTimeDivisionsLeft=2.5", [](S& s) { return s.osciRollTimeDivisionsLeft == 2.5; }},
        {"osciRollTimeDivisionsLag=0.25", [](S& s) { return s.osciRollTimeDivisionsLag == 0.25; }},
        {"osciRollBufferDataCount=19", [](S& s) { return s.osciRollBufferDataCount == 19; }},
        {"osciRollBufferDataSets=20", [](S& s) { return s.osciRollBufferDataSets == 20; }},
        {"osciRollUpdateGraphFreq=21", [](S& s) { return s.osciRollUpdateGraphFreq == 21; }},
        {"osciRollStartLeftToRight=1", [](S& s) { return s.osciRollStartLeftToRight; }},
        {"osciRollDrawGap=22", [](S& s) { return s.osciRollDrawGap == 22; }},
        {"messageBoxDialog=23", [](S& s) { return s.messageBoxDialog == 23; }},
        {"progressConnect=1", [](S& s) { return s.progressConnect; }},
        {"useRegidTable=0", [](S& s) { return !s.useRegidTable; }},
        {"formatComboReg=24", [](S& s) { return s.formatComboReg == 24; }},
        {"bitListTooltip=25", [](S& s) { return s.bitListTooltip == 25; }},
        {"osciRollMode=26", [](S& s) { return s.osciRollMode == 26; }},
        {"browserMode=27", [](S& s) { return s.browserMode == 27; }},
        {"translateStringMode=28", [](S& s) { return s.translateStringMode == 28; }},
        {"helpOnline=http://help", [](S& s) { return s.helpOnline == "http://help"; }},
        {"helpMenuMode=29", [](S& s) { return s.helpMenuMode == 29; }},
        {"outputFilesFolder=out\\", [](S& s) { return s.outputFilesFolder == "out\\"; }},
        {"squashMode=1", [](S& s) { return s.squashMode == 1; }},
        {"osciInvertColours=30", [](S& s) { return s.osciInvertColours == 30; }},
        {"osciCSVDecimal=,", [](S& s) { return s.osciCSVDecimal == ","; }},
        {"osciCSVSep=\",\"", [](S& s) { return s.osciCSVSep == ","; }},
        {"osciHiResMode=31", [](S& s) { return s.osciHiResMode == 31; }},
        {"comboExtraDroppedWidth=32", [](S& s) { return s.comboExtraDroppedWidth == 32; }},
        {"fontHeightScaledReduce=0", [](S& s) { return s.fontHeightScaledReduce == 0; }},
        {"osciCSVTimestamp=%H:%M", [](S& s) { return s.osciCSVTimestamp == "%H:%M"; }},
        {"progressInit=1", [](S& s) { return s.progressInit; }},
        {"osciWheelChannelPos=0.5", [](S& s) { return s.osciWheelChannelPos == 0.5f; }},
        {"osciWheelChannelUnitDiv=2", [](S& s) { return s.osciWheelChannelUnitDiv == 2.0f; }},
        {"regidTableFromDrive=1", [](S& s) { return s.regidTableFromDrive == 1; }},
        {"CANReadTimeout=150", [](S& s) { return s.canReadTimeout == 150.0; }},
        {"CANReadTimeoutPerWord=2.5", [](S& s) { return s.canReadTimeoutPerWord == 2.5 && s.canReadTimeout == 200.0; }},
        {"CANWaitCommand=33", [](S& s) { return s.canWaitCommand == 33; }},
        {"CANWaitReply=34", [](S& s) { return s.canWaitReply == 34; }},
        {"CANFlushBeforeCommand=35", [](S& s) { return s.canFlushBeforeCommand == 35; }},
        {"refreshPageAfterConnect=0", [](S& s) { return !s.refreshPageAfterConnect; }},
        {"osciWheelChannelUnitDivInterp=10", [](S& s) { return s.osciWheelChannelUnitDivInterp == 10.0f; }},
        {"menuExtras=36", [](S& s) { return s.menuExtras == 36; }},
        {"PCANdropDown=0", [](S& s) { return s.pcanDropDown == 0; }},
        {"refreshChildrenAlways=37", [](S& s) { return s.refreshChildrenAlways == 37; }},
        {"refreshChildrenNewlyVisible=38", [](S& s) { return s.refreshChildrenNewlyVisible == 38; }},
        {"refreshChildrenPaintedStaticBox=39", [](S& s) { return s.refreshChildrenPaintedStaticBox == 39; }},
        {"refreshChildrenFromIconized=40", [](S& s) { return s.refreshChildrenFromIconized == 40; }},
        {"refreshChildrenLimit=41", [](S& s) { return s.refreshChildrenLimit == 41; }},
        {"raiseChildren=42", [](S& s) { return s.raiseChildren == 42; }},
        {"refreshPageFromIconized=43", [](S& s) { return s.refreshPageFromIconized == 43; }},
        {"helpMenuFolderMode=44", [](S& s) { return s.helpMenuFolderMode == 44; }},
        {"osciScaleXValues=1,2,5", [](S& s) { return s.osciScaleXValues == "1,2,5"; }},
        {"osciMouseSpeedCtrl=45", [](S& s) { return s.osciMouseSpeedCtrl == 45; }},
        {"osciMouseSpeedShift=46", [](S& s) { return s.osciMouseSpeedShift == 46; }},
        {"osciMouseSpeedCtrlShift=47", [](S& s) { return s.osciMouseSpeedCtrlShift == 47 && s.osciMouseSpeedCtrl == 0; }},
        {"progressWithText=48", [](S& s) { return s.progressWithText == 48; }},
        {"COMStopBits=1", [](S& s) { return s.comStopBits == 1; }},
        {"feedbackWindowSize=300,200", [](S& s) { return s.feedbackWindowSize == IntPair{300, 200}; }},
        {"inFieldUnits=49", [](S& s) { return s.inFieldUnits == 49; }},
        {"osciMouseLeftDragToler=50", [](S& s) { return s.osciMouseLeftDragToler == 50; }},
        {"afterClosePortMode=51", [](S& s) { return s.afterClosePortMode == 51; }},
        {"COMReadRequestEOL=Y", [](S& s) { return s.comReadRequestEOL == "Y"; }},
        {"regidNotAvailableMode=52", [](S& s) { return s.regidNotAvailableMode == 52; }},
        {"osciStatusColourBackground=RGB(1,0,0)", [](S& s) { return s.osciStatusColourBackground == Colour::rgb(1, 0, 0); }},
        {"osciStatusColourIdle=RGB(2,0,0)", [](S& s) { return s.osciStatusColourIdle == Colour::rgb(2, 0, 0); }},
        {"osciStatusColourWaiting=RGB(3,0,0)",
         [](S& s) { return s.osciStatusColourWaiting == Colour::rgb(3, 0, 0) && !s.osciStatusColourWaitingN.isSet(); }},
        {"osciStatusColourWaitingN=RGB(4,0,0)", [](S& s) { return s.osciStatusColourWaitingN == Colour::rgb(4, 0, 0); }},
        {"osciStatusColourReading=RGB(5,0,0)", [](S& s) { return s.osciStatusColourReading == Colour::rgb(5, 0, 0); }},
        {"osciStatusColourInfo=RGB(6,0,0)", [](S& s) { return s.osciStatusColourInfo == Colour::rgb(6, 0, 0); }},
        {"mainWindowPos=1,2", [](S& s) { return s.mainWindowPos == IntPair{1, 2}; }},
        {"mainWindowSize=3,4", [](S& s) { return s.mainWindowSize == IntPair{3, 4}; }},
        {"outputOptions=0x40", [](S& s) { return s.outputOptions == 0x40; }},
        {"printRegistersPerPage=25", [](S& s) { return s.printRegistersPerPage == 25; }},
        {"printMarginTop=53", [](S& s) { return s.printMarginTop == 53; }},
        {"printMarginLeft=54", [](S& s) { return s.printMarginLeft == 54; }},
        {"printFont=fontHeight=9 fontFamily=swiss", [](S& s) { return s.printFont.font.height == 9 && s.printFont.font.family == 74; }},
        {"dialogScript=fontWeight=1", [](S& s) { return s.dialogScript.font.weight == 1; }},
        {"softwareVersion=3.3.67", [](S& s) { return s.softwareVersion == 30367; }},
        {"verboseRegisterFile=0", [](S& s) { return !s.verboseRegisterFile; }},
        {"versionRegisterFile=1.1", [](S& s) { return s.versionRegisterFile == 1.1; }},
        {"unitsList=rpm  revolutions per minute", [](S& s) { return s.unitsNames.at("rpm") == "revolutions per minute"; }},
        {"vendor=V", [](S& s) { return s.vendor == "V"; }},
        {"app=P", [](S& s) { return s.app == "P"; }},
        {"title=T", [](S& s) { return s.title == "T"; }},
        {"copyright=(c) me", [](S& s) { return s.copyright == "(c) me"; }},
        {"emailRecipient=a@b", [](S& s) { return s.emailRecipient == "a@b"; }},
        {"homeURL=http://x", [](S& s) { return s.homeURL == "http://x" && s.homeURLClick == Rect{70, 60, 250, 170}; }},
        {"pageOrder=defined", [](S& s) { return s.pageOrder == "defined"; }},
        {"imagesPath=img\\", [](S& s) { return s.imagesPath == "img\\"; }},
        {"languagePath=lang", [](S& s) { return s.languageFilePath == "lang"; }},
        {"languageFilePath=lang2", [](S& s) { return s.languageFilePath == "lang2"; }},
        {"languageFilePrefix=M", [](S& s) { return s.languageFilePrefix == "M"; }},
        {"helpPath=h", [](S& s) { return s.helpFilePath == "h"; }},
        {"helpFilePath=h2", [](S& s) { return s.helpFilePath == "h2"; }},
        {"helpFilePrefix=H_", [](S& s) { return s.helpFilePrefix == "H_"; }},
        {"helpFileExtension=.htm", [](S& s) { return s.helpFileExtension == ".htm"; }},
        {"colourMenuText=RGB(7,0,0)", [](S& s) { return s.colourMenuText == Colour::rgb(7, 0, 0); }},
        {"colourMenuBack=RGB(8,0,0)", [](S& s) { return s.colourMenuBack == Colour::rgb(8, 0, 0); }},
        {"colourStatusBarText=RGB(9,0,0)", [](S& s) { return s.colourStatusBarText == Colour::rgb(9, 0, 0); }},
        {"colourStatusBarBack=RGB(10,0,0)", [](S& s) { return s.colourStatusBarBack == Colour::rgb(10, 0, 0); }},
        {"CSVHeader=item,pos", [](S& s) { return s.csvHeader == "item,pos"; }},
        {"startupOscilloscopeFile=none", [](S& s) { return s.startupOscilloscopeFile == "none"; }},
        {"minMaxFile=L.txt", [](S& s) { return s.minMaxFile == "L.txt"; }},
        {"allowEditReadCursor=1", [](S& s) { return s.allowEditReadCursor; }},
        {"sleepGranularity=55", [](S& s) { return s.sleepGranularity == 55; }},
        {"regListFile=R.txt", [](S& s) { return s.regListFile == "R.txt"; }},
        {"compileZiz=cc -o", [](S& s) { return s.compileZiz == "cc -o"; }},
        {"compileZiz=\"/opt/my tools/cc\" -D \"a b\" ", [](S& s) { return s.compileZiz == "\"/opt/my tools/cc\" -D \"a b\""; }},
        {"dragAndDrop=0", [](S& s) { return !s.dragAndDrop; }},
        {"defaultFirmware=56", [](S& s) { return s.defaultFirmware == 56; }},
        {"percentButtonGreyscale=RGB(11,0,0)", [](S& s) { return s.percentButtonGreyscale == Colour::rgb(11, 0, 0); }},
        {"allowRescale=0", [](S& s) { return !s.allowRescale; }},
        {"bitmapScaleHighQuality=0", [](S& s) { return s.bitmapScaleHighQuality == 0; }},
        {"popupLevel=57", [](S& s) { return s.popupLevel == 57; }},
        {"systemUnits=58", [](S& s) { return s.systemUnits == 58; }},
        {"defaultLanguage=de,en", [](S& s) { return s.defaultLanguage == "de,en"; }},
        {"startPage=Speed", [](S& s) { return s.startPage == "Speed"; }},
        {"defaultIcon=icon.ico", [](S& s) { return s.defaultIcon == "icon.ico"; }},
        {"preventPCEnergySaving=59", [](S& s) { return s.preventPCEnergySaving == 59; }},
        {"showVersionInTitle=0", [](S& s) { return !s.showVersionInTitle; }},
        {"iniFile=m.ini", [](S& s) { return s.iniFile == "m.ini"; }},
        {"logFile=m.log", [](S& s) { return s.logFile == "m.log"; }},
        {"aboutBuildId=b1", [](S& s) { return s.aboutBuildId == "b1"; }},
        {"aboutBuildID=b2", [](S& s) { return s.aboutBuildId == "b2"; }},
        {"aboutVisit=v", [](S& s) { return s.aboutVisit == "v"; }},
        {"aboutIcon=a.ico", [](S& s) { return s.aboutIcon == "a.ico"; }},
        {"emailAbout=1", [](S& s) { return s.emailAbout; }},
        {"colourEditCaptionText=RGB(12,0,0)", [](S& s) { return s.looks[kLookEditCaption].colourText == Colour::rgb(12, 0, 0); }},
        {"colourEditCaptionBack=RGB(13,0,0)", [](S& s) { return s.looks[kLookEditCaption].colourBack == Colour::rgb(13, 0, 0); }},
        {"colourEditReadText=RGB(14,0,0)", [](S& s) { return s.looks[kLookEditRead].colourText == Colour::rgb(14, 0, 0); }},
        {"colourEditReadBack=RGB(15,0,0)", [](S& s) { return s.looks[kLookEditRead].colourBack == Colour::rgb(15, 0, 0); }},
        {"colourEditWriteText=RGB(16,0,0)", [](S& s) { return s.looks[kLookEditWrite].colourText == Colour::rgb(16, 0, 0); }},
        {"colourEditWriteBack=RGB(17,0,0)", [](S& s) { return s.looks[kLookEditWrite].colourBack == Colour::rgb(17, 0, 0); }},
        {"colourPaneText=RGB(18,0,0)", [](S& s) { return s.looks[kLookPane].colourText == Colour::rgb(18, 0, 0); }},
        {"colourPaneBack=RGB(19,0,0)", [](S& s) { return s.looks[kLookPane].colourBack == Colour::rgb(19, 0, 0); }},
        {"colourEditBinaryOnText=RGB(20,0,0)", [](S& s) { return s.looks[kLookEditBinaryOn].colourText == Colour::rgb(20, 0, 0); }},
        {"colourEditBinaryOnBack=RGB(21,0,0)", [](S& s) { return s.looks[kLookEditBinaryOn].colourBack == Colour::rgb(21, 0, 0); }},
        {"colourEditBinaryOffText=RGB(22,0,0)", [](S& s) { return s.looks[kLookEditBinaryOff].colourText == Colour::rgb(22, 0, 0); }},
        {"colourEditBinaryOffBack=RGB(23,0,0)", [](S& s) { return s.looks[kLookEditBinaryOff].colourBack == Colour::rgb(23, 0, 0); }},
        {"colourFeedbackText=RGB(24,0,0)", [](S& s) { return s.page(kPageFeedback).look.colourText == Colour::rgb(24, 0, 0); }},
        {"colourFeedbackBack=RGB(25,0,0)", [](S& s) { return s.page(kPageFeedback).look.colourBack == Colour::rgb(25, 0, 0); }},
    };
    // Each line gets its own store. With a shared one, a value left by an earlier row could
    // satisfy or spoil a later check, such as those that expect a neighbouring member to be still
    // at its built-in value.
    for (const Case& c : cases) {
        MorvexSettings fresh;
        // The line is streamed into both expectations, since a failure inside the loop would
        // otherwise not tell which row caused it.
        EXPECT_TRUE(fresh.readTypedSettings(c.line)) << c.line;
        EXPECT_TRUE(c.check(fresh)) << c.line;
    }
    // Accepted lines must also be silent. One check after the loop is enough, because the messages
    // of the local stores gather in the fixture's log until they are taken.
    EXPECT_EQ(log.take(), std::vector<std::string>{});

    // The baud rate is tested apart from the table because it is not a member: the line is read by
    // a store, but the value is fetched with getDefaultBaudrate.
    MorvexSettings baudrate;
    EXPECT_EQ(getDefaultBaudrate(), 9600);
    EXPECT_TRUE(baudrate.readTypedSettings("defaultBaudrate=115200"));
    EXPECT_EQ(getDefaultBaudrate(), 115200);
    // Put back for the tests that follow, as BadValuesKeepTheSetting expects 9600. The EXPECT
    // macros do not leave the function when they fail, so this line is reached even after a
    // mismatch above.
    setDefaultBaudrate(9600);
}

// These starting values are also the baseline of other tests: "unchanged" there means equal to a
// number listed here, for instance 70 registers per page or a window position of 50,50. Whoever
// changes a built-in value has to adjust those checks too.
TEST_F(MorvexSettingsTest, BuiltInValues) {
    const S& s = settings;
    EXPECT_EQ(s.vendor, "Zolmar");
    EXPECT_EQ(s.app, "Morvex");
    EXPECT_EQ(s.title, "Morvex");
    EXPECT_EQ(s.homeURLClick, (Rect{70, 60, 250, 170}));
    EXPECT_EQ(s.comWaitCommand, -1);
    EXPECT_TRUE(s.comFair);
    EXPECT_EQ(s.osciRollTimeDivisionsLeft, -1.0);
    EXPECT_EQ(s.osciRollTimeDivisionsLag, 0.5);
    EXPECT_EQ(s.osciRollBufferDataCount, 24);
    EXPECT_EQ(s.osciRollBufferDataSets, 3);
    EXPECT_EQ(s.osciRollUpdateGraphFreq, 10);
    EXPECT_TRUE(s.useRegidTable);
    EXPECT_EQ(s.outputFilesFolder, "outputFiles\\");
    EXPECT_EQ(s.osciInvertColours, 100);
    EXPECT_EQ(s.osciCSVDecimal, ".");
    EXPECT_EQ(s.osciCSVSep, ";");
    EXPECT_EQ(s.comboExtraDroppedWidth, 5);
    EXPECT_EQ(s.fontHeightScaledReduce, 1);
    EXPECT_EQ(s.osciWheelChannelUnitDivInterp, 1000.0f);
    EXPECT_EQ(s.canReadTimeout, 200.0);
    EXPECT_EQ(s.canReadTimeoutPerWord, 5.0);
    EXPECT_TRUE(s.refreshPageAfterConnect);
    EXPECT_EQ(s.pcanDropDown, 1);
    EXPECT_EQ(s.refreshChildrenNewlyVisible, 2);
    EXPECT_EQ(s.refreshChildrenPaintedStaticBox, 2);
    EXPECT_EQ(s.refreshChildrenLimit, -1);
    EXPECT_EQ(s.raiseChildren, 3);
    EXPECT_EQ(s.comStopBits, 2);
    EXPECT_EQ(s.mainWindowPos, (IntPair{50, 50}));
    EXPECT_EQ(s.mainWindowSize, (IntPair{1200, 750}));
    EXPECT_EQ(s.printRegistersPerPage, 70);
    EXPECT_TRUE(s.verboseRegisterFile);
    EXPECT_EQ(s.versionRegisterFile, 1.0);
    EXPECT_EQ(s.imagesPath, "images\\");
    EXPECT_EQ(s.languageFilePrefix, "Morvex");
    EXPECT_EQ(s.helpFilePrefix, "Morvex_");
    EXPECT_EQ(s.helpFileExtension, ".pdf");
    EXPECT_EQ(s.startupOscilloscopeFile, "lastused");
    EXPECT_EQ(s.minMaxFile, "MinMax.txt");
    EXPECT_EQ(s.regListFile, "Reglist.txt");
    EXPECT_TRUE(s.dragAndDrop);
    EXPECT_EQ(s.percentButtonGreyscale, Colour::rgb(29, 58, 11));
    EXPECT_TRUE(s.allowRescale);
    EXPECT_EQ(s.popupLevel, 5);
    EXPECT_TRUE(s.showVersionInTitle);
    // A colour can be unset, which is a state of its own and is asked for with isSet rather than
    // by comparing with some default colour.
    EXPECT_FALSE(s.colourMenuText.isSet());
    EXPECT_FALSE(s.osciStatusColourInfo.isSet());
    EXPECT_EQ(s.stepGeneratorLockPriority, 10);
    EXPECT_EQ(s.statusBarTestLockPriority, 5);
    EXPECT_EQ(s.captureLockPriority, 7);
    // This compares addresses: currentPage has to be the very object that page(kPageHome) returns
    // for this store, and an equal copy of that page would not do.
    EXPECT_EQ(s.currentPage, &settings.page(kPageHome));
    // Pages described by text, register definitions and units start out empty; the fixed pages
    // such as Home exist without any of them.
    EXPECT_TRUE(s.definedPageOrder.empty());
    EXPECT_TRUE(s.describedPages().empty());
    EXPECT_TRUE(s.regList.definitions().empty());
    EXPECT_TRUE(s.units.empty());
}

// Spot checks of the look records, which are indexed by the kLook constants. They catch a built-in
// property that ends up under the wrong index, for example after a constant has been inserted in
// the middle.
TEST_F(MorvexSettingsTest, BuiltInLooksAndPageImages) {
    const auto& looks = settings.looks;
    EXPECT_EQ(looks[kLookPane].colourText, Colour::rgb(255, 255, 255));
    EXPECT_EQ(looks[kLookPane].colourBack, Colour::rgb(129, 156, 214));
    EXPECT_EQ(looks[kLookDropDown].expand[0], 2);
    EXPECT_EQ(looks[kLookDropDown].expand[1], 2);
    EXPECT_EQ(looks[kLookGauge].descColour, Colour::rgb(255, 0, 0));
    EXPECT_EQ(looks[kLookInfoBinaryOff].colourText, Colour::rgb(200, 0, 0));
    EXPECT_EQ(looks[kLookInfoBinaryOff].font.gap, -1);
    EXPECT_EQ(looks[kLookEditUnits].colourText, Colour::rgb(0, 0, 100));
    // Styles are held as text, with the wxWidgets flag names joined by plus signs, so the order of
    // the flags matters to this comparison. The read field is read-only, while the write field
    // asks for events on the Enter key.
    EXPECT_EQ(looks[kLookEditRead].style, "wxST_NO_AUTORESIZE+wxNO_BORDER+wxTE_READONLY");
    EXPECT_EQ(looks[kLookEditWrite].style, "wxST_NO_AUTORESIZE+wxNO_BORDER+wxTE_PROCESS_ENTER");
    EXPECT_EQ(looks[kLookEditWriteRead].colourBack, Colour::rgb(253, 236, 197));
    // Compared with the other record instead of a literal, so the two styles must stay the same
    // even if the write style is changed; only the background given above sets this record apart
    // here.
    EXPECT_EQ(looks[kLookEditWriteRead].style, looks[kLookEditWrite].style);
    EXPECT_EQ(looks[kLookEditBinaryOn].expand[0], 1);
    EXPECT_EQ(looks[kLookEditOther].colourBack, Colour::rgb(255, 255, 255));
    // Records without built-in properties keep the element defaults.
    EXPECT_FALSE(looks[kLookButton].colourText.isSet());
    EXPECT_FALSE(looks[kLookStaticText].colourBack.isSet());
    EXPECT_EQ(looks[kLookBitList].border, 0);

    // The look of the feedback page is held by the page itself and not in the looks array. The
    // colourFeedback keys and the para name "feedback" therefore lead to this object.
    const MorvexSettingsGUIElement& feedback = settings.page(kPageFeedback).look;
    EXPECT_EQ(feedback.colourBack, Colour::rgb(236, 233, 216));
    EXPECT_EQ(feedback.font.height, 12);

    EXPECT_EQ(settings.page(kPageHome).notebookImage, "logo");
    EXPECT_EQ(settings.page(kPageHome).backgroundImage, "startup-page");
    EXPECT_EQ(settings.page(kPageSettings).notebookImage, "");
    EXPECT_EQ(settings.page(kPageSettings).backgroundImage, "settings-page");
    EXPECT_EQ(settings.page(kPageBus).backgroundImage, "blank_1-page");
    EXPECT_EQ(settings.page(kPageOscilloscope).backgroundImage, "Oszilloscope_main");
    EXPECT_EQ(settings.page(kPageFeedback).backgroundImage, "");
}

TEST_F(MorvexSettingsTest, LimitsCornersAndVersions) {
    // Versions are packed as major * 10000 + minor * 100 + patch, so 3.3.67 gives 30000 + 300 + 67
    // = 30367 and missing parts count as 0. Reading stops at a part that is no number: 1.x.3 gives
    // 10000, not 10003. A huge major part is capped at 2147483647, multiplied in 64 bits and cut
    // to 32 bits, which leaves -10000. Registers per page are raised to at least 20, and 20 itself
    // is accepted. The hex value 0xffffffff fills the 32 bits and reads as -1.
    struct Case {
        const char* line;
        std::function<bool(S&)> check;
    } cases[] = {
        {"printRegistersPerPage=5", [](S& s) { return s.printRegistersPerPage == 20; }},
        {"printRegistersPerPage=-3", [](S& s) { return s.printRegistersPerPage == 20; }},
        {"printRegistersPerPage=20", [](S& s) { return s.printRegistersPerPage == 20; }},
        {"homeURLClick=250,170,70,60", [](S& s) { return s.homeURLClick == Rect{70, 60, 250, 170}; }},
        {"homeURLClick=1,2,3", [](S& s) { return s.homeURLClick == Rect{70, 60, 250, 170}; }},
        {"softwareVersion=3.3.67", [](S& s) { return s.softwareVersion == 30367; }},
        {"softwareVersion=  4.1", [](S& s) { return s.softwareVersion == 40100; }},
        {"softwareVersion=5", [](S& s) { return s.softwareVersion == 50000; }},
        {"softwareVersion=abc", [](S& s) { return s.softwareVersion == 0; }},
        {"softwareVersion=1.x.3", [](S& s) { return s.softwareVersion == 10000; }},
        {"softwareVersion=99999999999.0.0", [](S& s) { return s.softwareVersion == int32_t(uint32_t(2147483647LL * 10000)); }},
        {"COMDebug=true", [](S& s) { return s.comDebug; }},
        {"COMFair=FALSE", [](S& s) { return !s.comFair; }},
        {"COMDebug=0x10", [](S& s) { return s.comDebug; }},
        {"COMWaitCommand=0x1F", [](S& s) { return s.comWaitCommand == 31; }},
        {"COMWaitCommand=-7", [](S& s) { return s.comWaitCommand == -7; }},
        {"outputOptions=0xffffffff", [](S& s) { return s.outputOptions == -1; }},
        {"\tCOMWaitCommand=5", [](S& s) { return s.comWaitCommand == 5; }},
        {"x=1 COMWaitCommand=5", [](S& s) { return s.comWaitCommand == 5; }},
    };
    // As in the key table, a new store per line keeps the rows independent. That matters here
    // because several rows set the same member, such as comWaitCommand or softwareVersion, and a
    // line without effect would otherwise show the value of the row before.
    for (const Case& c : cases) {
        MorvexSettings fresh;
        EXPECT_TRUE(fresh.readTypedSettings(c.line)) << c.line;
        EXPECT_TRUE(c.check(fresh)) << c.line;
    }
}

// One store is used throughout, so each step starts from what the earlier lines have set. The
// expectations depend on the order of the steps.
TEST_F(MorvexSettingsTest, SeveralKeysOnOneLine) {
    EXPECT_TRUE(settings.readTypedSettings("COMWaitCommand=5 COMWaitReply=6"));
    EXPECT_EQ(settings.comWaitCommand, 5);
    EXPECT_EQ(settings.comWaitReply, -1);  // one key of the first-match block per line

    // An unquoted text runs to the end of the line, even over something that looks like a further
    // key, so title swallows "app=B". The app key is searched for on its own and is still found,
    // which is why the same characters end up in both settings.
    EXPECT_TRUE(settings.readTypedSettings("title=A app=B"));
    EXPECT_EQ(settings.title, "A app=B");
    EXPECT_EQ(settings.app, "B");

    EXPECT_TRUE(settings.readTypedSettings("mainWindowPos=10,20 mainWindowSize=800,600"));
    EXPECT_EQ(settings.mainWindowPos, (IntPair{10, 20}));
    // The size is still the built-in one: its key follows directly on the position and is passed
    // over, although the line as a whole is accepted.
    EXPECT_EQ(settings.mainWindowSize, (IntPair{1200, 750}));
    // Only the key right after "mainWindowPos=" is kept off its line; keys further on are read.
    EXPECT_TRUE(settings.readTypedSettings("printMarginTop=7 mainWindowPos=11,21 outputOptions=3"));
    EXPECT_EQ(settings.mainWindowPos, (IntPair{11, 21}));
    EXPECT_EQ(settings.outputOptions, 3);
    EXPECT_EQ(settings.printMarginTop, 7);

    // Three settings have two spellings. When both stand on a line, the value that stays is that
    // of the key further right, here "first", "a" and "a", and none of the text in front of it is
    // left over.
    EXPECT_TRUE(settings.readTypedSettings("aboutBuildID=second aboutBuildId=first"));
    EXPECT_EQ(settings.aboutBuildId, "first");
    EXPECT_TRUE(settings.readTypedSettings("helpFilePath=b helpPath=a"));
    EXPECT_EQ(settings.helpFilePath, "a");
    EXPECT_TRUE(settings.readTypedSettings("languageFilePath=b languagePath=a"));
    EXPECT_EQ(settings.languageFilePath, "a");
    // The other spelling is a full key when it stands alone, and it replaces the value stored by
    // the lines before.
    EXPECT_TRUE(settings.readTypedSettings("aboutBuildID=later"));
    EXPECT_EQ(settings.aboutBuildId, "later");

    // The A keys around the first-match block are all read.
    EXPECT_TRUE(settings.readTypedSettings("warnDropDownRange=1 COMDebug=1 osciRollMode=2 popupLevel=3"));
    EXPECT_TRUE(settings.warnDropDownRange);
    EXPECT_TRUE(settings.comDebug);
    // Still 0, because only one key of the first-match block is taken per line and that place has
    // gone to another key. The keys outside the block do not compete for it.
    EXPECT_EQ(settings.osciRollMode, 0);
    EXPECT_EQ(settings.popupLevel, 3);
    // Keys that were passed over leave no message. A line is reported only when nothing on it is
    // recognised, so a setting lost this way can be noticed only by its value.
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MorvexSettingsTest, TextsAppendQuoteAndDecode) {
    // The += form adds to the present text instead of replacing it. Blanks after the sign are
    // skipped, so "Morvex" and " Pro" join without a space.
    EXPECT_TRUE(settings.readTypedSettings("title+= Pro"));
    EXPECT_EQ(settings.title, "MorvexPro");
    // Quotes end the value at the closing quote, so title does not swallow the vendor key as it
    // would without them. The entities &lt; and &gt; are turned into angle brackets.
    EXPECT_TRUE(settings.readTypedSettings("title=\"Drive Tool\" vendor=&lt;Z&gt;"));
    EXPECT_EQ(settings.title, "Drive Tool");
    EXPECT_EQ(settings.vendor, "<Z>");
    EXPECT_TRUE(settings.readTypedSettings("pageOrder=  Home,Speed  "));
    // Blanks before the text are dropped but those after it are kept, unlike compileZiz, which
    // loses its trailing blank.
    EXPECT_EQ(settings.pageOrder, "Home,Speed  ");
    // An appending key after a tab, behind a value that holds "=" itself.
    EXPECT_TRUE(settings.readTypedSettings("copyright=a=b\tvendor+=X"));
    EXPECT_EQ(settings.copyright, "a=b\tvendor+=X");
    // The vendor text is appended to "<Z>" from the earlier line, so this check relies on that
    // step having run on the same store.
    EXPECT_EQ(settings.vendor, "<Z>X");
}

TEST_F(MorvexSettingsTest, LineStartKeys) {
    // Leading blanks do not count against a key that must open the line. For a unit given twice
    // the first description stays, so mm remains "millimetre" and "metre" is ignored, yet the
    // second line is still accepted. A unit without a description is entered with an empty one.
    EXPECT_TRUE(settings.readTypedSettings("  unitsList=mm millimetre"));
    EXPECT_TRUE(settings.readTypedSettings("unitsList=mm metre"));
    EXPECT_TRUE(settings.readTypedSettings("unitsList=deg"));
    EXPECT_EQ(settings.unitsNames, (std::map<std::string, std::string>{{"deg", ""}, {"mm", "millimetre"}}));

    // Not at the start of the line: the key is not found there.
    EXPECT_FALSE(settings.readTypedSettings("x softwareVersion=3.3.67"));
    EXPECT_EQ(settings.softwareVersion, 0);
    EXPECT_FALSE(settings.readTypedSettings("x printFont=fontHeight=3"));
    EXPECT_EQ(settings.printFont.font.height, -1);
    // The messages come in the order of the calls and quote the whole line. The inner fontHeight=3
    // does not rescue the second line, since it is not a key on its own here.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ERROR bad syntax (x softwareVersion=3.3.67)",
                                                    "ERROR bad syntax (x printFont=fontHeight=3)"}));
}

// A value that does not read leaves the setting as it was; the line still counts.
TEST_F(MorvexSettingsTest, BadValuesKeepTheSetting) {
    // Each line spoils one setting in its own way: letters for a number, an incomplete pair or
    // rectangle, a colour that cannot be read, or nothing after the equals sign. A pair is taken
    // whole or not at all, so "mainWindowPos=10" does not change the first half.
    const char* lines[] = {
        "COMWaitCommand=abc",       "COMFair=maybe",        "osciRollTimeDivisionsLag=x",
        "osciWheelChannelPos=",     "mainWindowPos=10",     "feedbackWindowSize=a,b",
        "printRegistersPerPage=",   "homeURLClick=1,2",     "osciStatusColourIdle=RGB(1,2)",
        "percentButtonGreyscale=bogus", "defaultBaudrate=fast",
    };
    for (const char* line : lines) {
        MorvexSettings fresh;
        // The return value tells whether a key was recognised, not whether its value was usable.
        // Callers cannot use it to detect a bad value.
        EXPECT_TRUE(fresh.readTypedSettings(line)) << line;
        // The whole set is checked after each line, which also shows that a bad value does not
        // spill over into another setting.
        EXPECT_EQ(fresh.comWaitCommand, -1) << line;
        EXPECT_TRUE(fresh.comFair) << line;
        EXPECT_EQ(fresh.osciRollTimeDivisionsLag, 0.5) << line;
        EXPECT_EQ(fresh.osciWheelChannelPos, 1.0f) << line;
        EXPECT_EQ(fresh.mainWindowPos, (IntPair{50, 50})) << line;
        EXPECT_EQ(fresh.feedbackWindowSize, (IntPair{0, 0})) << line;
        // Stays at 70 for the line with no value. Had the missing number been read as 0, the lower
        // limit would have turned it into 20.
        EXPECT_EQ(fresh.printRegistersPerPage, 70) << line;
        EXPECT_EQ(fresh.homeURLClick, (Rect{70, 60, 250, 170})) << line;
        EXPECT_FALSE(fresh.osciStatusColourIdle.isSet()) << line;
        EXPECT_EQ(fresh.percentButtonGreyscale, Colour::rgb(29, 58, 11)) << line;
        // This value is shared by the process and not part of the new store, so the check relies
        // on other tests restoring 9600 after a change.
        EXPECT_EQ(getDefaultBaudrate(), 9600) << line;
    }
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MorvexSettingsTest, LinesWithoutKeysAreBadSyntax) {
    // A key needs its exact case, an equals sign directly behind it, and a blank, a tab or the
    // start of the line in front of it. So "xCOMDebug=1" and "comdebug=1" fail just as an unknown
    // name does, and a line of blanks is an error too rather than being skipped.
    const char* lines[] = {"foo=1", "xCOMDebug=1", "comdebug=1", "COMDebug", "title:x", "   "};
    for (const char* line : lines) {
        MorvexSettings fresh;
        EXPECT_FALSE(fresh.readTypedSettings(line)) << line;
        EXPECT_FALSE(fresh.comDebug) << line;
        EXPECT_EQ(fresh.title, "Morvex") << line;
        // take hands over the messages and empties the log. That is why each round expects exactly
        // one entry, and the line appears in it unchanged, blanks included.
        EXPECT_EQ(log.take(), std::vector<std::string>{std::string("ERROR bad syntax (") + line + ")"}) << line;
    }
}

TEST_F(MorvexSettingsTest, LookNamesOfParaLines) {
    size_t length = 0;
    // The name reaches up to the first blank or tab or the end of the text, and its length is
    // returned so that the caller can continue behind it: "button" gives 6. The length argument
    // may be left out.
    EXPECT_EQ(settings.lookForParaValue("button colourBack=RGB(1,2,3)", &length), &settings.looks[kLookButton]);
    EXPECT_EQ(length, 6u);
    // The whole name must match. A search that stopped at the first fitting beginning would return
    // the record of "button" for this one and for the next.
    EXPECT_EQ(settings.lookForParaValue("buttonColour"), &settings.looks[kLookButtonColour]);
    EXPECT_EQ(settings.lookForParaValue("buttonBackground\tx=1"), &settings.looks[kLookButtonBackground]);
    // From here some records answer to a second name, such as editDescr for the caption and
    // editReadWrite for the write-read field.
    EXPECT_EQ(settings.lookForParaValue("editDescr"), &settings.looks[kLookEditCaption]);
    EXPECT_EQ(settings.lookForParaValue("editUnit"), &settings.looks[kLookEditUnits]);
    EXPECT_EQ(settings.lookForParaValue("editOthers"), &settings.looks[kLookEditOther]);
    EXPECT_EQ(settings.lookForParaValue("editReadWrite"), &settings.looks[kLookEditWriteRead]);
    EXPECT_EQ(settings.lookForParaValue("feedback fontHeight=3"), &settings.page(kPageFeedback).look);
    EXPECT_EQ(settings.lookForParaValue("staticText"), &settings.looks[kLookStaticText]);
    // Unknown names give a null pointer, which callers have to check. Upper and lower case count
    // here, in contrast to the page names.
    EXPECT_EQ(settings.lookForParaValue("buttons"), nullptr);
    EXPECT_EQ(settings.lookForParaValue("Pane"), nullptr);
}

TEST_F(MorvexSettingsTest, PagesByName) {
    // Fixed pages are found regardless of case, and the logic and oscilloscope pages also by their
    // German names. A name that belongs to none of them gives a null pointer.
    EXPECT_EQ(settings.fixedPage("home"), &settings.page(kPageHome));
    EXPECT_EQ(settings.fixedPage("HOME"), &settings.page(kPageHome));
    EXPECT_EQ(settings.fixedPage("Logik"), &settings.page(kPageLogic));
    EXPECT_EQ(settings.fixedPage("logic"), &settings.page(kPageLogic));
    EXPECT_EQ(settings.fixedPage("Oszilloskop"), &settings.page(kPageOscilloscope));
    EXPECT_EQ(settings.fixedPage("Feedback"), &settings.page(kPageFeedback));
    EXPECT_EQ(settings.fixedPage("Extra"), nullptr);

    EXPECT_EQ(settings.findGUIPage("Extra"), nullptr);
    // The store keeps the new page in describedPages behind a smart pointer, so the returned plain
    // pointer must not be deleted. It still identifies the page after another one has been added.
    DescribedPage* extra = settings.newGUIPage("Extra");
    EXPECT_EQ(extra->name(), "Extra");
    EXPECT_EQ(extra->conditionIndex, -1);
    EXPECT_EQ(settings.findGUIPage("EXTRA"), extra);
    // newGUIPage does not look for an existing page of that name but appends another one. Code
    // that wants to reuse a page has to call findGUIPage first, which returns the earliest match.
    DescribedPage* second = settings.newGUIPage("extra");
    EXPECT_EQ(settings.findGUIPage("extra"), extra);  // the first of that name
    EXPECT_EQ(settings.describedPages().size(), 2u);
    EXPECT_EQ(settings.describedPages()[1].get(), second);
}

TEST_F(MorvexSettingsTest, AboutText) {
    settings.aboutBuildId = "B7";
    settings.copyright = "(c) Z";
    // The doubled backslashes put the two characters backslash and n, or backslash and t, into the
    // setting, as a settings file would hold them. getAboutText turns them into a real line break
    // and tab.
    settings.aboutVisit = "www.z\\nline\\tend";
    EXPECT_EQ(settings.getAboutText("V3.03.67"),
              "Morvex\n\nVersion: V3.03.67\nBuildId: B7\n\n(c) Z\nVisit: www.z\nline\tend\n\n"
              "Language file version is unknown\n \n");
    // The label is translated apart from the value behind it, and the text to match includes the
    // colon and the trailing blank. Texts the translator does not know must be returned unchanged,
    // as they are used as they come back.
    setUiTextTranslator([](const std::string& text) { return text == "Visit: " ? std::string("Besuch: ") : text; });
    EXPECT_NE(settings.getAboutText("V").find("\nBesuch: www.z"), std::string::npos);
    // The translator is set by a free function and not stored in the fixture, so it is removed
    // here to keep later tests from seeing translated labels.
    setUiTextTranslator(nullptr);
}

TEST_F(MorvexSettingsTest, BuiltInDescriptionLinesNameTheirRegisters) {
    auto lines = MorvexSettings::builtInDescriptionLines();
    // ASSERT ends the test at once on a wrong count, because the checks below index up to element
    // 5 and would read past the end of a shorter list.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "GUI=Feedback");
    // The lines are compared as whole strings, so the order of the attributes and the spacing are
    // fixed as well. Each of the two bit lists checked here names its register and its own half of
    // the 32 bits, 0 to 15 and 16 to 31.
    EXPECT_EQ(lines[2], "GUIitem=bitList title=In-Out regid=0xd8 format=IO_BIT_ from=0 to=15 ledOn=led_green ledOff=led_grey");
    EXPECT_EQ(lines[4], "GUIitem=bitList title=Status regid=0x40 format=STATUS_BIT_ from=16 to=31 ledOn=led_orange ledOff=led_grey");
    EXPECT_EQ(lines[5], "GUI=Home");
}

TEST_F(MorvexSettingsTest, ProcessWideStoreIsBuiltOnce) {
    // Two calls must return the same object, since callers share its state through the reference.
    // This test only reads from it, as a change would remain for the rest of the process.
    MorvexSettings& first = getMorvexSettings();
    EXPECT_EQ(&first, &getMorvexSettings());
    EXPECT_EQ(first.currentPage, &first.page(kPageHome));
    // Taken from the fixture's store, not from the process-wide one, so the numbers are the
    // built-in values. Switches that are on arrive as 1.
    SharedVariableSettings shared = settings.sharedVariableSettings();
    EXPECT_EQ(shared.comFair, 1);
    EXPECT_EQ(shared.verboseRegisterFile, 1);
    EXPECT_EQ(shared.versionRegisterFile, 1.0);
}

}  // namespace
