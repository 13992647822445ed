// The worker half of a page's read-only cycle decides without a window which widgets read:
// all of them, except the field the user is editing.

#include "widgets/CycleReads.h"

#include <gtest/gtest.h>

namespace {

TEST(CycleReads, OnlyTheSelectedEditableWidgetIsLeftUnread) {
    int field = 0, other = 0;
    struct Case {
        CycleWidget kind;
        bool editable;
    };
    const Case cases[] = {
        {CycleWidget::WriteReadText, true}, {CycleWidget::ReadOnlyText, true}, {CycleWidget::DropDown, true},
        {CycleWidget::BinaryText, false},   {CycleWidget::ReadWriteBinary, false}, {CycleWidget::LedGroup, false},
        {CycleWidget::InfoImage, false},    {CycleWidget::Gauge, false},        {CycleWidget::Button, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(readsInCycle(c.kind, &field, &field), !c.editable) << "selected";
        EXPECT_TRUE(readsInCycle(c.kind, &field, &other)) << "another widget selected";
        EXPECT_TRUE(readsInCycle(c.kind, &field, nullptr)) << "nothing selected";
    }
    // A page without a selection never skips, even a widget not yet made.
    EXPECT_TRUE(readsInCycle(CycleWidget::WriteReadText, nullptr, nullptr));
}

}  // namespace
