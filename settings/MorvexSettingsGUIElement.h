#pragma once
// One item of a page description (a static text, a register field, a button, a picture, an
// evaluated condition, ...) and the default look of a widget kind: the settings store keeps
// one record per "GUIpara=" kind, the element lists of the pages hold one per "GUIitem="
// line or CSV row. The record holds what the description says, where it came from, its
// derived bit field and font record, and (once widgets exist) non-owning links to the
// windows that show it. It reads "GUIitem=" texts and CSV rows and prints itself back in
// both forms (printLine, printCSV) for the override log and the include dumps. No toolkit
// types: windows are forward-declared, fonts are built by the widgets from FontSpec.

#include "drive/Regid.h"
#include "drive/UnitsSelection.h"
#include "settings/BitField.h"
#include "settings/Colour.h"
#include "settings/LabelUnitLayout.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Element kinds; the keywords are those of kindFromName / kindName.
enum ElementKind : int32_t {
    kKindNone = 0,
    kKindNotebook = 1,
    kKindBackground = 2,
    kKindBitList = 3,
    kKindStaticText = 4,
    kKindStaticBox = 5,
    kKindButton = 6,
    kKindEditWriteRead = 7,
    kKindEditRead = 8,
    kKindEditWrite = 9,
    kKindEditBinary = 10,
    kKindDropDown = 11,
    kKindScope = 12,
    kKindEditOther = 13,
    kKindEditGroup = 14,
    kKindEditGroup1 = 15,
    kKindCheckBox = 16,
    kKindInfoBinary = 17,
    kKindInfoImage = 18,
    kKindGauge = 19,
    kKindEvaluate = 20,
    kKindButtonColour = 21,
    kKindPanel = 22,
    kKindLine = 23,
    kKindEllipse = 24,
};

// The kind of a keyword, letter case ignored; 0 for a name not in the table.
int32_t elementKindFromName(const std::string& name);
// The first keyword of a kind; "???" for a number not in the table.
std::string elementKindName(int32_t kind);

// Position, size and step of an element; -2 means not given.
struct ElementGeometry {
    static constexpr int32_t kNotGiven = -2;
    int32_t x = kNotGiven, y = kNotGiven;
    int32_t w = kNotGiven, h = kNotGiven;
    int32_t dx = kNotGiven, dy = kNotGiven;
    bool operator==(const ElementGeometry&) const = default;
};

// The font an element asks for; the widgets build the toolkit font from it.
struct FontSpec {
    static constexpr int32_t kFamilyDefault = 70;  // 70 DEFAULT .. 76 TELETYPE
    int32_t height = -1;  // -1: not given; pixels unless heightInPoints
    int32_t width = 0;
    int32_t gap = -99;    // -99: not given
    int32_t weight = 0;   // 0 not given, -1 light, 1 bold, other normal
    std::string name;     // face name
    std::string desc;     // native font description; wins over everything else
    int32_t family = kFamilyDefault;
    bool heightInPoints = false;
    bool operator==(const FontSpec&) const = default;
};

// The family number of a name ("DEFAULT", "DECORATIVE", "ROMAN", "SCRIPT", "SWISS",
// "MODERN", "TELETYPE", letter case ignored); 70 for any other name.
int32_t fontFamilyFromName(const std::string& name);

// Text helpers of element values.
// A blank or tab outside double quotes.
bool hasUnquotedBlank(const std::string& text);
// The text in double quotes when it has an unquoted blank, else as it is.
std::string quoteIfBlank(const std::string& text);
// "[x]" becomes "x" (texts of at least two characters only).
std::string stripBrackets(std::string_view text);

// The open and close texts for a quote character: '"' and '\'' close with themselves,
// "(", "[" and "{" with their closing bracket; 0 gives nothing; any other character opens
// with itself and closes with nothing.
struct QuotePair {
    explicit QuotePair(char quote);
    std::string open, close;
};

// A show, enable or trigger condition of an element: the property text and, once the page
// registered it, the index of its item in the global expression list.
struct ElementExpression {
    bool evaluated = false;
    std::string text;
    int32_t index = -1;  // -1: no expression
    bool lastValue = false;

    // False without a usable item; otherwise evaluates it as a bool and answers true on the
    // first evaluation and whenever the value changed. An expression that fails to evaluate
    // changes nothing (before its first value it counts as true).
    bool evaluate();
    bool operator==(const ElementExpression&) const = default;
};

// What the widgets built from FontSpec (the toolkit's font); owned by a FontRecord.
class BuiltFont {
public:
    virtual ~BuiltFont() = default;
    virtual std::unique_ptr<BuiltFont> clone() const = 0;
};

// The font of one element: the FontSpec it was made from, its pixel height and scaled height,
// and the toolkit font the widgets attach. Rebuilt only when the element's FontSpec changes.
struct FontRecord {
    FontSpec spec;
    bool ownFont = false;      // a face name, family or native description is given
    int32_t height = 0;        // pixels as built (0: not given)
    int32_t scaledHeight = 0;  // after setScale
    bool set = false;
    std::unique_ptr<BuiltFont> font;
    std::unique_ptr<BuiltFont> scaledFont;

    FontRecord() = default;
    explicit FontRecord(const FontSpec& fontSpec);
    FontRecord(const FontRecord& other);
    FontRecord& operator=(const FontRecord& other);
    // Scaled height = height x factor (truncated), one less when `reduce` is on and the
    // result differs from the height.
    void setScale(double factor, bool reduce);
};

// A member that copies of its element do not take: links to windows and to other elements
// belong to the one element the widgets were made for.
template <typename T>
struct NotCopied {
    T value{};
    NotCopied() = default;
    NotCopied(const NotCopied&) {}
    NotCopied& operator=(const NotCopied& other) {
        if (this != &other) value = T{};
        return *this;
    }
};

// A member owned by its element; copies get their own copy, never a shared one.
template <typename T>
struct OwnedCopy {
    std::unique_ptr<T> value;
    OwnedCopy() = default;
    OwnedCopy(const OwnedCopy& other) : value(other.value ? std::make_unique<T>(*other.value) : nullptr) {}
    OwnedCopy& operator=(const OwnedCopy& other) {
        if (this != &other) value = other.value ? std::make_unique<T>(*other.value) : nullptr;
        return *this;
    }
    T* get() const { return value.get(); }
    explicit operator bool() const { return value != nullptr; }
    T* operator->() const { return value.get(); }
    T& operator*() const { return *value; }
};

// Windows and widget parts an element links to once created; defined by the widgets.
class wxWindow;
class PanelActionWidget;
class AnAusAnzeigeList;
struct ElementLabels;
class ElementImage;
class WidgetCommonStuff;
class RegistersInfo;

class MorvexSettingsGUIElement {
public:
    static constexpr const char* kStaticTextStyle = "wxST_NO_AUTORESIZE+wxNO_BORDER";

    // The defaults below and what reading an empty property text derives from them.
    MorvexSettingsGUIElement() { rebuildDerived(); }
    // Defaults, then interpretProperties(text, prototype).
    explicit MorvexSettingsGUIElement(const std::string& text, const MorvexSettingsGUIElement* prototype = nullptr);
    // Copies take every field, their own copies of the bit field and font record, and none of
    // the links to windows, children or the parent element.
    MorvexSettingsGUIElement(const MorvexSettingsGUIElement&) = default;
    MorvexSettingsGUIElement& operator=(const MorvexSettingsGUIElement&) = default;
    void copyFrom(const MorvexSettingsGUIElement& other) { *this = other; }

    // Reads a "GUIitem=" property text: the kind keyword at its start, then every property
    // present. With a prototype of the same kind the element first takes the prototype's
    // fields. Problems are logged; the element keeps what was read.
    void interpretProperties(const std::string& text, const MorvexSettingsGUIElement* prototype = nullptr);
    // One row of an included CSV table under its column titles.
    void interpretCSVLine(const std::string& titles, const std::string& line, char separator);
    // The kind a property text or a CSV row gives (its kind keyword, its "item" cell), read
    // without its other properties.
    static int32_t kindOfText(const std::string& text);
    static int32_t kindOfCSVLine(const std::string& titles, const std::string& line, char separator);
    // One property by its name (letter case ignored); false for a name that is not one.
    bool interpretProperty(const std::string& name, const std::string& value);
    // The bit field from bit/bits or bitNums (bit 0..31 and bit + bits <= 32, else an ERROR
    // line and none) and the font record when the FontSpec changed (none for the default font).
    void rebuildDerived();

    // One property's value behind `prefix`; empty (or the prefix alone with printAll) when
    // the element holds nothing to write for it. `numberQuote` quotes texts that begin like
    // numbers, and pairs.
    std::string printProperty(const std::string& name, const std::string& prefix, bool printAll, char separator,
                              char pairSeparator, char numberQuote) const;
    // The property-text form "name=value name=value ..." (empty names: every property).
    std::string printLine(const std::string& names = {}) const;
    // One CSV row under csvHeaderWithSeparator(names, separator).
    std::string printCSV(const std::string& names, char separator) const;
    static std::string csvHeaderWithSeparator(const std::string& names, char separator);

    // "file <name> line <n> <kind> regid <list>", the parts switched on.
    std::string sourceLocation(bool withFile = true, bool withLine = true, bool withKind = true,
                               bool withRegids = true) const;
    // "item=<location>, parent=<parent location without file>" for warnings.
    std::string parentPairText() const;

    bool hasPosition() const;
    bool hasSize() const;
    bool isInputElement() const;
    // One of the regids has a definition not available at `info`'s firmware, or names a
    // high half its 16-bit register does not have.
    bool hasUnavailableRegister(const RegistersInfo& info) const;
    // Sets `used`, first handing the element to the include-dump writer when asked.
    void markUsed(bool dump);
    using IncludeDumpWriter = void (*)(const MorvexSettingsGUIElement& element);
    static void setIncludeDumpWriter(IncludeDumpWriter writer);
    // Checks an "action=" text as it is read and logs what it rejects; the action language
    // sits above this layer, so the program installs it at start-up (none: not checked).
    using ActionVerifier = bool (*)(const std::string& action);
    static void setActionVerifier(ActionVerifier verifier);

    // Pixel width and absolute height of the font, 0, 0 without a font record.
    void getFontSize(int32_t& width, int32_t& height) const;
    void setScale(double scaleY);

    // ---- what the description says ----
    ElementGeometry geometry;
    std::string url, command, script, action;  // what a click does
    FontSpec font;
    bool used = false;
    std::string sourceFile;
    int32_t sourceLine = 0;
    bool fromCSV = false;
    std::string sourceText;
    int32_t kind = kKindNone;
    std::string parent;
    std::string label;
    Colour descColour, unitsColour, colourText, colourBack;
    RegidList regids;
    int32_t border = 0;
    std::string image;
    std::string imageOff;
    bool onTop = true;
    bool isCaption = false;
    bool isUnit = false;
    bool isSigned = true;
    LabelUnitLayout layout;
    std::string tooltip;
    int32_t expand[2] = {0, 0};
    std::string descText;
    std::string style;
    bool empty = false;  // nothing but the kind was given
    bool raiseWhenShown = true;
    ElementExpression visible;
    ElementExpression enable;
    std::string floatdivisor;
    std::string decimals;
    std::string percent100 = "0";
    int32_t isHex = 0;
    std::string textOn = "on";
    std::string textOff = "off";
    int32_t bit = 0;
    bool invert = false;
    std::string format;
    int32_t bits = 0;
    std::string bitNums;
    std::string condition;
    std::string expression;
    int32_t clickable = 0;
    std::string where;
    std::string popup;
    UnitsSelection units;
    ElementExpression conditionExpression;
    bool visibilityPending = false;
    int32_t evalCounter = 0;
    int32_t oneIn = 0;
    int32_t inFieldUnits = 1;
    int32_t refreshCountdown = 0;

    // ---- derived, owned ----
    OwnedCopy<BitField> bitField;
    OwnedCopy<FontRecord> fontRecord;

    // ---- links, never copied ----
    NotCopied<PanelActionWidget*> actionPanel;
    NotCopied<AnAusAnzeigeList*> ledList;
    NotCopied<ElementLabels*> labels;
    NotCopied<wxWindow*> widget;
    NotCopied<ElementImage*> imageRecord;
    NotCopied<void*> movablePart;
    NotCopied<MorvexSettingsGUIElement*> parentElement;
    NotCopied<std::vector<MorvexSettingsGUIElement*>> children;
    NotCopied<WidgetCommonStuff*> commonStuff;
};
