#pragma once
// A one-line text that paints itself, background included: the oscilloscope's readouts and
// its capture status line. GTK labels have no window of their own and paint no
// background, so a coloured line or a text changed a thousand times a second needs a
// window. A text or colour that did not change repaints nothing.

#include "settings/Colour.h"

#include <wx/window.h>

#include <string>

class ReadoutText : public wxWindow {
public:
    ReadoutText(wxWindow* parent, const std::string& text, const wxPoint& position = wxDefaultPosition,
                const wxSize& size = wxDefaultSize);

    // True when the text changed (and the window will repaint).
    bool setText(const std::string& text);
    const std::string& text() const { return text_; }
    bool setTextColour(const wxColour& colour);
    bool setBackgroundColour(const wxColour& colour);
    // A new font is measured again at the next paint.
    bool SetFont(const wxFont& font) override;

    // The status event's payload: 0x1000000 keeps the colour, any other int is
    // red + green x 256 + blue x 65536; then the text.
    void applyStatus(int colour, const std::string& text);

private:
    void onPaint(wxPaintEvent& event);
    std::string text_;
    // The height of a line in the window's font, measured at the first paint after the font
    // changed (0: not yet): a crosshair move repaints several readouts, and measuring each
    // text took a quarter of their drawing.
    int lineHeight_ = 0;
};
