/*
 * Guards Show and SetFocus against windows that are null or have no native handle, returning false
 * instead of calling them.
 */
#include "widgets/wx/WindowFunctions.h"

#include <algorithm>

bool showWindowChecked(wxWindow* window, bool show, bool raise) {
    if (window == nullptr || window->GetHandle() == nullptr) return false;
    // Show also returns false when the window already was in the asked state, so false does not
    // only mean a missing window.
    const bool result = window->Show(show);
    if (show && raise) window->Raise();
    return result;
}

void hideWindowChecked(wxWindow* window) { showWindowChecked(window, false, true); }

bool restoreFocusInList(const std::vector<wxWindow*>& list, wxWindow* widget) {
    if (widget == nullptr || widget->GetHandle() == nullptr) return false;
    if (std::find(list.begin(), list.end(), widget) == list.end()) return false;
    widget->SetFocus();
    return true;
}

bool restoreFocusInLists(const std::vector<wxWindow*>& first, const std::vector<wxWindow*>& second, wxWindow* widget) {
    // The second list is tried only when the first one gave no focus.
    return restoreFocusInList(first, widget) || restoreFocusInList(second, widget);
}
