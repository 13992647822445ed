#include "settings/DescriptionReader.h"

#include "settings/BitListText.h"

#include "core/ExpressionItemList.h"
#include "core/FileUtil.h"
#include "core/GlobalExpressionLists.h"
#include "core/IncludeFileStack.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "settings/DescriptionLanguage.h"
#include "settings/MorvexSettings.h"
#include "settings/PropertyTokenizer.h"
#include "settings/ScrambledTextFile.h"
#include "settings/SettingsUiTexts.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

using Options = KeyValueExtractor::Options;

// Key matching: anchored keys stand at the start of the line (after blanks and tabs), free
// keys there or right after a blank or tab.
constexpr Options kRestVerbatim{.separator = 0, .anchored = true, .takeRest = true, .skipBlanks = true};
constexpr Options kAnchoredText{.separator = 0, .anchored = true, .skipBlanks = true};
constexpr Options kFreeText{.separator = 0, .skipBlanks = true};

bool extract(const std::string& line, const char* key, std::string& value, const Options& options) {
    KeyValueExtractor extractor;
    return extractor.extractString(line, key, value, options);
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The value begins with `word` (letter case ignored) followed by the end, a blank or a tab.
bool beginsWithWord(const std::string& value, const std::string& word) {
    if (!startsWithNoCase(value, word)) return false;
    char after = charAt(value, word.size());
    return after == 0 || after == ' ' || after == '\t';
}

void logBadSyntax(const std::string& line) { logWrite("ERROR bad syntax (" + line + ")", true); }

// Logged before a file of an include line is opened and after it is closed.
constexpr const char* kSourceEventPrefix = "      - - - - - - - - - - - - - - - - - - ";
void logSourceEvent(const char* event, const std::string& name) {
    // Built in one piece: every file read logs two or three of these lines.
    std::string text;
    text.reserve(std::strlen(kSourceEventPrefix) + std::strlen(event) + name.size() + 2);
    text.append(kSourceEventPrefix).append(event).append("(").append(name).append(")");
    logWrite(text, true);
}

// The file name with its extension replaced by "sqs"; empty for a twin itself.
std::string twinNameOf(const std::string& fileName) {
    if (hasExtension(fileName, "sqs")) return "";
    const size_t slash = fileName.find_last_of("/\\");
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return fileName + ".sqs";
    return fileName.substr(0, dot + 1) + "sqs";
}

// An included file is read as a CSV table when ".csv" stands in its name after the start.
bool isCsvTableName(const std::string& name) {
    const size_t at = lowerCase(name).find(".csv");
    return at != std::string::npos && at > 0;
}

// "sep=%c": the character after "sep=".
bool readSeparatorLine(const std::string& line, char& separator) {
    if (line.size() < 5 || line.compare(0, 4, "sep=") != 0) return false;
    separator = line[4];
    return true;
}

// Whether any open file (or the loaded twin) still holds a line.
bool linesRemain(const ScrambledTextFile& twin, const IncludeFileStack& files) {
    if (twin.mode() == ScrambledTextFile::Mode::kFromTwin) return twin.hasNextLine();
    for (const IncludeFileStack::Frame& frame : files.frames()) {
        const int c = std::fgetc(frame.file);
        if (c == EOF) continue;
        std::ungetc(c, frame.file);
        return true;
    }
    return false;
}

char guessSeparator(const std::string& header) {
    const char found = guessCsvSeparator(header, ",;:");
    return found ? found : ';';
}

// Register definitions check their unit names against the units definitions of the store
// being read; the check is installed only while a definition line is added.
thread_local const MorvexSettings* storeBeingRead = nullptr;

bool isUnitsOfStoreBeingRead(const std::string& name) {
    if (!storeBeingRead) return false;
    const auto& units = storeBeingRead->units;
    return std::any_of(units.begin(), units.end(), [&](const MorvexSettingsUnits& u) { return u.name == name; });
}

int32_t addDefinition(MorvexSettingsRegList& list, const std::string& line, const MorvexSettings& settings) {
    storeBeingRead = &settings;
    setUnitsDefinitionCheck(&isUnitsOfStoreBeingRead);
    const int32_t position = list.addFromLine(line, settings.unitsNames);
    setUnitsDefinitionCheck(nullptr);
    storeBeingRead = nullptr;
    return position;
}

}  // namespace

// What one interpretFile call keeps while it reads.
struct DescriptionReader::FileState {
    IncludeFileStack files{kMaxOpenFiles, true};
    std::vector<int32_t> lineNumbers;  // of the including files
    int32_t lineNumber = 0;
    std::string csvHeader;  // CSV mode while not empty
    char csvSeparator = ';';
    bool separatorGiven = false;  // a twin's "sep=" control line stands right before the header
    std::string twinName;
    ScrambledTextFile twin;

    bool csvMode() const { return !csvHeader.empty(); }
    bool fromTwin() const { return twin.mode() == ScrambledTextFile::Mode::kFromTwin; }
    bool collecting() const { return twin.mode() == ScrambledTextFile::Mode::kCollecting; }
    const std::string& currentName() const {
        static const std::string none;
        return fromTwin() ? twinName : files.top() ? files.top()->name : none;
    }
};

DescriptionReader::DescriptionReader(MorvexSettings& settings, ExpressionItemList& expressions)
    : settings_(settings), expressions_(expressions) {}

void DescriptionReader::stripComment(std::string& line) {
    bool inSingle = false, inDouble = false;
    // Most lines hold no "//" at all: only the quote tracking would be left to do for them.
    const size_t firstSlashes = line.find("//");
    for (size_t at = 0; firstSlashes != std::string::npos && at + 1 < line.size(); ++at) {
        const char c = line[at];
        if (c == '\'') inSingle = !inSingle;
        else if (c == '"') inDouble = !inDouble;
        else if (c == '/' && line[at + 1] == '/' && !inSingle && !inDouble &&
                 (at == 0 || line[at - 1] == ' ' || line[at - 1] == '\t')) {
            line.erase(at);
            break;
        }
    }
    trimTrailingBlanks(line);
}

bool DescriptionReader::logsLines() const { return (settings_.outputOptions & 0x20) == 0; }

// ---- files ----

bool DescriptionReader::interpretFile(const std::string& fileName, const std::vector<std::string>& keys,
                                      bool fullRead) {
    FileState state;
    state.twinName = twinNameOf(fileName);

    // Later "printFont=" and "dialogScript=" lines override these defaults.
    if (!fontDefaultsApplied_) {
        settings_.printFont.interpretProperties("fontHeight=7 fontFamily=MODERN");
        settings_.dialogScript.interpretProperties("fontHeight=14 fontFamily=MODERN");
        fontDefaultsApplied_ = true;
    }

    readError_.clear();
    // A missing file is no error: its twin may stand in, and the caller tells the rest. A
    // name that is there but no file to read (a folder, a FIFO) is an error.
    if (!state.files.push(fileName, false)) {
        if (!state.files.lastMissing()) {
            noteReadError(stripOptionalMarker(fileName) + " not read: " + state.files.lastProblem());
            return false;
        }
        if (state.twinName.empty() || !state.twin.readScrambled(state.twinName)) return false;
        state.twin.setMode(ScrambledTextFile::Mode::kFromTwin);
    } else if (fullRead && !state.twinName.empty()) {
        // Every line of the full read is kept, so that the twin holds the whole settings
        // also when "squashMode=1" stands further down; it is written only when asked.
        state.twin.setMode(ScrambledTextFile::Mode::kCollecting);
    }

    int32_t passes = 0;
    std::string line;  // one buffer for every line
    for (;; ++passes) {
        if (!state.fromTwin() && state.files.depth() == 0) break;
        if (passes >= kMaxPasses) {
            if (linesRemain(state.twin, state.files)) {
                logPrintf("WARN  reading stopped after %d passes, the rest of %s is not read\n", kMaxPasses,
                          state.currentName().c_str());
            }
            break;
        }
        if (!state.twin.readLine(line, state.files.currentFile(), logsLines())) {
            if (state.fromTwin()) break;
            endOfFile(state);
            continue;
        }
        ++state.lineNumber;
        if (state.fromTwin()) {
            if (auto rest = startsWith(line, ":CSVHEADER:")) {
                csvControlLine(state, *rest);
                continue;
            }
        }
        if (!fullRead && state.csvMode()) continue;
        if (!state.csvMode()) stripComment(line);
        trimTrailingBlanks(line);
        if (line.empty()) continue;

        std::string includeName;
        KeyValueExtractor extractor;
        if (parseProperties(extractor, line, "include=", includeName, kFreeText)) {
            if (fullRead || !isCsvTableName(includeName)) openInclude(state, includeName);
            continue;
        }

        if (!fullRead) {
            size_t start = 0;
            skipBlanksAt(line, start);
            const std::string body = line.substr(start);
            if (std::none_of(keys.begin(), keys.end(), [&](const std::string& key) {
                    return startsWithNoCase(body, key).has_value();
                }))
                continue;
        }
        if (state.collecting()) state.twin.collect(line);

        if (state.csvMode()) {
            addCsvRow(state, line);
        } else {
            interpretLine(line, state.currentName(), state.lineNumber);
        }
        PageDescription* page = settings_.currentPage;
        if (page && !page->elements.empty() && page->elements.back()->sourceLine == 0) {
            page->elements.back()->sourceLine = state.lineNumber;
            page->elements.back()->sourceFile = state.currentName();
        }
    }
    if (state.files.depth() > 0) state.files.closeFiles();

    if (state.collecting() && settings_.squashMode == 1) state.twin.writeScrambled(state.twinName);
    state.twin.dropLines();
    return true;
}

bool DescriptionReader::openInclude(FileState& state, const std::string& name) {
    logSourceEvent("opening", name);
    if (state.files.isFull()) {
        logPrintf("WARN  too deep include file %s not read: %d files are open\n", name.c_str(), kMaxOpenFiles);
        return false;
    }
    if (state.files.isOpen(name)) {
        // A file that includes itself, directly or further down, could only repeat its lines.
        logPrintf("WARN  include file %s not read: it is already open\n", name.c_str());
        return false;
    }
    // An include the settings cannot do without is an error; one marked "<optional>" may be
    // missing, but a name that is there and cannot be read (a folder, a FIFO, a file over the
    // bound) is an error as well.
    FILE* before = state.files.currentFile();
    if (state.files.push(name, false) == before) {
        bool optional = false;
        const std::string bare = stripOptionalMarker(name, &optional);
        if (!optional || !state.files.lastMissing()) {
            noteReadError(state.currentName() + " line " + std::to_string(state.lineNumber) + ": include " + bare +
                          " not read: " + state.files.lastProblem());
        }
        return false;
    }
    state.lineNumbers.push_back(state.lineNumber);
    state.lineNumber = 0;
    if (isCsvTableName(name)) readCsvHeader(state);
    return true;
}

void DescriptionReader::noteReadError(const std::string& text) {
    logPrintf("ERROR %s\n", text.c_str());
    if (readError_.empty()) readError_ = text;
}

void DescriptionReader::readCsvHeader(FileState& state) {
    std::string header;
    if (!readLine(header, state.files.currentFile(), logsLines())) return;
    ++state.lineNumber;
    if (state.collecting()) state.twin.collect(":CSVHEADER:" + header);
    char separator = 0;
    if (readSeparatorLine(header, separator)) {
        if (!readLine(header, state.files.currentFile(), logsLines())) header.clear();
        else ++state.lineNumber;
        if (state.collecting()) state.twin.collect(":CSVHEADER:" + header);
    } else {
        separator = guessSeparator(header);
    }
    useCsvHeader(state, header, separator, state.currentName());
}

void DescriptionReader::csvControlLine(FileState& state, const std::string& rest) {
    char separator = 0;
    if (readSeparatorLine(rest, separator)) {
        state.csvSeparator = separator;
        state.separatorGiven = true;
        state.csvHeader.clear();
        return;
    }
    if (rest.empty()) {
        state.csvHeader.clear();
        state.separatorGiven = false;
        return;
    }
    // Without a "sep=" line the separator is guessed from the header, as the file read did.
    useCsvHeader(state, rest, state.separatorGiven ? state.csvSeparator : guessSeparator(rest), state.twinName);
    state.separatorGiven = false;
}

void DescriptionReader::useCsvHeader(FileState& state, const std::string& header, char separator,
                                     const std::string& fileName) {
    state.csvHeader = header;
    state.csvSeparator = separator;
    if (!header.empty()) mapCSVHeaderLine(header, separator, fileName);
}

void mapCSVHeaderLine(const std::string& header, char separator, const std::string& fileName) {
    const std::vector<std::string> titles = splitQuoted(header, std::string(1, separator));
    for (size_t column = 0; column < titles.size(); ++column) {
        const std::string& title = titles[column];
        if (!isPropertyName(title)) {
            logWrite("ERROR CSV header column title (" + title + ") is not knonwn, file=" + fileName +
                         ", column=" + std::to_string(column + 1),
                     true);
        }
        for (size_t first = 0; first < column; ++first) {
            if (!equalsNoCase(titles[first], title)) continue;
            logWrite("ERROR CSV header column title (" + title + ") appears more than once, file=" + fileName +
                         ", columns=" + std::to_string(first + 1) + " " + std::to_string(column + 1),
                     true);
            break;
        }
    }
}

void DescriptionReader::addCsvRow(FileState& state, const std::string& row) {
    PageDescription* page = settings_.currentPage;
    if (!page) {
        logPrintf("WARN  CSV row not read, no page is selected: file=%s, line=%d\n", state.currentName().c_str(),
                  state.lineNumber);
        return;
    }
    MorvexSettingsGUIElement* element =
        page->addItemElement(MorvexSettingsGUIElement::kindOfCSVLine(state.csvHeader, row, state.csvSeparator));
    element->sourceFile = state.currentName();
    element->sourceLine = state.lineNumber;
    element->interpretCSVLine(state.csvHeader, row, state.csvSeparator);
    switch (element->kind) {
    case kKindNotebook:
        page->notebookImage = element->image;
        break;
    case kKindBackground:
        page->backgroundImage = element->image;
        break;
    case kKindBitList:
        // The same bit-list text a "GUIitem=bitList" line records; a row that gives
        // nothing records none.
        if (!element->empty) {
            std::string text;
            expandBitListItem(*element, text);
            if (!text.empty()) page->addBitListText(text.substr(1), element);
        }
        break;
    default:
        break;
    }
}

void DescriptionReader::endOfFile(FileState& state) {
    logSourceEvent("closing", state.currentName());
    state.files.pop();
    if (state.files.depth() > 0) {
        logSourceEvent("returning to", state.currentName());
        if (!state.lineNumbers.empty()) {
            state.lineNumber = state.lineNumbers.back();
            state.lineNumbers.pop_back();
        }
    }
    state.csvHeader.clear();
    if (state.collecting()) state.twin.collect(":CSVHEADER:");
}

// ---- statements ----

bool DescriptionReader::interpretLine(const std::string& line, const std::string& fileName, int32_t lineNumber) {
    if (line.empty() || line.starts_with("//")) return true;
    // The keys the line may hold, found in one pass: no other key is searched for.
    const WordStartKeys keys(line);
    std::string value;
    const auto has = [&](const char* key, const Options& options) {
        return keys.mayHold(key) && extract(line, key, value, options);
    };
    if (has("GUI=", kAnchoredText)) return selectPage(line);
    if (has("GUIpara=", kRestVerbatim)) return describeLook(value, fileName, lineNumber) || (logBadSyntax(line), false);
    if (settings_.currentPage) {
        if (has("GUIitem=", kRestVerbatim)) {
            return addPageItem(value, fileName, lineNumber) || (logBadSyntax(line), false);
        }
        if (has("GUIfont=", kRestVerbatim)) {
            settings_.currentPage->look.interpretProperties(value);
            return true;
        }
    }
    if (addToList(line, keys)) return true;
    if (has("variable=", kRestVerbatim)) {
        addVariable(value);
        return true;
    }
    if (has("translation=", kRestVerbatim)) {
        addTranslation(value);
        return true;
    }
    return settings_.readTypedSettings(line, keys);
}

bool DescriptionReader::selectPage(const std::string& line) {
    std::string name;
    extract(line, "GUI=", name, kAnchoredText);
    std::string condition;
    if (extract(line, "condition=", condition, kFreeText)) {
        const char quote = charAt(condition, 0);
        if ((quote == '"' || quote == '\'') && condition.size() >= 2 && condition.back() == quote &&
            condition.find(quote, 1) == condition.size() - 1) {
            condition = condition.substr(1, condition.size() - 2);
        }
        // The page name ends where "condition=" begins.
        for (size_t at = name.find("condition="); at != std::string::npos; at = name.find("condition=", at + 1)) {
            if (at == 0 || name[at - 1] == ' ' || name[at - 1] == '\t') {
                name.erase(at);
                break;
            }
        }
        trimTrailingBlanks(name);
        name = "condition" + std::to_string(++conditionedPages_) + "-" + name;
    } else {
        condition.clear();
    }

    settings_.currentPage = name.empty() ? nullptr : settings_.fixedPage(name);
    if (!name.empty() && !settings_.currentPage) {
        DescribedPage* page = nullptr;
        if (condition.empty()) page = settings_.findGUIPage(name);
        if (!page) page = settings_.newGUIPage(name);
        settings_.currentPage = &page->description;
        if (!condition.empty()) {
            page->conditionText = condition;
            page->conditionIndex = expressions_.addStatementWithSource(condition, "page condition " + name);
            page->conditionEvaluated = false;
        }
    }
    if (!settings_.currentPage) {
        logBadSyntax(line);
        return false;
    }
    auto& order = settings_.definedPageOrder;
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
    return true;
}

bool DescriptionReader::describeLook(const std::string& value, const std::string& fileName, int32_t lineNumber) {
    size_t nameLength = 0;
    MorvexSettingsGUIElement* look = settings_.lookForParaValue(value, &nameLength);
    if (!look) return false;
    look->interpretProperties(value.substr(nameLength));
    if (look->sourceLine == 0 && look->sourceFile.empty()) {
        look->sourceFile = fileName;
        look->sourceLine = lineNumber;
    }
    return true;
}

bool DescriptionReader::addPageItem(const std::string& value, const std::string& fileName, int32_t lineNumber) {
    PageDescription& page = *settings_.currentPage;
    if (beginsWithWord(value, "notebook")) {
        addImageItem(value, kKindNotebook, true);
        return true;
    }
    if (beginsWithWord(value, "background")) {
        addImageItem(value, kKindBackground, false);
        return true;
    }
    std::string label;
    const bool emptyLabel = extract(value, "label=", label, Options{.separator = ' '}) && label.empty();
    // Only a static text with an empty label changes the prototype; reading the line on its
    // own (without the prototype) tells its kind, and is skipped for every other line.
    if (emptyLabel && MorvexSettingsGUIElement(value).kind == kKindStaticText) page.staticTextPrototype.reset();

    MorvexSettingsGUIElement* element = page.addItemElement(MorvexSettingsGUIElement::kindOfText(value));
    // The element's log lines name where it came from.
    element->sourceFile = fileName;
    element->sourceLine = lineNumber;
    element->interpretProperties(value, page.staticTextPrototype.get());
    element->sourceFile = fileName;  // a prototype brings its own origin
    element->sourceLine = lineNumber;
    // "bitList" is no keyword of the property reader: the statement gives the kind.
    const bool bitList = beginsWithWord(value, "bitList");
    if (bitList && element->kind == kKindNone) {
        element->kind = kKindBitList;
        element->empty = value.find_first_not_of(" \t", 7) == std::string::npos;
    }
    if (element->kind == kKindStaticText && emptyLabel) {
        page.staticTextPrototype = std::make_unique<MorvexSettingsGUIElement>(*element);
    }
    if (element->kind == kKindBitList) {
        std::string text;
        KeyValueExtractor extractor;
        extractor.setQuotePairs(true);  // a quoted title stays in the text with its quotes
        extractor.extractString(value, "bitList", text, kFreeText);
        // An empty bit-list text starts the page's bit lists afresh.
        if (text.empty()) {
            page.bitListTexts.clear();
            page.bitListElements.clear();
        } else {
            page.addBitListText(text, element);
        }
    }
    return true;
}

void DescriptionReader::addImageItem(const std::string& value, int32_t kind, bool needsImage) {
    PageDescription& page = *settings_.currentPage;
    std::string image;
    const bool hasImage = extract(value, "image=", image, kFreeText);
    if (!hasImage && needsImage) return;
    if (hasImage) (kind == kKindNotebook ? page.notebookImage : page.backgroundImage) = image;
    for (auto& element : page.elements) {
        if (element->kind == kind && !element->used) {
            element->interpretProperties(value);
            return;
        }
    }
    MorvexSettingsGUIElement* added = page.addElement(MorvexSettingsGUIElement(value, page.staticTextPrototype.get()));
    added->kind = kind;
}

bool DescriptionReader::addToList(const std::string& line, const WordStartKeys& keys) {
    std::string value;
    if (keys.mayHold("regid=") && extract(line, "regid=", value, kRestVerbatim)) {
        addDefinition(settings_.regList, line, settings_);
        return true;
    }
    if (keys.mayHold("units=") && extract(line, "units=", value, kRestVerbatim)) {
        settings_.units.emplace_back(line);
        return true;
    }
    struct DropDown {
        const char* key;
        MorvexSettingsRegList& list;
    };
    const DropDown dropDowns[] = {
        {"sharedDropDown=", settings_.sharedDropDownList},
        {"extraOsciDropDown=", settings_.extraOsciDropDownList},
        {"extraTrackDropDown=", settings_.extraTrackDropDownList},
    };
    for (const DropDown& dropDown : dropDowns) {
        if (keys.mayHold(dropDown.key) && extract(line, dropDown.key, value, kRestVerbatim)) {
            addDefinition(dropDown.list, value, settings_);
            return true;
        }
    }
    return false;
}

void DescriptionReader::addVariable(const std::string& value) {
    const int32_t index = expressions_.addStatementWithSource(value, "settings variable=");
    if (index >= 0) expressions_.evaluateDouble(index, 0.0, true);
}

void DescriptionReader::addTranslation(const std::string& value) {
    const std::vector<std::string> parts = splitQuoted(value, "=");
    if (parts.size() == 2) {
        settings_.translations[parts[0]] = parts[1];
    } else {
        logWrite("WARN  translation not stored, text=translation expected (" + value + ")", true);
    }
}

void DescriptionReader::interpretBuiltInLines() {
    for (const std::string& line : MorvexSettings::builtInDescriptionLines()) interpretLine(line, "", 0);
    settings_.definedPageOrder.clear();
}

DescriptionReader& getDescriptionReader() {
    static DescriptionReader& reader = [] () -> DescriptionReader& {
        static DescriptionReader instance(getMorvexSettings(), getGlobalExpressionItemList());
        instance.interpretBuiltInLines();
        useSettingsForUiTexts(getMorvexSettings());
        return instance;
    }();
    return reader;
}
