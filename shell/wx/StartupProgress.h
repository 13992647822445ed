#pragma once
// The progress display the main window reports its construction on (the window titled
// "Shared progress"): a small tool window with a gauge and, when asked, a text line. It is
// the one place start-up makes its progress window, so that the program's own progress
// dialog can take its place.

#include "shell/ProgressStepper.h"

#include <memory>
#include <string>

class wxDialog;
class wxGauge;
class wxStaticText;

class StartupProgressWindow : public ProgressDisplay {
public:
    // `withText`: the window shows a text line, initially "_".
    StartupProgressWindow(const std::string& title, bool withText);
    ~StartupProgressWindow() override;

    void setTitle(const std::string& title) override;
    void showDisplay(bool visible) override;
    void setValue(int32_t value) override;
    bool showsText() const override { return text_ != nullptr; }
    void setText(const std::string& text) override;

private:
    wxDialog* dialog_;
    wxGauge* gauge_;
    wxStaticText* text_ = nullptr;
};

std::unique_ptr<ProgressDisplay> makeStartupProgress(const std::string& title, bool withText);
