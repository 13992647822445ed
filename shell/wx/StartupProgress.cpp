/*
 * Wraps one DialogProgress as a display for stepped progress. The window's lifetime brackets the
 * dialog's: created hidden from any parent in the constructor, destroyed in the destructor.
 */
#include "shell/wx/StartupProgress.h"

#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/WxText.h"


StartupProgressWindow::StartupProgressWindow(const std::string& title, bool withText)
    : dialog_(new DialogProgress(nullptr, title, wxSize(200, 50), wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
                                 withText ? "_" : "")),
      withText_(withText) {
    // The dialog base translates its title; these titles are shown as the caller gives them.
    dialog_->SetTitle(toWxString(title));
}

StartupProgressWindow::~StartupProgressWindow() {
    // Clears the registration only when it names this dialog, so another window's stays; otherwise
    // mainProgressDialog() would keep returning a destroyed dialog.
    if (mainProgressDialog() == dialog_) setMainProgressDialog(nullptr);
    dialog_->Destroy();
}

void StartupProgressWindow::setTitle(const std::string& title) { dialog_->SetTitle(toWxString(title)); }

void StartupProgressWindow::showDisplay(bool visible) { dialog_->Show(visible); }

void StartupProgressWindow::setValue(int32_t value) { dialog_->postValue(value); }

void StartupProgressWindow::setText(const std::string& text) {
    // Callers need not ask showsText() first: without a text line the text is dropped.
    if (withText_) dialog_->postText(text);
}

std::unique_ptr<StartupProgressWindow> makeStartupProgress(const std::string& title, bool withText) {
    return std::make_unique<StartupProgressWindow>(title, withText);
}
