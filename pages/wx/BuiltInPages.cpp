#include "pages/wx/BuiltInPages.h"

#include "pages/wx/NBpageBus.h"
#include "pages/wx/NBpageZolmar.h"
#include "pages/wx/NBpageDiagnose.h"
#include "pages/wx/NBpageLogik.h"

BuiltInPage* createBuiltInPage(FixedPage which, wxWindow* parent, const BuiltInPageContext& context) {
    (void)parent;
    (void)context;
    switch (which) {
        // Each page built in code joins here with its own case.
        case kPageHome: return new NBpageZolmar(parent, context);
        case kPageBus: return new NBpageBus(parent, context);
        case kPageLogic: return new NBpageLogik(parent, context);
        case kPageDiagnose: return new NBpageDiagnose(parent, context);
        default: return nullptr;
    }
}

BuiltInPage* createDriveStatusBar(wxWindow* parent, const BuiltInPageContext& context, const wxSize& size) {
    (void)parent;
    (void)context;
    (void)size;
    return nullptr;
}
