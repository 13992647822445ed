/*
 * Joins label windows to a RegisterDependentLabels list: setLabel writes a text to the window, and
 * a destroy handler takes the window's entry out again.
 */
#include "widgets/wx/WindowLabelTarget.h"

#include "widgets/wx/WxText.h"

#include <memory>

void WindowLabelTarget::setLabel(const std::string& text) { window_->SetLabel(toWxString(text)); }

void addRegisterDependentLabel(wxWindow* label, const Regid& regid, const std::string& text,
                               RegisterDependentLabels* labels) {
    if (label == nullptr) return;
    // The destroy handler keeps a reference to this list, so a list passed in must outlive the
    // label window.
    RegisterDependentLabels& list = labels != nullptr ? *labels : getRegisterDependentLabels();
    list.add(label, std::make_unique<WindowLabelTarget>(label), regid, text);
    label->Bind(wxEVT_DESTROY, [label, &list](wxWindowDestroyEvent& event) {
        event.Skip();
        // Children's destroy events reach their parents too.
        if (event.GetEventObject() == label) list.remove(label);
    });
}
