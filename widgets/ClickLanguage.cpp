/*
 * Matches a condition text against one word table and turns the kind found into the selections a
 * click gives. isClickWord uses the same lookup, so a word added to the table counts in both. The
 * current selection matters only to the toggle kinds.
 */
#include "widgets/ClickLanguage.h"

#include <array>
#include <utility>

namespace {

constexpr std::array<std::pair<const char*, ClickKind>, 6> kWords = {{
    {"click.set", ClickKind::kSet},
    {"click.reset", ClickKind::kReset},
    {"click.toggle", ClickKind::kToggle},
    {"click.setOnce", ClickKind::kSetOnce},
    {"click.resetOnce", ClickKind::kResetOnce},
    {"click.toggleOnce", ClickKind::kToggleOnce},
}};

}  // namespace

ClickKind clickKindOf(const std::string& condition) {
    for (const auto& [word, kind] : kWords)
        if (condition == word) return kind;
    return ClickKind::kNone;
}

bool isClickWord(const std::string& condition) { return clickKindOf(condition) != ClickKind::kNone; }

bool isMomentary(ClickKind kind) {
    return kind == ClickKind::kSetOnce || kind == ClickKind::kResetOnce || kind == ClickKind::kToggleOnce;
}

std::optional<ClickSelection> clickSelection(ClickKind kind, bool selected) {
    switch (kind) {
    case ClickKind::kNone: return std::nullopt;
    case ClickKind::kSet: return ClickSelection{true, true};
    case ClickKind::kReset: return ClickSelection{false, false};
    case ClickKind::kToggle: return ClickSelection{!selected, !selected};
    // Ends off even when the selection was on before the click; kResetOnce likewise ends on.
    case ClickKind::kSetOnce: return ClickSelection{true, false};
    case ClickKind::kResetOnce: return ClickSelection{false, true};
    // Inverted for the click, then inverted back.
    case ClickKind::kToggleOnce: return ClickSelection{!selected, selected};
    }
    // Reached only by a value outside the enumeration, which leaves the selection alone.
    return std::nullopt;
}
