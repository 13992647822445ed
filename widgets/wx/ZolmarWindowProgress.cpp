/*
 * Forwards progress calls to a shared dialog, borrowed at construction and dropped by close.
 * Values go through postValue, everything else as closures through runOnDialogThread.
 */
#include "widgets/wx/ZolmarWindowProgress.h"

#include "widgets/DialogLayout.h"
#include "widgets/wx/WxText.h"

ZolmarWindowProgress::ZolmarWindowProgress(const std::string& title, int width, int height)
    : dialog_(mainProgressDialog()) {
    if (dialog_ == nullptr) return;
    const wxSize gauge(progressGaugeWidth(width), progressGaugeHeight(height));
    DialogProgress* dialog = dialog_;
    // The closure copies the title and the dialog pointer instead of capturing this, so it stays
    // valid if the facade is gone before it runs.
    dialog->runOnDialogThread([dialog, title, gauge] {
        dialog->SetTitle(toWxString(title));
        dialog->setGaugeSize(gauge);
        dialog->setText("");
        dialog->Show();
        dialog->setValue(0);
    });
}

bool ZolmarWindowProgress::setValue(int value) {
    if (dialog_ == nullptr) return false;
    dialog_->postValue(value);
    return true;
}

bool ZolmarWindowProgress::show(bool visible) {
    if (dialog_ == nullptr) return false;
    DialogProgress* dialog = dialog_;
    dialog->runOnDialogThread([dialog, visible] { dialog->Show(visible); });
    return true;
}

bool ZolmarWindowProgress::close() {
    if (dialog_ == nullptr) return false;
    DialogProgress* dialog = dialog_;
    dialog->runOnDialogThread([dialog] { dialog->Hide(); });
    // Only the pointer is cleared, so later calls answer false.
    dialog_ = nullptr;
    return true;
}
