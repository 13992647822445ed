#pragma once
// Opening web addresses and documents in the user's default browser ("browserMode=" picks
// how), and a text control in which a click on an address-like word opens it.

#include "widgets/ActionLanguage.h"

#include <wx/textctrl.h>

#include <functional>
#include <string>

// Opens the text when it is an address (see isAddressText); texts that are not are ignored
// silently. Failures are shown through the message function as "Warning". True when a
// browser was started.
bool viewFileInBrowser(const std::string& text, bool expandPlaceholders);

// What actually starts the browser (tests replace it): mode 0 and 1 the toolkit's
// default-browser launcher, mode 2 the command of the desktop's "html" file type.
struct BrowserStarter {
    std::function<bool(const std::string& url)> defaultBrowser;
    std::function<bool(const std::string& url)> htmlViewer;
};
// Installs `starter` (the program's when null fields or none).
void setBrowserStarter(const BrowserStarter* starter);

// The program's desktop launcher: URLs through viewFileInBrowser, programs from an
// argument vector (no shell) as the process launcher starts them.
class ToolkitDesktopLauncher : public ProcessDesktopLauncher {
public:
    bool openInBrowser(const std::string& url) override { return viewFileInBrowser(url, false); }
};

// A text control whose address-like words open in the browser when clicked.
class TextCtrlWithURL : public wxTextCtrl {
public:
    TextCtrlWithURL(wxWindow* parent, wxWindowID id, const std::string& value, const wxPoint& position,
                    const wxSize& size, long style = wxTE_MULTILINE | wxTE_READONLY);
    // The word under the text position (line and column); empty when none. What a click opens.
    std::string addressAt(long column, long line) const;

private:
    void onLeftUp(wxMouseEvent& event);
};
