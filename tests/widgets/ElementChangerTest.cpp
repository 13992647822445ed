// Overrides: which described element a widget built in code takes, and what it takes from it.

#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "widgets/ElementChanger.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// Builds a described element with just the fields the search and placement need. Everything else
// keeps its default, so a test sets extras such as parent, expand or bits on the returned value or
// on the pointer that addElement hands back.
MorvexSettingsGUIElement element(int32_t kind, const std::string& label, int32_t regid, ElementGeometry geometry) {
    MorvexSettingsGUIElement e;
    e.kind = kind;
    e.label = label;
    e.regids.assign(Regid(regid));
    e.geometry = geometry;
    return e;
}

// Builds the request a widget made in code would send. The label goes in as a pointer, so the
// caller's string must outlive the request, and nullptr means the widget has no label. The fixed
// geometry 5, 6, 70, 20 is what a widget keeps when no override applies, so tests look for these
// numbers to prove that.
ElementChangerRequest request(PageDescription* page, int32_t kind, const std::string* label, int32_t regid) {
    ElementChangerRequest r;
    r.elements = page;
    r.kind = kind;
    r.label = label;
    r.regid = Regid(regid);
    r.geometry = ElementGeometry{5, 6, 70, 20, 0, 25};
    return r;
}

TEST(ElementChangerTest, LabelMatchWinsOverRegisterAndMarksTheElementUsed) {
    PageDescription page;
    // Both labels equal the requested "DREHZAHL" only when case is ignored, and the requested
    // register 0x99 belongs to neither element. Only the label can therefore make the match, and
    // page order decides which element comes first.
    page.addElement(element(kKindEditRead, "Drehzahl", 0x30, {100, 40, 90, 22, -2, -2}));
    page.addElement(element(kKindEditRead, "drehzahl", 0x31, {100, 80, 95, 24, -2, -2}));
    const std::string label = "DREHZAHL";

    ElementChanger first(request(&page, kKindEditRead, &label, 0x99));
    ASSERT_EQ(first.matched, page.elements[0].get());
    first.applyElement();
    EXPECT_EQ(first.label, "Drehzahl");
    EXPECT_EQ(first.x, 100);
    EXPECT_EQ(first.y, 40);
    EXPECT_EQ(first.w, 90);
    EXPECT_TRUE(page.elements[0]->used);

    // The same request again: elements[0] is now marked used, so the search passes over it and
    // takes the next element with that label.
    ElementChanger second(request(&page, kKindEditRead, &label, 0x99));
    EXPECT_EQ(second.matched, page.elements[1].get());
}

TEST(ElementChangerTest, WithoutLabelTheRegisterDecidesAndTheKindMustAgree) {
    PageDescription page;
    // The first element has the right register but the wrong kind, the second the right kind but
    // register 0x31. Only the third agrees in both, which is why index 2 is expected although 0x30
    // appears earlier.
    page.addElement(element(kKindEditWrite, "", 0x30, {1, 1, 10, 10, -2, -2}));
    page.addElement(element(kKindEditRead, "", 0x31, {2, 2, 20, 20, -2, -2}));
    page.addElement(element(kKindEditRead, "", 0x30, {3, 3, 30, 30, -2, -2}));
    ElementChanger changer(request(&page, kKindEditRead, nullptr, 0x30));
    EXPECT_EQ(changer.matched, page.elements[2].get());
}

TEST(ElementChangerTest, EmptyElementRemovesTheWidgetAndNoPageMeansNoOverride) {
    PageDescription page;
    MorvexSettingsGUIElement empty = element(kKindButton, "", 0, {});
    empty.empty = true;
    page.addElement(empty);
    page.addElement(element(kKindButton, "Start", 0, {9, 9, 9, 9, -2, -2}));
    const std::string label = "Start";
    // "Start" would match the second element, but the empty one stands before it and stops the
    // search.
    ElementChanger removed(request(&page, kKindButton, &label, 0));
    EXPECT_EQ(removed.matched, nullptr) << "the empty element ends the search";

    // An element passed in as given is applied without a page to search. Being empty, it sets
    // width and height to 0 in place of the request's 70 by 20.
    ElementChangerRequest emptyGiven = request(nullptr, kKindButton, &label, 0);
    emptyGiven.given = page.elements[0].get();
    ElementChanger zero(emptyGiven);
    zero.applyElement();
    EXPECT_EQ(zero.w, 0);
    EXPECT_EQ(zero.h, 0);

    ElementChanger none(request(nullptr, kKindButton, &label, 0));
    none.applyElement();
    EXPECT_EQ(none.matched, nullptr);
    EXPECT_EQ(none.x, 5);
    EXPECT_EQ(none.w, 70);
}

TEST(ElementChangerTest, ExpandGrowsAroundTheCentreAndTextsReplaceOnlyWhenGiven) {
    PageDescription page;
    MorvexSettingsGUIElement e = element(kKindInfoImage, "Lamp", 0, {40, 40, 20, 20, -2, -2});
    // Expand adds to the full size and moves the origin back by half: width 20 + 6 = 26 with x 40
    // - 3 = 37, and height 20 + 4 = 24 with y 40 - 2 = 38.
    e.expand[0] = 6;
    e.expand[1] = 4;
    e.image = "led_red";
    e.style = "wxBORDER_SUNKEN";
    page.addElement(e);
    const std::string label = "Lamp";
    ElementChangerRequest r = request(&page, kKindInfoImage, &label, 0);
    // The element also names an image, so its "led_red" replaces this one. It gives no off image,
    // so the request's "led_off" stays.
    r.image = "led_green";
    r.imageOff = "led_off";
    ElementChanger changer(r);
    changer.applyElement();
    EXPECT_EQ(changer.x, 37);
    EXPECT_EQ(changer.y, 38);
    EXPECT_EQ(changer.w, 26);
    EXPECT_EQ(changer.h, 24);
    EXPECT_EQ(changer.image, "led_red");
    EXPECT_EQ(changer.imageOff, "led_off");
    EXPECT_EQ(changer.styleModifiers, "wxBORDER_SUNKEN");
}

TEST(ElementChangerTest, FoundAndMissingOverridesAreLoggedWhenAsked) {
    // The settings are shared by the whole process, so the old options are put back before the
    // checks; otherwise later tests would log differently.
    const int32_t saved = getMorvexSettings().outputOptions;
    getMorvexSettings().outputOptions = 4 | 8;
    PageDescription page;
    page.addElement(element(kKindStaticText, "Temp", 0, {1, 2, 3, 4, -2, -2}));
    LogCapture log;
    const std::string found = "Temp", missing = "Druck";
    // Constructing the changer is enough to search and log; applyElement isn't called here. The
    // log capture must therefore exist before these two lines.
    ElementChanger a(request(&page, kKindStaticText, &found, 0));
    ElementChanger b(request(&page, kKindStaticText, &missing, 0));
    getMorvexSettings().outputOptions = saved;
    const std::string text = log.text();
    EXPECT_NE(text.find("INFO  changed override found " + page.elements[0]->printLine() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("INFO  changed override not found for staticText label=\"Druck\"\n"), std::string::npos)
        << text;
}

// A group element named like the layout places consecutive widgets one step apart, and its
// third step number ends the group after that many widgets.
TEST(ElementChangerTest, GroupPlacesWidgetsOneStepApartUntilItsCountEnds) {
    // The running group outlives a single ElementChanger, since every widget below makes its own.
    // It is cleared before and after so that no group carries over between tests.
    resetOverrideGroup();
    PageDescription page;
    MorvexSettingsGUIElement* group = page.addElement(element(kKindEditGroup, "motor", 0, {10, 20, 50, 15, 0, 25}));
    // No step in x, 25 in y, for two widgets: the first lands at 10,20 and the second at 10,45.
    group->layout.step = {0, 25, 2};
    group->sourceText = "editGroup label=motor descWidth=61";
    group->style = "wxTE_RICH";
    // The requests carry no label, so the group is found through this layout's name, again
    // ignoring case ("Motor" against "motor").
    const LabelUnitLayout layout("Motor", 40, 20, 3, -1);

    std::vector<std::pair<int32_t, int32_t>> positions;
    for (int widget = 0; widget < 3; ++widget) {
        ElementChangerRequest r = request(&page, kKindEditRead, nullptr, 0x40 + widget);
        r.layout = &layout;
        ElementChanger changer(r);
        changer.applyElement();
        positions.emplace_back(changer.x, changer.y);
        if (widget == 0) {
            EXPECT_EQ(changer.w, 50);
            EXPECT_EQ(changer.h, 15);
            EXPECT_EQ(changer.layout.descWidth, 61);  // the group's layout shorthand
            EXPECT_EQ(changer.styleModifiers, "wxTE_RICH");
        }
    }
    // The third widget is past the group's two: it keeps its own position.
    EXPECT_EQ(positions, (std::vector<std::pair<int32_t, int32_t>>{{10, 20}, {10, 45}, {5, 6}}));
    // Using up the group changes the element in the page itself: its kind is none once the three
    // widgets have asked.
    EXPECT_EQ(group->kind, kKindNone);
    resetOverrideGroup();
}

// Without a label the register and its bits decide: a widget of bit 3 never takes the
// element of bits 4..5 of the same register.
TEST(ElementChangerTest, RegisterMatchAlsoComparesTheBitField) {
    resetOverrideGroup();
    struct Case {
        const char* name;
        std::unique_ptr<BitField> widgetBits;
        size_t expected;  // index of the element taken; 3: none
    };
    // A bit list matches only in the same order, so "0,7" doesn't take the "7,0" element. A widget
    // without bits takes none of the three, although the register agrees.
    Case cases[] = {
        {"run of bits", std::make_unique<BitField>(4, 2, false), 0},
        {"single bit", std::make_unique<BitField>(3, 1, false), 1},
        {"bit list", std::make_unique<BitField>("7,0", false), 2},
        {"no bits", nullptr, 3},
        {"other list", std::make_unique<BitField>("0,7", false), 3},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh page, so an element marked used by one case can't be missing for
        // the next.
        PageDescription page;
        for (BitField bits : {BitField(4, 2, false), BitField(3, 1, false), BitField("7,0", false)}) {
            MorvexSettingsGUIElement* e = page.addElement(element(kKindEditBinary, "", 0x30, {1, 1, 10, 10, -2, -2}));
            e->bitField.value = std::make_unique<BitField>(bits);
        }
        ElementChangerRequest r = request(&page, kKindEditBinary, nullptr, 0x30);
        // The request only borrows the bits; the case array owns them and outlives the changer.
        r.bitField = c.widgetBits.get();
        ElementChanger changer(r);
        const MorvexSettingsGUIElement* expected = c.expected < 3 ? page.elements[c.expected].get() : nullptr;
        EXPECT_EQ(changer.matched, expected) << c.name;
    }
}

// An element inside a described group box is placed relative to the box, also when only the
// box's label without its caption flags names it; "!pos!" keeps the element's own position.
TEST(ElementChangerTest, ParentGroupBoxPlacesTheElementRelativeToIt) {
    resetOverrideGroup();
    struct Case {
        const char* parent;
        int32_t x, y;
        bool error;
    } cases[] = {
        {"antrieb", 105, 206, false},
        {"!pos!Antrieb", 5, 6, false},
        {"Bremse", 7, 7, true},  // no such box: the widget's own position, and an ERROR line
    };
    // For "antrieb" the box's origin is added to the element's: 100 + 5 = 105 and 200 + 6 = 206.
    // The box is found although its label carries "!posnone!" and differs in case.
    for (const Case& c : cases) {
        PageDescription page;
        page.addElement(element(kKindStaticBox, "!posnone!Antrieb", 0, {100, 200, 300, 100, -2, -2}));
        MorvexSettingsGUIElement* field = page.addElement(element(kKindEditRead, "", 0x50, {5, 6, 40, 20, -2, -2}));
        field->parent = c.parent;
        ElementChangerRequest r = request(&page, kKindEditRead, nullptr, 0x50);
        // The widget's own position must differ from the element's 5,6, which is also the helper's
        // default. Otherwise the missing box case, expecting 7,7, couldn't be told from "!pos!".
        r.geometry = ElementGeometry{7, 7, 70, 20, -2, -2};
        LogCapture log;
        ElementChanger changer(r);
        changer.applyElement();
        EXPECT_EQ(changer.x, c.x) << c.parent;
        EXPECT_EQ(changer.y, c.y) << c.parent;
        const std::string text = log.text();
        // Compares presence with expectation, so the cases that find their box also prove that no
        // error line appears.
        EXPECT_EQ(text.find("ERROR override's parent (" + std::string(c.parent) + ") not found") != std::string::npos,
                  c.error)
            << text;
    }
}

// A described element's layout shorthand ("descWidth=") reaches a widget built in code.
TEST(ElementChangerTest, LayoutShorthandOfADescribedElementReachesTheWidget) {
    resetOverrideGroup();
    PageDescription page;
    MorvexSettingsGUIElement* e = page.addElement(element(kKindEditRead, "Strom", 0, {1, 2, 30, 20, -2, -2}));
    // The widths stand only in this source line, not in the element's layout fields, so 88 and 12
    // can reach the widget only if the text is read for them.
    e->sourceText = "editRead label=Strom descWidth=88 unitsWidth=12";
    const std::string label = "Strom";
    ElementChanger changer(request(&page, kKindEditRead, &label, 0));
    changer.applyElement();
    EXPECT_EQ(changer.layout.descWidth, 88);
    EXPECT_EQ(changer.layout.unitsWidth, 12);
}

}  // namespace

