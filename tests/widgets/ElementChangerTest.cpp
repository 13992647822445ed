// Overrides: which described element a widget built in code takes, and what it takes from it.

#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "widgets/ElementChanger.h"

#include <gtest/gtest.h>

namespace {

MorvexSettingsGUIElement element(int32_t kind, const std::string& label, int32_t regid, ElementGeometry geometry) {
    MorvexSettingsGUIElement e;
    e.kind = kind;
    e.label = label;
    e.regids.assign(Regid(regid));
    e.geometry = geometry;
    return e;
}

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

    ElementChanger second(request(&page, kKindEditRead, &label, 0x99));
    EXPECT_EQ(second.matched, page.elements[1].get());
}

TEST(ElementChangerTest, WithoutLabelTheRegisterDecidesAndTheKindMustAgree) {
    PageDescription page;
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
    ElementChanger removed(request(&page, kKindButton, &label, 0));
    EXPECT_EQ(removed.matched, nullptr) << "the empty element ends the search";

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
    e.expand[0] = 6;
    e.expand[1] = 4;
    e.image = "led_red";
    e.style = "wxBORDER_SUNKEN";
    page.addElement(e);
    const std::string label = "Lamp";
    ElementChangerRequest r = request(&page, kKindInfoImage, &label, 0);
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
    const int32_t saved = getMorvexSettings().outputOptions;
    getMorvexSettings().outputOptions = 4 | 8;
    PageDescription page;
    page.addElement(element(kKindStaticText, "Temp", 0, {1, 2, 3, 4, -2, -2}));
    LogCapture log;
    const std::string found = "Temp", missing = "Druck";
    ElementChanger a(request(&page, kKindStaticText, &found, 0));
    ElementChanger b(request(&page, kKindStaticText, &missing, 0));
    getMorvexSettings().outputOptions = saved;
    const std::string text = log.text();
    EXPECT_NE(text.find("INFO  changed override found " + page.elements[0]->printLine() + "\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("INFO  changed override not found for staticText label=\"Druck\"\n"), std::string::npos)
        << text;
}

}  // namespace
