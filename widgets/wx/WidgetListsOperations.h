#pragma once
// Page-wide operations over the controls a page keeps in its WidgetLists: refresh every
// control from the drive (after a full reconnect or a units change), fit label texts when the
// page is scaled, and find the element of a window (for the element under the mouse). They
// touch windows, so they live beside the control windows; the lists themselves stay
// headless. User-interface thread only.
//
// A control kind takes part by a loop over its vector here, in the order the operation gives;
// each loop calls only the kind's own refresh, units key, windows and element.

#include <cstdint>

class MorvexSettingsGUIElement;
class WidgetLists;
class wxWindow;

// Refreshes the page's controls from the drive under the busy cursor. The units of every
// text field and read-only field are resolved again first (a units-system change shows at
// once); then, as asked, the text and character fields, the bit fields, the drop-downs, and
// always the register buttons of the first button list. False at the first failed read.
bool refreshAll(WidgetLists& lists, bool textFields, bool bitFields, bool dropDowns);

// Offline (no register may be read): every read-only field, gauge and info image whose
// condition does not use the register's value shows that condition's result, and every group
// box takes its condition's value again. Returns how many controls were updated.
int32_t refreshExpressionWidgets(WidgetLists& lists);

// After the units system changed, user-interface thread: every text field whose units were
// resolved for another system than `unitsKey` reads its registers again on the drive worker
// and shows them in the new units; every such read-only field shows its last reading in them.
void refreshTextFields(WidgetLists& lists, int32_t unitsKey);

// Part of scaling a page: every label text listed for it is resized to its current text, then
// every scale item receives the factors.
void fitPanelsToText(WidgetLists& lists, const float factors[2]);

// The element of the page's control that owns a shown window (the control itself, its side
// labels, or a part of a compound control); none for a hidden window or a stranger.
MorvexSettingsGUIElement* findElementOfWindow(const WidgetLists& lists, const wxWindow* window);
