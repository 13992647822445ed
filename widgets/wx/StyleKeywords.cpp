/*
 * Translates style expressions into toolkit bits. parseStyleModifiers splits the text at plus
 * signs, then each part at minus signs, and looks up every piece through styleKeywordValue in one
 * constant table, setting or clearing the bits it gets back. An unknown keyword is logged and
 * changes nothing, so the rest of the expression still applies.
 */
#include "widgets/wx/StyleKeywords.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"

#include <wx/defs.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include <strings.h>

namespace {

// A value may hold several bits or none. Removing wxALIGN_CENTER clears both the horizontal and
// the vertical bit, while adding wxALIGN_NOT, which is 0, has no effect.
struct Keyword {
    const char* name;
    long value;
};

// Names the description language knows, each with the toolkit's constant of that name (or
// of its current name where the toolkit renamed it).
const Keyword kKeywords[] = {
    {"wxALIGN_NOT", wxALIGN_NOT},
    {"wxALIGN_LEFT", wxALIGN_LEFT},
    {"wxALIGN_TOP", wxALIGN_TOP},
    {"wxTE_LEFT", wxTE_LEFT},
    {"wxBORDER_DEFAULT", wxBORDER_DEFAULT},
    {"wxALIGN_CENTER_HORIZONTAL", wxALIGN_CENTER_HORIZONTAL},
    {"wxALIGN_CENTRE_HORIZONTAL", wxALIGN_CENTRE_HORIZONTAL},
    {"wxTE_CENTER", wxTE_CENTER},
    {"wxTE_CENTRE", wxTE_CENTRE},
    {"wxALIGN_RIGHT", wxALIGN_RIGHT},
    {"wxTE_RIGHT", wxTE_RIGHT},
    {"wxMAXIMIZE_BOX", wxMAXIMIZE_BOX},
    {"wxALIGN_BOTTOM", wxALIGN_BOTTOM},
    {"wxTE_PROCESS_ENTER", wxTE_PROCESS_ENTER},
    {"wxMINIMIZE_BOX", wxMINIMIZE_BOX},
    {"wxALIGN_CENTER_VERTICAL", wxALIGN_CENTER_VERTICAL},
    {"wxALIGN_CENTRE_VERTICAL", wxALIGN_CENTRE_VERTICAL},
    {"wxALIGN_CENTER", wxALIGN_CENTER},
    {"wxALIGN_CENTRE", wxALIGN_CENTRE},
    {"wxTE_READONLY", wxTE_READONLY},
    {"wxTE_MULTILINE", wxTE_MULTILINE},
    {"wxTE_RICH", wxTE_RICH},
    {"wxTE_DONTWRAP", wxTE_DONTWRAP},
    {"wxBORDER_NONE", wxBORDER_NONE},
    {"wxNO_BORDER", wxNO_BORDER},
    {"wxBORDER_STATIC", wxBORDER_STATIC},
    {"wxSTATIC_BORDER", wxSTATIC_BORDER},
    {"wxBORDER_SIMPLE", wxBORDER_SIMPLE},
    {"wxBORDER", wxBORDER},
    {"wxSIMPLE_BORDER", wxSIMPLE_BORDER},
    {"wxBORDER_RAISED", wxBORDER_RAISED},
    {"wxRAISED_BORDER", wxRAISED_BORDER},
    {"wxBORDER_SUNKEN", wxBORDER_SUNKEN},
    {"wxSUNKEN_BORDER", wxSUNKEN_BORDER},
    {"wxBORDER_DOUBLE", wxBORDER_DOUBLE},
    {"wxBORDER_THEME", wxBORDER_THEME},
    {"wxDOUBLE_BORDER", wxDOUBLE_BORDER},
    {"wxST_NO_AUTORESIZE", wxST_NO_AUTORESIZE},
    {"wxST_DOTS_MIDDLE", wxST_ELLIPSIZE_MIDDLE},
    {"wxST_DOTS_END", wxST_ELLIPSIZE_END},
    {"wxFRAME_TOOL_WINDOW", wxFRAME_TOOL_WINDOW},
    {"wxFRAME_FLOAT_ON_PARENT", wxFRAME_FLOAT_ON_PARENT},
    {"wxRESIZE_BORDER", wxRESIZE_BORDER},
    {"wxSOLID", wxPENSTYLE_SOLID},
    {"wxDOT", wxPENSTYLE_DOT},
    {"wxLONG_DASH", wxPENSTYLE_LONG_DASH},
    {"wxSHORT_DASH", wxPENSTYLE_SHORT_DASH},
    {"wxDOT_DASH", wxPENSTYLE_DOT_DASH},
    {"wxSTAY_ON_TOP", wxSTAY_ON_TOP},
    {"wxMAXIMIZE", wxMAXIMIZE},
    {"wxICONIZE", wxICONIZE},
    {"wxMINIMIZE", wxMINIMIZE},
    {"wxDEFAULT_FRAME_STYLE", wxDEFAULT_FRAME_STYLE},
};

}  // namespace

long styleKeywordValue(const std::string& keyword) {
    // Returns before the search so that an empty piece isn't logged as an unknown keyword.
    if (keyword.empty()) return 0;
    for (const Keyword& entry : kKeywords) {
        if (strcasecmp(entry.name, keyword.c_str()) == 0) return entry.value;
    }
    logPrintf("ERROR unknown style modifier (%s)\n", keyword.c_str());
    return 0;
}

// Works from left to right, so a later piece overrides an earlier one. From 0,
// "wxALIGN_RIGHT+wxALIGN_BOTTOM-wxALIGN_RIGHT" goes through 0x200 and 0x600 to 0x400. Bits of the
// initial value that no keyword names are kept.
long parseStyleModifiers(const std::string& text, long initial) {
    if (text.empty()) return initial;
    long style = initial;
    for (const std::string& part : splitQuoted(text, "+")) {
        std::vector<std::string> items = splitQuoted(part, "-");
        for (size_t i = 0; i < items.size(); ++i) {
            const long bits = styleKeywordValue(items[i]);
            if (i == 0) {
                style |= bits;
            } else {
                // A value of 0 gives a mask of all ones here, so removing an unknown keyword
                // leaves the style as it was.
                style &= ~bits;
            }
        }
    }
    return style;
}

long defaultStaticTextStyle() {
    // Parsed on the first call and kept for the life of the program. StaticTextWidget passes the
    // result as the initial value, so an element's style text adds to or removes from these bits.
    static const long style = parseStyleModifiers("wxST_NO_AUTORESIZE+wxNO_BORDER", 0);
    return style;
}
