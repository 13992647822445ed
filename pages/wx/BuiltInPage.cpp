#include "pages/wx/BuiltInPage.h"

BuiltInPage::BuiltInPage(wxWindow* parent, const BuiltInPageContext& context, Kind kind, FixedPage which,
                         const std::string& guiName)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel"),
      context_(context),
      kind_(kind),
      which_(which),
      guiName_(guiName) {}

BuiltInPage::~BuiltInPage() = default;
