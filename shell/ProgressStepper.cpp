/*
 * Moves a progress value and passes it to a display when it differs from the last one shown. The
 * moving methods end in set, which clamps before show compares.
 */
#include "shell/ProgressStepper.h"

#include "core/TextFunctions.h"

#include <algorithm>

ProgressStepper::ProgressStepper(ProgressDisplay* display, int32_t value, int32_t step, int32_t minimum,
                                 int32_t maximum)
    : display_(display), value_(value), step_(step > 0 ? step : 1), minimum_(minimum), maximum_(maximum) {}

void ProgressStepper::setLabel(const std::string& label) {
    if (display_ == nullptr || !display_->showsText()) return;
    label_ = label;
    value_ = std::clamp(value_, minimum_, maximum_);
    shown_ = -1;  // the text changed: show it even when the value did not
    show();
}

void ProgressStepper::advance() { set(value_ + step_); }

// Whole-number division: with value 20 and step 10, k = 3 gives 20 + 30 / 4 = 27.
void ProgressStepper::advanceQuarters(int32_t k) { set(std::max(value_, (value_ / step_) * step_ + step_ * k / 4)); }

void ProgressStepper::atLeast(int32_t value) { set(std::max(value_, value)); }

void ProgressStepper::advanceFraction(int32_t index, int32_t count) {
    if (count <= 0) return;
    set(std::max(value_, step_ * index / count + (value_ / step_) * step_));
}

// With step 10, 23 has rest 3 and becomes 23 + 10 - 3 = 30.
void ProgressStepper::roundUpToStep() {
    int32_t rest = value_ % step_;
    if (rest != 0) set(value_ + step_ - rest);
}

void ProgressStepper::set(int32_t value) {
    value_ = std::clamp(value, minimum_, maximum_);
    show();
}

void ProgressStepper::show() {
    if (display_ == nullptr || value_ == shown_) return;
    shown_ = value_;
    display_->setValue(value_);
    if (display_->showsText()) {
        // A negative value shows the bare label without a percentage.
        display_->setText(value_ < 0 ? label_ : stringPrintf("%d%% ", int(value_)) + label_);
    }
}
