#include "widgets/StatusBarFields.h"

#include <algorithm>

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

StatusBarFields::Shown StatusBarFields::showAll(int shownFields) const {
    Shown shown;
    for (int field = 0; field < std::min(shownFields, kFieldCount); ++field) shown.emplace_back(field, texts_[field]);
    return shown;
}
