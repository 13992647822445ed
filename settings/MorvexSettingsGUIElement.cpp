#include "settings/MorvexSettingsGUIElement.h"

#include "core/KeyValueExtractor.h"
#include "core/TextFunctions.h"
#include "drive/RegidText.h"
#include "settings/PropertyTokenizer.h"

#include <algorithm>
#include <string_view>

namespace {

struct KindName {
    int32_t kind;
    const char* name;
};

// Lookups in both directions go through this table in order.
constexpr KindName kKindNames[] = {
    {0, "none"},          {1, "notebook"},      {2, "background"},  {3, "bitList"},       {4, "staticText"},
    {5, "staticBox"},     {6, "button"},        {7, "editWriteRead"}, {7, "editReadWrite"}, {8, "editRead"},
    {9, "editWrite"},     {10, "editBinary"},   {11, "dropDown"},   {12, "scope"},        {13, "editOther"},
    {14, "editGroup"},    {15, "editGroup1"},   {16, "checkBox"},   {17, "infoBinary"},   {18, "infoImage"},
    {19, "gauge"},        {20, "evaluate"},     {21, "buttonColour"}, {22, "panel"},      {23, "line"},
    {24, "ellipse"},
};

// The keywords a property text may begin with, in the order they are tried: a keyword
// matches when the text begins with it, so "buttonColour" is read as "button".
constexpr KindName kLeadingKeywords[] = {
    {4, "staticText"},  {5, "staticBox"}, {6, "button"},     {7, "editWriteRead"}, {7, "editReadWrite"},
    {8, "editRead"},    {9, "editWrite"}, {10, "editBinary"}, {11, "dropDown"},    {12, "scope"},
    {13, "editOther"},  {15, "editGroup1"}, {14, "editGroup"}, {16, "checkBox"},   {17, "infoBinary"},
    {18, "infoImage"},  {19, "gauge"},    {20, "evaluate"},  {21, "buttonColour"}, {22, "panel"},
    {23, "line"},       {24, "ellipse"},
};

constexpr const char* kFontFamilies[] = {"DEFAULT", "DECORATIVE", "ROMAN", "SCRIPT", "SWISS", "MODERN", "TELETYPE"};

}  // namespace

int32_t elementKindFromName(const std::string& name) {
    for (const KindName& entry : kKindNames) {
        if (equalsNoCase(name, entry.name)) return entry.kind;
    }
    return kKindNone;
}

std::string elementKindName(int32_t kind) {
    for (const KindName& entry : kKindNames) {
        if (entry.kind == kind) return entry.name;
    }
    return "???";
}

int32_t fontFamilyFromName(const std::string& name) {
    for (int32_t i = 0; i < int32_t(std::size(kFontFamilies)); ++i) {
        if (equalsNoCase(name, kFontFamilies[i])) return FontSpec::kFamilyDefault + i;
    }
    return FontSpec::kFamilyDefault;
}

MorvexSettingsGUIElement::MorvexSettingsGUIElement(const std::string& text, const MorvexSettingsGUIElement* prototype) {
    interpretProperties(text, prototype);
}

void MorvexSettingsGUIElement::interpretProperties(const std::string& text, const MorvexSettingsGUIElement* prototype) {
    size_t start = text.find_first_not_of(" \t");
    std::string_view rest = start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
    for (const KindName& keyword : kLeadingKeywords) {
        if (!rest.starts_with(keyword.name)) continue;
        kind = keyword.kind;
        if (kind == kKindStaticText) style = kStaticTextStyle;
        if (kind == kKindEditBinary) bits = 1;
        std::string_view after = rest.substr(std::string_view(keyword.name).size());
        empty = after.find_first_not_of(" \t") == std::string_view::npos;
        break;
    }
    if (prototype && prototype != this && prototype->kind == kind) *this = *prototype;

    sourceText = text;
    expandLayoutShorthand(text, layout);
    if (kind == kKindEditGroup || kind == kKindEditGroup1) label = layout.name;

    KeyValueExtractor extractor;
    const KeyValueExtractor::Options word{.separator = ' '};
    const KeyValueExtractor::Options wholeRest{.separator = 0};
    std::string familyName;

    parseProperties(extractor, text, "parent=", parent, wholeRest);
    parseColour(extractor, text, "descColour=", descColour);
    parseColour(extractor, text, "unitsColour=", unitsColour);
    parseColour(extractor, text, "colourText=", colourText);
    parseColour(extractor, text, "colourFore=", colourText);
    parseColour(extractor, text, "colourBack=", colourBack);
    parseProperties(extractor, text, "fontName=", font.name, wholeRest);
    parseProperties(extractor, text, "fontDesc=", font.desc, wholeRest);
    if (parseProperties(extractor, text, "fontFamily=", familyName, wholeRest)) {
        font.family = fontFamilyFromName(familyName);
    }
    extractor.extractInt(text, "fontHeight=", font.height);
    extractor.extractInt(text, "fontWidth=", font.width);
    extractor.extractInt(text, "fontGap=", font.gap);
    extractor.extractInt(text, "fontWeight=", font.weight);
    extractRegidList(extractor, text, "regid=", regids);
    extractor.extractInt(text, "border=", border);
    parseProperties(extractor, text, "label=", label, word);
    parseProperties(extractor, text, "title=", label, word);
    parseProperties(extractor, text, "URL=", url, word);
    parseProperties(extractor, text, "command=", command, word);
    parseProperties(extractor, text, "script=", script, word);
    parseProperties(extractor, text, "action=", action, word);
    parseProperties(extractor, text, "image=", image, word);
    parseProperties(extractor, text, "imageOn=", image, word);
    parseProperties(extractor, text, "imageOff=", imageOff, word);
    extractor.extractBool(text, "onTop=", onTop);
    extractor.extractBool(text, "isCaption=", isCaption);
    extractor.extractBool(text, "isUnit=", isUnit);
    extractor.extractBool(text, "isSigned=", isSigned);
    parseProperties(extractor, text, "tooltip=", tooltip, word);
    extractor.extract2Ints(text, "expand=", expand[0], expand[1]);
    parseProperties(extractor, text, "descText=", descText, word);
    parseProperties(extractor, text, "style=", style, wholeRest);
    parseProperties(extractor, text, "decimals=", decimals, word);
    parseProperties(extractor, text, "floatdivisor=", floatdivisor, word);
    parseProperties(extractor, text, "divisor=", floatdivisor, word);
    parseProperties(extractor, text, "percent100=", percent100, word);
    extractor.extractInt(text, "isHex=", isHex);
    extractor.extractInt(text, "bit=", bit);
    extractor.extractBool(text, "invert=", invert);
    parseProperties(extractor, text, "textOn=", textOn, word);
    parseProperties(extractor, text, "textOff=", textOff, word);
    extractor.extractInt(text, "bits=", bits);
    parseProperties(extractor, text, "item=", label, word);
    parseProperties(extractor, text, "format=", format, word);
    parseProperties(extractor, text, "condition=", condition, word);
    parseProperties(extractor, text, "expression=", expression, word);
    parseProperties(extractor, text, "visible=", visible, word);
    parseProperties(extractor, text, "bitNums=", bitNums, word);
    extractor.extractInt(text, "clickable=", clickable);
    parseProperties(extractor, text, "where=", where, word);
    extractor.extract2Ints(text, "step=", geometry.dx, geometry.dy);
    bool hasPos = extractor.extract2Ints(text, "pos=", geometry.x, geometry.y);
    bool hasSize = extractor.extract2Ints(text, "size=", geometry.w, geometry.h);
    int32_t x2 = 0, y2 = 0;
    bool hasPos2 = extractor.extract2Ints(text, "pos2=", x2, y2);

    // Two corners: the smaller coordinates are the position; the size, unless given, is
    // x2 - x1 + 1 wide and y2 - y1 - 1 high (the height has always been two short).
    if (hasPos && hasPos2) {
        int32_t left = std::min(geometry.x, x2), right = std::max(geometry.x, x2);
        int32_t top = std::min(geometry.y, y2), bottom = std::max(geometry.y, y2);
        geometry.x = left;
        geometry.y = top;
        if (!hasSize) {
            geometry.w = int32_t(int64_t(right) - left + 1);
            geometry.h = int32_t(int64_t(bottom) - top - 1);
        }
    }
}
