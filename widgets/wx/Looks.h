#pragma once
// Looks of windows from described elements: colours, fonts (through one cache, so identical
// font specifications share one font object), tool tips, and the static texts that labels
// and units are made of. Process-wide lists that point at windows (the tool tips, the fonts
// remembered per window) drop a window when it is destroyed.

#include "settings/MorvexSettingsGUIElement.h"

#include <wx/colour.h>
#include <wx/font.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <string>

wxColour toWxColour(const Colour& colour);  // invalid for a colour not set
// A toolkit font from a specification: a native description (Windows "0;-13;0;...;Arial"
// or Pango "Sans 10") wins; else face, family, weight and a pixel height (the absolute value
// of a negative one), or a point height when asked.
wxFont fontFromSpec(const FontSpec& spec);

// Sets the background (or text) colour of a created window when the colour is set.
bool setWindowColour(const Colour& colour, wxWindow* window, bool background);
// The element's font, colours and tool tip on a shown window; with onlyValidColours, colours
// not set are left alone (else they go back to the theme's).
void applyLook(const MorvexSettingsGUIElement& element, wxWindow* window, bool onlyValidColours);
// The font remembered for the window, with the given font and the two overrides
// merged over it; one font object per distinct font. Null for a missing or hidden window.
const wxFont* applyCachedFont(wxWindow* window, const FontSpec& spec, const FontSpec* override1 = nullptr,
                              const FontSpec* override2 = nullptr);
// Number of distinct fonts the cache holds, and of windows it remembers a spec for.
size_t cachedFontCount();
size_t rememberedFontWindowCount();
// Frees the fonts; before the toolkit ends.
void clearFontCache();

// "!none!" removes the control's tool tip; any other text becomes it and is recorded in the
// process-wide tool-tip list (dropped again when the control is destroyed).
void setToolTipText(wxWindow* control, const std::string& text);
// Records a widget (and its label text) under its caption in the process-wide name maps;
// both leave the maps when destroyed.
void registerGlobalWidgetName(const std::string& caption, wxWindow* widget, wxWindow* label);
// GTK tool tips take no font: the wanted height is computed and remembered only. False when
// there is nothing to scale.
bool scaleToolTipFont(float x, float y);

struct StaticTextOptions {
    int fontStep = 0;           // grows (or shrinks) the font height of a new text
    Colour textColour;          // when set
    bool useLabelLook = false;  // the "editCaption" look of the settings
    bool useUnitsLook = false;  // else the "editUnits" look
    long style = -1;            // -1: wxST_NO_AUTORESIZE+wxNO_BORDER
};
// A label text named "staticText"; a "transparent" text is a plain one here (GTK labels have
// no background of their own).
wxStaticText* createStaticText(wxWindow* parent, const std::string& label, const wxPoint& position,
                               const wxSize& size, const StaticTextOptions& options = {});
// Sets the window to exactly the size of the text in its font.
bool fitWidgetToText(wxWindow* widget, const std::string& text);
// Sets a window's label only when it differs (no flicker).
bool setLabelTextIfChanged(wxWindow* window, const std::string& text);
