/*
 * Checks how a text of key=value pairs fills an LED row element, including the values that are
 * derived or come from the "bitList" look when the text does not give them.
 */
#include "settings/BitListText.h"

#include "settings/MorvexSettings.h"

#include <gtest/gtest.h>

namespace {

TEST(ExpandBitListTest, RowOfLeds) {
    MorvexSettingsGUIElement element;
    expandBitList("title=Status regid=0x40 format=STATUS_BIT_ from=16 to=31 ledOn=led_orange ledOff=led_grey", element,
                  false);
    EXPECT_EQ(element.kind, kKindBitList);
    EXPECT_EQ(element.label, "Status");
    EXPECT_EQ(element.regids.at(0).id(), 0x40);
    EXPECT_EQ(element.format, "STATUS_BIT_");
    EXPECT_EQ(element.bit, 16);
    EXPECT_EQ(element.bits, 16);
    EXPECT_EQ(element.image, "led_orange");
    EXPECT_EQ(element.imageOff, "led_grey");
    EXPECT_EQ(element.border, 1);  // the built-in "bitList" look has none
}

TEST(ExpandBitListTest, PositionBorderAndBitsWithoutFrom) {
    MorvexSettingsGUIElement placed;
    placed.geometry.x = 5;
    expandBitList("pos=10,20 border=3 bit=4 to=7", placed, false);
    EXPECT_EQ(placed.geometry.x, 10);
    EXPECT_EQ(placed.geometry.y, 20);
    EXPECT_EQ(placed.border, 3);
    EXPECT_EQ(placed.bit, 4);
    // Without from, the count runs from bit: 7 - 4 + 1 = 4.
    EXPECT_EQ(placed.bits, 4);

    MorvexSettingsGUIElement kept;
    expandBitList("pos=10,20", kept, true);
    // With true as the last argument the position in the text is not used.
    EXPECT_EQ(kept.geometry.x, -2);
    EXPECT_EQ(kept.geometry.y, -2);

    getMorvexSettings().looks[kLookBitList].border = 2;
    MorvexSettingsGUIElement bordered;
    expandBitList("from=0 to=15", bordered, false);
    EXPECT_EQ(bordered.border, 2);
    EXPECT_EQ(bordered.bits, 16);
    // The settings object is shared by the whole process, so the border goes back to 0 for tests
    // that run later.
    getMorvexSettings().looks[kLookBitList].border = 0;
}

}  // namespace
