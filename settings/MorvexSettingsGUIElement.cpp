/*
 * Turns element descriptions into MorvexSettingsGUIElement objects and prints them back. A
 * description arrives as a property text ("button pos=10,20 label=Start") through
 * interpretProperties, or as a table row through interpretCSVLine, which feeds its cells to
 * interpretProperty. Both paths end in rebuildDerived, which makes the bit field and font record
 * from the plain fields, so those fields have to be complete by then. The row reader and the
 * printers share one name table and the same field lookups, and printing leaves out most values
 * that equal those of a newly made element. The action verifier and the include dump writer are
 * process-wide function pointers that stay unused until they are set.
 */
#include "settings/MorvexSettingsGUIElement.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "drive/RegidText.h"
#include "drive/RegistersInfo.h"
#include "settings/DescriptionLanguage.h"
#include "settings/MorvexSettings.h"
#include "settings/PropertyTokenizer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string_view>

namespace {

// Installed by the program (see setActionVerifier); read by every element reader.
MorvexSettingsGUIElement::ActionVerifier actionVerifier = nullptr;

// One spelling of an element kind. A kind may stand in a table under several spellings, as 7 does
// with "editWriteRead" and "editReadWrite". Reading accepts either of them, while printing takes
// the first entry with that number, so the order of the two entries decides what is written.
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

// The position in this list is added to FontSpec::kFamilyDefault to get the family number, so
// "ROMAN" at index 2 gives kFamilyDefault + 2. The order has to follow the family constants and
// the list that printProperty uses, or a printed family would read back as another one.
constexpr const char* kFontFamilies[] = {"DEFAULT", "DECORATIVE", "ROMAN", "SCRIPT", "SWISS", "MODERN", "TELETYPE"};

}  // namespace

// Compares the whole name and ignores letter case, unlike the keyword search in a property text,
// which is case-sensitive and looks at the beginning only. "buttonColour" therefore gives 21 here,
// and an unknown name gives kKindNone.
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

// An unknown name gives the same result as "DEFAULT", without a log line, so a caller cannot tell
// the two apart.
int32_t fontFamilyFromName(const std::string& name) {
    for (int32_t i = 0; i < int32_t(std::size(kFontFamilies)); ++i) {
        if (equalsNoCase(name, kFontFamilies[i])) return FontSpec::kFamilyDefault + i;
    }
    return FontSpec::kFamilyDefault;
}

// The element starts from its field defaults. The prototype replaces them only if its kind equals
// the one the text names.
MorvexSettingsGUIElement::MorvexSettingsGUIElement(const std::string& text, const MorvexSettingsGUIElement* prototype) {
    interpretProperties(text, prototype);
}

namespace {

// The kind keyword the property text begins with (after blanks), or none.
const KindName* leadingKeyword(const std::string& text) {
    // A text that is empty or all blanks gives npos here. The rest is then an empty view, and no
    // keyword can match it.
    size_t start = text.find_first_not_of(" \t");
    std::string_view rest = start == std::string::npos ? std::string_view() : std::string_view(text).substr(start);
    // The first hit ends the search, so a longer keyword has to stand before a shorter one that it
    // begins with. "editGroup1" comes before "editGroup" for this reason; the other way round, a
    // text beginning with "editGroup1" would be read as kind 14 instead of 15.
    for (const KindName& keyword : kLeadingKeywords) {
        // The first letter rules out most keywords without a text comparison.
        if (!rest.empty() && rest.front() == keyword.name[0] && rest.starts_with(keyword.name)) return &keyword;
    }
    return nullptr;
}

}  // namespace

// Uses the same keyword search as interpretProperties without building an element. The two differ
// for a text without a keyword: this gives kKindNone, while interpretProperties leaves the kind
// the element already has.
int32_t MorvexSettingsGUIElement::kindOfText(const std::string& text) {
    const KindName* keyword = leadingKeyword(text);
    return keyword != nullptr ? keyword->kind : kKindNone;
}

// Works in a fixed order: the kind from the leading keyword, then the prototype, then the
// properties of the text, then the derived records. Each stage may overwrite the one before it, so
// a property in the text wins over the prototype's value. A property the text does not mention
// keeps what the element or the prototype had.
void MorvexSettingsGUIElement::interpretProperties(const std::string& text, const MorvexSettingsGUIElement* prototype) {
    if (const KindName* keyword = leadingKeyword(text)) {
        kind = keyword->kind;
        if (kind == kKindStaticText) style = kStaticTextStyle;
        if (kind == kKindEditBinary) bits = 1;
        // Only blanks can stand before the keyword, so the first occurrence found is the leading
        // one. With "button  " nothing but blanks follows position 6 and the element counts as
        // empty; with "button pos=1,2" it does not.
        const size_t end = text.find(keyword->name) + std::string_view(keyword->name).size();
        empty = text.find_first_not_of(" \t", end) == std::string::npos;
    }
    // The assignment replaces every field, including the style and bits set just above, so it has
    // to come before the first property is read. The kinds are compared because a prototype of
    // another kind must not change the kind the text asked for.
    if (prototype && prototype != this && prototype->kind == kind) *this = *prototype;

    // Most texts give a few of the properties below: the others are ruled out in one pass.
    const WordStartKeys keys(text);
    // Stored after the prototype was copied, as the copy would otherwise put the prototype's own
    // text here.
    sourceText = text;
    expandLayoutShorthand(text, keys, layout);
    // An edit group takes its name as its label to begin with. A "label=", "title=" or "item="
    // further down still replaces it.
    if (kind == kKindEditGroup || kind == kKindEditGroup1) label = layout.name;

    KeyValueExtractor extractor;
    const KeyValueExtractor::Options word{.separator = ' '};
    const KeyValueExtractor::Options wholeRest{.separator = 0};
    std::string familyName;
    // Each property is searched for only when the text may hold it.
    const auto readText = [&](std::string_view key, std::string& field, const KeyValueExtractor::Options& options) {
        return keys.mayHold(key) && parseProperties(extractor, text, key, field, options);
    };
    const auto readColour = [&](std::string_view key, Colour& field) {
        return keys.mayHold(key) && parseColour(extractor, text, key, field);
    };
    const auto readInt = [&](std::string_view key, int32_t& field) {
        return keys.mayHold(key) && extractor.extractInt(text, key, field);
    };
    const auto readBool = [&](std::string_view key, bool& field) {
        return keys.mayHold(key) && extractor.extractBool(text, key, field);
    };
    const auto readPair = [&](std::string_view key, int32_t& first, int32_t& second) {
        return keys.mayHold(key) && extractor.extract2Ints(text, key, first, second);
    };

    readText("parent=", parent, wholeRest);
    readColour("descColour=", descColour);
    readColour("unitsColour=", unitsColour);
    readColour("colourText=", colourText);
    // Writes the same field as the line above, so when a text holds both keys "colourFore="
    // decides, whatever their order in the text. The same goes for "title=" and "item=" after
    // "label=", "imageOn=" after "image=" and "divisor=" after "floatdivisor=". Moving one of
    // these reads changes which key wins.
    readColour("colourFore=", colourText);
    readColour("colourBack=", colourBack);
    readText("fontName=", font.name, wholeRest);
    readText("fontDesc=", font.desc, wholeRest);
    // The name goes through a local string, so a text without "fontFamily=" leaves the family
    // taken from the prototype alone. Assigning without this test would set it back to the
    // default.
    if (readText("fontFamily=", familyName, wholeRest)) {
        font.family = fontFamilyFromName(familyName);
    }
    readInt("fontHeight=", font.height);
    readInt("fontWidth=", font.width);
    readInt("fontGap=", font.gap);
    readInt("fontWeight=", font.weight);
    if (keys.mayHold("regid=")) extractRegidList(extractor, text, "regid=", regids);
    readInt("border=", border);
    readText("label=", label, word);
    readText("title=", label, word);
    readText("URL=", url, word);
    readText("command=", command, word);
    readText("script=", script, word);
    // The verifier is told about an action only when this text gives one. An action inherited from
    // the prototype is not reported again.
    if (readText("action=", action, word) && !action.empty() && actionVerifier != nullptr) actionVerifier(action);
    readText("popup=", popup, word);
    readText("image=", image, word);
    readText("imageOn=", image, word);
    readText("imageOff=", imageOff, word);
    readBool("onTop=", onTop);
    readBool("isCaption=", isCaption);
    readBool("isUnit=", isUnit);
    readBool("isSigned=", isSigned);
    readText("tooltip=", tooltip, word);
    readPair("expand=", expand[0], expand[1]);
    readText("descText=", descText, word);
    readText("style=", style, wholeRest);
    readText("decimals=", decimals, word);
    readText("floatdivisor=", floatdivisor, word);
    readText("divisor=", floatdivisor, word);
    readText("percent100=", percent100, word);
    readInt("isHex=", isHex);
    readInt("bit=", bit);
    readBool("invert=", invert);
    readText("textOn=", textOn, word);
    readText("textOff=", textOff, word);
    readInt("bits=", bits);
    readText("item=", label, word);
    readText("format=", format, word);
    readText("condition=", condition, word);
    readText("expression=", expression, word);
    readText("visible=", visible.text, word);
    readText("bitNums=", bitNums, word);
    readInt("clickable=", clickable);
    readText("where=", where, word);
    readPair("step=", geometry.dx, geometry.dy);
    bool hasPos = readPair("pos=", geometry.x, geometry.y);
    bool hasSize = readPair("size=", geometry.w, geometry.h);
    int32_t x2 = 0, y2 = 0;
    // The second corner is kept in locals because the element has no field for it. Without "pos="
    // there is no first corner to pair it with, and it has no effect.
    bool hasPos2 = readPair("pos2=", x2, y2);

    // Two corners: the smaller coordinates are the position; the size, unless given, is
    // x2 - x1 + 1 wide and y2 - y1 - 1 high (the height has always been two short).
    if (hasPos && hasPos2) {
        // Corners may come in either order. "pos=100,50 pos2=20,80" gives left 20, right 100, top
        // 50 and bottom 80, so the position becomes 20,50 and, without "size=", the width is 81
        // and the height 29.
        int32_t left = std::min(geometry.x, x2), right = std::max(geometry.x, x2);
        int32_t top = std::min(geometry.y, y2), bottom = std::max(geometry.y, y2);
        geometry.x = left;
        geometry.y = top;
        if (!hasSize) {
            // The difference is taken in 64 bits because two corners of opposite sign can lie
            // further apart than a 32-bit number can hold, and signed overflow is undefined.
            geometry.w = int32_t(int64_t(right) - left + 1);
            geometry.h = int32_t(int64_t(bottom) - top - 1);
        }
    }
    // Has to stay last: the derived records are made from bit, bits, bitNums, isSigned and the
    // font, and each of these may have been changed by the reads above.
    rebuildDerived();
}

// ---- text helpers ----

bool hasUnquotedBlank(const std::string& text) {
    bool quoted = false;
    for (char c : text) {
        if (c == '"') quoted = !quoted;
        else if (!quoted && (c == ' ' || c == '\t')) return true;
    }
    return false;
}

// A text whose blanks all lie inside quotes is returned unchanged, so text that is already quoted
// does not get a second pair: Start now becomes "Start now", and "Start now" with its quotes stays
// as it is.
std::string quoteIfBlank(const std::string& text) { return hasUnquotedBlank(text) ? "\"" + text + "\"" : text; }

// Removes one pair only, and only when both ends match: "[12]" gives "12", "[]" gives an empty
// text, and "[12" stays whole. It undoes the brackets that printCSV puts round number-like texts.
std::string stripBrackets(std::string_view text) {
    if (text.size() >= 2 && text.front() == '[' && text.back() == ']') text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// Zero leaves both sides empty, so printers can wrap a value in a pair without asking whether
// quoting is wanted. A character without a known partner is put in front only.
QuotePair::QuotePair(char quote) {
    switch (quote) {
    case 0:
        break;
    case '"':
    case '\'':
        open = close = std::string(1, quote);
        break;
    case '(':
        open = "(", close = ")";
        break;
    case '[':
        open = "[", close = "]";
        break;
    case '{':
        open = "{", close = "}";
        break;
    default:
        open = std::string(1, quote);
        break;
    }
}

// ---- expressions and fonts ----

bool ElementExpression::evaluate() {
    // The result tells whether the state changed, not whether the condition holds; the condition
    // itself is left in lastValue. A negative index refers to no expression in the global list and
    // never reports a change.
    if (index < 0) return false;
    ExpressionItemList& globals = getGlobalExpressionItemList();
    bool value = false;
    if (!globals.isItemUsable(index, false) || !globals.tryEvaluateBool(index, 0, true, value)) {
        // A condition that cannot be evaluated leaves its element as it stands: as made
        // (shown, enabled) until it first evaluates, else as it last evaluated.
        if (evaluated) return false;
        value = true;
    }
    // While evaluated is false the first pass reports a change even if the value equals lastValue,
    // so the caller applies the state once. If that pass cannot evaluate the condition, it stores
    // true; a later pass that yields false then reports a change, and one that yields true does
    // not.
    bool changed = !evaluated || value != lastValue;
    evaluated = true;
    lastValue = value;
    return changed;
}

// Only a description, a family or a name gives the record a font of its own; a height, width or
// weight alone does not. A height of zero or less is stored as 0. scaledHeight is initialised from
// height, which works only while height is declared before it in the class, since members are
// initialised in declaration order.
FontRecord::FontRecord(const FontSpec& fontSpec)
    : spec(fontSpec),
      ownFont(!fontSpec.desc.empty() || fontSpec.family != FontSpec::kFamilyDefault || !fontSpec.name.empty()),
      height(fontSpec.height > 0 ? fontSpec.height : 0),
      scaledHeight(height),
      set(true) {}

// The toolkit fonts are cloned, so two records do not share one font object. A font that has not
// been made yet stays null in the copy.
FontRecord::FontRecord(const FontRecord& other)
    : spec(other.spec),
      ownFont(other.ownFont),
      height(other.height),
      scaledHeight(other.scaledHeight),
      set(other.set),
      font(other.font ? other.font->clone() : nullptr),
      scaledFont(other.scaledFont ? other.scaledFont->clone() : nullptr) {}

// Builds a complete copy before touching this record. If cloning a font throws, the record keeps
// its old state, with spec, heights and fonts still belonging together.
FontRecord& FontRecord::operator=(const FontRecord& other) {
    if (this != &other) {
        FontRecord copy(other);
        spec = std::move(copy.spec);
        ownFont = copy.ownFont;
        height = copy.height;
        scaledHeight = copy.scaledHeight;
        set = copy.set;
        font = std::move(copy.font);
        scaledFont = std::move(copy.scaledFont);
    }
    return *this;
}

// Scales from the unscaled height each time, so repeated calls do not build up rounding. With
// height 12 and factor 1.5 the result is 18, or 17 with `reduce`. With factor 1.05 the product
// 12.6 is cut to 12, which equals the height, so nothing is taken off. A product that is not
// finite falls back to the height, and the clamp keeps the conversion to int32_t within range.
void FontRecord::setScale(double factor, bool reduce) {
    double scaled = std::trunc(double(height) * factor);
    int32_t result = std::isfinite(scaled) ? int32_t(std::clamp(scaled, -1e9, 1e9)) : height;
    if (reduce && result != height) --result;
    scaledHeight = result;
}

// ---- readers ----

namespace {

// Null until setIncludeDumpWriter is called, and markUsed tests it before the call.
MorvexSettingsGUIElement::IncludeDumpWriter includeDumpWriter = nullptr;

// The element every "differs from a new element" test compares with.
const MorvexSettingsGUIElement& newElement() {
    // Built on the first call, so it does not depend on the order in which other static objects
    // are set up. Printed output is relative to it: changing a default in the element class
    // changes which values are left out of printed lines.
    static const MorvexSettingsGUIElement element;
    return element;
}

// Property names compared ignoring letter case, without making a string of the known name.
bool is(std::string_view name, std::string_view known) {
    // Names of different length are ruled out first, which also keeps the index valid for both
    // views below. Only A to Z are folded, independent of the locale.
    if (name.size() != known.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] != known[i] && lower(name[i]) != lower(known[i])) return false;
    }
    return true;
}

// The properties an element reads and prints, grouped by the kind of their field.
enum class Property : uint8_t {
    // A new property needs an entry here, at least one name in kPropertyNames and a case in the
    // field lookup of its group. Without the case it falls through every branch of
    // interpretProperty and printProperty and is logged as unknown, although its name was found.
    kUnknown,
    // fields of their own form
    kItem, kRegid, kFontFamily, kUnits, kUnitsLow, kUnitsHigh, kStep,
    // texts
    kParent, kLabel, kBitNums, kPercent100, kFloatdivisor, kDecimals, kFormat, kCondition, kExpression, kVisible,
    kEnable, kImage, kImageOff, kDescText, kTooltip, kFontName, kFontDesc, kWhere, kTextOff, kTextOn, kUrl, kCommand,
    kScript, kStyle, kName, kRegidExtension, kAction, kPopup,
    // numbers
    kBit, kBits, kIsHex, kBorder, kClickable, kOneIn, kInFieldUnits, kFontHeight, kFontWidth, kFontGap, kFontWeight,
    kDescWidth, kUnitsWidth, kSpacing, kDescLeft, kDescFontCorrection, kUnitsFontCorrection, kDescOffsetY,
    kDescExpandY, kDescSizeY, kUnitsOffsetY, kUnitsExpandY, kUnitsSizeY, kDescOffsetX, kUnitsOffsetX,
    // flags
    kInvert, kIsSigned, kOnTop, kIsCaption, kIsUnit, kDescTransparentBackground, kUnitsTransparentBackground,
    // number pairs
    kPos, kSize, kExpand,
    // colours
    kDescColour, kUnitsColour, kColourText, kColourBack,
};

// Several names may lead to one property, as "decimals" and "nachkommastellen" do.
struct PropertyName {
    std::string_view name;
    Property property;
};

// These are the names that table columns and the printers may use. The additional keys of a
// property text, such as "title", "divisor", "imageOn", "colourFore" and "pos2", are not among
// them, so a column with one of those titles is logged as unknown as soon as it has a value.
constexpr PropertyName kPropertyNames[] = {
    {"item", Property::kItem},
    {"regid", Property::kRegid},
    {"fontFamily", Property::kFontFamily},
    {"units", Property::kUnits},
    {"unitsLow", Property::kUnitsLow},
    {"unitsHigh", Property::kUnitsHigh},
    {"step", Property::kStep},
    {"parent", Property::kParent},
    {"label", Property::kLabel},
    {"bitNums", Property::kBitNums},
    {"percent100", Property::kPercent100},
    {"floatdivisor", Property::kFloatdivisor},
    {"decimals", Property::kDecimals},
    {"nachkommastellen", Property::kDecimals},
    {"format", Property::kFormat},
    {"condition", Property::kCondition},
    {"expression", Property::kExpression},
    {"visible", Property::kVisible},
    {"enable", Property::kEnable},
    {"image", Property::kImage},
    {"imageOff", Property::kImageOff},
    {"descText", Property::kDescText},
    {"tooltip", Property::kTooltip},
    {"fontName", Property::kFontName},
    {"fontDesc", Property::kFontDesc},
    {"where", Property::kWhere},
    {"textOff", Property::kTextOff},
    {"textOn", Property::kTextOn},
    {"URL", Property::kUrl},
    {"command", Property::kCommand},
    {"script", Property::kScript},
    {"style", Property::kStyle},
    {"name", Property::kName},
    {"regidExtension", Property::kRegidExtension},
    {"action", Property::kAction},
    {"popup", Property::kPopup},
    {"bit", Property::kBit},
    {"bits", Property::kBits},
    {"isHex", Property::kIsHex},
    {"border", Property::kBorder},
    {"clickable", Property::kClickable},
    {"oneIn", Property::kOneIn},
    {"inFieldUnits", Property::kInFieldUnits},
    {"fontHeight", Property::kFontHeight},
    {"fontWidth", Property::kFontWidth},
    {"fontGap", Property::kFontGap},
    {"fontWeight", Property::kFontWeight},
    {"descWidth", Property::kDescWidth},
    {"unitsWidth", Property::kUnitsWidth},
    {"spacing", Property::kSpacing},
    {"descLeft", Property::kDescLeft},
    {"descFontCorrection", Property::kDescFontCorrection},
    {"unitsFontCorrection", Property::kUnitsFontCorrection},
    {"descOffsetY", Property::kDescOffsetY},
    {"descExpandY", Property::kDescExpandY},
    {"descSizeY", Property::kDescSizeY},
    {"unitsOffsetY", Property::kUnitsOffsetY},
    {"unitsExpandY", Property::kUnitsExpandY},
    {"unitsSizeY", Property::kUnitsSizeY},
    {"descOffsetX", Property::kDescOffsetX},
    {"unitsOffsetX", Property::kUnitsOffsetX},
    {"invert", Property::kInvert},
    {"isSigned", Property::kIsSigned},
    {"onTop", Property::kOnTop},
    {"isCaption", Property::kIsCaption},
    {"isUnit", Property::kIsUnit},
    {"descTransparentBackground", Property::kDescTransparentBackground},
    {"unitsTransparentBackground", Property::kUnitsTransparentBackground},
    {"pos", Property::kPos},
    {"size", Property::kSize},
    {"expand", Property::kExpand},
    {"descColour", Property::kDescColour},
    {"unitsColour", Property::kUnitsColour},
    {"colourText", Property::kColourText},
    {"colourBack", Property::kColourBack},
};

// A hash of a name that ignores letter case (and folds a few other characters onto each
// other, which the comparison after it sorts out).
constexpr uint32_t nameHash(std::string_view name) {
    // Setting bit 0x20 maps a capital onto its small letter: 'A' (0x41) and 'a' (0x61) both enter
    // as 0x61. The multiplication is unsigned and wraps, which is well defined.
    uint32_t hash = 2166136261u;
    for (char c : name) hash = (hash ^ uint8_t(c | 0x20)) * 16777619u;
    return hash;
}

// The property of a name, letter case ignored; kUnknown for other names. The printers ask
// for every column of every row, so the names sit in a hash table built once.
Property propertyOf(std::string_view name) {
    using Slots = std::array<const PropertyName*, 256>;
    // Filled by the first call; C++ makes the initialisation of a local static safe when several
    // threads arrive together. The array keeps pointers into kPropertyNames, which lives as long
    // as the program.
    static const Slots slots = [] {
        Slots table{};
        for (const PropertyName& entry : kPropertyNames) {
            // A taken slot sends the entry on to the next free one, wrapping from 255 to 0. The
            // table needs at least one slot left empty, because both this search and the lookup
            // below stop at an empty slot; with 256 or more names they would not end.
            size_t slot = nameHash(entry.name) % table.size();
            while (table[slot] != nullptr) slot = (slot + 1) % table.size();
            table[slot] = &entry;
        }
        return table;
    }();
    // Starts at the same slot and takes the same steps as the filling above, so a known name is
    // reached before an empty slot. An empty slot therefore proves that the name is not in the
    // table.
    for (size_t slot = nameHash(name) % slots.size(); slots[slot] != nullptr; slot = (slot + 1) % slots.size()) {
        // Names mostly come spelled as in the table: one comparison of the whole name first.
        if (name == slots[slot]->name || is(name, slots[slot]->name)) return slots[slot]->property;
    }
    return Property::kUnknown;
}

// The field of a text-valued property; null for other properties.
std::string* textField(MorvexSettingsGUIElement& e, Property property) {
    // The pointer leads into the element passed in, so one lookup serves for reading and for
    // writing, and it is valid only as long as that element. For "visible" and "enable" only the
    // expression's text is reached; its index and last value stay as they are.
    switch (property) {
    case Property::kParent: return &e.parent;
    case Property::kLabel: return &e.label;
    case Property::kBitNums: return &e.bitNums;
    case Property::kPercent100: return &e.percent100;
    case Property::kFloatdivisor: return &e.floatdivisor;
    case Property::kDecimals: return &e.decimals;
    case Property::kFormat: return &e.format;
    case Property::kCondition: return &e.condition;
    case Property::kExpression: return &e.expression;
    case Property::kVisible: return &e.visible.text;
    case Property::kEnable: return &e.enable.text;
    case Property::kImage: return &e.image;
    case Property::kImageOff: return &e.imageOff;
    case Property::kDescText: return &e.descText;
    case Property::kTooltip: return &e.tooltip;
    case Property::kFontName: return &e.font.name;
    case Property::kFontDesc: return &e.font.desc;
    case Property::kWhere: return &e.where;
    case Property::kTextOff: return &e.textOff;
    case Property::kTextOn: return &e.textOn;
    case Property::kUrl: return &e.url;
    case Property::kCommand: return &e.command;
    case Property::kScript: return &e.script;
    case Property::kStyle: return &e.style;
    case Property::kName: return &e.layout.name;
    case Property::kRegidExtension: return &e.layout.regidExtension;
    case Property::kAction: return &e.action;
    case Property::kPopup: return &e.popup;
    default: return nullptr;
    }
}

// Covers numbers from the element itself, its font and its layout. The callers try the lookups one
// after another and take a null pointer as "not of this group".
int32_t* intField(MorvexSettingsGUIElement& e, Property property) {
    LabelUnitLayout& l = e.layout;
    switch (property) {
    case Property::kBit: return &e.bit;
    case Property::kBits: return &e.bits;
    case Property::kIsHex: return &e.isHex;
    case Property::kBorder: return &e.border;
    case Property::kClickable: return &e.clickable;
    case Property::kOneIn: return &e.oneIn;
    case Property::kInFieldUnits: return &e.inFieldUnits;
    case Property::kFontHeight: return &e.font.height;
    case Property::kFontWidth: return &e.font.width;
    case Property::kFontGap: return &e.font.gap;
    case Property::kFontWeight: return &e.font.weight;
    case Property::kDescWidth: return &l.descWidth;
    case Property::kUnitsWidth: return &l.unitsWidth;
    case Property::kSpacing: return &l.spacing;
    case Property::kDescLeft: return &l.descLeft;
    case Property::kDescFontCorrection: return &l.descFontCorrection;
    case Property::kUnitsFontCorrection: return &l.unitsFontCorrection;
    case Property::kDescOffsetY: return &l.descOffsetY;
    case Property::kDescExpandY: return &l.descExpandY;
    case Property::kDescSizeY: return &l.descSizeY;
    case Property::kUnitsOffsetY: return &l.unitsOffsetY;
    case Property::kUnitsExpandY: return &l.unitsExpandY;
    case Property::kUnitsSizeY: return &l.unitsSizeY;
    case Property::kDescOffsetX: return &l.descOffsetX;
    case Property::kUnitsOffsetX: return &l.unitsOffsetX;
    default: return nullptr;
    }
}

bool* boolField(MorvexSettingsGUIElement& e, Property property) {
    switch (property) {
    case Property::kInvert: return &e.invert;
    case Property::kIsSigned: return &e.isSigned;
    case Property::kOnTop: return &e.onTop;
    case Property::kIsCaption: return &e.isCaption;
    case Property::kIsUnit: return &e.isUnit;
    case Property::kDescTransparentBackground: return &e.layout.descTransparentBackground;
    case Property::kUnitsTransparentBackground: return &e.layout.unitsTransparentBackground;
    default: return nullptr;
    }
}

// The two numbers of "pos", "size" and "expand".
bool pairField(MorvexSettingsGUIElement& e, Property property, int32_t*& first, int32_t*& second) {
    // Both pointers are set together when the result is true and are left untouched when it is
    // false, so they may be used only after a true result.
    switch (property) {
    case Property::kPos: first = &e.geometry.x, second = &e.geometry.y; return true;
    case Property::kSize: first = &e.geometry.w, second = &e.geometry.h; return true;
    case Property::kExpand: first = &e.expand[0], second = &e.expand[1]; return true;
    default: return false;
    }
}

Colour* colourField(MorvexSettingsGUIElement& e, Property property) {
    switch (property) {
    case Property::kDescColour: return &e.descColour;
    case Property::kUnitsColour: return &e.unitsColour;
    case Property::kColourText: return &e.colourText;
    case Property::kColourBack: return &e.colourBack;
    default: return nullptr;
    }
}

// A number of a property value: "true"/"false", "0x" hexadecimal (its 32-bit pattern) or
// a decimal with an optional sign, read as far as it goes (saturated); 0 when none.
int32_t looseNumber(std::string_view text) {
    // "12px" gives 12, "abc" gives 0, "true" gives 1 and "0xFFFFFFFF" gives -1. Blanks at both
    // ends are cut first so that the whole-word tests below can match. Nothing is logged for text
    // that is no number.
    const size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return 0;
    text = text.substr(begin, text.find_last_not_of(" \t") + 1 - begin);
    if (is(text, "true")) return 1;
    if (is(text, "false")) return 0;
    size_t p = 0;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        uint64_t value = 0;
        for (p = 2; p < text.size(); ++p) {
            char c = text[p];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) break;
            // Capped at every digit, so a long run of digits cannot overflow the 64-bit value:
            // "0x1FFFFFFFF" ends as 0xFFFFFFFF.
            value = std::min<uint64_t>(value * 16 + uint64_t(digit), 0xffffffffULL);
        }
        return int32_t(uint32_t(value));
    }
    bool negative = false;
    if (p < text.size() && (text[p] == '-' || text[p] == '+')) negative = text[p++] == '-';
    int64_t magnitude = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        // The cap is 2147483648, one more than the largest int32_t, so that "-2147483648" keeps
        // its exact value. A positive number that reaches the cap is brought down to 2147483647 by
        // the clamp below.
        magnitude = std::min<int64_t>(magnitude * 10 + (text[p] - '0'), int64_t(1) << 31);
    }
    int64_t value = negative ? -magnitude : magnitude;
    return int32_t(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// The value of a property cell or value text: outer quotes removed (a quote inside an
// expression stays part of it), then square brackets.
std::string unquotedValue(Property property, const std::string& value) {
    std::string_view text = value;  // copied once, when all is cut
    if (!text.empty() && text[0] == '"') {
        // Expressions may hold quoted strings of their own, so only the outermost quotes are cut
        // for them. With the value "a"b" an expression yields a"b, while any other property stops
        // at the second quote and yields a.
        bool expression = property == Property::kCondition || property == Property::kExpression ||
                          property == Property::kVisible || property == Property::kEnable;
        if (expression) {
            text = text.size() >= 2 && text.back() == '"' ? text.substr(1, text.size() - 2) : text.substr(1);
        } else {
            // Anything after the closing quote is dropped. If there is no closing quote, the whole
            // rest of the value is taken.
            size_t end = text.find('"', 1);
            text = text.substr(1, end == std::string::npos ? std::string::npos : end - 1);
        }
    }
    return stripBrackets(text);
}

std::string regidListText(const RegidList& regids) {
    std::string text;
    for (size_t i = 0; i < regids.size(); ++i) {
        if (i > 0) text += ',';
        text += regids.at(i).toString();
    }
    return text;
}

// Order counts: the same registers in another sequence are a different list and will be printed.
bool sameRegids(const RegidList& a, const RegidList& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a.at(i) == b.at(i))) return false;
    }
    return true;
}

// Accepts an optional single digit with a colon, then one of the four words in any letter case:
// "info:Done" and "2:warning:Hot" pass, "12:info:Done" does not, because the second character is
// not a colon. The message text after the prefix is not looked at.
bool popupIsWellFormed(const std::string& popup) {
    std::string_view rest = popup;
    if (rest.size() >= 2 && rest[0] >= '0' && rest[0] <= '9' && rest[1] == ':') rest.remove_prefix(2);
    for (const char* prefix : {"question:", "warning:", "info:", "error:"}) {
        if (startsWithNoCase(std::string(rest), prefix)) return true;
    }
    return false;
}

// The property names of a printed line or row: those listed (comma-separated, split into
// `listed`), or every one.
const std::vector<std::string>& columnNames(const std::string& names, std::vector<std::string>& listed) {
    // The result refers either to the shared list of all names or to the caller's `listed`, so
    // `listed` has to live as long as the result is used.
    if (names.empty()) return propertyNames();
    listed = splitString(names, ",");
    return listed;
}

// Indexed by the family number minus kFamilyDefault, the reverse of fontFamilyFromName, so both
// lists need the same entries in the same order.
const char* const kFontFamilyNames[] = {"DEFAULT", "DECORATIVE", "ROMAN", "SCRIPT", "SWISS", "MODERN", "TELETYPE"};

}  // namespace

// Titles and cells are matched by position: with titles "item;label;bit" and the row "button;Start
// now;3" the label becomes "Start now" and the bit 3. Surplus titles or cells are ignored. A cell
// that cannot be used does not stop the row, since the result of interpretProperty is not looked
// at here.
void MorvexSettingsGUIElement::interpretCSVLine(const std::string& titles, const std::string& line, char separator) {
    fromCSV = true;
    const std::string separatorText(1, separator);
    const std::vector<std::string> columns = splitString(titles, separatorText, 0, false, true);
    const std::vector<std::string> cells = splitString(line, separatorText, 0, false, true);
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (is(columns[i], "item") && cells[i].starts_with("//")) {
            empty = true;  // a comment row
            break;
        }
        interpretProperty(columns[i], quoteIfBlank(cells[i]));
    }
    rebuildDerived();
}

// Splits the row as interpretCSVLine does but evaluates only the first "item" column. A comment
// row, a row too short to reach that column and an unknown kind all give kKindNone.
int32_t MorvexSettingsGUIElement::kindOfCSVLine(const std::string& titles, const std::string& line, char separator) {
    const std::string separatorText(1, separator);
    const std::vector<std::string> columns = splitString(titles, separatorText, 0, false, true);
    const std::vector<std::string> cells = splitString(line, separatorText, 0, false, true);
    for (size_t i = 0; i < columns.size() && i < cells.size(); ++i) {
        if (!is(columns[i], "item")) continue;
        if (cells[i].starts_with("//")) return kKindNone;
        return elementKindFromName(unquotedValue(Property::kItem, quoteIfBlank(cells[i])));
    }
    return kKindNone;
}

// Sets one field and leaves the derived records alone, so a caller that changes the bit selection
// or the font has to call rebuildDerived afterwards. An empty value returns true before the name
// is checked and keeps the field as it was, so a blank cell does not erase an earlier setting.
// False is returned only for an unknown name with a value; a badly formed value is at most logged.
bool MorvexSettingsGUIElement::interpretProperty(const std::string& name, const std::string& rawValue) {
    const Property property = propertyOf(name);
    const std::string value = unquotedValue(property, rawValue);
    if (value.empty()) return true;
    // The numbers of the value, for the properties that take numbers: only the first ones
    // count, so a long text is not split any further.
    const auto numbers = [&value] {
        // Starts as zeros, so numbers that are left out count as 0: "pos" with the value "5" gives
        // x 5 and y 0.
        std::array<int32_t, 4> n{};
        std::vector<std::string> items = splitString(value, ",", 0, false, false, n.size());
        // Writes without a range check and relies on splitString returning no more pieces than the
        // limit passed to it, the size of `n`.
        for (size_t i = 0; i < items.size(); ++i) n[i] = looseNumber(items[i]);
        return n;
    };

    // The chain below deals with the special properties first and then asks one field lookup after
    // another until one returns a field. Each property belongs to a single group, so the order of
    // the lookups does not affect the result.
    int32_t *first = nullptr, *second = nullptr;
    if (property == Property::kItem) {
        kind = elementKindFromName(value);
        // These defaults are set at the moment the kind is read. A "style" or "bits" column
        // therefore has to come after "item" in the table, or its value is overwritten here.
        if (kind == kKindStaticText) style = kStaticTextStyle;
        if (kind == kKindEditBinary) bits = 1;
        if (kind == kKindNone && !value.starts_with("//")) {
            logPrintf("ERROR interpretProperty unknown item (%s)\n", value.c_str());
        }
    } else if (property == Property::kRegid) {
        regids = parseRegidList(value);
    } else if (property == Property::kFontFamily) {
        font.family = fontFamilyFromName(value);
    } else if (property == Property::kUnits) {
        units.setUnits(value);
    } else if (property == Property::kUnitsLow) {
        units.setUnitsLow(value);
    } else if (property == Property::kUnitsHigh) {
        units.setUnitsHigh(value);
    } else if (property == Property::kStep) {
        const auto n = numbers();
        // The element keeps all three numbers in the layout, from which printProperty prints them,
        // and repeats the first two as the geometry step. "10,20,3" gives layout.step 10, 20, 3
        // with dx 10 and dy 20. Both places have to be kept equal.
        layout.step = {n[0], n[1], n[2]};
        geometry.dx = n[0];
        geometry.dy = n[1];
    } else if (std::string* text = textField(*this, property)) {
        *text = value;
        // The text has already been stored at this point; a malformed popup is reported but not
        // rejected.
        if (property == Property::kPopup && !popupIsWellFormed(value)) {
            logPrintf("ERROR badly formed popup (%s), file=%s line=%d\n", value.c_str(), sourceFile.c_str(), sourceLine);
        }
        if (property == Property::kAction && !value.empty() && actionVerifier != nullptr) actionVerifier(value);
    } else if (int32_t* number = intField(*this, property)) {
        *number = numbers()[0];
    } else if (bool* flag = boolField(*this, property)) {
        *flag = numbers()[0] != 0;
    } else if (pairField(*this, property, first, second)) {
        const auto n = numbers();
        *first = n[0];
        *second = n[1];
    } else if (Colour* colour = colourField(*this, property)) {
        // The value gets a key put in front, so that the colour reader used for property texts can
        // read a single cell too.
        KeyValueExtractor extractor;
        parseColour(extractor, "c=" + value, "c=", *colour);
    } else {
        logPrintf("ERROR interpretProperty unknown property (%s)\n", name.c_str());
        return false;
    }
    // Any property with a value besides the kind makes the element count as filled. This line is
    // not reached for an unknown name or an empty value, so such cells leave the mark alone.
    if (empty && property != Property::kItem) empty = false;
    return true;
}

void MorvexSettingsGUIElement::rebuildDerived() {
    // Dropped first, so that a rejected or removed selection does not leave the previous bit field
    // in place.
    bitField.value.reset();
    // A selection by bit and bits takes precedence, and bitNums is used only when both are zero.
    // bit=31 with bits=1 adds up to 32 and is accepted, while bit=30 with bits=3 adds up to 33 and
    // is logged, leaving the element without a bit field. The sum is made in 64 bits so that a
    // huge count cannot wrap round and pass the test.
    if (bit != 0 || bits != 0) {
        // A 32-bit register has bits 0 to 31; anything else would shift past the word.
        if (bit < 0 || bit > 31 || bits < 0 || int64_t(bit) + bits > 32) {
            logPrintf("ERROR bad bit selection (bit=%d bits=%d), file=%s line=%d\n", bit, bits, sourceFile.c_str(),
                      sourceLine);
        } else {
            bitField.value = std::make_unique<BitField>(bit, bits, isSigned);
        }
    } else if (!bitNums.empty()) {
        bitField.value = std::make_unique<BitField>(bitNums, isSigned);
    }
    // The default font needs no record: it has no size and no toolkit font of its own, and
    // pages copy element records by the hundred.
    if (font == FontSpec{}) {
        fontRecord.value.reset();
    } else if (!fontRecord || !(fontRecord->spec == font)) {
        // Made anew only when the font specification differs, so an unchanged record keeps its
        // scaled height and its toolkit fonts. A new record starts unscaled, and setScale has to
        // be applied to it again.
        fontRecord.value = std::make_unique<FontRecord>(font);
    }
}

// ---- writers ----

std::string MorvexSettingsGUIElement::printProperty(const std::string& name, const std::string& prefix,
                                                    bool printAll, char separator, char pairSeparator,
                                                    char numberQuote) const {
    // The casts exist only so that the lookups, which return writable pointers, can be used here.
    // Nothing may be written through `self` or `fresh`: the second is one constant object shared
    // by all printing.
    auto& self = const_cast<MorvexSettingsGUIElement&>(*this);  // the field lookups serve both directions
    auto& fresh = const_cast<MorvexSettingsGUIElement&>(newElement());
    // In a table row a value left out still needs its separator, or the cells after it would move
    // one column to the left. In a line of "name=value" pairs it leaves no trace.
    const std::string nothing = printAll ? prefix : std::string();
    const Property property = propertyOf(name);

    // With a number quote of '[' the text "12" becomes [12] and "3 phases" becomes [3 phases]; the
    // reader strips the brackets again. Only the first one or two characters decide whether a text
    // looks like a number. The number quote goes before the double quotes, so a text gets one pair
    // and not both.
    auto printText = [&](const std::string& text) {
        if (text.empty()) return nothing;
        char first = text[0];
        bool numberLike = first == '+' || first == '-' || (first >= '0' && first <= '9') ||
                          (first == '(' && text.size() > 1 &&
                           (text[1] == '+' || text[1] == '-' || (text[1] >= '0' && text[1] <= '9')));
        // A text holding the separator is quoted too, or the row would split inside it.
        bool needsQuotes = text.find_first_of(" \t") != std::string::npos ||
                           (separator != ' ' && text.find(separator) != std::string::npos);
        QuotePair pair(numberQuote != 0 && numberLike ? numberQuote : needsQuotes ? '"' : 0);
        return prefix + pair.open + text + pair.close;
    };
    auto printNumber = [&](int32_t value, int32_t fresh) {
        return value != fresh ? prefix + std::to_string(value) : nothing;
    };

    int32_t *first = nullptr, *second = nullptr, *freshFirst = nullptr, *freshSecond = nullptr;
    if (property == Property::kItem) return printText(elementKindName(kind));
    if (property == Property::kRegid) {
        return sameRegids(regids, fresh.regids) ? nothing : printText(regidListText(regids));
    }
    if (property == Property::kFontFamily) {
        int32_t index = font.family - FontSpec::kFamilyDefault;
        // The default family is left out, and so is a number outside the name list, which would
        // otherwise index past its end.
        if (font.family == FontSpec::kFamilyDefault || index < 0 || index >= int32_t(std::size(kFontFamilyNames))) {
            return nothing;
        }
        return printText(kFontFamilyNames[index]);
    }
    if (property == Property::kUnits) return printText(units.units());
    if (property == Property::kUnitsLow) return printText(units.unitsLow());
    if (property == Property::kUnitsHigh) return printText(units.unitsHigh());
    if (property == Property::kStep) {
        // Only edit groups print a step; other kinds leave it out even when one was read.
        if ((kind != kKindEditGroup && kind != kKindEditGroup1) || layout.step == fresh.layout.step) return nothing;
        const QuotePair numberPair(numberQuote);
        return stringPrintf("%s%s%d%c%d%c%d%s", prefix.c_str(), numberPair.open.c_str(), layout.step[0],
                            pairSeparator, layout.step[1], pairSeparator, layout.step[2], numberPair.close.c_str());
    }
    // These three are compared with a newly made element's text. Other texts are left out only
    // when they are empty.
    if (property == Property::kTextOn || property == Property::kTextOff || property == Property::kPercent100) {
        const std::string& text = *textField(self, property);
        return text == *textField(fresh, property) ? nothing : printText(text);
    }
    if (std::string* text = textField(self, property)) return printText(*text);
    if (property == Property::kBit) {
        // Bit 0 is the default but also a real choice. It is written out whenever the element
        // selects bits, so that "bit=0" stays visible next to "bits=4" or on a binary field.
        bool always = kind == kKindEditBinary || kind == kKindInfoBinary || bits != 0;
        return always ? prefix + std::to_string(bit) : printNumber(bit, fresh.bit);
    }
    if (property == Property::kDescLeft) {
        // descLeft is printed only together with a negative descWidth; with any other width its
        // value is dropped from the output.
        return layout.descWidth < 0 ? printNumber(layout.descLeft, fresh.layout.descLeft) : nothing;
    }
    if (int32_t* number = intField(self, property)) return printNumber(*number, *intField(fresh, property));
    if (bool* flag = boolField(self, property)) {
        return *flag != *boolField(fresh, property) ? prefix + (*flag ? "1" : "0") : nothing;
    }
    if (pairField(self, property, first, second)) {
        pairField(fresh, property, freshFirst, freshSecond);
        if (*first == *freshFirst && *second == *freshSecond) return nothing;
        const QuotePair numberPair(numberQuote);
        return stringPrintf("%s%s%d%c%d%s", prefix.c_str(), numberPair.open.c_str(), *first, pairSeparator, *second,
                            numberPair.close.c_str());
    }
    if (Colour* colour = colourField(self, property)) {
        if (!colour->isSet() || *colour == *colourField(fresh, property)) return nothing;
        // A colour holds commas of its own, so in a comma-separated row it needs quotes, or it
        // would be split into several cells.
        const char* quote = separator == ',' ? "\"" : "";
        if (colour->isOpaque()) {
            return stringPrintf("%s%sRGB(%d,%d,%d)%s", prefix.c_str(), quote, colour->red, colour->green, colour->blue,
                                quote);
        }
        return stringPrintf("%s%sRGBA(%d,%d,%d,%d)%s", prefix.c_str(), quote, colour->red, colour->green,
                            colour->blue, colour->alpha, quote);
    }
    logPrintf("ERROR printProperty unknown property (%s)\n", name.c_str());
    return {};
}

std::string MorvexSettingsGUIElement::printLine(const std::string& names) const {
    std::string line;
    std::vector<std::string> listed;
    for (const std::string& name : columnNames(names, listed)) {
        std::string value = printProperty(name, "", false, ' ', ',', 0);
        // Values equal to a new element's are skipped to keep the line short. A notebook is the
        // exception: it shows "image=" even without a value.
        if (value.empty() && !(kind == kKindNotebook && is(name, "image"))) continue;
        if (!line.empty()) line += ' ';
        line += name + "=" + value;
    }
    return line;
}

std::string MorvexSettingsGUIElement::printCSV(const std::string& names, char separator) const {
    std::string row;
    const std::string separatorText(1, separator);
    bool firstColumn = true;
    std::vector<std::string> listed;
    for (const std::string& name : columnNames(names, listed)) {
        // Each cell brings its own separator in front, except the first one, so the row neither
        // begins nor ends with an extra one. Asking for every value keeps the number of cells
        // equal to the number of names.
        std::string value = printProperty(name, firstColumn ? std::string() : separatorText, true, separator, ',', '[');
        firstColumn = false;
        // With a blank as separator, a cell that is nothing but its separator is dropped, which
        // avoids runs of blanks. Such a row can no longer be matched to its header by position.
        if (separator == ' ' && value == " ") continue;
        row += value;
    }
    return row;
}

// Gives the title row for printCSV. Both have to be called with the same names and separator, or
// titles and cells do not line up.
std::string MorvexSettingsGUIElement::csvHeaderWithSeparator(const std::string& names, char separator) {
    std::string header = names.empty() ? kPropertyNamesText : names;
    std::replace(header.begin(), header.end(), ',', separator);
    return header;
}

// ---- small tests ----

std::string MorvexSettingsGUIElement::sourceLocation(bool withFile, bool withLine, bool withKind,
                                                     bool withRegids) const {
    std::vector<std::string> parts;
    if (withFile) parts.push_back("file " + sourceFile);
    if (withLine) parts.push_back(stringPrintf("line %d", sourceLine));
    if (withKind) parts.push_back(elementKindName(kind));
    // A single register with id 0 stands for "no register" and is not mentioned.
    if (withRegids && (regids.size() > 1 || regids.at(0).id() != 0)) parts.push_back("regid " + regidListText(regids));
    return joinStrings(parts, " ");
}

// The parent is described without its file name. An element without a parent ends with "parent="
// and nothing after it.
std::string MorvexSettingsGUIElement::parentPairText() const {
    std::string text = "item=" + sourceLocation() + ", parent=";
    if (parentElement.value) text += parentElement.value->sourceLocation(false, true, true, true);
    return text;
}

// One given coordinate is enough, so the other may still hold kNotGiven and has to be tested
// before it is used. hasSize treats width and height in the same way.
bool MorvexSettingsGUIElement::hasPosition() const {
    return geometry.x != ElementGeometry::kNotGiven || geometry.y != ElementGeometry::kNotGiven;
}

bool MorvexSettingsGUIElement::hasSize() const {
    return geometry.w != ElementGeometry::kNotGiven || geometry.h != ElementGeometry::kNotGiven;
}

bool MorvexSettingsGUIElement::isInputElement() const {
    switch (kind) {
    case kKindButton:
    case kKindEditWriteRead:
    case kKindEditWrite:
    case kKindEditBinary:
    case kKindDropDown:
    case kKindCheckBox:
    case kKindInfoImage:
        return true;
    // A bit list takes input only when it is made clickable; otherwise it is for display.
    case kKindBitList:
        return clickable != 0;
    default:
        return false;
    }
}

// One unavailable register is enough for true. Id 0 and registers without a definition are passed
// over, so they do not make the element unavailable.
bool MorvexSettingsGUIElement::hasUnavailableRegister(const RegistersInfo& info) const {
    for (size_t i = 0; i < regids.size(); ++i) {
        Regid regid = regids.at(i);
        if (regid.id() == 0) continue;
        // Below 0x100 a half flag of a plain regid names the whole register's definition.
        if (regid.idWithoutHalf() < 0x100 && !regid.isIndexed()) regid.setId(regid.idWithoutHalf());
        if (!info.findDefinition(regid)) continue;
        if (!info.isAvailable(regid, true)) return true;
        // Asks the original entry, because the half flag may have been taken off the local copy
        // above. A high half exists only in a 32-bit register, so on a narrower one it counts as
        // unavailable.
        if (regids.at(i).isHighHalf() && !info.is32Bit(regid)) return true;
    }
    return false;
}

void MorvexSettingsGUIElement::markUsed(bool dump) {
    // Runs before the mark is set, so the writer can still see from `used` whether the element was
    // in use before.
    if (dump && includeDumpWriter) includeDumpWriter(*this);
    used = true;
}

// One writer serves all elements, and the last one set counts. Passing null switches the dump off
// again.
void MorvexSettingsGUIElement::setIncludeDumpWriter(IncludeDumpWriter writer) { includeDumpWriter = writer; }

// Applies to elements read from now on; actions read earlier are not checked afterwards.
void MorvexSettingsGUIElement::setActionVerifier(ActionVerifier verifier) { actionVerifier = verifier; }

// Gives the unscaled height; setScale does not change the result. An element with the default font
// has no record and reports 0 for both.
void MorvexSettingsGUIElement::getFontSize(int32_t& width, int32_t& height) const {
    width = height = 0;
    if (!fontRecord) return;
    width = fontRecord->spec.width;
    height = fontRecord->height < 0 ? -fontRecord->height : fontRecord->height;
}

// Does nothing for the default font, which has no record. The setting's default of 1 takes one
// unit off a changed height: 12 scaled by 1.5 ends as 17, not 18.
void MorvexSettingsGUIElement::setScale(double scaleY) {
    if (fontRecord) fontRecord->setScale(scaleY, getMorvexSettings().fontHeightScaledReduce > 0);
}
