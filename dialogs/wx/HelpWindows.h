#pragma once
// The Help menu's windows: the About box (the program's text with clickable addresses and an
// optional icon) and the Info window (what the program knows of itself, the drive and its
// start-up warnings). The main window keeps at most one of each.

#include "dialogs/HelpTexts.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/DialogWidget.h"

#include <string>

class AboutDialog : public DialogWidget {
public:
    // `title` is the "title=" setting; `text` the About text; the icon is "aboutIcon=" (none
    // when empty or not found).
    AboutDialog(wxWindow* parent, const std::string& title, const std::string& text, const std::string& iconName);

    TextCtrlWithURL* textControl() const { return text_; }
    const AboutLayout& layout() const { return layout_; }

private:
    TextCtrlWithURL* text_ = nullptr;
    AboutLayout layout_;
};

// The Info window with `text` appended as one piece (also logged as "INFO  Menu Info:").
// Unless `activate`, it is shown without taking the keyboard focus (it opened by itself).
DialogScrollingTextWidget* createInfoWindow(wxWindow* parent, const std::string& text, bool activate = true);
