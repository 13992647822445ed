/*
 * Scales a main window and its descendants by a pair of factors. setMainWindow and addChildren
 * record position, size and font height, and apply then computes new values from those records.
 * The program-wide factors only convert a font height read now into its height at factor 1 and
 * feed addChildren's immediate apply; setting them moves nothing by itself.
 */
#include "widgets/wx/WindowResize.h"

#include "core/LogFile.h"
#include "settings/MorvexSettings.h"
#include "widgets/WidgetMixins.h"
#include "widgets/WindowScaling.h"
#include "widgets/wx/Looks.h"

#include <wx/dialog.h>

#include <cstdlib>

namespace {

double factorX = 1.0, factorY = 1.0;

// Returns 0 when there is no window, native handle or valid font. A measured height of 0 falls
// back to the character height.
int32_t pixelHeightOf(wxWindow* window) {
    if (window == nullptr || !window->GetHandle()) return 0;
    const wxFont font = window->GetFont();
    if (!font.IsOk()) return 0;
    ++fontStatistics().windowGetFont;
    int height = std::abs(measuredPixelHeight(font));
    if (height <= 0) height = window->GetCharHeight();
    return height;
}

}  // namespace

void setCurrentScaleFactors(double x, double y) {
    factorX = x;
    factorY = y;
}
double currentScaleX() { return factorX; }
double currentScaleY() { return factorY; }

// The current geometry is taken unscaled as the designed one, so the window must stand at factor 1
// here. A null window leaves both pairs at -1,-1, which apply skips.
WindowResizeInfo::WindowResizeInfo(wxWindow* w) : window(w) {
    if (window != nullptr) {
        position = window->GetPosition();
        size = window->GetSize();
    }
}

// With useWindowFont a height read now counts as the designed one; otherwise getFontHeight derives
// it from the program-wide factor.
bool WindowResizeInfo::resolveFontHeight(bool useWindowFont) {
    windowFontHeight = pixelHeightOf(window);
    if (useWindowFont && windowFontHeight > 0) {
        designedFontHeight = windowFontHeight;
        return true;
    }
    return getFontHeight() > 0;
}

// A positive result is cached, so later factor changes do not alter it; after a 0 the next call
// tries again.
int32_t WindowResizeInfo::getFontHeight() {
    if (designedFontHeight > 0) return designedFontHeight;
    if (windowFontHeight == 0) windowFontHeight = pixelHeightOf(window);
    if (factorY == 0.0) return 0;
    // The :: is needed because the field of the same name hides the free function.
    designedFontHeight = ::designedFontHeight(windowFontHeight, factorY);
    return designedFontHeight;
}

void WindowResizeInfo::apply(double x, double y, const std::string& given, const std::string& why) {
    if (window == nullptr) return;
    const std::string label = !given.empty() ? given : (name != "xxx" ? name : "");
    const int32_t designed = getFontHeight();
    const int32_t h = scaledFontHeight(designed, y, getMorvexSettings().fontHeightScaledReduce > 0);
    if (h > 0 && why != "DONOTAPPLY" && window->GetHandle()) {
        wxFont font = window->GetFont();
        // An unchanged height skips SetFont. The size is set after the font, so the recorded size
        // has the last word.
        if (font.IsOk() && std::abs(measuredPixelHeight(font)) != h) {
            font.SetPixelSize(wxSize(0, h));
            window->SetFont(font);
            ++fontStatistics().sizeWindow;
        }
    }
    // Only the full pair means unset: a position of -1,20 is still scaled.
    if (position != wxPoint(-1, -1)) {
        const wxPoint to(scaleCoordinate(position.x, x), scaleCoordinate(position.y, y));
        if (!label.empty()) {
            logPrintf("INFO  WindowResizeInfo::apply %s, why=%s, win=%08lx, pos=%d,%d -> %d,%d\n", label.c_str(),
                      why.c_str(), (unsigned long)(uintptr_t(window) & 0xffffffffu), position.x, position.y, to.x,
                      to.y);
        }
        window->Move(to);
    }
    if (size != wxSize(-1, -1)) {
        const wxSize to(scaleCoordinate(size.x, x), scaleCoordinate(size.y, y));
        if (!label.empty()) {
            logPrintf("INFO  WindowResizeInfo::apply %s, why=%s, win=%08lx, size=%d,%d -> %d,%d\n", label.c_str(),
                      why.c_str(), (unsigned long)(uintptr_t(window) & 0xffffffffu), size.x, size.y, to.x, to.y);
        }
        window->SetSize(to);
    }
}

void WindowResizeInfoList::setMainWindow(wxWindow* window, bool useWindowFont) {
    useWindowFont_ = useWindowFont;
    main_ = WindowResizeInfo(window);
    if (window != nullptr) main_.resolveFontHeight(useWindowFont);
}

void WindowResizeInfoList::addChildren(bool applyNow, const std::string& why) {
    wxWindow* window = main_.window;
    if (window == nullptr) return;
    // The sizer must no longer lay the children out: their places come from the records.
    window->SetAutoLayout(false);
    setMainWindow(window, useWindowFont_);
    children_.clear();
    int32_t counter = 999;
    if (depthLimit > 0) {
        for (wxWindow* child : window->GetChildren()) addChildrenRecursive(child, true, depthLimit - 1, counter);
    }
    // A window past the limit keeps its place and size when the program is rescaled.
    if (counter < 0)
        logPrintf("WARN  WindowResizeInfoList %s: more than 999 windows, %d not scaled\n", logName.c_str(), int(-counter));
    // With its position unset, a dialog is resized by apply but not moved.
    if (dynamic_cast<wxDialog*>(window) != nullptr) main_.position = wxPoint(-1, -1);
    if (applyNow) apply(factorX, factorY, true, false, why);
}

// The whole walk shares counter: 999 visits bring it to 0 and further ones below, so 1002 visits
// end at -3 and the warning reports 3. Children of a refused window are neither visited nor
// counted. With depthLimit 1, depth arrives as 0 and only direct children are recorded.
void WindowResizeInfoList::addChildrenRecursive(wxWindow* window, bool addThis, int32_t depth, int32_t& counter) {
    if (counter-- <= 0) return;
    if (window != nullptr && addThis) {
        WindowResizeInfo info(window);
        info.resolveFontHeight(useWindowFont_);
        children_.push_back(info);
        ++fontStatistics().debug;
    }
    if (window == nullptr || depth <= 0) return;
    for (wxWindow* child : window->GetChildren()) addChildrenRecursive(child, true, depth - 1, counter);
}

// Changes the record only; the window follows at the next apply with different factors. The main
// window's own record is not searched.
bool WindowResizeInfoList::setDesignedSize(wxWindow* window, const wxSize& size) {
    for (WindowResizeInfo& child : children_) {
        if (child.window != window) continue;
        child.size = size;
        return true;
    }
    return false;
}

bool WindowResizeInfoList::apply(double x, double y, bool mainFirst, bool mainLast, const std::string& why) {
    // Logged ahead of the early returns, so START without END marks a call that touched nothing.
    if (!logName.empty()) {
        logPrintf("\n== START %s ================\n", logName.c_str());
        logPrintf("INFO  WindowResizeInfoList::apply %s resizeFactor=%f,%f -> %f,%f mainFirst=%d mainLast=%d\n",
                  logName.c_str(), lastX_, lastY_, x, y, int(mainFirst), int(mainLast));
    }
    if (skipWithoutMainWindow && main_.window == nullptr) return false;
    // Factors compared exactly: only a real change is worth touching every window.
    if (x == lastX_ && y == lastY_) return false;
    const bool log = !logName.empty();
    if (mainFirst) main_.apply(x, y, log ? ".mainFirst" : "", why);
    for (size_t i = 0; i < children_.size(); ++i) {
        children_[i].apply(x, y, log ? ".list[" + std::to_string(i) + "]" : "", why);
    }
    const float factors[2] = {float(x), float(y)};
    // The list does not own these items; they must outlive its last apply.
    for (SetScaleItem* item : scaleItems_) item->setScale(factors);
    if (mainLast) main_.apply(x, y, log ? ".mainLast" : "", why);
    lastX_ = x;
    lastY_ = y;
    if (log) logPrintf("== END   %s ================\n\n", logName.c_str());
    return true;
}
