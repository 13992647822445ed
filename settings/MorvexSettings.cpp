/*
 * Turns settings lines into typed members through a table that pairs each key with a reader
 * function, and supplies the store's built-in looks, page images and description lines. A line is
 * first reduced to a 64-bit summary of the keys it may hold; the rows that fit are then tried in
 * table order, and a line in which no key is found is logged. A new store copies looks that were
 * parsed once per process. Lookups by name lead to looks, fixed pages and described pages. The
 * default baud rate lies outside the store and is shared by the whole process.
 */
#include "settings/MorvexSettings.h"

#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "drive/Regid.h"
#include "drive/RegisterTableDump.h"
#include "settings/PropertyTokenizer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <memory>

namespace {

using S = MorvexSettings;

// ---- typed settings ----

// Whether a key is tried on every line (A) or only until the first key of the block of
// first-match keys (F) was found.
enum class Test { kAlways, kFirstMatch };

// Reads one key from a line into the store; returns whether the key stands in the line
// (a value that does not read leaves the setting as it was).
using KeyReader = bool (*)(S& settings, const std::string& line, const char* key);

// One row of the table. The two flags speak of the neighbouring row, so rows cannot be moved
// freely: "languageFilePath=" has to stay right behind "languagePath=", and "mainWindowSize="
// right behind "mainWindowPos=".
struct TypedKey {
    const char* key;
    Test test;
    KeyReader read;
    bool sameSettingAsPrevious = false;  // both on one line: the previous key wins
    bool skipsNextKey = false;           // "mainWindowPos=" keeps "mainWindowSize=" off its line
};

// Free matching: the key at the start of the line or right after a blank or tab.
bool hasKey(const std::string& line, const char* key) {
    // The value is dropped; only the presence of the key matters. The number readers ask this
    // first and then return true whatever the extraction gives, so "popupLevel=abc" still counts
    // as a recognised line.
    KeyValueExtractor extractor;
    std::string value;
    return extractor.extractString(line, key, value, KeyValueExtractor::Options{.separator = 0});
}

// The four keys that must begin the line: their value is the rest of the line as written.
bool readLineStart(const std::string& line, const char* key, std::string& value) {
    KeyValueExtractor extractor;
    return extractor.extractString(line, key, value,
                                   KeyValueExtractor::Options{.separator = 0, .anchored = true, .takeRest = true,
                                                              .skipBlanks = true});
}

// The member is a template argument, so each table row gets a plain function pointer of its own
// with the target fixed at compile time. A row that names a member of the wrong type does not
// compile.
template <int32_t S::*member>
bool readInt(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    KeyValueExtractor().extractInt(line, key, settings.*member);
    return true;
}

template <bool S::*member>
bool readBool(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    KeyValueExtractor().extractBool(line, key, settings.*member);
    return true;
}

template <float S::*member>
bool readFloat(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    KeyValueExtractor().extractFloat(line, key, settings.*member);
    return true;
}

template <double S::*member>
bool readDouble(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    KeyValueExtractor().extractDouble(line, key, settings.*member);
    return true;
}

// The rest of the line with quotes and entities; "key+=" appends.
template <std::string S::*member>
bool readText(S& settings, const std::string& line, const char* key) {
    KeyValueExtractor extractor;
    // The member itself is passed, not an empty text, because "key+=" needs the earlier text to
    // append to.
    return parseProperties(extractor, line, key, settings.*member,
                           KeyValueExtractor::Options{.separator = 0, .skipBlanks = true});
}

// A command as written, double quotes kept: they group a program path or an argument that
// holds blanks when the command is split into its words.
template <std::string S::*member>
bool readCommand(S& settings, const std::string& line, const char* key) {
    KeyValueExtractor extractor;
    std::string value;
    // Read into a local text and stored only after trimming, so a line without the key leaves the
    // command alone. Blanks, tabs and carriage returns at the end are cut off; those inside the
    // command stay.
    if (!extractor.extractString(line, key, value,
                                 KeyValueExtractor::Options{.separator = 0, .takeRest = true, .skipBlanks = true}))
        return false;
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t' || value.back() == '\r')) value.pop_back();
    settings.*member = value;
    return true;
}

template <Colour S::*member>
bool readColour(S& settings, const std::string& line, const char* key) {
    // There is no hasKey() test here as in the number readers: whether a colour that does not read
    // counts as found is decided by parseColour().
    KeyValueExtractor extractor;
    return parseColour(extractor, line, key, settings.*member);
}

template <IntPair S::*member>
bool readPair(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    KeyValueExtractor extractor;
    readIntPair(extractor, line, key, (settings.*member).first, (settings.*member).second);
    return true;
}

// The text or background colour of a look record; kFeedbackLook: the feedback page's look.
constexpr int32_t kFeedbackLook = -1;
// One way to both homes of a look: the looks array, or the feedback page. The test for -1 must
// come before the cast, since size_t(-1) would index far outside the array.
MorvexSettingsGUIElement& lookRecord(S& settings, int32_t look) {
    return look == kFeedbackLook ? settings.page(kPageFeedback).look : settings.looks[size_t(look)];
}
template <int32_t look>
bool readLookText(S& settings, const std::string& line, const char* key) {
    KeyValueExtractor extractor;
    return parseColour(extractor, line, key, lookRecord(settings, look).colourText);
}
template <int32_t look>
bool readLookBack(S& settings, const std::string& line, const char* key) {
    KeyValueExtractor extractor;
    return parseColour(extractor, line, key, lookRecord(settings, look).colourBack);
}

// Corners x1 y1 x2 y2 in any order.
bool readHomeURLClick(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    int32_t x1, y1, x2, y2;
    // The four numbers are uninitialised until all of them are read, so they are used only on
    // success. The values 300, 200, 100, 50 give the rectangle 100, 50, 300, 200.
    if (KeyValueExtractor().extract4Ints(line, key, x1, y1, x2, y2)) {
        settings.homeURLClick = Rect{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    return true;
}

bool readPrintRegistersPerPage(S& settings, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    int32_t rows;
    // The lower limit is applied on reading: 5, 0 and negative values are all stored as 20.
    if (KeyValueExtractor().extractInt(line, key, rows)) settings.printRegistersPerPage = std::max(rows, 20);
    return true;
}

template <MorvexSettingsGUIElement S::*member>
bool readElementProperties(S& settings, const std::string& line, const char* key) {
    std::string properties;
    if (!readLineStart(line, key, properties)) return false;
    (settings.*member).interpretProperties(properties);
    return true;
}

// "%d.%d.%d": numbers not given count 0.
bool readSoftwareVersion(S& settings, const std::string& line, const char* key) {
    std::string value;
    if (!readLineStart(line, key, value)) return false;
    int32_t parts[3] = {0, 0, 0};
    TextScanner scanner(value);
    for (int32_t& part : parts) {
        // A dot is asked for before the second and third part only; comparing addresses tells the
        // first part. A break leaves the remaining parts at 0, so "2.5" becomes 20500 and "1.12.3"
        // becomes 11203. The sum keeps the order of versions as long as the second and third part
        // stay below 100.
        if (&part != parts && !scanner.expectChar('.')) break;
        if (!scanner.scanInt(part)) break;
    }
    // Huge parts wrap around in 32 bits, as the stored number always has.
    settings.softwareVersion =
        int32_t(uint32_t(int64_t(parts[0]) * 10000 + int64_t(parts[1]) * 100 + int64_t(parts[2])));
    return true;
}

// The first token is the name, the rest of the line after blanks its text; a known name
// keeps its first text.
bool readUnitsList(S& settings, const std::string& line, const char* key) {
    std::string value;
    if (!readLineStart(line, key, value)) return false;
    size_t nameEnd = value.find_first_of(" \t");
    // Without a blank nameEnd is npos, and substr() takes the whole value as the name with an
    // empty text. "speed rpm 1/min" gives the name "speed" and the text "rpm 1/min".
    std::string name = value.substr(0, nameEnd);
    std::string text;
    if (nameEnd != std::string::npos) {
        size_t textStart = value.find_first_not_of(" \t", nameEnd);
        if (textStart != std::string::npos) text = value.substr(textStart);
    }
    if (!name.empty()) settings.unitsNames.emplace(name, text);
    return true;
}

// The store parameter has no name because the value goes to the process-wide default: reading
// settings into a second store changes it for the first one too.
bool readDefaultBaudrate(S&, const std::string& line, const char* key) {
    if (!hasKey(line, key)) return false;
    int32_t baudrate;
    if (KeyValueExtractor().extractInt(line, key, baudrate)) setDefaultBaudrate(baudrate);
    return true;
}

// The F rows form one block of the table. Once one of them is found on a line the rest of the
// block is skipped, while the A rows before and after it are still tried. Table order decides, not
// the order on the line: "COMWaitReply=7 COMWaitCommand=5" sets only comWaitCommand, whose row
// comes first.
constexpr Test A = Test::kAlways;
constexpr Test F = Test::kFirstMatch;

// Every typed key in the order it is tried.
constexpr TypedKey kTypedKeys[] = {
    {"homeURLClick=", A, readHomeURLClick},
    {"warnDropDownRange=", A, readBool<&S::warnDropDownRange>},

    {"COMWaitCommand=", F, readInt<&S::comWaitCommand>},
    {"COMWaitReply=", F, readInt<&S::comWaitReply>},
    {"COMFlushBeforeCommand=", F, readInt<&S::comFlushBeforeCommand>},
    {"COMReadTimeout=", F, readInt<&S::comReadTimeout>},
    {"COMReadTimeoutPerChar=", F, readInt<&S::comReadTimeoutPerChar>},
    {"COMWriteTimeout=", F, readInt<&S::comWriteTimeout>},
    {"COMWriteTimeoutPerChar=", F, readInt<&S::comWriteTimeoutPerChar>},
    {"COMTiming=", F, readBool<&S::comTiming>},
    {"COMFair=", F, readBool<&S::comFair>},
    {"COMFlushAfterWrite=", F, readBool<&S::comFlushAfterWrite>},
    {"COMDebug=", F, readBool<&S::comDebug>},
    {"osciCaptureChunk=", F, readInt<&S::osciCaptureChunk>},
    {"osciCaptureCombos=", F, readBool<&S::osciCaptureCombos>},
    {"osciRollTimeDivisionsLeft=", F, readDouble<&S::osciRollTimeDivisionsLeft>},
    {"osciRollTimeDivisionsLag=", F, readDouble<&S::osciRollTimeDivisionsLag>},
    {"osciRollBufferDataCount=", F, readInt<&S::osciRollBufferDataCount>},
    {"osciRollBufferDataSets=", F, readInt<&S::osciRollBufferDataSets>},
    {"osciRollUpdateGraphFreq=", F, readInt<&S::osciRollUpdateGraphFreq>},
    {"osciRollStartLeftToRight=", F, readBool<&S::osciRollStartLeftToRight>},
    {"osciRollDrawGap=", F, readInt<&S::osciRollDrawGap>},
    {"messageBoxDialog=", F, readInt<&S::messageBoxDialog>},
    {"progressConnect=", F, readBool<&S::progressConnect>},
    {"useRegidTable=", F, readBool<&S::useRegidTable>},
    {"formatComboReg=", F, readInt<&S::formatComboReg>},
    {"bitListTooltip=", F, readInt<&S::bitListTooltip>},
    {"osciRollMode=", F, readInt<&S::osciRollMode>},
    {"browserMode=", F, readInt<&S::browserMode>},
    {"translateStringMode=", F, readInt<&S::translateStringMode>},
    {"helpOnline=", F, readText<&S::helpOnline>},
    {"helpMenuMode=", F, readInt<&S::helpMenuMode>},
    {"outputFilesFolder=", F, readText<&S::outputFilesFolder>},
    {"squashMode=", F, readInt<&S::squashMode>},
    {"osciInvertColours=", F, readInt<&S::osciInvertColours>},
    {"osciCSVDecimal=", F, readText<&S::osciCSVDecimal>},
    {"osciCSVSep=", F, readText<&S::osciCSVSep>},
    {"osciHiResMode=", F, readInt<&S::osciHiResMode>},
    {"comboExtraDroppedWidth=", F, readInt<&S::comboExtraDroppedWidth>},
    {"fontHeightScaledReduce=", F, readInt<&S::fontHeightScaledReduce>},
    {"osciCSVTimestamp=", F, readText<&S::osciCSVTimestamp>},
    {"progressInit=", F, readBool<&S::progressInit>},
    {"osciWheelChannelPos=", F, readFloat<&S::osciWheelChannelPos>},
    {"osciWheelChannelUnitDiv=", F, readFloat<&S::osciWheelChannelUnitDiv>},
    {"regidTableFromDrive=", F, readInt<&S::regidTableFromDrive>},
    {"CANReadTimeout=", F, readDouble<&S::canReadTimeout>},
    {"CANReadTimeoutPerWord=", F, readDouble<&S::canReadTimeoutPerWord>},
    {"CANWaitCommand=", F, readInt<&S::canWaitCommand>},
    {"CANWaitReply=", F, readInt<&S::canWaitReply>},
    {"CANFlushBeforeCommand=", F, readInt<&S::canFlushBeforeCommand>},
    {"refreshPageAfterConnect=", F, readBool<&S::refreshPageAfterConnect>},
    {"osciWheelChannelUnitDivInterp=", F, readFloat<&S::osciWheelChannelUnitDivInterp>},
    {"menuExtras=", F, readInt<&S::menuExtras>},
    {"PCANdropDown=", F, readInt<&S::pcanDropDown>},
    {"refreshChildrenAlways=", F, readInt<&S::refreshChildrenAlways>},
    {"refreshChildrenNewlyVisible=", F, readInt<&S::refreshChildrenNewlyVisible>},
    {"refreshChildrenPaintedStaticBox=", F, readInt<&S::refreshChildrenPaintedStaticBox>},
    {"refreshChildrenFromIconized=", F, readInt<&S::refreshChildrenFromIconized>},
    {"refreshChildrenLimit=", F, readInt<&S::refreshChildrenLimit>},
    {"raiseChildren=", F, readInt<&S::raiseChildren>},
    {"refreshPageFromIconized=", F, readInt<&S::refreshPageFromIconized>},
    {"helpMenuFolderMode=", F, readInt<&S::helpMenuFolderMode>},
    {"osciScaleXValues=", F, readText<&S::osciScaleXValues>},
    {"osciMouseSpeedCtrl=", F, readInt<&S::osciMouseSpeedCtrl>},
    {"osciMouseSpeedShift=", F, readInt<&S::osciMouseSpeedShift>},
    {"osciMouseSpeedCtrlShift=", F, readInt<&S::osciMouseSpeedCtrlShift>},
    {"progressWithText=", F, readInt<&S::progressWithText>},
    {"COMStopBits=", F, readInt<&S::comStopBits>},
    {"feedbackWindowSize=", F, readPair<&S::feedbackWindowSize>},
    {"inFieldUnits=", F, readInt<&S::inFieldUnits>},
    {"osciMouseLeftDragToler=", F, readInt<&S::osciMouseLeftDragToler>},
    {"afterClosePortMode=", F, readInt<&S::afterClosePortMode>},
    {"COMReadRequestEOL=", F, readText<&S::comReadRequestEOL>},
    {"regidNotAvailableMode=", F, readInt<&S::regidNotAvailableMode>},
    {"osciStatusColourBackground=", F, readColour<&S::osciStatusColourBackground>},
    {"osciStatusColourIdle=", F, readColour<&S::osciStatusColourIdle>},
    {"osciStatusColourWaiting=", F, readColour<&S::osciStatusColourWaiting>},
    {"osciStatusColourWaitingN=", F, readColour<&S::osciStatusColourWaitingN>},
    {"osciStatusColourReading=", F, readColour<&S::osciStatusColourReading>},
    {"osciStatusColourInfo=", F, readColour<&S::osciStatusColourInfo>},

    {"mainWindowPos=", A, readPair<&S::mainWindowPos>, false, true},
    {"mainWindowSize=", A, readPair<&S::mainWindowSize>},
    {"outputOptions=", A, readInt<&S::outputOptions>},
    {"printRegistersPerPage=", A, readPrintRegistersPerPage},
    {"printMarginTop=", A, readInt<&S::printMarginTop>},
    {"printMarginLeft=", A, readInt<&S::printMarginLeft>},
    {"printFont=", A, readElementProperties<&S::printFont>},
    {"dialogScript=", A, readElementProperties<&S::dialogScript>},
    {"softwareVersion=", A, readSoftwareVersion},
    {"verboseRegisterFile=", A, readBool<&S::verboseRegisterFile>},
    {"versionRegisterFile=", A, readDouble<&S::versionRegisterFile>},
    {"unitsList=", A, readUnitsList},
    {"vendor=", A, readText<&S::vendor>},
    {"app=", A, readText<&S::app>},
    {"title=", A, readText<&S::title>},
    {"copyright=", A, readText<&S::copyright>},
    {"emailRecipient=", A, readText<&S::emailRecipient>},
    {"homeURL=", A, readText<&S::homeURL>},
    {"pageOrder=", A, readText<&S::pageOrder>},
    {"imagesPath=", A, readText<&S::imagesPath>},
    {"languagePath=", A, readText<&S::languageFilePath>},
    {"languageFilePath=", A, readText<&S::languageFilePath>, true},
    {"languageFilePrefix=", A, readText<&S::languageFilePrefix>},
    {"helpPath=", A, readText<&S::helpFilePath>},
    {"helpFilePath=", A, readText<&S::helpFilePath>, true},
    {"helpFilePrefix=", A, readText<&S::helpFilePrefix>},
    {"helpFileExtension=", A, readText<&S::helpFileExtension>},
    {"colourMenuText=", A, readColour<&S::colourMenuText>},
    {"colourMenuBack=", A, readColour<&S::colourMenuBack>},
    {"colourStatusBarText=", A, readColour<&S::colourStatusBarText>},
    {"colourStatusBarBack=", A, readColour<&S::colourStatusBarBack>},
    {"CSVHeader=", A, readText<&S::csvHeader>},
    {"startupOscilloscopeFile=", A, readText<&S::startupOscilloscopeFile>},
    {"minMaxFile=", A, readText<&S::minMaxFile>},
    {"allowEditReadCursor=", A, readBool<&S::allowEditReadCursor>},
    {"sleepGranularity=", A, readInt<&S::sleepGranularity>},
    {"regListFile=", A, readText<&S::regListFile>},
    {"compileZiz=", A, readCommand<&S::compileZiz>},
    {"dragAndDrop=", A, readBool<&S::dragAndDrop>},
    {"defaultFirmware=", A, readInt<&S::defaultFirmware>},
    {"percentButtonGreyscale=", A, readColour<&S::percentButtonGreyscale>},
    {"allowRescale=", A, readBool<&S::allowRescale>},
    {"bitmapScaleHighQuality=", A, readInt<&S::bitmapScaleHighQuality>},
    {"popupLevel=", A, readInt<&S::popupLevel>},
    {"systemUnits=", A, readInt<&S::systemUnits>},
    {"defaultBaudrate=", A, readDefaultBaudrate},
    {"defaultLanguage=", A, readText<&S::defaultLanguage>},
    {"startPage=", A, readText<&S::startPage>},
    {"defaultIcon=", A, readText<&S::defaultIcon>},
    {"preventPCEnergySaving=", A, readInt<&S::preventPCEnergySaving>},
    {"showVersionInTitle=", A, readBool<&S::showVersionInTitle>},
    {"iniFile=", A, readText<&S::iniFile>},
    {"logFile=", A, readText<&S::logFile>},
    {"aboutBuildId=", A, readText<&S::aboutBuildId>},
    {"aboutBuildID=", A, readText<&S::aboutBuildId>, true},
    {"aboutVisit=", A, readText<&S::aboutVisit>},
    {"aboutIcon=", A, readText<&S::aboutIcon>},
    {"emailAbout=", A, readBool<&S::emailAbout>},
    {"colourEditCaptionText=", A, readLookText<kLookEditCaption>},
    {"colourEditCaptionBack=", A, readLookBack<kLookEditCaption>},
    {"colourEditReadText=", A, readLookText<kLookEditRead>},
    {"colourEditReadBack=", A, readLookBack<kLookEditRead>},
    {"colourEditWriteText=", A, readLookText<kLookEditWrite>},
    {"colourEditWriteBack=", A, readLookBack<kLookEditWrite>},
    {"colourPaneText=", A, readLookText<kLookPane>},
    {"colourPaneBack=", A, readLookBack<kLookPane>},
    {"colourEditBinaryOnText=", A, readLookText<kLookEditBinaryOn>},
    {"colourEditBinaryOnBack=", A, readLookBack<kLookEditBinaryOn>},
    {"colourEditBinaryOffText=", A, readLookText<kLookEditBinaryOff>},
    {"colourEditBinaryOffBack=", A, readLookBack<kLookEditBinaryOff>},
    {"colourFeedbackText=", A, readLookText<kFeedbackLook>},
    {"colourFeedbackBack=", A, readLookBack<kFeedbackLook>},
};

// The keys' bits for ruling them out (WordStartKeys), worked out by the compiler.
constexpr auto kTypedKeyBits = [] {
    std::array<uint64_t, std::size(kTypedKeys)> bits{};
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = WordStartKeys::keyBit(kTypedKeys[i].key);
    return bits;
}();
// typedKeysByBit() relies on both conditions. It stores row numbers as uint8_t, so row 256 would
// wrap to 0. It also uses countr_zero() as an array index, which names the key's bit only if
// exactly one is set; a mask of 0 would give 64, one past the end.
static_assert(std::size(kTypedKeys) <= 256 && std::ranges::all_of(kTypedKeyBits, [](uint64_t bit) {
                  return std::has_single_bit(bit);
              }), "every typed key is a \"name=\" key, indexed by one byte");

// For each of the 64 bits, the typed keys with that bit in table order: a line is tried
// only for the keys whose bits it has.
const std::array<std::vector<uint8_t>, 64>& typedKeysByBit() {
    static const auto byBit = [] {
        std::array<std::vector<uint8_t>, 64> made;
        for (size_t i = 0; i < std::size(kTypedKeys); ++i) {
            // Rows are added in rising order, so each list is sorted in itself. There are more
            // keys than bits, so some keys share one: a set bit means that a key may be on the
            // line, and only a clear bit rules it out.
            made[size_t(std::countr_zero(kTypedKeyBits[i]))].push_back(uint8_t(i));
        }
        return made;
    }();
    return byBit;
}

// ---- looks and pages ----

constexpr const char* kEditWriteLook =
    "colourText=RGB(0,0,0) colourBack=RGB(253,236,197) fontGap=-1 style=wxST_NO_AUTORESIZE+wxNO_BORDER+wxTE_PROCESS_ENTER";

// One look as a property text, in the form interpretProperties() reads. The records for editWrite
// and editWriteRead share kEditWriteLook, so a change to that text changes both.
struct BuiltInLook {
    LookKind record;
    const char* properties;
};

// The records without an entry keep the element defaults.
constexpr BuiltInLook kBuiltInLooks[] = {
    {kLookPane, "colourText=RGB(255,255,255) colourBack=RGB(129,156,214)"},
    {kLookDropDown, "expand=2,2"},
    {kLookGauge, "colourText=RGB(0,200,0) colourBack=RGB(255,255,255) descColour=RGB(255,0,0)"},
    {kLookInfoBinaryOn, "colourText=RGB(0,200,0) colourBack=RGB(255,255,255) fontGap=-1"},
    {kLookInfoBinaryOff, "colourText=RGB(200,0,0) colourBack=RGB(255,255,255) fontGap=-1"},
    {kLookEditCaption, "colourText=RGB(0,0,100)"},
    {kLookEditUnits, "colourText=RGB(0,0,100)"},
    {kLookEditRead,
     "colourText=RGB(0,0,0) colourBack=RGB(235,235,235) fontGap=-1 style=wxST_NO_AUTORESIZE+wxNO_BORDER+wxTE_READONLY"},
    {kLookEditWrite, kEditWriteLook},
    {kLookEditBinaryOn, "colourText=RGB(0,0,0) colourBack=RGB(0,255,0) expand=1,2"},
    {kLookEditBinaryOff, "colourText=RGB(0,0,0) colourBack=RGB(255,255,255) expand=1,2"},
    {kLookEditOther, "colourText=RGB(0,0,0) colourBack=RGB(255,255,255)"},
    {kLookEditWriteRead, kEditWriteLook},
};

// Kept apart from kBuiltInLooks because this look lives in the feedback page and has no index in
// the looks array.
constexpr const char* kFeedbackLookProperties = "colourText=RGB(0,0,0) colourBack=RGB(236,233,216) fontHeight=12";

// Several names may lead to one record: "editCaption", "editDescr" and "editLabel" all give
// kLookEditCaption. The record is a plain int32_t so that it can also hold kFeedbackLook, which is
// -1.
struct LookName {
    const char* name;
    int32_t record;  // kFeedbackLook: the feedback page's own look
};

// The names a "GUIpara=" value may begin with, in the order they are tried.
constexpr LookName kLookNames[] = {
    {"pane", kLookPane},
    {"dropDown", kLookDropDown},
    {"buttonBackground", kLookButtonBackground},
    {"buttonColour", kLookButtonColour},
    {"button", kLookButton},
    {"gauge", kLookGauge},
    {"noteBook", kLookNoteBook},
    {"infoBinaryOn", kLookInfoBinaryOn},
    {"infoBinaryOff", kLookInfoBinaryOff},
    {"editCaption", kLookEditCaption},
    {"editDescr", kLookEditCaption},
    {"editLabel", kLookEditCaption},
    {"editUnits", kLookEditUnits},
    {"editUnit", kLookEditUnits},
    {"editRead", kLookEditRead},
    {"editWrite", kLookEditWrite},
    {"editBinaryOn", kLookEditBinaryOn},
    {"editBinaryOff", kLookEditBinaryOff},
    {"editOther", kLookEditOther},
    {"editOthers", kLookEditOther},
    {"bitList", kLookBitList},
    {"staticBox", kLookStaticBox},
    {"messageBox", kLookMessageBox},
    {"editWriteRead", kLookEditWriteRead},
    {"editReadWrite", kLookEditWriteRead},
    {"aboutBox", kLookAboutBox},
    {"checkBox", kLookCheckBox},
    {"feedback", kFeedbackLook},
    {"toolTip", kLookToolTip},
    {"dialogBox", kLookDialogBox},
    {"textBox", kLookTextBox},
    {"gridBox", kLookGridBox},
    {"menuBar", kLookMenuBar},
    {"progressBar", kLookProgressBar},
    {"statusBar", kLookStatusBar},
    {"staticText", kLookStaticText},
};

// The image names a fixed page starts with, copied into the page by the constructor as they stand,
// without folder or file extension.
struct PageImages {
    FixedPage page;
    const char* notebook;
    const char* background;
};

constexpr PageImages kPageImages[] = {
    {kPageHome, "logo", "startup-page"},       {kPageSettings, "", "settings-page"},
    {kPageLogic, "", "blank_1-page"},          {kPagePosition, "", "position-page"},
    {kPageSpeed, "", "speed-page"},            {kPageBus, "", "blank_1-page"},
    {kPageDiagnose, "", "blank_1-page"},       {kPageMonitor, "", "blank_1-page"},
    {kPageOscilloscope, "", "Oszilloscope_main"}, {kPageFeedback, "", ""},
};

// A name under which a fixed page can be asked for. A page may have more than one: "logic" and
// "logik" give the same page.
struct PageName {
    const char* name;
    FixedPage page;
};

constexpr PageName kPageNames[] = {
    {"home", kPageHome},         {"settings", kPageSettings},     {"logic", kPageLogic},
    {"logik", kPageLogic},       {"position", kPagePosition},     {"speed", kPageSpeed},
    {"bus", kPageBus},           {"diagnose", kPageDiagnose},     {"monitor", kPageMonitor},
    {"oscilloscope", kPageOscilloscope}, {"oszilloskop", kPageOscilloscope}, {"feedback", kPageFeedback},
};

// Holds 9600 until a "defaultBaudrate=" line or setDefaultBaudrate() changes it. It is atomic, so
// one thread may read it while another sets it.
std::atomic<int32_t> defaultBaudrate{9600};

// The built-in looks are read from their property texts once; every store starts from
// copies, so that a new store (tests, the fuzz targets) costs no property parsing.
struct BuiltInLookRecords {
    std::array<MorvexSettingsGUIElement, kLookCount> looks;
    MorvexSettingsGUIElement feedback;
};

const BuiltInLookRecords& builtInLooks() {
    // Allocated once and not deleted, so the records are still there for a store that is built
    // while static objects are being destroyed at exit.
    static const BuiltInLookRecords* records = [] {
        auto* made = new BuiltInLookRecords;
        for (const BuiltInLook& look : kBuiltInLooks) made->looks[look.record].interpretProperties(look.properties);
        made->feedback.interpretProperties(kFeedbackLookProperties);
        return made;
    }();
    return *records;
}

}  // namespace

// The looks are copies, so a settings line that changes a colour in this store does not reach the
// shared records or another store. The feedback look is copied separately, since it belongs to a
// page and not to the array.
MorvexSettings::MorvexSettings() : looks(builtInLooks().looks) {
    page(kPageFeedback).look = builtInLooks().feedback;
    for (const PageImages& images : kPageImages) {
        page(images.page).notebookImage = images.notebook;
        page(images.page).backgroundImage = images.background;
    }
    // "GUIitem=" lines before the first "GUI=" line describe the Home page.
    currentPage = &page(kPageHome);
    definedPageOrder.clear();
}

MorvexSettings::~MorvexSettings() = default;

// Description lines in the same "GUI=" and "GUIitem=" form as a settings text. The closing
// "GUI=Home" matters: it leaves the Feedback page again, so that "GUIitem=" lines read afterwards
// without a page line of their own go to Home, as the constructor arranged.
const std::vector<std::string>& MorvexSettings::builtInDescriptionLines() {
    // Made once: every new store reads them.
    static const std::vector<std::string> lines = [] {
        const std::string inOut = Regid(0xd8).toString();
        // Used for two bit lists below, which split one register into bits 0 to 15 and 16 to 31.
        const std::string status = Regid(0x40).toString();
        return std::vector<std::string>{
            "GUI=Feedback",
            "GUIitem=bitList",
            "GUIitem=bitList title=In-Out regid=" + inOut +
                " format=IO_BIT_ from=0 to=15 ledOn=led_green ledOff=led_grey",
            "GUIitem=bitList title=Status regid=" + status +
                " format=STATUS_BIT_ from=0 to=15 ledOn=led_orange ledOff=led_grey",
            "GUIitem=bitList title=Status regid=" + status +
                " format=STATUS_BIT_ from=16 to=31 ledOn=led_orange ledOff=led_grey",
            "GUI=Home",
        };
    }();
    return lines;
}

// For callers that have no key summary of the line yet. A summary passed to the other overload
// must be made from the same line, or keys that stand in it could be ruled out.
bool MorvexSettings::readTypedSettings(const std::string& line) { return readTypedSettings(line, WordStartKeys(line)); }

bool MorvexSettings::readTypedSettings(const std::string& line, const WordStartKeys& inLine) {
    // One pass over the line has ruled out most of the keys before any of them is searched;
    // only the others are tried, in table order. (A walk over the whole table for every line
    // took this function ten times as long in fuzzing builds.)
    std::array<uint8_t, std::size(kTypedKeys)> candidates;
    // The array is not initialised; only its first count entries are valid. It cannot overflow,
    // because each row is listed under exactly one bit and each bit is visited once.
    size_t count = 0;
    // bits & (bits - 1) clears the lowest set bit, so the loop runs once per set bit: binary 10100
    // visits bit 2, becomes 10000, visits bit 4 and ends.
    for (uint64_t bits = inLine.bits(); bits != 0; bits &= bits - 1) {
        for (uint8_t index : typedKeysByBit()[size_t(std::countr_zero(bits))]) candidates[count++] = index;
    }
    // The rows were gathered bit by bit. Sorting brings back table order, on which the first-match
    // block and the flags about neighbouring rows depend.
    std::sort(candidates.begin(), candidates.begin() + count);

    bool recognised = false;
    bool firstMatchFound = false;
    bool previousFound = false;
    bool skipThis = false;
    // The starting value is not used: the first candidate is told by c == 0 before previous is
    // compared.
    size_t previous = 0;
    for (size_t c = 0; c < count; ++c) {
        const size_t i = candidates[c];
        // A key ruled out was not found: the key after it neither pairs with it nor is skipped.
        if (c == 0 || i != previous + 1) previousFound = skipThis = false;
        previous = i;
        const TypedKey& typed = kTypedKeys[i];
        // There are three reasons to pass a row over: the row before it asked for that, the
        // first-match block already has its key, or the row before it has set the same member. On
        // a line with both "languagePath=" and "languageFilePath=" the second would otherwise
        // overwrite what the first has stored.
        bool skip = skipThis || (typed.test == Test::kFirstMatch && firstMatchFound) ||
                    (typed.sameSettingAsPrevious && previousFound);
        skipThis = false;
        if (skip) {
            // A skipped row counts as not found, so its skipping does not carry over to the row
            // behind it.
            previousFound = false;
            continue;
        }
        // The reader runs, and can change the store, only if mayHold() lets the key through.
        bool found = inLine.mayHold(typed.key) && typed.read(*this, line, typed.key);
        previousFound = found;
        recognised = recognised || found;
        // Finding the key is what counts, not reading its value: "COMWaitCommand=abc" closes the
        // block as well.
        if (found && typed.test == Test::kFirstMatch) firstMatchFound = true;
        // Lasts for one row. After "mainWindowPos=" was found, "mainWindowSize=" on the same line
        // is not read, while "outputOptions=" behind it is tried again.
        if (found && typed.skipsNextKey) skipThis = true;
    }
    // A line without a known key ends here, an empty one included, so blank lines and comments
    // have to be sorted out before the call.
    if (!recognised) logWrite("ERROR bad syntax (" + line + ")", true);
    return recognised;
}

// Finds the look record that a "GUIpara=" value begins with and returns a pointer into this store,
// so changes through it take effect at once. Unlike page names, look names must match in letter
// case. For "editUnits fontGap=2" nameLength becomes 9, the place where the properties begin; when
// null is returned it is left as it was.
MorvexSettingsGUIElement* MorvexSettings::lookForParaValue(const std::string& value, size_t* nameLength) {
    for (const LookName& look : kLookNames) {
        std::string_view name(look.name);
        if (!std::string_view(value).starts_with(name)) continue;
        char after = value.size() > name.size() ? value[name.size()] : 0;
        // The name must end at a blank, a tab or the end of the value, for which 0 stands. So
        // "button" does not match "buttonColour", and "editUnit" does not match "editUnits",
        // wherever they stand in the table.
        if (after != 0 && after != ' ' && after != '\t') continue;
        if (nameLength) *nameLength = name.size();
        return &lookRecord(*this, look.record);
    }
    return nullptr;
}

// Compares the whole name with the built-in names and their second spellings, ignoring case:
// "LOGIK" gives the logic page. Null means only that the page is not a fixed one; described pages
// are kept apart and found by findGUIPage().
PageDescription* MorvexSettings::fixedPage(const std::string& name) {
    for (const PageName& entry : kPageNames) {
        if (equalsNoCase(name, entry.name)) return &page(entry.page);
    }
    return nullptr;
}

// With equal names the page made first is returned. newGUIPage() does not look for an existing
// page, so a caller that wants one page per name has to search here first.
DescribedPage* MorvexSettings::findGUIPage(const std::string& name) {
    for (const auto& described : describedPages_) {
        if (equalsNoCase(described->name(), name)) return described.get();
    }
    return nullptr;
}

DescribedPage* MorvexSettings::newGUIPage(const std::string& name) {
    // The list holds owning pointers, so when it grows the pages themselves stay where they are,
    // and pointers returned earlier remain valid as long as their entries stay in the list.
    describedPages_.push_back(std::make_unique<DescribedPage>(name));
    return describedPages_.back().get();
}

bool MorvexSettings::writeRegidTable(const std::string& fileName, bool overrideTable, bool csv,
                                     int32_t firmwareVersion) {
    // The store's own table is passed only on request, otherwise null. The last two arguments are
    // in the opposite order to this method's parameters; int32_t and bool convert into each other,
    // so a mix-up would still compile.
    return dumpRegidTable(fileName, overrideTable ? &regList : nullptr, firmwareVersion, csv);
}

std::string MorvexSettings::getAboutText(const std::string& programVersion,
                                         const std::function<void(std::string&)>& expandPlaceholders) const {
    // Worked on as a copy, because the method is const and the placeholders are expanded in place.
    // An empty function leaves them as they are.
    std::string visit = aboutVisit;
    if (expandPlaceholders) expandPlaceholders(visit);
    // A backslash followed by n or t, written as two characters in the settings text, becomes a
    // real line break or tab. This runs after the expansion, so it also applies to text the
    // placeholders brought in.
    replaceAll(visit, "\\n", "\n");
    replaceAll(visit, "\\t", "\t");
    return title + "\n\n" + translateUiText("Version: ") + programVersion + "\n" + translateUiText("BuildId: ") +
           aboutBuildId + "\n\n" + copyright + "\n" + translateUiText("Visit: ") + visit + "\n\n" +
           translateUiText("Language file version is unknown") + "\n" + " \n";
}

// Gives a snapshot: later changes to the store do not reach it. A field added to
// SharedVariableSettings needs a line here too, or it keeps its own default.
SharedVariableSettings MorvexSettings::sharedVariableSettings() const {
    SharedVariableSettings shared;
    shared.comDebug = comDebug;
    shared.defaultFirmware = defaultFirmware;
    shared.systemUnits = systemUnits;
    shared.verboseRegisterFile = verboseRegisterFile;
    shared.versionRegisterFile = versionRegisterFile;
    shared.comTiming = comTiming;
    shared.comFair = comFair;
    shared.inFieldUnits = inFieldUnits;
    return shared;
}

// Made on the first call, so it can be used while other static objects are still being set up.
// Further stores can exist beside it.
MorvexSettings& getMorvexSettings() {
    static MorvexSettings settings;
    return settings;
}

int32_t getDefaultBaudrate() { return defaultBaudrate; }
void setDefaultBaudrate(int32_t baudrate) { defaultBaudrate = baudrate; }
