#pragma once
// Reads the description language into a settings store: interpretFile follows a file with
// its "include=" files and CSV tables (or its scrambled twin when the file is missing),
// strips comments and hands every line to interpretLine, which interprets one statement:
// page selection ("GUI="), looks ("GUIpara="), page elements ("GUIitem="), fonts
// ("GUIfont="), register definitions, units, drop-down lists, variables, translations and
// the typed settings. Start-up reads "settings.txt" twice through the process-wide reader:
// a pre-read limited to a few keys, then the full read. Problems are logged with the file
// and line, never shown; reading goes on with the next line.

#include <cstdint>
#include <string>
#include <vector>

class WordStartKeys;
class ExpressionItemList;
class MorvexSettings;
class MorvexSettingsGUIElement;
struct PageDescription;

class DescriptionReader {
public:
    static constexpr int32_t kMaxOpenFiles = 10;
    static constexpr int32_t kMaxPasses = 10000;

    // Page conditions and "variable=" lines go to `expressions`.
    DescriptionReader(MorvexSettings& settings, ExpressionItemList& expressions);
    DescriptionReader(const DescriptionReader&) = delete;
    DescriptionReader& operator=(const DescriptionReader&) = delete;

    // Reads `fileName` (or its twin "<name>.sqs" when the file cannot be opened). A pre-read
    // (`fullRead` false) interprets only the lines that begin with one of `keys` (letter case
    // ignored) and opens no CSV table; the full read passes an empty list. With
    // "squashMode=1" the full read writes the twin. False when neither could be read.
    bool interpretFile(const std::string& fileName, const std::vector<std::string>& keys, bool fullRead);
    // The first file the last interpretFile could not read although it had to: an include
    // not marked "<optional>" that is missing or no readable file, or the file itself when it
    // exists but is no readable file. Empty when every such file was read. The text names the
    // file and says why; it was also logged as an "ERROR" line.
    const std::string& readError() const { return readError_; }
    // Interprets one line; false (and "ERROR bad syntax (<line>)" logged) when it is no
    // statement and holds no typed setting.
    bool interpretLine(const std::string& line, const std::string& fileName, int32_t lineNumber);
    // The lines with which the store's construction describes the Feedback page; afterwards
    // the Home page is selected and the defined page order is empty.
    void interpretBuiltInLines();

    // Cuts the line at "//" standing first or after a blank or tab, outside single and
    // double quotes, then removes trailing blanks and tabs.
    static void stripComment(std::string& line);

private:
    struct FileState;

    bool selectPage(const std::string& line);
    bool describeLook(const std::string& line, const std::string& fileName, int32_t lineNumber);
    bool addPageItem(const std::string& value, const std::string& fileName, int32_t lineNumber);
    void addImageItem(const std::string& value, int32_t kind, bool needsImage);
    bool addToList(const std::string& line, const WordStartKeys& keys);
    void addVariable(const std::string& value);
    void addTranslation(const std::string& value);

    bool openInclude(FileState& state, const std::string& name);
    void noteReadError(const std::string& text);
    void readCsvHeader(FileState& state);
    void csvControlLine(FileState& state, const std::string& rest);
    void useCsvHeader(FileState& state, const std::string& header, char separator, const std::string& fileName);
    void addCsvRow(FileState& state, const std::string& row);
    void endOfFile(FileState& state);
    // Each line read is logged unless "outputOptions=" has 0x20 (also when set on the way).
    bool logsLines() const;

    MorvexSettings& settings_;
    ExpressionItemList& expressions_;
    int32_t conditionedPages_ = 0;  // numbers the names of conditioned pages for the run
    bool fontDefaultsApplied_ = false;
    std::string readError_;
};

// The reader of the process-wide store (getMorvexSettings) and the global expression list.
// Its first use runs the store's built-in lines and makes the store the source of UI-text
// translation and of the message level (useSettingsForUiTexts).
DescriptionReader& getDescriptionReader();

// Logs "ERROR CSV header column title (...) ..." for every title of `header` that is no
// property name or that occurs again further right. The header is used as it is.
void mapCSVHeaderLine(const std::string& header, char separator, const std::string& fileName);
