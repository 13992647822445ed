#pragma once
// The click language of drawn buttons, info images and LEDs: an element's "condition" that is
// exactly one of six click words says how a click changes the control's selection; any other
// non-empty text is an expression whose value sets the selection instead. The words are
// compared with the whole text, letter case included, so "Click.set" stays an expression.

#include <optional>
#include <string>

enum class ClickKind { kNone = 0, kSet, kReset, kToggle, kSetOnce, kResetOnce, kToggleOnce };

// The kind of a condition text; kNone for the empty text and for expressions.
ClickKind clickKindOf(const std::string& condition);
// The condition is one of the six click words (so it must not be compiled as an expression).
bool isClickWord(const std::string& condition);
// The "Once" kinds hold their selection only while the click is handled.
bool isMomentary(ClickKind kind);

// What one click does to a selection: the selection while the click is handled and the one
// it keeps afterwards. None for kNone (the click leaves the selection alone).
struct ClickSelection {
    bool during = false;
    bool after = false;
};
std::optional<ClickSelection> clickSelection(ClickKind kind, bool selected);
