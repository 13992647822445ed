#include "settings/MorvexSettingsGUIElement.h"

#include <gtest/gtest.h>

#include <string>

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
        EXPECT_EQ(element.sourceText, c.text);
    }
    EXPECT_EQ(MorvexSettingsGUIElement("staticText").style, MorvexSettingsGUIElement::kStaticTextStyle);
    EXPECT_EQ(MorvexSettingsGUIElement("editBinary").bits, 1);
    EXPECT_EQ(MorvexSettingsGUIElement("editGroup name=grp").label, "grp");
}

TEST(ElementPropertiesTest, ReadsProperties) {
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
    EXPECT_EQ(e.geometry, (ElementGeometry{10, 20, 30, 40, 1, 2}));
    EXPECT_EQ(e.expand[0], 4);
    EXPECT_EQ(e.expand[1], 5);
    EXPECT_EQ(e.border, 2);
    EXPECT_EQ(e.font.height, 12);
    EXPECT_EQ(e.font.weight, 1);
    EXPECT_EQ(e.font.gap, -1);
    EXPECT_EQ(e.colourText, Colour::rgb(1, 2, 3));  // "colourFore=" is read after "colourText="
    EXPECT_FALSE(e.colourBack.isSet());
    EXPECT_EQ(e.descColour, Colour::rgb(4, 5, 6));
    EXPECT_EQ(e.unitsColour, Colour::rgb(7, 8, 9, 10));
    EXPECT_EQ(e.label, "Speed");
    EXPECT_EQ(e.tooltip, "Motor speed");
    EXPECT_EQ(e.format, "%d");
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
    EXPECT_EQ(e.visible, "z");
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
    EXPECT_EQ(MorvexSettingsGUIElement("staticText label=a title=b").label, "b");
    EXPECT_EQ(MorvexSettingsGUIElement("staticText item=c label=a title=b").label, "c");
    EXPECT_EQ(MorvexSettingsGUIElement("staticText fontFamily=roman").font.family, 72);
    EXPECT_EQ(MorvexSettingsGUIElement("staticText fontFamily=Frutiger").font.family, 70);
}

TEST(ElementPropertiesTest, TwoCornersGivePositionAndSize) {
    MorvexSettingsGUIElement corners("line pos=10,20 pos2=30,5");
    EXPECT_EQ(corners.geometry, (ElementGeometry{10, 5, 21, 14, -2, -2}));
    MorvexSettingsGUIElement sized("line pos=10,20 pos2=30,5 size=7,8");
    EXPECT_EQ(sized.geometry, (ElementGeometry{10, 5, 7, 8, -2, -2}));
    MorvexSettingsGUIElement onlySecond("line pos2=30,5");
    EXPECT_EQ(onlySecond.geometry, ElementGeometry{});
}

TEST(ElementPropertiesTest, PrototypeOfTheSameKind) {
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
    EXPECT_EQ(e.font.gap, -99);
    EXPECT_EQ(e.percent100, "0");
    EXPECT_EQ(e.textOn, "on");
    EXPECT_EQ(e.textOff, "off");
    EXPECT_TRUE(e.onTop);
    EXPECT_TRUE(e.isSigned);
    EXPECT_EQ(e.inFieldUnits, 1);
    EXPECT_EQ(e.regids.size(), 1u);
    EXPECT_EQ(e.regids.at(0).id(), 0);
    EXPECT_EQ(e.layout, LabelUnitLayout{});
}

}  // namespace
