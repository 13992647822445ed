#pragma once
// The decisions of the worker half of a page's read-only cycle, without a window: which of
// the page's register widgets read their registers in a cycle. Every one does, except the
// field the user is editing (the selected text field or drop-down): a read would overwrite
// what is typed or chosen. Widgets with nothing to type (LEDs, pictures, gauges, binary
// texts, buttons) are read even while selected.

#include <cstdint>

enum class CycleWidget : uint8_t {
    WriteReadText,    // editable field that shows its register's read-back
    ReadOnlyText,
    BinaryText,
    ReadWriteBinary,
    LedGroup,
    InfoImage,
    Gauge,
    Button,
    DropDown,
};

// Whether the worker reads `widget` of this kind while `selected` is the page's selection.
bool readsInCycle(CycleWidget kind, const void* widget, const void* selected);
