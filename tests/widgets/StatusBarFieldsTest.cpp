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

// A long text widens its field only as far as the other fields keep room for their texts
// (before, a failed connect's reason widened field 0 past the line and pushed the firmware
// and axis fields out of it).
TEST(StatusBarFieldsTest, ALongTextLeavesTheOtherFieldsTheirTexts) {
    struct Case {
        const char* what;
        std::vector<int> needed;
        int lineWidth;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"every text fits its share", {200, 100, 100}, 900, {-1, -1, -1}},
        {"a long text that fits the line", {500, 100, 120}, 900, {-1, 100, 120}},
        {"a text longer than the line", {1500, 100, 120}, 900, {-1, 100, 120}},
        {"two long texts share the rest", {700, 100, 700}, 900, {-1, 100, -1}},
        {"no fields", {}, 900, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(statusFieldWidths(c.needed, c.lineWidth), c.widths);
    }
}
}  // namespace
