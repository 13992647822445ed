#pragma once
// How fixed-size controls fit, chosen once for the whole program. The pages place their
// controls at the sizes their designs give (a text field 14 pixels high, a button 22), but
// GTK's theme gives entries, drop-downs and buttons minimum heights and paddings far above
// that (a text field 32 pixels, a read-only drop-down 34, a button 34), so a control is
// either drawn over its neighbours or cut, and a small radio button logs Gtk-CRITICAL. One
// style sheet for the program drops those minimums and paddings: every control is as big as
// its page says, and its text sits inside it.
//
// The toolkit's GTK functions are looked up in the running process (the toolkit links GTK);
// nothing happens on another toolkit port.

#include <functional>
#include <string>

// Installs the style sheet for the default screen; once the toolkit runs, user-interface
// thread. True when it is installed (also when it already was).
bool installCompactControlStyle();

// The style sheet's text.
const std::string& compactControlStyleText();

// Tool tips: GTK draws every tool tip of the display in one shared window whose font no
// control can set, so the program's tool-tip font is a style sheet of its own for the
// "tooltip" node. `toolTipFontStyleText` is that sheet for a font given by its face (empty:
// the generic family), pixel height, weight (100..900) and slant; `installToolTipFontStyle`
// loads it for the default screen, replacing the one before (user-interface thread). True
// when it is loaded.
struct ToolTipFontStyle {
    std::string face;
    std::string genericFamily = "sans-serif";
    int pixelHeight = 0;
    int weight = 400;
    bool italic = false;
};
std::string toolTipFontStyleText(const ToolTipFontStyle& font);
bool installToolTipFontStyle(const std::string& text);
// The tool-tip style sheet loaded last; empty while there is none.
const std::string& installedToolTipFontStyle();

// Calls `sink` with the text of every critical message GTK logs from now on (a programming
// error in the use of a widget); none stops it. For the window tests, which fail on one.
// True when GTK's log could be reached.
bool watchToolkitCriticals(std::function<void(const std::string&)> sink);
