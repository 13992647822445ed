#pragma once
// Turns a page description's elements into windows: the widget (or widgets) each element's
// kind asks for, placed at its position or the running position of the pass, with its
// font, colours and tool tip; then the links of elements to the windows and group boxes
// their "parent=" texts name (children move relative to their parent window). Also the
// operations on an element's windows (show, enable, repaint, its rectangle) that the
// refresh cycle uses.

#include "settings/PageDescription.h"

#include <wx/window.h>

#include <cstdint>
#include <functional>
#include <vector>

class WidgetLists;
class ZolmarPort;

// The record passed to the creation of every element of one pass.
struct WidgetCreationContext {
    wxWindow* parent = nullptr;              // receives the windows (the page panel)
    ZolmarPort* port = nullptr;              // not owned
    WidgetLists* lists = nullptr;            // its vectors receive the created widgets
    PageDescription* description = nullptr;  // its elements are searched for group boxes
    ElementGeometry* geometry = nullptr;     // the running position, size and step
    MorvexSettingsGUIElement* groupTemplate = nullptr;
    // Only the elements it accepts are made (none: all).
    std::function<bool(const MorvexSettingsGUIElement&)> only;
};

// Creates the element's widgets; the main window, or null when the kind makes none.
wxWindow* createElementWidgets(MorvexSettingsGUIElement& element, WidgetCreationContext& context);
// Every element whose onTop equals `onTop`, group boxes after the others (so they are found
// for "!posonly!" and painted behind). Returns the number of elements visited.
int32_t createWidgetsOfElements(WidgetCreationContext& context, bool onTop);
// The same for a page built in code: the widgets of its description `items` go on `parent`
// into `lists`, at the description's running position.
int32_t createWidgetsOfDescription(wxWindow* parent, ZolmarPort* port, WidgetLists& lists, PageDescription& items,
                                   bool onTop, std::function<bool(const MorvexSettingsGUIElement&)> only = {});
// Links elements to parent elements (group boxes own their children for visibility) and
// moves each child relative to the window its parent names (unless "!pos!" or "!posnone!").
// Logs "ERROR parent (%s) not found, file=%s line=%d" for a parent that is neither, and
// "WARN  item not covered by parent, %s label=%s" / "WARN  item may need parent, %s label=%s".
void linkElementsToParents(PageDescription& description, WidgetLists& lists);

// The windows of an element: its action panel or widget first, then its labels.
std::vector<wxWindow*> elementWindows(const MorvexSettingsGUIElement& element);
// Shows or hides them (raising shown ones when the element asks); true when one changed.
bool showElementWidgets(MorvexSettingsGUIElement& element, bool show);
bool enableElementWidgets(MorvexSettingsGUIElement& element, bool enable);
void refreshElementWidgets(MorvexSettingsGUIElement& element, bool erase);
// 0 or 1 from the main window, 2 when there is none.
int32_t isShownState(const MorvexSettingsGUIElement& element);
int32_t isEnabledState(const MorvexSettingsGUIElement& element);
// The union of the shown windows' rectangles; empty when none is shown.
wxRect elementRect(const MorvexSettingsGUIElement& element);
// Moves every window of the element by the reference window's position (a negative own
// coordinate counts from the reference's far edge).
void moveRelativeTo(MorvexSettingsGUIElement& element, wxWindow* reference);
