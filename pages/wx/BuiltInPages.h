#pragma once
// The main window's one door to the pages built in code: it asks for each page in its fixed
// order and for the drive status bar, and hands each to the notebook or its sizer.

#include "pages/wx/BuiltInPage.h"

class wxWindow;

// The page built in code for `which` under `parent` (the notebook), or nullptr for a page
// this program builds elsewhere (the oscilloscope) or not at all (the drive status bar's
// description, kPageFeedback).
BuiltInPage* createBuiltInPage(FixedPage which, wxWindow* parent, const BuiltInPageContext& context);

// The drive status bar on the left of the main window, `size` pixels, or nullptr while the
// program has none.
BuiltInPage* createDriveStatusBar(wxWindow* parent, const BuiltInPageContext& context, const wxSize& size);
