#pragma once
// One item of a page description (a static text, a register field, a button, a picture, an
// evaluated condition, ...) and the default look of a widget kind: the settings store keeps
// one record per "GUIpara=" kind, the element lists of the pages hold one per "GUIitem="
// line. This record holds what the description says, as data: the widgets build their
// fonts, colours and bit fields from it when they are created.

#include "drive/Regid.h"
#include "settings/Colour.h"
#include "settings/LabelUnitLayout.h"

#include <cstdint>
#include <string>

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

class MorvexSettingsGUIElement {
public:
    MorvexSettingsGUIElement() = default;
    // Defaults, then interpretProperties(text, prototype).
    explicit MorvexSettingsGUIElement(const std::string& text, const MorvexSettingsGUIElement* prototype = nullptr);

    // Reads a "GUIitem=" property text: the kind keyword at its start, then every property
    // present. With a prototype of the same kind the element first takes the prototype's
    // fields. Problems inside the text are logged; the element keeps what was read.
    void interpretProperties(const std::string& text, const MorvexSettingsGUIElement* prototype = nullptr);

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
    std::string visible;
    std::string enable;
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
    int32_t oneIn = 0;
    int32_t inFieldUnits = 1;

    static constexpr const char* kStaticTextStyle = "wxST_NO_AUTORESIZE+wxNO_BORDER";
};
