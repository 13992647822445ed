#pragma once
// A window variable of a script: the progress window that window.progress made (none until
// then). Opening shows it, closing hides it, a number sets its value. Without a window the
// operations do nothing and answer false.

#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTerm.h"

#include <memory>

class StateMachineTermWindow : public StateMachineTerm {
public:
    using StateMachineTerm::StateMachineTerm;

    ScriptProgressWindow* window() const { return window_.get(); }
    // Takes the new window. The old one is closed unless it wraps the same dialog.
    void replaceWindow(std::unique_ptr<ScriptProgressWindow> window);

    bool open(const std::string& name, const std::string& mode) override;
    bool close() override;
    // Sets the window's value; returns x.
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;

private:
    std::unique_ptr<ScriptProgressWindow> window_;
};
