#pragma once
// The "Command File" window: the program's scrolling text dialog, showing the output of the command files run
// from the File menu; a view the user scrolled away from the end stays there while output
// arrives. Made once by the main window and shown again for every run; its
// Close button only hides it. Output from the command-file worker reaches it through
// appendFromAnyThread, which posts to the user-interface thread and is dropped once the
// window is gone.

#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/UiThread.h"

#include <string>

class ScrollingTextWidget;

class CommandFileWindow : public DialogScrollingTextWidget {
public:
    explicit CommandFileWindow(wxWindow* parent);

    // User-interface thread.
    void appendText(const std::string& text);
    std::string text() const;
    ScrollingTextWidget* output() const { return textField(); }
    // Scrolls back to the first line.
    void showStart();
    // Any thread.
    void appendFromAnyThread(const std::string& text);

private:
    void onClose(wxCloseEvent& event);

    WindowHandOff handOff_{this};
};
