/*
 * Divides a status line among its fields and decides which text each field shows while blinking.
 * Texts and phase share one mutex, so a timer tick and a store from another thread never see each
 * other's half-done change.
 */
#include "widgets/StatusBarFields.h"

#include <algorithm>

std::vector<int> statusFieldWidths(const std::vector<int>& needed, int lineWidth) {
    std::vector<int> widths(needed.size(), -1);
    // Also keeps the division below from dividing by zero.
    if (needed.empty()) return widths;
    const int share = lineWidth / int(needed.size());
    if (std::all_of(needed.begin(), needed.end(), [share](int width) { return width <= share; })) return widths;
    // With needs 50, 300, 40 and a line of 300 the share is 100, giving 50, -1, 40.
    for (size_t field = 0; field < needed.size(); ++field)
        if (needed[field] <= share) widths[field] = needed[field];
    return widths;
}

std::optional<std::string> StatusBarFields::store(int field, const std::string& text) {
    if (field < 0 || field >= kFieldCount) return std::nullopt;
    std::lock_guard<std::mutex> guard(mutex_);
    if (texts_[field] == text) return std::nullopt;
    texts_[field] = text;
    if (!visible_) return std::nullopt;
    return text;
}

std::string StatusBarFields::storedText(int field) const {
    if (field < 0 || field >= kFieldCount) return std::string();
    std::lock_guard<std::mutex> guard(mutex_);
    return texts_[field];
}

StatusBarFields::Shown StatusBarFields::tick(int shownFields) {
    std::lock_guard<std::mutex> guard(mutex_);
    // Flipped before the texts are chosen, so the first tick after stop() blanks the blinking
    // fields.
    visible_ = !visible_;
    Shown shown;
    for (int field = 0; field < std::min(shownFields, kFieldCount); ++field)
        shown.emplace_back(field, !visible_ && blinks_[field] ? std::string() : texts_[field]);
    return shown;
}

StatusBarFields::Shown StatusBarFields::stop(int shownFields) {
    std::lock_guard<std::mutex> guard(mutex_);
    visible_ = true;
    return showAll(shownFields);
}

bool StatusBarFields::isVisiblePhase() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return visible_;
}

// The caller must hold mutex_: locking it again here would deadlock, as it is not recursive.
StatusBarFields::Shown StatusBarFields::showAll(int shownFields) const {
    Shown shown;
    for (int field = 0; field < std::min(shownFields, kFieldCount); ++field) shown.emplace_back(field, texts_[field]);
    return shown;
}
