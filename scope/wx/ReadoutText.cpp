#include "scope/wx/ReadoutText.h"

#include "scope/ScopeStatus.h"
#include "widgets/ReadableText.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/dcclient.h>
#include <wx/graphics.h>
#include <wx/settings.h>

ReadoutText::ReadoutText(wxWindow* parent, const std::string& text, const wxPoint& position, const wxSize& size)
    : text_(text) {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, wxID_ANY, position, size, wxBORDER_NONE);
    SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOW));
    SetForegroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_WINDOWTEXT));
    Bind(wxEVT_PAINT, &ReadoutText::onPaint, this);
}

bool ReadoutText::setText(const std::string& text) {
    if (text == text_) return false;
    text_ = text;
    Refresh(false);
    return true;
}

bool ReadoutText::setTextColour(const wxColour& colour) {
    if (colour == GetForegroundColour()) return false;
    SetForegroundColour(colour);
    Refresh(false);
    return true;
}

bool ReadoutText::setBackgroundColour(const wxColour& colour) {
    if (colour == GetBackgroundColour()) return false;
    SetBackgroundColour(colour);
    Refresh(false);
    return true;
}

bool ReadoutText::SetFont(const wxFont& font) {
    lineHeight_ = 0;
    return wxWindow::SetFont(font);
}

void ReadoutText::applyStatus(int colour, const std::string& text) {
    // A status colour that would not stand out from the line (the default blue of " reading"
    // on the default black) gives way to black or white.
    if (const std::optional<Colour> c = statusColour(colour)) {
        const wxColour behind = GetBackgroundColour();
        setTextColour(toWxColour(readableTextColour(*c, Colour::rgb(behind.Red(), behind.Green(), behind.Blue()))));
    }
    setText(text);
}

void ReadoutText::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    dc.SetFont(GetFont());
    dc.SetTextForeground(GetForegroundColour());
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
    if (lineHeight_ == 0) lineHeight_ = dc.GetTextExtent("X").GetHeight();
    const wxString label = toWxString(text_);
    const int top = (GetClientSize().GetHeight() - lineHeight_) / 2;
    // The device context's DrawText measures the text once more for a bounding box that
    // nothing here asks for; its drawing context draws it alone.
    if (wxGraphicsContext* context = dc.GetGraphicsContext()) {
        context->DrawText(label, 0, top);
    } else {
        dc.DrawText(label, 0, top);
    }
}
