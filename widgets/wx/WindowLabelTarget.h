#pragma once
// The toolkit half of the register-dependent labels: a label window as the target of a
// record, and the one way to add a window to the process-wide list. The window leaves the
// list when it is destroyed, so a closed dialog leaves no dangling entry.

#include "drive/Regid.h"
#include "widgets/RegisterDependentLabels.h"

#include <wx/window.h>

#include <string>

// Sets the window's label.
class WindowLabelTarget : public LabelTarget {
public:
    explicit WindowLabelTarget(wxWindow* window) : window_(window) {}
    void setLabel(const std::string& text) override;

private:
    wxWindow* window_;
};

// Adds the label window, now showing `text` (also its default), to `labels` (the
// process-wide list unless given); it is removed again when the window is destroyed.
void addRegisterDependentLabel(wxWindow* label, const Regid& regid, const std::string& text,
                               RegisterDependentLabels* labels = nullptr);
