#pragma once
// Looks of windows from described elements: colours, fonts (through one cache, so identical
// font specifications share one font object), tool tips, and the static texts that labels
// and units are made of. Process-wide lists that point at windows (the tool tips, the fonts
// remembered per window) drop a window when it is destroyed.

#include "drive/Regid.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/PageDescription.h"

#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/font.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/window.h>

#include <string>
#include <utility>
#include <vector>

wxColour toWxColour(const Colour& colour);  // invalid for a colour not set
// A toolkit font from a specification: a native description (Windows "0;-13;0;...;Arial"
// or Pango "Sans 10") wins; else face, family, weight and a pixel height (the absolute value
// of a negative one), or a point height when asked.
wxFont fontFromSpec(const FontSpec& spec);
// The largest font height in pixels given to the toolkit: larger sizes make it assert.
inline constexpr int kLargestFontPixels = 1000;
// A described height (negative: a character height) as the pixels the toolkit gets.
int fontPixelHeight(int64_t height);
// The font's pixel height as the toolkit measures it (by drawing text on the screen, which
// is slow): each font is measured once. User-interface thread only.
int measuredPixelHeight(const wxFont& font);

// Sets the background (or text) colour of a created window when the colour is set.
bool setWindowColour(const Colour& colour, wxWindow* window, bool background);
// The element's font, colours and tool tip on a shown window; with onlyValidColours, colours
// not set are left alone (else they go back to the theme's).
void applyLook(const MorvexSettingsGUIElement& element, wxWindow* window, bool onlyValidColours);
// While it lives, looks go to `page` as to a shown window. The toolkit counts a notebook page
// that is not the selected one as hidden, and such a page may build its controls (with the
// page's own look, which they inherit) before it is first shown.
class LooksForUnshownPage {
public:
    explicit LooksForUnshownPage(const wxWindow* page);
    ~LooksForUnshownPage();
    LooksForUnshownPage(const LooksForUnshownPage&) = delete;
    LooksForUnshownPage& operator=(const LooksForUnshownPage&) = delete;

private:
    const wxWindow* previous_;
};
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
// A plain static text, as wxStaticText makes it, whose default look is the theme's label look
// worked out once for all texts: the toolkit works it out in a style pass of its own each
// time the font of a text without one is asked for (setting or inheriting a font asks twice).
wxStaticText* newStaticText(wxWindow* parent, const wxString& label, const wxPoint& position = wxDefaultPosition,
                            const wxSize& size = wxDefaultSize, long style = 0,
                            const wxString& name = wxASCII_STR(wxStaticTextNameStr));
// Sets the window to the size of the text in its font (a label: as the toolkit lays the text out).
bool fitWidgetToText(wxWindow* widget, const std::string& text);
// The register text lookup (settings/RegisterTextLookup.h) as a toolkit string.
wxString lookupRegisterTextWx(const std::string& prefix, const Regid& regid, const std::string& suffix,
                              bool translate, bool* found = nullptr);
// Sets a window's label only when it differs (no flicker).
bool setLabelTextIfChanged(wxWindow* window, const std::string& text);

// A group box: the caption flags at the start of the label are read and removed; the box gets
// the translated rest (none for "!untitled!") and is registered under the label.
wxStaticBox* createStaticBox(wxWindow* parent, wxWindowID id, const std::string& label, const wxPoint& position,
                             const wxSize& size, long style = 0, const std::string& name = "groupBox");
// Records a widget (and its label text) under its caption without caption flags in the name
// maps of the lists being built (the description's, and the page's when it is another).
void registerWidgetName(const std::string& caption, wxWindow* widget, wxWindow* labelWidget);
// Widest text and count x (gap + tallest text height) in the window's font.
bool textExtentOfItems(wxWindow* window, int gap, const std::vector<std::string>& texts, int& widest,
                       int& totalHeight);

using WindowPair = std::pair<wxWindow*, wxWindow*>;  // description label, units label
// The element's text colour to the first window, its second text colour (units) to the second.
void applyElementColours(const MorvexSettingsGUIElement& element, const WindowPair& windows);
// The element's font and colours to the control, then to its label pair.
void applyElementLook(const MorvexSettingsGUIElement& element, wxWindow* control, const WindowPair& windows);
// With a look element: its look on the windows, and `target` becomes a copy of it (links to
// windows are not copied) with no bit-number list.
void applyLookToWidget(MorvexSettingsGUIElement& target, const MorvexSettingsGUIElement* lookElement,
                       wxWindow* control, const WindowPair& windows);
void applyLookToWidgetOrDefault(MorvexSettingsGUIElement& target, const MorvexSettingsGUIElement* lookElement,
                                const MorvexSettingsGUIElement* fallback, wxWindow* control,
                                const WindowPair& windows);
// The settings' "pane" look, then the list's own look ("GUIfont="), then the first unused
// "background" element of the list.
void applyDefaultLook(wxWindow* window, PageDescription* elements);
// A page that paints `picture` behind its controls: when the text colour it inherits from the
// built-in pane look does not stand out from the picture, the page's text (and so that of the
// labels and group boxes created on it afterwards) becomes black or white, whichever reads.
// A text colour the settings give (a "GUIpara=pane" line, the page's own look or its
// background item) is kept as given.
void keepTextReadableOnPicture(wxWindow* page, const PageDescription* elements, const wxBitmap& picture);
// What a static text's transparent flag becomes: `value`, unless the look has a background
// colour that is not fully transparent. GTK labels have no background of their own, so the
// flag only decides whether the text keeps the parent's background.
int setTransparentFlag(const MorvexSettingsGUIElement* look, wxStaticText* staticText, int value);
// Grows a box around its centre: position -= offset / 2, size += offset.
void centreOnPosition(const wxSize& offset, wxPoint& position, wxSize& size);
// The font's pixel height: 0 or an invalid font changes nothing, a negative height counts an
// anomaly and is used as its size; true when the height changed.
bool setFontHeight(wxFont& font, int height);
// The element's font (scaled when it has one), weight and pixel height on the window; with
// fitHeight the height is limited to the window's client height (less the font gap).
void applyFont(const MorvexSettingsGUIElement& element, wxWindow* window, bool fitHeight);

// Counters of font work, reported in the log's start-up time marks.
struct FontStatistics {
    int debug = 0, correct = 0, height = 0, sizeWindow = 0, setFont = 0, windowGetFont = 0, windowGetCharHeight = 0;
};
FontStatistics& fontStatistics();
std::string fontStatisticsText();
// Lets the log's time marks carry the font statistics (the toolkit is up).
void installFontStatistics();
