#pragma once
// The progress of a long run (building the main window, the full refresh) on a progress
// display: a value moved in steps and fractions of a step, clamped to its range, and a
// label shown with it as "%d%% label". Only changes reach the display. The display is an
// interface so that start-up runs with a window, without one, or with a test's recorder.

#include <cstdint>
#include <string>

class ProgressDisplay {
public:
    virtual ~ProgressDisplay() = default;
    virtual void setTitle(const std::string& title) = 0;
    virtual void showDisplay(bool visible) = 0;
    virtual void setValue(int32_t value) = 0;
    // Only displays that show a text line are given texts.
    virtual bool showsText() const = 0;
    virtual void setText(const std::string& text) = 0;
};

class ProgressStepper {
public:
    // `display` may be null: nothing is shown.
    ProgressStepper(ProgressDisplay* display, int32_t value, int32_t step, int32_t minimum, int32_t maximum);

    int32_t value() const { return value_; }
    int32_t step() const { return step_; }
    // Sets the label when the display shows text (shows value and label).
    void setLabel(const std::string& label);
    // One step further.
    void advance();
    // k quarters of the current step: (value / step) * step + step * k / 4, never less
    // than before.
    void advanceQuarters(int32_t k);
    // Raises the value to at least `value`.
    void atLeast(int32_t value);
    // Sets the value to max(value, floor(value / step) * step + step * index / count).
    void advanceFraction(int32_t index, int32_t count);
    // Up to the next multiple of the step (a multiple stays).
    void roundUpToStep();

private:
    void set(int32_t value);
    void show();

    ProgressDisplay* display_;
    int32_t shown_ = -1;
    std::string label_;
    int32_t value_;
    int32_t step_;
    int32_t minimum_;
    int32_t maximum_;
};
