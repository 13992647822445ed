/*
 * Tests the element that describes one item of a settings page, through its whole life: built from
 * a property text or a CSV row, printed back in either form, copied, and queried. Both ways of
 * reading fill the same fields, and parts derived from them, the bit field and the font record,
 * are built from the finished values. Faulty properties are reported in the log while the rest of
 * the element is kept, which is why many tests hold a LogLines object and compare what it
 * collected. The round trip test ties reader and printer together: a change to one must be matched
 * in the other.
 */
#include "settings/DescriptionLanguage.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(ElementKindTest, NamesBothWays) {
    EXPECT_EQ(elementKindFromName("EDITREADWRITE"), kKindEditWriteRead);
    EXPECT_EQ(elementKindFromName("buttonColour"), kKindButtonColour);
    EXPECT_EQ(elementKindFromName("bitlist"), kKindBitList);
    EXPECT_EQ(elementKindFromName("gadget"), kKindNone);
    EXPECT_EQ(elementKindName(kKindEditWriteRead), "editWriteRead");
    EXPECT_EQ(elementKindName(kKindEllipse), "ellipse");
    EXPECT_EQ(elementKindName(25), "???");
    EXPECT_EQ(fontFamilyFromName("modern"), 75);
    EXPECT_EQ(fontFamilyFromName("TELETYPE"), 76);
    EXPECT_EQ(fontFamilyFromName("Arial"), 70);
}

// The kind must be the first word of the text, after optional blanks; "x staticText" gives no
// kind. An element with nothing but its kind still counts as empty, and the first further property
// ends that.
TEST(ElementPropertiesTest, KindKeywordAtTheStart) {
    struct Case {
        const char* text;
        int32_t kind;
        bool empty;
    } cases[] = {
        {"staticText", kKindStaticText, true},
        {"  staticText  ", kKindStaticText, true},
        {"staticText label=x", kKindStaticText, false},
        {"buttonColour", kKindButton, false},  // "button" is tried first and matches the beginning
        {"editGroup1 name=g", kKindEditGroup1, false},
        {"editReadWrite", kKindEditWriteRead, true},
        {"label=x", kKindNone, false},
        {"x staticText", kKindNone, false},
    };
    for (const Case& c : cases) {
        MorvexSettingsGUIElement element(c.text);
        EXPECT_EQ(element.kind, c.kind) << c.text;
        EXPECT_EQ(element.empty, c.empty) << c.text;
        // The source text is kept exactly as given, outer blanks included.
        EXPECT_EQ(element.sourceText, c.text);
    }
    // Some kinds bring their own defaults: a style for static text and one bit for editBinary. A
    // group takes its label from "name=".
    EXPECT_EQ(MorvexSettingsGUIElement("staticText").style, MorvexSettingsGUIElement::kStaticTextStyle);
    EXPECT_EQ(MorvexSettingsGUIElement("editBinary").bits, 1);
    EXPECT_EQ(MorvexSettingsGUIElement("editGroup name=grp").label, "grp");
}

TEST(ElementPropertiesTest, ReadsProperties) {
    // "parent=" and "fontName=" must stay at the end, since anything placed behind them becomes
    // part of their value. The font name is found even so, because the search for it also covers
    // the text that parent has taken.
    MorvexSettingsGUIElement e(
        "editRead regid=0x20,0x21 pos=10,20 size=30,40 step=1,2,3 expand=4,5 border=2 fontHeight=12 fontWeight=1 "
        "fontGap=-1 colourText=@red colourFore=RGB(1,2,3) colourBack=none descColour=RGB(4,5,6) "
        "unitsColour=RGBA(7,8,9,10) label=Speed tooltip=\"Motor speed\" format=%d decimals=2 divisor=10 "
        "percent100=4096 isHex=1 bit=3 bits=4 invert=1 textOn=An textOff=Aus condition=x>1 expression=y "
        "visible=z bitNums=1-3 clickable=2 where=below onTop=0 isCaption=1 isUnit=1 isSigned=0 image=a;b "
        "imageOff=c descText=d URL=http://u command=cmd script=s.qsf action=act descWidth=60 "
        "parent=box one fontName=Courier New");
    EXPECT_EQ(e.kind, kKindEditRead);
    EXPECT_EQ(e.regids.size(), 2u);
    EXPECT_EQ(e.regids.at(1).id(), 0x21);
    // The last two numbers of the geometry are the first two of "step=1,2,3", not those of
    // "expand=". The complete step, with its third number, is in layout.step.
    EXPECT_EQ(e.geometry, (ElementGeometry{10, 20, 30, 40, 1, 2}));
    EXPECT_EQ(e.expand[0], 4);
    EXPECT_EQ(e.expand[1], 5);
    EXPECT_EQ(e.border, 2);
    EXPECT_EQ(e.font.height, 12);
    EXPECT_EQ(e.font.weight, 1);
    EXPECT_EQ(e.font.gap, -1);
    EXPECT_EQ(e.colourText, Colour::rgb(1, 2, 3));  // "colourFore=" is read after "colourText="
    // "none" leaves the colour unset, so it cannot be told from a colour that was not given.
    EXPECT_FALSE(e.colourBack.isSet());
    EXPECT_EQ(e.descColour, Colour::rgb(4, 5, 6));
    EXPECT_EQ(e.unitsColour, Colour::rgb(7, 8, 9, 10));
    EXPECT_EQ(e.label, "Speed");
    EXPECT_EQ(e.tooltip, "Motor speed");
    EXPECT_EQ(e.format, "%d");
    // Decimals, divisor and percent100 are kept as text, unlike bit or border, which are numbers.
    EXPECT_EQ(e.decimals, "2");
    EXPECT_EQ(e.floatdivisor, "10");
    EXPECT_EQ(e.percent100, "4096");
    EXPECT_EQ(e.isHex, 1);
    EXPECT_EQ(e.bit, 3);
    EXPECT_EQ(e.bits, 4);
    EXPECT_TRUE(e.invert);
    EXPECT_EQ(e.textOn, "An");
    EXPECT_EQ(e.textOff, "Aus");
    EXPECT_EQ(e.condition, "x>1");
    EXPECT_EQ(e.expression, "y");
    EXPECT_EQ(e.visible.text, "z");
    EXPECT_EQ(e.bitNums, "1-3");
    EXPECT_EQ(e.clickable, 2);
    EXPECT_EQ(e.where, "below");
    EXPECT_FALSE(e.onTop);
    EXPECT_TRUE(e.isCaption);
    EXPECT_TRUE(e.isUnit);
    EXPECT_FALSE(e.isSigned);
    EXPECT_EQ(e.image, "a;b");
    EXPECT_EQ(e.imageOff, "c");
    EXPECT_EQ(e.descText, "d");
    EXPECT_EQ(e.url, "http://u");
    EXPECT_EQ(e.command, "cmd");
    EXPECT_EQ(e.script, "s.qsf");
    EXPECT_EQ(e.action, "act");
    EXPECT_EQ(e.layout.descWidth, 60);
    EXPECT_EQ(e.layout.step, (std::array<int32_t, 3>{1, 2, 3}));
    // These run to the end of the text.
    EXPECT_EQ(e.parent, "box one fontName=Courier New");
    EXPECT_EQ(e.font.name, "Courier New");
}

TEST(ElementPropertiesTest, LabelSources) {
    // The order of precedence is fixed and does not follow the text: "item=" wins over "title=",
    // and "title=" over "label=". In the second line "item=" comes first and still wins.
    EXPECT_EQ(MorvexSettingsGUIElement("staticText label=a title=b").label, "b");
    EXPECT_EQ(MorvexSettingsGUIElement("staticText item=c label=a title=b").label, "c");
    EXPECT_EQ(MorvexSettingsGUIElement("staticText fontFamily=roman").font.family, 72);
    EXPECT_EQ(MorvexSettingsGUIElement("staticText fontFamily=Frutiger").font.family, 70);
}

TEST(ElementPropertiesTest, TwoCornersGivePositionAndSize) {
    // The smaller x and the smaller y of the two corners become the position, so 10,20 and 30,5
    // give 10,5. The width counts both end columns: 30 - 10 + 1 = 21.
    MorvexSettingsGUIElement corners("line pos=10,20 pos2=30,5");
    EXPECT_EQ(corners.geometry, (ElementGeometry{10, 5, 21, 14, -2, -2}));
    // A given size replaces the one worked out from the corners, but the position still comes from
    // both of them.
    MorvexSettingsGUIElement sized("line pos=10,20 pos2=30,5 size=7,8");
    EXPECT_EQ(sized.geometry, (ElementGeometry{10, 5, 7, 8, -2, -2}));
    // A second corner without a first one is ignored and the geometry stays at its defaults.
    MorvexSettingsGUIElement onlySecond("line pos2=30,5");
    EXPECT_EQ(onlySecond.geometry, ElementGeometry{});
}

TEST(ElementPropertiesTest, PrototypeOfTheSameKind) {
    // A prototype hands its values on only to an element of the same kind, and the element's own
    // text then overrides them. The button below has another kind and starts from the normal
    // defaults, hence font height -1.
    MorvexSettingsGUIElement prototype("staticText colourText=RGB(1,1,1) fontHeight=9 label=");
    MorvexSettingsGUIElement same("staticText label=Hi", &prototype);
    EXPECT_EQ(same.colourText, Colour::rgb(1, 1, 1));
    EXPECT_EQ(same.font.height, 9);
    EXPECT_EQ(same.label, "Hi");
    MorvexSettingsGUIElement other("button label=Go", &prototype);
    EXPECT_FALSE(other.colourText.isSet());
    EXPECT_EQ(other.font.height, -1);
}

TEST(ElementPropertiesTest, DefaultsOfANewElement) {
    MorvexSettingsGUIElement e;
    EXPECT_EQ(e.kind, kKindNone);
    EXPECT_EQ(e.geometry, ElementGeometry{});
    EXPECT_EQ(e.font, FontSpec{});
    // The unset gap is -99 because -1 is a gap that can be asked for, as "fontGap=-1" shows above.
    EXPECT_EQ(e.font.gap, -99);
    EXPECT_EQ(e.percent100, "0");
    EXPECT_EQ(e.textOn, "on");
    EXPECT_EQ(e.textOff, "off");
    EXPECT_TRUE(e.onTop);
    EXPECT_TRUE(e.isSigned);
    EXPECT_EQ(e.inFieldUnits, 1);
    // A new element already holds one regid with id 0, so at(0) is valid even when no regid was
    // given.
    EXPECT_EQ(e.regids.size(), 1u);
    EXPECT_EQ(e.regids.at(0).id(), 0);
    EXPECT_EQ(e.layout, LabelUnitLayout{});
}


// ---- CSV rows ----

MorvexSettingsGUIElement fromCsv(const std::string& titles, const std::string& row, char separator = ';') {
    MorvexSettingsGUIElement element;
    // Titles and row are matched cell by cell, so both must be written with the separator passed
    // here.
    element.interpretCSVLine(titles, row, separator);
    return element;
}

TEST(ElementCsvTest, ReadsEveryColumn) {
    // Titles and cells are paired by position: a column added here needs its cell at the same
    // place in the row below. The empty cells, such as those for bitNums and fontDesc, hold their
    // place and change nothing.
    const std::string titles =
        "item;regid;bit;bits;bitNums;invert;pos;size;expand;isSigned;isHex;label;percent100;floatdivisor;"
        "nachkommastellen;format;image;imageOff;condition;descText;tooltip;fontName;fontDesc;fontHeight;fontWidth;"
        "fontGap;fontWeight;fontFamily;border;onTop;isCaption;isUnit;colourText;colourBack;where;clickable;textOff;"
        "textOn;URL;command;script;action;descColour;unitsColour;descWidth;unitsWidth;spacing;descLeft;descOffsetY;"
        "unitsOffsetY;step;regidExtension;parent;visible;expression;enable;popup;units;descOffsetX;unitsOffsetX;"
        "style;descFontCorrection;unitsFontCorrection;descTransparentBackground;unitsTransparentBackground;"
        "descExpandY;descSizeY;unitsExpandY;unitsSizeY;unitsLow;unitsHigh;oneIn;inFieldUnits";
    // Lists are accepted with or without brackets, as pos and size show. Quotes doubled inside a
    // quoted cell stand for one quote each, which turns the cell for visible into a == "b".
    const std::string row =
        "editWriteRead;0x20,0x21;2;4;;1;[10,20];30,40;[4,5];0;1;Motor speed;4096;10;2;%d;a;b;x>1;desc;tip;"
        "Courier New;;12;6;2;1;modern;3;0;1;1;RGB(1,2,3);RGBA(4,5,6,7);below;2;Aus;An;http://u;cmd;s.qsf;"
        "act;RGB(8,9,10);@red;60;25;4;7;1;2;[1,2,3];X;box;\"a == \"\"b\"\"\";y+1;z>0;2:question:Sure?;rpm;5;6;"
        "wxALIGN_RIGHT;1;-1;1;1;2;18;3;19;lo;hi;4;0";
    MorvexSettingsGUIElement e = fromCsv(titles, row);
    EXPECT_TRUE(e.fromCSV);
    EXPECT_EQ(e.kind, kKindEditWriteRead);
    ASSERT_EQ(e.regids.size(), 2u);
    EXPECT_EQ(e.regids.at(1).id(), 0x21);
    EXPECT_EQ(e.bit, 2);
    EXPECT_EQ(e.bits, 4);
    ASSERT_TRUE(e.bitField);
    // The mask covers the width alone and is not shifted to the position: 4 bits give 0xf although
    // the field starts at bit 2.
    EXPECT_EQ(e.bitField->mask, 0xfu);
    EXPECT_FALSE(e.bitField->isSigned);
    EXPECT_TRUE(e.invert);
    EXPECT_EQ(e.geometry, (ElementGeometry{10, 20, 30, 40, 1, 2}));
    EXPECT_EQ(e.expand[0], 4);
    EXPECT_EQ(e.expand[1], 5);
    EXPECT_FALSE(e.isSigned);
    EXPECT_EQ(e.isHex, 1);
    EXPECT_EQ(e.label, "Motor speed");
    EXPECT_EQ(e.percent100, "4096");
    EXPECT_EQ(e.floatdivisor, "10");
    // The value comes from the column "nachkommastellen", which fills the same field as
    // "decimals".
    EXPECT_EQ(e.decimals, "2");
    EXPECT_EQ(e.format, "%d");
    EXPECT_EQ(e.image, "a");
    EXPECT_EQ(e.imageOff, "b");
    EXPECT_EQ(e.condition, "x>1");
    EXPECT_EQ(e.descText, "desc");
    EXPECT_EQ(e.tooltip, "tip");
    EXPECT_EQ(e.font.name, "Courier New");
    EXPECT_EQ(e.font.height, 12);
    EXPECT_EQ(e.font.width, 6);
    EXPECT_EQ(e.font.gap, 2);
    EXPECT_EQ(e.font.weight, 1);
    EXPECT_EQ(e.font.family, 75);
    EXPECT_EQ(e.border, 3);
    EXPECT_FALSE(e.onTop);
    EXPECT_TRUE(e.isCaption);
    EXPECT_TRUE(e.isUnit);
    EXPECT_EQ(e.colourText, Colour::rgb(1, 2, 3));
    EXPECT_EQ(e.colourBack, Colour::rgb(4, 5, 6, 7));
    EXPECT_EQ(e.where, "below");
    EXPECT_EQ(e.clickable, 2);
    EXPECT_EQ(e.textOff, "Aus");
    EXPECT_EQ(e.textOn, "An");
    EXPECT_EQ(e.url, "http://u");
    EXPECT_EQ(e.command, "cmd");
    EXPECT_EQ(e.script, "s.qsf");
    EXPECT_EQ(e.action, "act");
    EXPECT_EQ(e.descColour, Colour::rgb(8, 9, 10));
    // A name after "@" is looked up as a colour, so "@red" gives the same result as RGB(255,0,0).
    EXPECT_EQ(e.unitsColour, Colour::rgb(255, 0, 0));
    EXPECT_EQ(e.layout.descWidth, 60);
    EXPECT_EQ(e.layout.unitsWidth, 25);
    EXPECT_EQ(e.layout.spacing, 4);
    EXPECT_EQ(e.layout.descLeft, 7);
    EXPECT_EQ(e.layout.descOffsetY, 1);
    EXPECT_EQ(e.layout.unitsOffsetY, 2);
    EXPECT_EQ(e.layout.step, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(e.layout.regidExtension, "X");
    EXPECT_EQ(e.parent, "box");
    EXPECT_EQ(e.visible.text, "a == \"b\"");  // a quote inside a condition stays
    EXPECT_EQ(e.expression, "y+1");
    EXPECT_EQ(e.enable.text, "z>0");
    EXPECT_EQ(e.popup, "2:question:Sure?");
    EXPECT_EQ(e.units.units(), "rpm");
    EXPECT_EQ(e.layout.descOffsetX, 5);
    EXPECT_EQ(e.layout.unitsOffsetX, 6);
    EXPECT_EQ(e.style, "wxALIGN_RIGHT");
    EXPECT_EQ(e.layout.descFontCorrection, 1);
    EXPECT_EQ(e.layout.unitsFontCorrection, -1);
    EXPECT_TRUE(e.layout.descTransparentBackground);
    EXPECT_TRUE(e.layout.unitsTransparentBackground);
    EXPECT_EQ(e.layout.descExpandY, 2);
    EXPECT_EQ(e.layout.descSizeY, 18);
    EXPECT_EQ(e.layout.unitsExpandY, 3);
    EXPECT_EQ(e.layout.unitsSizeY, 19);
    EXPECT_EQ(e.units.unitsLow(), "lo");
    EXPECT_EQ(e.units.unitsHigh(), "hi");
    EXPECT_EQ(e.oneIn, 4);
    EXPECT_EQ(e.inFieldUnits, 0);
    ASSERT_TRUE(e.fontRecord);
    EXPECT_TRUE(e.fontRecord->ownFont);
    EXPECT_EQ(e.fontRecord->height, 12);
}

TEST(ElementCsvTest, RowForms) {
    struct Case {
        const char* titles;
        const char* row;
        int32_t kind;
        const char* label;
        bool empty;
    } cases[] = {
        {"item;label", "buttonColour;x", kKindButtonColour, "x", false},  // the column names the kind exactly
        {"item;label", "//staticText;Hidden", kKindNone, "", true},       // a comment row applies nothing
        {"label;item", "Shown;//staticText", kKindNone, "Shown", true},   // cells before the comment stay
        {"item;label", "staticText;// not a comment", kKindStaticText, "// not a comment", false},
        {"ITEM;LABEL", "STATICTEXT;x", kKindStaticText, "x", false},
        {"item;label;tooltip", "staticText", kKindStaticText, "", false},  // missing cells change nothing
        {"item", "staticText;extra", kKindStaticText, "", false},
        {"item,label", "staticText,\"a, b\"", kKindNone, "", false},  // wrong separator: one unknown column
    };
    // Only the values are compared here; the log line for an unknown column, as in the last case,
    // is not looked at.
    for (const auto& c : cases) {
        LogLines log;
        MorvexSettingsGUIElement e = fromCsv(c.titles, c.row);
        EXPECT_EQ(e.kind, c.kind) << c.row;
        EXPECT_EQ(e.label, c.label) << c.row;
        EXPECT_EQ(e.empty, c.empty) << c.row;
    }
    EXPECT_EQ(fromCsv("item;decimals", "editRead;3").decimals, "3");
    EXPECT_EQ(fromCsv("item;nachkommastellen", "editRead;4").decimals, "4");
    EXPECT_EQ(fromCsv("item", "staticText").style, MorvexSettingsGUIElement::kStaticTextStyle);
    EXPECT_EQ(fromCsv("item", "editBinary").bits, 1);
    // With a comma as separator, cells that contain commas must be quoted, or the label would end
    // after "Belt".
    EXPECT_EQ(fromCsv("item,label,pos", "staticText,\"Belt, left\",\"10,20\"", ',').label, "Belt, left");
    EXPECT_EQ(fromCsv("label", "two  words").label, "two  words");
    // Numbers in a list may be hexadecimal or the words true and false in any letter case:
    // [0x10,true] gives 16 and 1.
    EXPECT_EQ(fromCsv("size", "[0x10,true]").geometry.w, 16);
    EXPECT_EQ(fromCsv("size", "[0x10,true]").geometry.h, 1);
    // The comma inside a position is independent of the cell separator, so the list needs no
    // quotes when "|" divides the cells.
    EXPECT_EQ(fromCsv("label|pos", "a|1,2", '|').geometry.y, 2);
    EXPECT_EQ(fromCsv("size", "[ 7 , TRUE ]").geometry.w, 7);  // numbers read between blanks
    EXPECT_EQ(fromCsv("size", "[ 7 , TRUE ]").geometry.h, 1);
    EXPECT_EQ(fromCsv("size", "[ -0x1F ,  ]").geometry.w, 0);  // no hexadecimal after a sign
    EXPECT_EQ(fromCsv("size", "[ -0x1F ,  ]").geometry.h, 0);
}

// ---- malformed properties ----

TEST(ElementErrorsTest, LoggedWithTheRestOfTheElementIntact) {
    struct Case {
        const char* titles;
        const char* row;
        std::vector<std::string> lines;
    } cases[] = {
        {"item;label", "gadget;Speed", {"ERROR interpretProperty unknown item (gadget)"}},
        {"label;colour;tooltip", "Speed;red;tip", {"ERROR interpretProperty unknown property (colour)"}},
        {"label;popup;tooltip", "Speed;Are you sure?;tip",
         {"ERROR badly formed popup (Are you sure?), file=pages.csv line=7"}},
        {"label;popup;tooltip", "Speed;3:Warning:Really?;tip", {}},
        {"label;bit;bits;tooltip", "Speed;32;1;tip", {"ERROR bad bit selection (bit=32 bits=1), file=pages.csv line=7"}},
        {"label;bit;bits;tooltip", "Speed;30;3;tip", {"ERROR bad bit selection (bit=30 bits=3), file=pages.csv line=7"}},
        {"label;bit;bits;tooltip", "Speed;-1;1;tip", {"ERROR bad bit selection (bit=-1 bits=1), file=pages.csv line=7"}},
        {"label;bit;bits;tooltip", "Speed;0;-4;tip", {"ERROR bad bit selection (bit=0 bits=-4), file=pages.csv line=7"}},
        {"label;bit;bits;tooltip", "Speed;0;32;tip", {}},
        {"label;bit;bits;tooltip", "Speed;31;1;tip", {}},
        {"label;pos;tooltip", "Speed;[;tip", {}},
        {"label;colourText;tooltip", "Speed;RGB(;tip", {}},
        {"label;regid;tooltip", "Speed;0x800;tip", {"ERROR bad regid 0x800 - id must be in range 0x000..0x3ff"}},
    };
    // A bit selection has to fit into 32 bits: 30 + 3 = 33 is refused, while 31 + 1 and 0 + 32 are
    // just accepted. Negative positions and widths are refused as well. Cut-off values such as "["
    // and "RGB(" log nothing.
    for (const auto& c : cases) {
        LogLines log;
        MorvexSettingsGUIElement e;
        // File and line must be set before the row is read, because the messages quote them while
        // reading is under way.
        e.sourceFile = "pages.csv";
        e.sourceLine = 7;
        e.interpretCSVLine(c.titles, c.row, ';');
        EXPECT_EQ(log.take(), c.lines) << c.row;
        EXPECT_EQ(e.label, "Speed") << c.row;
        // The tooltip column stands behind the faulty one, so its value shows that reading went on
        // after the error. The first case has no such column and expects an empty tooltip.
        EXPECT_EQ(e.tooltip, std::string(c.titles).ends_with("tooltip") ? "tip" : "") << c.row;
    }
}

TEST(ElementErrorsTest, BadBitSelectionLeavesNoBitFieldAndMasksStayDefined) {
    LogLines log;
    MorvexSettingsGUIElement bad("editRead bit=31 bits=2 label=x");
    // A refused selection leaves the pointer null, so code that uses bitField has to test it
    // first. The label behind the faulty values is still read.
    EXPECT_FALSE(bad.bitField);
    EXPECT_EQ(bad.label, "x");
    EXPECT_EQ(log.take().size(), 1u);
    MorvexSettingsGUIElement top("editRead bit=31 bits=1");
    ASSERT_TRUE(top.bitField);
    // Bit 31 with width 1 has mask 1, since the position does not enter the mask.
    EXPECT_EQ(top.bitField->mask, 1u);
    MorvexSettingsGUIElement whole("editRead bits=32");
    ASSERT_TRUE(whole.bitField);
    // Shifting a 32-bit value by 32 places is undefined in C++, so the full width cannot be had
    // from (1 << bits) - 1 in 32-bit arithmetic.
    EXPECT_EQ(whole.bitField->mask, 0xffffffffu);
    MorvexSettingsGUIElement listed("editRead bitNums=15,1,0 isSigned=0");
    ASSERT_TRUE(listed.bitField);
    // The listed bit numbers keep the order in which they were written and are not sorted.
    EXPECT_EQ(listed.bitField->bitNums, (std::vector<int32_t>{15, 1, 0}));
    EXPECT_FALSE(listed.bitField->isSigned);
    EXPECT_TRUE(log.take().empty());
}

TEST(ElementErrorsTest, UnknownNamesAndEmptyValues) {
    LogLines log;
    MorvexSettingsGUIElement e("staticText");
    EXPECT_TRUE(e.empty);
    // The empty value is dealt with before the name is judged, so even the unknown name "colour"
    // returns true and logs nothing. The same name with a value returns false below.
    EXPECT_TRUE(e.interpretProperty("colour", ""));  // an empty value changes nothing
    EXPECT_TRUE(e.empty);
    EXPECT_TRUE(e.interpretProperty("item", "staticText"));
    EXPECT_TRUE(e.empty);  // the kind alone keeps the mark
    EXPECT_FALSE(e.interpretProperty("colour", "red"));
    EXPECT_TRUE(e.interpretProperty("LABEL", "x"));
    EXPECT_FALSE(e.empty);
    // The printer answers an unknown name with an empty text and a log line of its own, so one
    // wrong name can be reported by reader and printer separately.
    EXPECT_EQ(e.printProperty("colour", "", false, ' ', ',', 0), "");
    EXPECT_EQ(log.take(), (std::vector<std::string>{"ERROR interpretProperty unknown property (colour)",
                                                   "ERROR printProperty unknown property (colour)"}));
}

// Every property name is found whatever the letter case of its letters; a name that differs
// from one in any other way is unknown to the reader and the printer alike.
TEST(ElementErrorsTest, PropertyNamesIgnoreLetterCaseOnly) {
    LogLines log;
    // Taking the names from propertyNames() brings a new property into this test without a change
    // here. "12" is passed to them all, and a property has to return true even if it finds the
    // value unsuitable.
    for (const std::string& name : propertyNames()) {
        std::string upper = name;
        std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return char(std::toupper(c)); });
        MorvexSettingsGUIElement element;
        EXPECT_TRUE(element.interpretProperty(upper, "12")) << upper;
        EXPECT_EQ(element.printProperty(upper, "", false, ' ', ',', 0),
                  element.printProperty(name, "", false, ' ', ',', 0))
            << upper;
    }
    // Messages about values that do not suit their property are thrown away, so that the counts
    // below start from zero.
    log.take();
    // The last two: digits whose case-folded bytes (0x10..0x19) are control characters.
    for (const char* name : {"labe", "labels", "label ", "descColor", "percent1\x10\x10", "percent\x11" "00"}) {
        // Folding case by clearing bit 0x20 turns the digit "0", 0x30, into 0x10 and "1" into
        // 0x11, so these names would wrongly match percent100. The last literal is split because a
        // hexadecimal escape would otherwise take in the digits after it.
        MorvexSettingsGUIElement element;
        EXPECT_FALSE(element.interpretProperty(name, "12")) << name;
        EXPECT_EQ(element.printProperty(name, "", true, ' ', ',', 0), "") << name;
        EXPECT_EQ(log.take().size(), 2u) << name;  // one unknown-property line from each
    }
}

// ---- printing back ----

TEST(ElementPrintTest, PropertyTextForm) {
    // Properties that still have their default value are left out, and the kind alone remains.
    EXPECT_EQ(MorvexSettingsGUIElement().printLine(), "item=none");
    MorvexSettingsGUIElement notebook;
    notebook.kind = kKindNotebook;
    // For a notebook the image is printed even though it is empty, while the empty label is left
    // out.
    EXPECT_EQ(notebook.printLine("item,image,label"), "item=notebook image=");

    MorvexSettingsGUIElement e("editRead regid=0x20 pos=10,20 label=\"Motor speed\" colourBack=RGBA(1,2,3,4) "
                               "colourText=RGB(5,6,7) textOn=on textOff=Aus bits=4 isSigned=0 "
                               "tooltip=-5V step=1,2,3 fontFamily=swiss");  // the family runs to the end
    // The output follows the fixed order of the property names, not that of the text. "textOn=on"
    // is missing because it equals the default, yet "bit=0" appears since the element has a bit
    // field. The font family comes back in capitals.
    EXPECT_EQ(e.printLine(),
              "item=editRead regid=0x20 bit=0 bits=4 pos=10,20 isSigned=0 label=\"Motor speed\" tooltip=-5V "
              "fontFamily=SWISS colourText=RGB(5,6,7) colourBack=RGBA(1,2,3,4) textOff=Aus");
    EXPECT_EQ(e.printProperty("step", "step=", true, ' ', ',', 0), "step=");  // only groups print their step
    MorvexSettingsGUIElement group("editGroup name=g step=1,2,3 descWidth=-1 descLeft=4");
    EXPECT_EQ(group.printLine("item,label,step,descWidth,descLeft"),
              "item=editGroup label=g step=1,2,3 descWidth=-1 descLeft=4");
    MorvexSettingsGUIElement withLeft("editRead descLeft=4");
    EXPECT_EQ(withLeft.printLine("descLeft"), "");  // descLeft counts only with a negative width
    MorvexSettingsGUIElement binary("editBinary");
    // The width printed here was never in the text; it is the default that belongs to editBinary.
    EXPECT_EQ(binary.printLine("bit,bits"), "bit=0 bits=1");
}

TEST(ElementPrintTest, CsvForm) {
    MorvexSettingsGUIElement e("editRead regid=0x20 pos=10,20 label=\"Motor speed\" colourText=RGB(5,6,7) "
                               "tooltip=12V");
    EXPECT_EQ(MorvexSettingsGUIElement::csvHeaderWithSeparator("item,pos,label", ';'), "item;pos;label");
    const std::string allColumns = MorvexSettingsGUIElement::csvHeaderWithSeparator("", ';');
    EXPECT_TRUE(allColumns.starts_with("item;regid;bit;bits;"));
    // 72 separators mean 73 columns. An empty list of names asks for all of them, so this number
    // changes with each property added or removed.
    EXPECT_EQ(std::count(allColumns.begin(), allColumns.end(), ';'), 72);
    // Number lists are put in brackets and texts with blanks in quotes. The tooltip "12V" begins
    // like a number and gets brackets too. The border is not set, but its empty cell remains so
    // that later columns keep their place.
    EXPECT_EQ(e.printCSV("item,regid,pos,label,tooltip,border", ';'), "editRead;[0x20];[10,20];\"Motor speed\";[12V];");
    // The colour needs quotes here because its own commas would otherwise split the cell.
    EXPECT_EQ(e.printCSV("item,colourText,label", ','), "editRead,\"RGB(5,6,7)\",\"Motor speed\"");
    EXPECT_EQ(e.printCSV("item,border,label", ' '), "editRead \"Motor speed\"");  // lone blanks are left out
    MorvexSettingsGUIElement semicolon("staticText label=a;b");
    EXPECT_EQ(semicolon.printCSV("label", ';'), "\"a;b\"");  // quoted, or the row would split there
}

// Every element read from a "GUIitem=" text or a CSV row, printed as a CSV row and read
// back, is the same element.
TEST(ElementPrintTest, RoundTripThroughCsv) {
    const char* texts[] = {
        "editWriteRead regid=0x20,0x05 H pos=10,20 size=30,40 expand=1,2 label=\"Motor speed\" tooltip=\"a b\" "
        "decimals=2 floatdivisor=10 percent100=4096 isHex=1 bit=3 bits=4 invert=1 isSigned=0 textOn=An "
        "textOff=Aus format=%d condition=x>1 expression=y visible=z clickable=2 where=below onTop=0 isCaption=1 "
        "isUnit=1 image=a;b imageOff=c descText=d URL=http://u command=cmd script=s.qsf action=act border=2 "
        "fontHeight=12 fontWidth=5 fontGap=1 fontWeight=-1 fontFamily=roman colourText=RGB(1,2,3) "
        "colourBack=RGBA(4,5,6,7) descColour=@blue unitsColour=RGB(9,9,9) descWidth=-5 descLeft=3 unitsWidth=30 "
        "spacing=6 descOffsetY=1 descExpandY=2 descSizeY=3 unitsOffsetY=4 unitsExpandY=5 unitsSizeY=6 "
        "descOffsetX=7 unitsOffsetX=8 regidExtension=X parent=box",
        "staticText label=Hello style=wxALIGN_CENTRE",
        "editGroup name=grp step=5,6,7",
        "button label=-1 tooltip=(2) bitNums=15,1,0",
        "gauge regid=0x805[3] pos=0,0",
    };
    // Header and rows are made from the same list of names, which keeps titles and cells in step.
    const std::string names = kPropertyNamesText;
    const std::string header = MorvexSettingsGUIElement::csvHeaderWithSeparator(names, ';');
    for (const char* text : texts) {
        LogLines log;
        MorvexSettingsGUIElement original(text);
        std::string row = original.printCSV(names, ';');
        MorvexSettingsGUIElement again;
        again.interpretCSVLine(header, row, ';');
        // Equal printed lines are not enough, because properties at their default are not printed;
        // geometry, layout, font and label are therefore compared directly as well.
        EXPECT_EQ(again.printLine(), original.printLine()) << row;
        EXPECT_EQ(again.printCSV(names, ';'), row);
        EXPECT_EQ(again.geometry, original.geometry) << row;
        LabelUnitLayout withoutName = original.layout;
        withoutName.name.clear();  // a group's layout name is its label in a table
        EXPECT_EQ(again.layout, withoutName) << row;
        EXPECT_EQ(again.font, original.font) << row;
        EXPECT_EQ(again.label, original.label) << row;
        // An element without a bit field has a null pointer here, so a default BitField takes its
        // place in the comparison.
        EXPECT_EQ(again.bitField ? *again.bitField : BitField(), original.bitField ? *original.bitField : BitField());
        EXPECT_TRUE(log.take().empty()) << row;
    }
    // CSV rows the other way: read, printed, read again.
    MorvexSettingsGUIElement fromRow = fromCsv("item;label;units;unitsLow;unitsHigh;popup;enable;oneIn;inFieldUnits",
                                               "editRead;Two words;rpm;lo;hi;info:x;a>1;3;0");
    // The texts above contain no units, popup, enable, oneIn or inFieldUnits, so this row takes
    // those columns through the same round trip.
    MorvexSettingsGUIElement again = fromCsv(header, fromRow.printCSV(names, ';'));
    EXPECT_EQ(again.printLine(), fromRow.printLine());
    EXPECT_EQ(again.units.unitsHigh(), "hi");
    EXPECT_EQ(again.enable.text, "a>1");
    EXPECT_EQ(again.oneIn, 3);
    EXPECT_EQ(again.inFieldUnits, 0);
}

// ---- copies ----

class CountingFont : public BuiltFont {
public:
    // The id makes a cloned font recognisable: clone() returns a new object that carries the same
    // number.
    explicit CountingFont(int id) : id(id) {}
    std::unique_ptr<BuiltFont> clone() const override { return std::make_unique<CountingFont>(id); }
    int id;
};

TEST(ElementCopyTest, CopiesOwnTheirBitFieldAndFontAndDropLinks) {
    MorvexSettingsGUIElement parent("staticBox label=box");
    // The bit and font properties are needed so that the element owns both a bit field and a font
    // record that can be copied.
    MorvexSettingsGUIElement original("editRead bit=4 bits=2 fontHeight=9 label=x");
    original.fontRecord->font = std::make_unique<CountingFont>(7);
    // The address of parent serves as a non-null value for links of other types. The checks
    // compare these pointers and never follow them.
    original.widget.value = reinterpret_cast<wxWindow*>(&parent);
    original.parentElement.value = &parent;
    original.children.value.push_back(&parent);
    original.commonStuff.value = reinterpret_cast<WidgetCommonStuff*>(&parent);

    // Owned parts must be equal in content but lie at other addresses, and links into the widget
    // tree must be empty. A failed ASSERT leaves only this lambda, so the test itself carries on
    // with the next copy.
    auto checkCopy = [&](const MorvexSettingsGUIElement& copy) {
        ASSERT_TRUE(copy.bitField);
        EXPECT_NE(copy.bitField.get(), original.bitField.get());
        EXPECT_EQ(*copy.bitField, *original.bitField);
        ASSERT_TRUE(copy.fontRecord);
        EXPECT_NE(copy.fontRecord.get(), original.fontRecord.get());
        ASSERT_TRUE(copy.fontRecord->font);
        EXPECT_NE(copy.fontRecord->font.get(), original.fontRecord->font.get());
        EXPECT_EQ(static_cast<CountingFont&>(*copy.fontRecord->font).id, 7);
        EXPECT_EQ(copy.widget.value, nullptr);
        EXPECT_EQ(copy.parentElement.value, nullptr);
        EXPECT_TRUE(copy.children.value.empty());
        EXPECT_EQ(copy.commonStuff.value, nullptr);
        EXPECT_EQ(copy.label, "x");
        EXPECT_EQ(copy.bit, 4);
    };
    {
        // This copy is destroyed at the end of the block while the original stays in use, so a
        // part shared between them would be freed too early.
        MorvexSettingsGUIElement copy(original);
        checkCopy(copy);
    }
    MorvexSettingsGUIElement assigned("button label=old");
    // The target gets a widget link of its own first, which shows that assignment clears the old
    // link as well as not taking one over.
    assigned.widget.value = reinterpret_cast<wxWindow*>(&parent);
    assigned = original;
    checkCopy(assigned);
    MorvexSettingsGUIElement copied;
    copied.copyFrom(original);
    checkCopy(copied);
    // The original keeps its own links and parts.
    EXPECT_EQ(original.parentElement.value, &parent);
    EXPECT_EQ(original.children.value.size(), 1u);
    auto* field = original.bitField.get();
    // Self-assignment must be recognised, because an ordinary copy would drop the links and
    // replace the bit field. Writing *& avoids the compiler's warning about assigning a variable
    // to itself.
    original = *&original;  // assigning to itself changes nothing
    EXPECT_EQ(original.bitField.get(), field);
    EXPECT_EQ(original.parentElement.value, &parent);
}

TEST(ElementCopyTest, FontRecordRebuiltOnlyWhenTheSpecChanges) {
    MorvexSettingsGUIElement e("staticText fontHeight=10");
    const FontRecord* record = e.fontRecord.get();
    // With an unchanged font the record stays the same object, so a font already built in it is
    // not lost.
    e.rebuildDerived();
    EXPECT_EQ(e.fontRecord.get(), record);
    e.font.height = 20;
    // Changing e.font has no effect on the record until rebuildDerived() is called.
    e.rebuildDerived();
    EXPECT_EQ(e.fontRecord->height, 20);
    FontRecord scaled(e.font);
    scaled.setScale(1.5, false);
    EXPECT_EQ(scaled.scaledHeight, 30);
    // The second argument takes one off a scaled height: 20 * 1.5 = 30 becomes 29. At scale 1.0
    // the height stays 20 with the same argument.
    scaled.setScale(1.5, true);
    EXPECT_EQ(scaled.scaledHeight, 29);
    scaled.setScale(1.0, true);
    EXPECT_EQ(scaled.scaledHeight, 20);  // unchanged: not reduced
    // The start values are impossible sizes, so a height that getFontSize() left untouched would
    // be noticed.
    int32_t width = -1, height = -1;
    e.getFontSize(width, height);
    EXPECT_EQ(height, 20);
    // A height alone does not call for a font of its own, whereas naming a family does.
    EXPECT_FALSE(e.fontRecord->ownFont);
    EXPECT_TRUE(MorvexSettingsGUIElement("staticText fontFamily=modern").fontRecord->ownFont);
}

// ---- small tests ----

TEST(ElementQueriesTest, InputKindsGeometryAndLocation) {
    const std::pair<const char*, bool> inputs[] = {
        {"button", true},     {"editWriteRead", true}, {"editWrite", true},  {"editBinary", true},
        {"dropDown", true},   {"checkBox", true},      {"infoImage", true},  {"editRead", false},
        {"staticText", false}, {"gauge", false},
    };
    for (const auto& [text, input] : inputs) EXPECT_EQ(MorvexSettingsGUIElement(text).isInputElement(), input) << text;
    MorvexSettingsGUIElement bitList;
    bitList.kind = kKindBitList;
    EXPECT_FALSE(bitList.isInputElement());
    // A bit list counts as input only when it is clickable; the kinds in the table above are
    // decided by kind alone.
    bitList.clickable = 1;
    EXPECT_TRUE(bitList.isInputElement());

    EXPECT_FALSE(MorvexSettingsGUIElement("staticText").hasPosition());
    // Position 0,0 is a real position, so an unset one must not be represented by zero.
    EXPECT_TRUE(MorvexSettingsGUIElement("staticText pos=0,0").hasPosition());
    EXPECT_TRUE(MorvexSettingsGUIElement("staticText size=5,5").hasSize());

    MorvexSettingsGUIElement e("editRead regid=0x20,0x21");
    e.sourceFile = "a.txt";
    e.sourceLine = 12;
    EXPECT_EQ(e.sourceLocation(), "file a.txt line 12 editRead regid 0x20,0x21");
    // The four flags choose file, line, kind and regid in that order; here the first and the last
    // are switched off.
    EXPECT_EQ(e.sourceLocation(false, true, true, false), "line 12 editRead");
    MorvexSettingsGUIElement box("staticBox");
    box.sourceLine = 3;
    e.parentElement.value = &box;
    // The box has neither a file name nor a regid given, and those parts are left out of its
    // description instead of being printed empty.
    EXPECT_EQ(e.parentPairText(), "item=file a.txt line 12 editRead regid 0x20,0x21, parent=line 3 staticBox");
}

TEST(ElementQueriesTest, TextHelpers) {
    EXPECT_TRUE(hasUnquotedBlank("a b"));
    EXPECT_TRUE(hasUnquotedBlank("a\tb"));
    // Blanks inside quotes do not count, so text that is already quoted is not quoted a second
    // time.
    EXPECT_FALSE(hasUnquotedBlank("\"a b\""));
    EXPECT_EQ(quoteIfBlank("a b"), "\"a b\"");
    EXPECT_EQ(quoteIfBlank("ab"), "ab");
    EXPECT_EQ(stripBrackets("[1,2]"), "1,2");
    EXPECT_EQ(stripBrackets("[]"), "");
    // Brackets are removed only as a pair; a lone "[" or an unclosed "[1" comes back unchanged.
    EXPECT_EQ(stripBrackets("["), "[");
    EXPECT_EQ(stripBrackets("[1"), "[1");
    struct Case {
        char quote;
        const char* open;
        const char* close;
    } pairs[] = {{'"', "\"", "\""}, {'\'', "'", "'"}, {'(', "(", ")"}, {'[', "[", "]"},
                 {'{', "{", "}"},   {0, "", ""},       {'<', "<", ""}};
    // The opening brackets get their matching counterpart and quote marks close with themselves.
    // Zero means no quoting at all, and a character without a known partner, such as "<", opens
    // but closes with nothing.
    for (const auto& c : pairs) {
        QuotePair pair(c.quote);
        EXPECT_EQ(pair.open, c.open);
        EXPECT_EQ(pair.close, c.close);
    }
}

}  // namespace
