/*
 * Passes a script's open, close and number writes on to the progress window it owns; close only
 * hides that window, so a later open can show it again.
 */
#include "scripting/StateMachineTermWindow.h"

void StateMachineTermWindow::replaceWindow(std::unique_ptr<ScriptProgressWindow> window) {
    // With a shared dialog, closing the old wrapper would close the new window's dialog too. A
    // null replacement closes the old window.
    if (window_ && !(window && window->dialog() == window_->dialog())) window_->close();
    window_ = std::move(window);
}

bool StateMachineTermWindow::open(const std::string&, const std::string&) {
    if (!window_) return false;
    window_->show(true);
    return true;
}

bool StateMachineTermWindow::close() { return window_ ? window_->show(false) : false; }

double StateMachineTermWindow::setNumber(const StateMachineParameters*, ExpressionItemList*, double x,
                                         const std::string&) {
    if (window_) window_->setValue(x);
    return x;
}
