#include "widgets/CycleReads.h"

bool readsInCycle(CycleWidget kind, const void* widget, const void* selected) {
    if (widget == nullptr || widget != selected) return true;
    switch (kind) {
    case CycleWidget::WriteReadText:
    case CycleWidget::ReadOnlyText:  // selectable when the settings allow a cursor in it
    case CycleWidget::DropDown:
        return false;
    default:
        return true;
    }
}
