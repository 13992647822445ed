#pragma once
// The one store of everything the description language sets: the typed settings with their
// built-in defaults, the default look of every widget kind, the element lists of the pages
// built in code, the described pages, the register-definition lists, the units definitions
// and names, the translation table and the list of state machines. Start-up fills it from
// "settings.txt"; afterwards every subsystem reads its public members without a lock.
// The store is built on first use (getMorvexSettings); tests build their own instances.

#include "core/GlobalExpressionLists.h"
#include "drive/MorvexSettingsRegList.h"
#include "settings/Colour.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/MorvexSettingsUnits.h"
#include "settings/PageDescription.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class StateMachineScript;
class WordStartKeys;

// The look records of the "GUIpara=" kinds, in table order.
enum LookKind : int32_t {
    kLookPane,
    kLookDropDown,
    kLookButton,
    kLookButtonColour,
    kLookGauge,
    kLookNoteBook,
    kLookInfoBinaryOn,
    kLookInfoBinaryOff,
    kLookEditCaption,  // also "editDescr", "editLabel"
    kLookEditUnits,    // also "editUnit"
    kLookEditRead,
    kLookEditWrite,
    kLookEditBinaryOn,
    kLookEditBinaryOff,
    kLookEditOther,  // also "editOthers"
    kLookButtonBackground,
    kLookBitList,
    kLookStaticBox,
    kLookMessageBox,
    kLookEditWriteRead,  // also "editReadWrite"
    kLookAboutBox,
    kLookCheckBox,
    kLookToolTip,
    kLookDialogBox,
    kLookTextBox,
    kLookGridBox,
    kLookMenuBar,
    kLookProgressBar,
    kLookStatusBar,
    kLookStaticText,
    kLookCount
};

// The pages built in code, in the order of their element lists.
enum FixedPage : int32_t {
    kPageHome,
    kPageSettings,
    kPageLogic,
    kPagePosition,
    kPageSpeed,
    kPageBus,
    kPageDiagnose,
    kPageMonitor,
    kPageOscilloscope,
    kPageFeedback,
    kFixedPageCount
};

struct IntPair {
    int32_t first = 0;
    int32_t second = 0;
    bool operator==(const IntPair&) const = default;
};

struct Rect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const Rect&) const = default;
};

class MorvexSettings {
public:
    MorvexSettings();
    ~MorvexSettings();
    MorvexSettings(const MorvexSettings&) = delete;
    MorvexSettings& operator=(const MorvexSettings&) = delete;


    // The typed settings of one description line: "homeURLClick=" and "warnDropDownRange=",
    // then the first key of the first-match block, then every other key. True when a key was
    // found (a value that does not read leaves its setting as it was); otherwise the line
    // is logged as "ERROR bad syntax (<line>)" and the result is false.
    bool readTypedSettings(const std::string& line);
    // The same for a line whose keys are already known.
    bool readTypedSettings(const std::string& line, const WordStartKeys& keys);

    // The look record that a "GUIpara=" value begins with (the name followed by the end, a
    // blank or a tab; "feedback" gives the feedback page's own look) and the length of the
    // name; null when the value names no look.
    MorvexSettingsGUIElement* lookForParaValue(const std::string& value, size_t* nameLength = nullptr);
    // The element list of a page built in code by its name in "GUI=" (letter case ignored;
    // "logik" and "oszilloskop" too); null for any other name.
    PageDescription* fixedPage(const std::string& name);
    PageDescription& page(FixedPage which) { return pages_[which]; }

    // Described pages: the first one whose name equals `name` ignoring letter case, or null;
    // newGUIPage appends a new one.
    DescribedPage* findGUIPage(const std::string& name);
    DescribedPage* newGUIPage(const std::string& name);
    const std::vector<std::unique_ptr<DescribedPage>>& describedPages() const { return describedPages_; }

    // The About box text for the program version `programVersion`. The web address of
    // "aboutVisit=" passes through `expandPlaceholders` (the label placeholders "%lang%",
    // "%var:...:%" and their kin, which this layer does not know) when one is given.
    std::string getAboutText(const std::string& programVersion,
                             const std::function<void(std::string&)>& expandPlaceholders = nullptr) const;
    bool isOutputOptionWindowNames() const { return (outputOptions & 0x10) != 0; }
    // The register-table dump of registers 0..255: with `overrideTable` the "regid="
    // definitions for `firmwareVersion` take the place of the built-in table (RegisterTableDump.h).
    bool writeRegidTable(const std::string& fileName, bool overrideTable, bool csv, int32_t firmwareVersion);
    // The settings that start-up copies into shared variables.
    SharedVariableSettings sharedVariableSettings() const;

    // The lines the store's construction describes the Feedback page with; the statement
    // interpreter runs them at construction (they end by selecting the Home page).
    static const std::vector<std::string>& builtInDescriptionLines();

    // --- the page being described: target of "GUIitem=" and "GUIfont=" lines ---
    PageDescription* currentPage = nullptr;

    // --- texts of the About box and the Home page ---
    std::string vendor = "Zolmar";
    std::string app = "Morvex";
    std::string title = "Morvex";
    std::string copyright = "Copyright (c) Zolmar Antriebssteuerungen GmbH";
    std::string emailRecipient = "support@zolmar.example";
    std::string homeURL = "https://www.zolmar.example";
    Rect homeURLClick{70, 60, 250, 170};

    std::string pageOrder;
    std::string imagesPath = "images\\";
    std::string languageFilePath;
    std::string languageFilePrefix = "Morvex";
    std::string helpFilePath;
    std::string helpFilePrefix = "Morvex_";
    std::string helpFileExtension = ".pdf";

    Colour colourMenuText, colourMenuBack, colourStatusBarText, colourStatusBarBack;

    // --- typed settings ---
    bool warnDropDownRange = false;
    int32_t comWaitCommand = -1;
    int32_t comWaitReply = -1;
    int32_t comFlushBeforeCommand = 0;
    int32_t comReadTimeout = -1;
    int32_t comReadTimeoutPerChar = -1;
    int32_t comWriteTimeout = -1;
    int32_t comWriteTimeoutPerChar = -1;
    bool comTiming = false;
    bool comFair = true;
    bool comFlushAfterWrite = false;
    bool comDebug = false;
    int32_t osciCaptureChunk = 0;
    bool osciCaptureCombos = false;
    double osciRollTimeDivisionsLeft = -1.0;
    double osciRollTimeDivisionsLag = 0.5;
    int32_t osciRollBufferDataCount = 24;
    int32_t osciRollBufferDataSets = 3;
    int32_t osciRollUpdateGraphFreq = 10;
    bool osciRollStartLeftToRight = false;
    int32_t osciRollDrawGap = 0;
    int32_t messageBoxDialog = 0;
    bool progressConnect = false;
    bool useRegidTable = true;
    int32_t formatComboReg = 0;
    int32_t bitListTooltip = 0;
    int32_t osciRollMode = 0;
    int32_t browserMode = 0;
    int32_t translateStringMode = 0;
    std::string helpOnline;
    int32_t helpMenuMode = 0;
    std::string outputFilesFolder = "outputFiles\\";
    int32_t squashMode = 0;
    int32_t osciInvertColours = 100;
    std::string osciCSVDecimal = ".";
    std::string osciCSVSep = ";";
    int32_t osciHiResMode = 0;
    int32_t comboExtraDroppedWidth = 5;
    int32_t fontHeightScaledReduce = 1;
    std::string osciCSVTimestamp;
    bool progressInit = false;
    float osciWheelChannelPos = 1.0f;
    float osciWheelChannelUnitDiv = 1.0f;
    int32_t regidTableFromDrive = 0;
    double canReadTimeout = 200.0;        // milliseconds
    double canReadTimeoutPerWord = 5.0;   // milliseconds per 16-bit word
    int32_t canWaitCommand = -1;
    int32_t canWaitReply = -1;
    int32_t canFlushBeforeCommand = 0;
    bool refreshPageAfterConnect = true;
    float osciWheelChannelUnitDivInterp = 1000.0f;
    int32_t menuExtras = 0;
    int32_t pcanDropDown = 1;
    int32_t refreshChildrenAlways = 0;
    int32_t refreshChildrenNewlyVisible = 2;
    int32_t refreshChildrenPaintedStaticBox = 2;
    int32_t refreshChildrenFromIconized = 0;
    int32_t refreshChildrenLimit = -1;  // -1: no limit
    int32_t raiseChildren = 3;
    int32_t refreshPageFromIconized = 0;
    int32_t helpMenuFolderMode = 0;
    std::string osciScaleXValues;
    int32_t osciMouseSpeedCtrl = 0;
    int32_t osciMouseSpeedShift = 0;
    int32_t osciMouseSpeedCtrlShift = 0;
    int32_t progressWithText = 0;
    int32_t comStopBits = 2;
    IntPair feedbackWindowSize{0, 0};
    int32_t inFieldUnits = 0;
    int32_t osciMouseLeftDragToler = 0;
    int32_t afterClosePortMode = 0;
    std::string comReadRequestEOL;  // empty: "X"
    int32_t regidNotAvailableMode = 0;
    Colour osciStatusColourBackground, osciStatusColourIdle, osciStatusColourWaiting, osciStatusColourWaitingN,
        osciStatusColourReading, osciStatusColourInfo;
    IntPair mainWindowPos{50, 50};
    IntPair mainWindowSize{1200, 750};
    int32_t outputOptions = 0;  // bit set, see isOutputOption...
    int32_t printRegistersPerPage = 70;  // at least 20
    int32_t printMarginTop = 0;
    int32_t printMarginLeft = 0;
    int32_t softwareVersion = 0;  // major*10000 + minor*100 + patch
    bool verboseRegisterFile = true;
    double versionRegisterFile = 1.0;
    std::string csvHeader;
    std::string startupOscilloscopeFile = "lastused";
    std::string minMaxFile = "MinMax.txt";
    bool allowEditReadCursor = false;
    int32_t sleepGranularity = 0;
    std::string regListFile = "Reglist.txt";
    std::string compileZiz;
    bool dragAndDrop = true;
    int32_t defaultFirmware = 0;
    bool allowRescale = true;
    int32_t bitmapScaleHighQuality = 1;
    int32_t popupLevel = 5;
    int32_t systemUnits = 0;
    std::string defaultLanguage;
    std::string startPage;
    std::string defaultIcon;
    int32_t preventPCEnergySaving = 0;
    bool showVersionInTitle = true;
    std::string iniFile;
    std::string logFile;
    std::string aboutBuildId;
    std::string aboutVisit;
    std::string aboutIcon;
    bool emailAbout = false;

    // Fonts of printouts and of the script dialog (only their fonts are used).
    MorvexSettingsGUIElement printFont;
    MorvexSettingsGUIElement dialogScript;
    Colour percentButtonGreyscale = Colour::rgb(29, 58, 11);

    std::map<std::string, std::string> unitsNames;    // "unitsList=": name -> text
    std::map<std::string, std::string> translations;  // "translation=": UI text -> replacement
    std::vector<MorvexSettingsUnits> units;           // "units=" definitions in file order

    std::array<MorvexSettingsGUIElement, kLookCount> looks;
    std::vector<std::string> definedPageOrder;  // names of the "GUI=" lines in order of first appearance

    MorvexSettingsRegList regList{false};                // "regid="
    MorvexSettingsRegList sharedDropDownList{false};     // "sharedDropDown="
    MorvexSettingsRegList extraOsciDropDownList{true};   // "extraOsciDropDown=": keeps the half marks
    MorvexSettingsRegList extraTrackDropDownList{true};  // "extraTrackDropDown="

    std::vector<StateMachineScript*> stateMachines;  // owned by the script engine

    // Drive-access lock priorities; no key sets them.
    int32_t stepGeneratorLockPriority = 10;
    int32_t statusBarTestLockPriority = 5;
    int32_t captureLockPriority = 7;

private:
    std::array<PageDescription, kFixedPageCount> pages_;
    std::vector<std::unique_ptr<DescribedPage>> describedPages_;
};

// The process-wide store, built on first use.
MorvexSettings& getMorvexSettings();

// "defaultBaudrate=": the default of the preference "Baudrate", kept outside the store.
int32_t getDefaultBaudrate();
void setDefaultBaudrate(int32_t baudrate);
