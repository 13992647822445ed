// The status line's stored texts and blink phases: what each field shows on every tick and
// after stopping, including texts set while a field is blanked.

#include "widgets/StatusBarFields.h"

#include <gtest/gtest.h>

namespace {
using Shown = StatusBarFields::Shown;

TEST(StatusBarFieldsTest, StoresOnlyChangedTextsOfTheFirstTenFields) {
    StatusBarFields fields;
    EXPECT_EQ(fields.store(0, "Drive is offline."), std::optional<std::string>("Drive is offline."));
    EXPECT_EQ(fields.store(0, "Drive is offline."), std::nullopt);  // unchanged: no redraw
    EXPECT_EQ(fields.store(9, "x"), std::optional<std::string>("x"));
    EXPECT_EQ(fields.store(10, "ignored"), std::nullopt);
    EXPECT_EQ(fields.store(-1, "ignored"), std::nullopt);
    EXPECT_EQ(fields.storedText(10), "");
    EXPECT_EQ(fields.storedText(0), "Drive is offline.");
}

TEST(StatusBarFieldsTest, BlinksAlternatelyAndStopShowsEveryStoredText) {
    StatusBarFields fields;
    fields.store(0, "offline");
    fields.store(1, "Firmware: -");
    fields.store(5, "not shown by the toolkit");

    EXPECT_EQ(fields.tick(3), (Shown{{0, ""}, {1, ""}, {2, ""}}));
    EXPECT_FALSE(fields.isVisiblePhase());
    // A text set while blanked is remembered, not shown, and appears on the next visible tick.
    EXPECT_EQ(fields.store(1, "Firmware: 1234"), std::nullopt);
    EXPECT_EQ(fields.tick(3), (Shown{{0, "offline"}, {1, "Firmware: 1234"}, {2, ""}}));
    EXPECT_EQ(fields.tick(3), (Shown{{0, ""}, {1, ""}, {2, ""}}));

    // Stopping in the hidden phase shows everything again, and later texts show at once.
    EXPECT_EQ(fields.stop(3), (Shown{{0, "offline"}, {1, "Firmware: 1234"}, {2, ""}}));
    EXPECT_TRUE(fields.isVisiblePhase());
    EXPECT_EQ(fields.store(2, "Achse: X"), std::optional<std::string>("Achse: X"));
    EXPECT_EQ(fields.tick(20).size(), 10u);  // never beyond the ten stored fields
}
}  // namespace
