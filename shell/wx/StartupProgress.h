#pragma once
// The main window's progress dialogs ("Shared progress", and "Connect progress" when the
// settings ask for it) as the ProgressDisplay that start-up and the full refresh step on.
// Each is a DialogProgress without a parent (it stays up while the frame is still being
// built); the owner destroys it. Title, showing and hiding belong to the user-interface
// thread; values and texts may come from any thread (they are posted there).

#include "shell/ProgressStepper.h"

#include <memory>
#include <string>

class DialogProgress;

class StartupProgressWindow : public ProgressDisplay {
public:
    // `withText`: the dialog shows a text line, initially "_". The title is shown as given.
    StartupProgressWindow(const std::string& title, bool withText);
    ~StartupProgressWindow() override;

    void setTitle(const std::string& title) override;
    void showDisplay(bool visible) override;
    void setValue(int32_t value) override;
    bool showsText() const override { return withText_; }
    void setText(const std::string& text) override;

    DialogProgress* dialog() const { return dialog_; }

private:
    DialogProgress* dialog_;
    bool withText_;
};

std::unique_ptr<StartupProgressWindow> makeStartupProgress(const std::string& title, bool withText);
