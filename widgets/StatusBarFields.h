#pragma once
// What the main window's status line remembers and shows: the text of each of its first ten
// fields and the blink phase. While blinking, every tick flips the phase; in the hidden phase
// fields whose blink flag is on show nothing, all others their stored text. Stopping always
// ends with every stored text shown. BlinkingStatusBar (widgets/wx) shows what this decides.

#include <array>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The widths to give the fields (-1: a share of what is left), from the width each field's
// text needs and the line's width. While every text fits an equal share, the fields share
// the line equally. Otherwise the fields whose texts fit keep just the width of their texts
// and the others share the rest: a long text never pushes another field's text out of the
// line (it is cut instead, and its field shows how it ends).
std::vector<int> statusFieldWidths(const std::vector<int>& needed, int lineWidth);

class StatusBarFields {
public:
    static constexpr int kFieldCount = 10;
    using Shown = std::vector<std::pair<int, std::string>>;  // field, text to show

    // Stores the text of field 0..9 (others are ignored). The text to show now when it
    // changed and the phase is visible; nothing otherwise (a blanked field keeps blinking and
    // shows the new text on the next visible tick).
    std::optional<std::string> store(int field, const std::string& text);
    std::string storedText(int field) const;

    // A timer tick: flips the phase and gives what each of the first `shownFields` fields
    // (at most ten) shows now.
    Shown tick(int shownFields);
    // Blinking ended: the phase is visible again and every field shows its stored text.
    Shown stop(int shownFields);
    bool isVisiblePhase() const;

private:
    Shown showAll(int shownFields) const;

    mutable std::mutex mutex_;  // the stored texts and the phase
    std::array<std::string, kFieldCount> texts_;
    std::array<bool, kFieldCount> blinks_{true, true, true, true, true, true, true, true, true, true};
    bool visible_ = true;
};
