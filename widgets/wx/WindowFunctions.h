#pragma once
// Showing, hiding and refocusing windows that may not exist (yet, or any more).

#include <wx/window.h>

#include <vector>

// Shows or hides a created window (raising it when shown and asked); the toolkit's answer,
// false for a missing window.
bool showWindowChecked(wxWindow* window, bool show, bool raise);
void hideWindowChecked(wxWindow* window);
// Gives the keyboard focus to the widget when it is created and in the list.
bool restoreFocusInList(const std::vector<wxWindow*>& list, wxWindow* widget);
bool restoreFocusInLists(const std::vector<wxWindow*>& first, const std::vector<wxWindow*>& second, wxWindow* widget);
