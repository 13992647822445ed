// The construction progress: the steps and fractions of steps the main window reports,
// and what reaches the display.
#include "shell/ProgressStepper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingDisplay : public ProgressDisplay {
public:
    explicit RecordingDisplay(bool withText) : withText_(withText) {}
    void setTitle(const std::string&) override {}
    void showDisplay(bool) override {}
    void setValue(int32_t value) override { values.push_back(value); }
    bool showsText() const override { return withText_; }
    void setText(const std::string& text) override { texts.push_back(text); }

    std::vector<int32_t> values;
    std::vector<std::string> texts;

private:
    bool withText_;
};

TEST(ProgressStepperTest, ConstructionSequenceOfTheMainWindow) {
    RecordingDisplay display(false);
    ProgressStepper progress(&display, 10, 10, 0, 100);
    progress.advance();  // menu bar
    progress.advance();  // limits
    // Eight pages in quarter steps, then the oscilloscope page a whole step.
    for (int k = 1; k <= 8; ++k) progress.advanceQuarters(((k - 1) % 4) + 1);
    progress.advance();
    EXPECT_EQ(display.values, (std::vector<int32_t>{20, 30, 32, 35, 37, 40, 42, 45, 47, 50, 60}));

    // Three described pages move inside the step, then up to the next multiple.
    display.values.clear();
    for (int index = 0; index < 3; ++index) progress.advanceFraction(index, 3);
    progress.roundUpToStep();
    EXPECT_EQ(display.values, (std::vector<int32_t>{63, 66, 70}));

    progress.atLeast(90);
    progress.atLeast(50);  // never back
    progress.atLeast(250); // clamped to the maximum
    EXPECT_EQ(progress.value(), 100);
}

TEST(ProgressStepperTest, LabelsShowOnlyOnDisplaysWithText) {
    RecordingDisplay plain(false);
    ProgressStepper quiet(&plain, 10, 10, 0, 100);
    quiet.setLabel("BLD Home");
    EXPECT_TRUE(plain.texts.empty());

    RecordingDisplay display(true);
    ProgressStepper progress(&display, 10, 10, 0, 100);
    progress.setLabel("BLD Home");
    progress.advance();
    progress.setLabel("");
    EXPECT_EQ(display.texts, (std::vector<std::string>{"10% BLD Home", "20% BLD Home", "20% "}));

    ProgressStepper none(nullptr, 10, 10, 0, 100);  // no display: counts on, shows nothing
    none.advance();
    EXPECT_EQ(none.value(), 20);
}

}  // namespace
