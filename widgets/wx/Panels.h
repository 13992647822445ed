#pragma once
// The plain building blocks of described pages and dialogs: a panel that shows a picture
// and reacts to a click (PanelWidget, and PanelActionWidget that runs an element's
// actions), a group box drawn by itself with a frame or a background picture chosen by a
// value (StaticBoxWidget), and a multi-line text for logs and script output that appends
// lines without copying the whole text and keeps a bounded number of them
// (ScrollingTextWidget).

#include "widgets/ActionLanguage.h"
#include "widgets/ScrollPosition.h"
#include "widgets/WidgetMixins.h"

#include "widgets/wx/UiThread.h"

#include <wx/bitmap.h>
#include <wx/panel.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class MorvexSettingsGUIElement;

// A panel with an optional picture (drawn at 0,0; the panel takes its size) and a hover
// cursor; clicks reach onClick when isClickable.
class PanelWidget : public wxPanel {
public:
    // `picture` is not owned and must outlive the panel (the image cache's pictures do).
    PanelWidget(wxWindow* parent, const wxPoint& position, const wxSize& size, const std::string& toolTip,
                const wxBitmap* picture = nullptr, wxStockCursor hoverCursor = wxCURSOR_NONE);
    virtual bool isClickable() const { return false; }
    virtual void onClick() {}
    void suppressPaint(bool suppress) { paintSuppressed_ = suppress; }

private:
    void onEnter(wxMouseEvent& event);
    void onLeave(wxMouseEvent& event);
    void onLeftUp(wxMouseEvent& event);
    void onPaint(wxPaintEvent& event);

    const wxBitmap* picture_;
    wxStockCursor hoverCursor_;
    bool paintSuppressed_ = false;
};

// What an action panel's click needs of the program: the desktop launcher and the register
// writer (tests give their own); the shell comes from getShellServices().
struct ActionEnvironment {
    DesktopLauncher* launcher = nullptr;
    ActionRegisterWriter* writer = nullptr;
};
// The program's launcher (the toolkit's browser through viewFileInBrowser, programs without
// a shell) unless a test installed another; never null.
DesktopLauncher& actionLauncher();
void setActionLauncher(DesktopLauncher* launcher);

// A clickable picture carrying an element's actions: a click confirms, guards and runs them.
class PanelActionWidget : public PanelWidget {
public:
    PanelActionWidget(wxWindow* parent, const wxPoint& position, const wxBitmap* picture, ZolmarPort* port);
    // Copies the actions; the tool tip becomes their description.
    void setAction(const ActionItem& action);
    bool isClickable() const override { return action_.hasAction(); }
    void onClick() override;
    const ActionItem& action() const { return action_; }

private:
    ActionItem action_;
    std::unique_ptr<PortRegisterWriter> writer_;
};

// A group box: an etched frame with a gap for its label, or a background picture chosen by
// its value (the condition's result). GTK has no transparent child windows, so the box is
// an invisible anchor window (its place, size and visibility, which scaling and parent
// links move like any window) and its parent paints it (paintGroupBoxes). Painting something
// new (first shown, another picture, another scale) raises the element's children-refresh
// countdown, so the page repaints what the box painted over. A repaint of the same box does
// not: on GTK a child's repaint repaints the parent under it, which would raise the countdown
// again and repaint the page every few cycles for ever.
class StaticBoxWidget : public wxWindow, public RefreshOnResize, public WidgetCommonStuff, public SetScaleItem {
public:
    // `caption` carries the label and its caption flags; the element (may be none) gives
    // looks, pictures and the countdown to raise; it must outlive the box.
    StaticBoxWidget(wxWindow* parent, const wxPoint& position, const wxSize& size, const std::string& caption,
                    MorvexSettingsGUIElement* element, const std::string& condition = {});
    ~StaticBoxWidget() override;

    // With a condition the value is its result (x = v); with two or fewer pictures 0 or 1.
    bool setValue(int32_t value);
    // Re-evaluates the condition (the page's user-interface phase).
    void refreshBox() { setValue(0); }
    // The anchor itself stays hidden; this shows or hides the drawn box and its label.
    bool Show(bool show = true) override;
    bool isVisible() const { return visible_; }
    // Draws the box at its anchor's place into the parent's paint.
    void paint(wxDC& dc);

    void setScale(const float factors[2]) override;
    void rescale(const float factors[2]) override;
    void refresh(bool eraseBackground) override;
    void moveParts() override;

    wxStaticText* labelWindow() const { return label_; }
    int32_t value() const { return value_; }
    int32_t paints() const { return paints_; }
    bool hasPictures() const { return !pictures_.empty(); }

private:
    void loadBackground(const std::string& names);
    void applyBackground();
    void drawFrame(wxDC& dc, const wxRect& box);

    MorvexSettingsGUIElement* element_;
    wxStaticText* label_ = nullptr;
    wxPoint labelOffset_;
    wxSize labelSize_;
    int32_t inset_ = 3;
    int32_t frameLines_ = 2;
    wxColour frameColour_, labelColour_;
    std::string labelText_;
    std::map<int32_t, wxBitmap> pictures_;
    wxBitmap scaled_;
    int32_t value_ = 0;
    int32_t expressionIndex_ = -1;
    wxSize designedSize_;
    float scale_[2] = {1.0f, 1.0f};
    int32_t paints_ = 0;
    bool visible_ = true;
    bool changedSincePaint_ = true;  // the next paint raises the countdown
};

// Paints every group box among the window's children (call from its paint handler).
void paintGroupBoxes(wxDC& dc, wxWindow* parent);
// For parents without a paint of their own (dialogs, test frames): paints their boxes.
void bindGroupBoxPainting(wxWindow* parent);

// Replaces a plain group box by a drawn one at its place (the box is hidden); none without
// a window.
StaticBoxWidget* createStaticBoxWidget(wxWindow* window);

// A multi-line text that log and script output is appended to. Appending adds only the new
// text (no copy of the whole content per line) and keeps at most maxLines lines, dropping
// the oldest. With keepScrollPosition appended text leaves a view that the user moved away
// from the end where it is; a view at the end follows the new text.
class ScrollingTextWidget : public wxTextCtrl {
public:
    ScrollingTextWidget(wxWindow* parent, wxWindowID id, const std::string& initial, const wxPoint& position,
                        const wxSize& size, long style = 0, const std::string& name = "scrollingText");

    // Replaces the content; unless forced, a text equal to the last one changes nothing.
    // Then scrolls, by whole lines, to the requested place, else (keepScrollPosition) back to
    // where the view stood, else to the top.
    void setText(const std::string& text, bool force = false, const ScrollRequest& scroll = {});
    // With `reapplyLook` the "textBox" look's colours are set again first (an owner may have
    // coloured the text meanwhile).
    void appendText(const std::string& text, bool reapplyLook = false);
    bool isSameAsLast(const std::string& text) const { return text == lastText_; }
    // Any thread: the text is appended on the user-interface thread, after what the caller
    // handed over before (also when called there).
    static void postScrollingText(ScrollingTextWidget* control, const std::string& text, bool reapplyLook = false);

    bool keepScrollPosition = true;
    bool skipRepeats = true;
    int32_t maxLines = 5000;

    // The vertical scroll position in pixels, and the height of one line (the font's).
    int32_t scrollPixels() const;
    int32_t lineHeight() const;
    // Where the last left click landed, and what the hit test said (-2: no click yet;
    // else a wxTextCtrlHitTestResult).
    wxPoint lastClick() const { return lastClick_; }
    int32_t lastHitTest() const { return lastHitTest_; }
    long lastHitColumn() const { return lastHitColumn_; }
    long lastHitRow() const { return lastHitRow_; }

private:
    long trimLines();
    bool viewAtEnd() const;
    void onLeftUp(wxMouseEvent& event);
    void scrollTo(int32_t target, int32_t lineHeight);

    std::string lastText_;
    int32_t lines_ = 0;
    wxPoint lastClick_;
    int32_t lastHitTest_ = -2;
    long lastHitColumn_ = -1;
    long lastHitRow_ = -1;
    WindowHandOff handOff_{this};
};
