/*
 * Turns a page identifier into a newly allocated page, and builds the status bar with a sizing
 * mode taken from the settings. Nothing here keeps the returned pointers.
 */
#include "pages/wx/BuiltInPages.h"

#include "pages/wx/DriveStatusBar.h"
#include "pages/wx/NBpageBus.h"
#include "pages/wx/NBpagePositionController.h"
#include "pages/wx/NBpageSpeedController.h"
#include "pages/wx/NBpageMonitor.h"
#include "pages/wx/NBpageZolmar.h"
#include "pages/wx/NBpageEinstellungen.h"
#include "pages/wx/NBpageDiagnose.h"
#include "pages/wx/NBpageLogik.h"

BuiltInPage* createBuiltInPage(FixedPage which, wxWindow* parent, const BuiltInPageContext& context) {
    (void)parent;
    (void)context;
    switch (which) {
        // Each page built in code joins here with its own case.
        case kPageHome: return new NBpageZolmar(parent, context);
        case kPagePosition: return new NBpagePositionController(parent, context);
        case kPageSpeed: return new NBpageSpeedController(parent, context);
        case kPageBus: return new NBpageBus(parent, context);
        case kPageSettings: return new NBpageEinstellungen(parent, context);
        case kPageMonitor: return new NBpageMonitor(parent, context);
        case kPageLogic: return new NBpageLogik(parent, context);
        case kPageDiagnose: return new NBpageDiagnose(parent, context);
        // Callers must test for null, since an identifier without a case above ends here.
        default: return nullptr;
    }
}

BuiltInPage* createDriveStatusBar(wxWindow* parent, const BuiltInPageContext& context, const wxSize& size) {
    // Both dimensions must be at least 1 for the bar to hold its size: (200, 600) fixes it, while
    // (200, 0) lets it grow to fit its contents.
    const auto& fixed = context.settings.feedbackWindowSize;
    return new DriveStatusBar(parent, context, size, fixed.first >= 1 && fixed.second >= 1);
}
