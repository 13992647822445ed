/*
 * Converts between byte strings and toolkit strings, passing explicit lengths both ways.
 */
#include "widgets/wx/WxText.h"

#include <wx/strconv.h>

wxString toWxString(const std::string& bytes) {
    if (bytes.empty()) return wxString();
    wxString text = wxString::FromUTF8(bytes.data(), bytes.size());
    // FromUTF8 yields an empty string for invalid UTF-8; empty input has already returned.
    if (!text.empty()) return text;
    static const wxCSConv windows1252(wxFONTENCODING_CP1252);
    return wxString(bytes.data(), windows1252, bytes.size());
}

std::string toStdString(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}
