/*
 * Builds the two windows of the Help menu. The About box gathers its measures first (font heights,
 * configured size, icon width), has aboutLayout turn them into positions, and then creates its
 * controls from that layout. The Info window is filled before it is shown, and its text is copied
 * to the log.
 */
#include "dialogs/wx/HelpWindows.h"

#include "core/LogFile.h"
#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/ClickableBitmap.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/panel.h>

AboutDialog::AboutDialog(wxWindow* parent, const std::string& title, const std::string& text,
                         const std::string& iconName)
    : DialogWidget(parent, wxID_ANY, TranslateString("About") + " " + title, wxDefaultPosition, wxDefaultSize,
                   wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    const MorvexSettingsGUIElement& look = getMorvexSettings().looks[kLookAboutBox];
    const wxFont frameFont = parent ? parent->GetFont() : GetFont();
    const int32_t frameFontHeight = frameFont.IsOk() ? GetCharHeight() : 0;
    // A missing font record and a negative height both count as 0, as do unset sizes below.
    const int32_t lookFontHeight = look.fontRecord ? std::max(look.fontRecord->height, 0) : 0;
    const int32_t lookWidth = look.geometry.w > 0 ? look.geometry.w : 0;
    const int32_t lookHeight = look.geometry.h > 0 ? look.geometry.h : 0;

    const wxBitmap* icon = nullptr;
    if (!iconName.empty() && getImageItemList()) {
        // Kept as a reference, not a copy: the placeholder test is given the list's own object,
        // and `icon` points to it afterwards.
        const wxBitmap& bitmap = getImageItemList()->get(iconName);
        if (!getImageItemList()->isPlaceholder(bitmap) && bitmap.IsOk()) icon = &bitmap;
    }
    layout_ = aboutLayout(text, frameFontHeight, lookFontHeight, lookWidth, lookHeight, icon ? icon->GetWidth() : 0);
    // The layout's size does not include the text's offset, so the offset is added on both axes.
    SetClientSize(layout_.dialogWidth + layout_.textX, layout_.dialogHeight + layout_.textY);

    // One panel fills the dialog, so the text keeps its place beside the icon (a dialog
    // stretches a single child over its whole client area).
    auto* panel = new wxPanel(this);
    if (icon) new ClickableBitmapWidget(panel, std::string(), icon, wxPoint(8, 8), wxSize(-1, -1));
    text_ = new TextCtrlWithURL(panel, wxID_ANY, std::string(), wxPoint(layout_.textX, layout_.textY),
                                wxSize(layout_.textWidth, layout_.textHeight),
                                wxTE_MULTILINE | wxTE_READONLY | wxTE_RICH2 | wxTE_AUTO_URL | wxTE_NO_VSCROLL |
                                    wxBORDER_NONE);
    text_->SetName("text");
    applyFont(look, text_, false);
    const wxColour background = look.colourBack.isSet() ? toWxColour(look.colourBack) : wxColour(255, 255, 255);
    text_->SetBackgroundColour(background);
    panel->SetBackgroundColour(background);
    // The text goes in last, once the font and background are in place.
    text_->SetValue(toWxString(text));
}

// The window belongs to `parent`; the caller gets a plain pointer that it must not use after the
// window is destroyed.
DialogScrollingTextWidget* createInfoWindow(wxWindow* parent, const std::string& text, bool activate) {
    auto* window = new DialogScrollingTextWidget(parent, "Menu Info", wxSize(500, 400),
                                                 wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER, false);
    window->textField()->appendText(text);
    if (activate) window->Show(true);
    else window->ShowWithoutActivating();
    logPrintf("INFO  Menu Info:\n%s", text.c_str());
    return window;
}
