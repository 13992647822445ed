#pragma once
// Scaling a page's or dialog's windows with the main window: one record per child window
// with its designed position, size and font height (at factor 1.0), and the list that
// applies a pair of factors to all of them and to the registered scalable items. Records
// keep their designed values, so repeated scaling never accumulates rounding errors.

#include <wx/window.h>

#include <cstdint>
#include <string>
#include <vector>

class SetScaleItem;

struct WindowResizeInfo {
    std::string name;  // for log lines; "" and "xxx" are unnamed
    wxWindow* window = nullptr;
    wxPoint position{-1, -1};
    wxSize size{-1, -1};
    int32_t windowFontHeight = 0;    // pixels as read from the window
    int32_t designedFontHeight = 0;  // at factor 1

    WindowResizeInfo() = default;
    explicit WindowResizeInfo(wxWindow* window);
    // Reads the font height; true when one is known.
    bool resolveFontHeight(bool useWindowFont);
    int32_t getFontHeight();
    // Moves, resizes and sets the font height for the factors. A why of "DONOTAPPLY" leaves
    // the font alone.
    void apply(double x, double y, const std::string& label, const std::string& why);
};

class WindowResizeInfoList {
public:
    void setMainWindow(wxWindow* window, bool useWindowFont = false);
    // Records the main window's children (at most 999 windows, `depth` levels) and, when
    // asked, applies the current factors.
    void addChildren(bool applyNow, const std::string& why);
    // False when the factors equal the last applied ones (nothing is touched).
    bool apply(double x, double y, bool mainFirst, bool mainLast, const std::string& why);
    void addScaleItem(SetScaleItem* item) { scaleItems_.push_back(item); }
    wxWindow* mainWindow() const { return main_.window; }
    double lastX() const { return lastX_; }
    double lastY() const { return lastY_; }
    // The next apply treats the windows as shown at their designed size (a dialog shown
    // again after it was hidden).
    void forgetAppliedFactors() { lastX_ = lastY_ = 1.0; }
    // A recorded window gets a new designed size (its owner resized it on purpose); false
    // when the window is not recorded.
    bool setDesignedSize(wxWindow* window, const wxSize& size);

    const std::vector<WindowResizeInfo>& children() const { return children_; }
    std::string logName;  // empty: no log lines
    int32_t depthLimit = 8;
    bool skipWithoutMainWindow = true;

private:
    void addChildrenRecursive(wxWindow* window, bool addThis, int32_t depth, int32_t& counter);

    WindowResizeInfo main_;
    std::vector<WindowResizeInfo> children_;
    double lastX_ = 1.0, lastY_ = 1.0;  // the designed size is the one shown first
    bool useWindowFont_ = false;
    std::vector<SetScaleItem*> scaleItems_;
};

// The program-wide factors (1.0 at start); the main window changes them.
void setCurrentScaleFactors(double x, double y);
double currentScaleX();
double currentScaleY();
