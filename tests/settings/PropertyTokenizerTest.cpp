/*
 * Checks the helpers that read typed values out of "key=value" settings lines: text, colours,
 * number pairs and the layout shorthand. They share a pattern: the caller passes a variable that
 * already holds a value, and a missing key leaves it alone. The tests therefore start from
 * recognisable values and check the variable along with the returned flag. The text translator is
 * program-wide state, so the test that sets it also clears it.
 */
#include "settings/PropertyTokenizer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// With these options an unquoted value runs to the end of the line, so "title=A app=B" yields "A
// app=B"; a quoted one ends at its closing quote.
const KeyValueExtractor::Options kTextRest{.separator = 0, .skipBlanks = true};

std::string bracketed(const std::string& text) { return "[" + text + "]"; }

// The caller passes "title=" and the "title+=" form is recognised from it. The key must begin a
// word, so "subtitle=" does not match, and entities such as "&lt;" are decoded.
TEST(ParsePropertiesTest, ReadsValueOrAppendsTranslatedText) {
    struct Case {
        const char* line;
        const char* before;
        bool found;
        const char* after;
    } cases[] = {
        {"title=Morvex", "old", true, "Morvex"},
        {"title+= Pro", "Morvex", true, "MorvexPro"},  // blanks before the value are skipped
        {"title=\"A B\" app=x", "", true, "A B"},
        {"title=A app=B", "", true, "A app=B"},
        {"title=&lt;b&gt;", "", true, "<b>"},
        {"subtitle=x", "keep", false, "keep"},
        {"app=x", "keep", false, "keep"},
    };
    for (const Case& c : cases) {
        KeyValueExtractor extractor;
        std::string value = c.before;
        EXPECT_EQ(parseProperties(extractor, c.line, "title=", value, kTextRest), c.found) << c.line;
        EXPECT_EQ(value, c.after) << c.line;
    }
}

TEST(ParsePropertiesTest, AppendingTranslatesBothParts) {
    // The brackets show which pieces went through the translator, and that old and new text went
    // through it separately.
    setUiTextTranslator([](const std::string& text) { return bracketed(text); });
    KeyValueExtractor extractor;
    std::string title = "Morvex";
    EXPECT_TRUE(parseProperties(extractor, "title+= Pro", "title=", title, kTextRest));
    EXPECT_EQ(title, "[Morvex][Pro]");
    // A plain value is stored as written.
    EXPECT_TRUE(parseProperties(extractor, "title=Pro", "title=", title, kTextRest));
    EXPECT_EQ(title, "Pro");
    // Without this reset the translator would stay in force for tests that run later in the same
    // program.
    setUiTextTranslator(nullptr);
}

TEST(ParseColourTest, EveryWrittenForm) {
    // No case yields this colour by reading, so an untouched result can be told from the empty
    // Colour{}.
    const Colour start = Colour::rgb(9, 9, 9, 9);
    struct Case {
        const char* line;
        Colour expected;
    } cases[] = {
        {"colourBack=RGB(255,255,255)", Colour::rgb(255, 255, 255)},
        {"colourBack=RGB(1,2,3)", Colour::rgb(1, 2, 3)},
        {"colourBack=rgb(1,2,3)", Colour::rgb(1, 2, 3)},
        {"colourBack=RGBA(1,2,3,4)", Colour::rgb(1, 2, 3, 4)},
        {"colourBack=RGB(300,-5,3)", Colour::rgb(255, 0, 3)},
        {"colourBack=  RGB(1,2,3) next=1", Colour::rgb(1, 2, 3)},
        {"colourBack=none", Colour{}},
        {"colourBack=transparent", Colour{}},
        {"colourBack=@red", Colour::rgb(255, 0, 0)},
        {"colourBack=@BLUE", Colour::rgb(0, 0, 255)},
        {"colourBack=@Green", Colour::rgb(0, 255, 0)},
        {"colourBack=@cyan", Colour::rgb(0, 255, 255)},
        {"colourBack=@magenta", Colour::rgb(255, 0, 255)},
        {"colourBack=@yellow", Colour::rgb(255, 255, 0)},
        {"colourBack=@black", Colour::rgb(0, 0, 0)},
        {"colourBack=@white", Colour::rgb(255, 255, 255)},
        {"colourBack=#0A0B0C", Colour::rgb(10, 11, 12)},
        {"colourBack=red", Colour::rgb(255, 0, 0)},
        // Texts the colour conversion cannot read leave the colour as it was.
        {"colourBack=None", start},
        {"colourBack=@orange", start},
        {"colourBack=RGB(1,2)", start},
        {"colourBack=RGBA(1,2,3)", start},
        {"colourBack=#12345", start},
        {"colourBack=", start},
    };
    for (const Case& c : cases) {
        KeyValueExtractor extractor;
        Colour colour = start;
        // True means that the key was found, not that its value was readable: "@orange" and even
        // an empty value return true and leave the colour as it was.
        EXPECT_TRUE(parseColour(extractor, c.line, "colourBack=", colour)) << c.line;
        // Components are clamped to 0 to 255, so RGB(300,-5,3) becomes 255, 0, 3. Names after "@"
        // ignore case, whereas "none" must be lower case. The number of components must match the
        // form, so RGB with two or RGBA with three is not read.
        EXPECT_EQ(colour, c.expected) << c.line;
    }
}

TEST(ParseColourTest, MissingKeyLeavesColour) {
    KeyValueExtractor extractor;
    Colour colour = Colour::rgb(1, 2, 3);
    // The key text does occur in the line, but inside a longer word, which does not count.
    EXPECT_FALSE(parseColour(extractor, "xcolourBack=RGB(4,5,6)", "colourBack=", colour));
    EXPECT_EQ(colour, Colour::rgb(1, 2, 3));
}

TEST(ColourFromIndexTest, RedIsTheLowByte) {
    // 0x11 is the lowest byte and becomes red, 0x88 green, 0xCC blue. The top byte is ignored:
    // 0x00 here and 0xFF below both give alpha 255.
    EXPECT_EQ(colourFromIndex(0x00CC8811), Colour::rgb(0x11, 0x88, 0xCC, 255));
    EXPECT_EQ(colourFromIndex(0xFF000000), Colour::rgb(0, 0, 0, 255));
}

TEST(ReadIntPairTest, BothNumbersRequired) {
    struct Case {
        const char* line;
        bool found;
        int32_t first, second;
    } cases[] = {
        {"mainWindowPos=10,20", true, 10, 20},
        {"mainWindowPos=0x10, 20 mainWindowSize=800,600", true, 16, 20},
        {"mainWindowPos=10", false, 1, 2},
        {"mainWindowPos=a,b", false, 1, 2},
        {"mainWindowSize=10,20", false, 1, 2},
    };
    for (const Case& c : cases) {
        KeyValueExtractor extractor;
        // Both stay 1 and 2 unless the whole pair reads: for "mainWindowPos=10" the 10 is not
        // stored in `first` either.
        int32_t first = 1, second = 2;
        EXPECT_EQ(readIntPair(extractor, c.line, "mainWindowPos=", first, second), c.found) << c.line;
        EXPECT_EQ(first, c.first) << c.line;
        EXPECT_EQ(second, c.second) << c.line;
    }
}

TEST(ExpandLayoutShorthandTest, ReadsOnlyFieldsPresent) {
    LabelUnitLayout layout;
    // Each field gets a different value, so a key stored in the wrong field shows up. The order of
    // the keys does not matter.
    expandLayoutShorthand("name=grp descWidth=50 descLeft=-3 unitsWidth=7 spacing=1 descOffsetY=2 descExpandY=3 "
                          "descSizeY=4 unitsOffsetY=5 unitsExpandY=6 unitsSizeY=8 step=1,2,3 regidExtension=_x "
                          "descOffsetX=9 unitsOffsetX=10",
                          layout);
    EXPECT_EQ(layout.name, "grp");
    EXPECT_EQ(layout.descWidth, 50);
    EXPECT_EQ(layout.descLeft, -3);
    EXPECT_EQ(layout.unitsWidth, 7);
    EXPECT_EQ(layout.spacing, 1);
    EXPECT_EQ(layout.descOffsetY, 2);
    EXPECT_EQ(layout.descExpandY, 3);
    EXPECT_EQ(layout.descSizeY, 4);
    EXPECT_EQ(layout.unitsOffsetY, 5);
    EXPECT_EQ(layout.unitsExpandY, 6);
    EXPECT_EQ(layout.unitsSizeY, 8);
    EXPECT_EQ(layout.step, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(layout.regidExtension, "_x");
    EXPECT_EQ(layout.descOffsetX, 9);
    EXPECT_EQ(layout.unitsOffsetX, 10);

    LabelUnitLayout untouched;
    // "step=" needs three numbers, so "5,6" changes none of them, and "xname=" is not "name=".
    // Comparing with a default layout covers the other fields as well.
    expandLayoutShorthand("step=5,6 xname=a", untouched);
    EXPECT_EQ(untouched, LabelUnitLayout{});
}

}  // namespace
