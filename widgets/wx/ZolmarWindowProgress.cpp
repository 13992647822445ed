#include "widgets/wx/ZolmarWindowProgress.h"

#include "widgets/DialogLayout.h"
#include "widgets/wx/WxText.h"

#include <wx/thread.h>

namespace {
// Runs now on the user-interface thread, else queued to the dialog itself, so that it keeps
// its place among the values posted to the same dialog.
template <typename Work>
void onDialogThread(DialogProgress* dialog, Work work) {
    if (wxIsMainThread())
        work();
    else
        dialog->CallAfter(work);
}

}  // namespace

ZolmarWindowProgress::ZolmarWindowProgress(const std::string& title, int width, int height)
    : dialog_(mainProgressDialog()) {
    if (dialog_ == nullptr) return;
    const wxSize gauge(progressGaugeWidth(width), progressGaugeHeight(height));
    DialogProgress* dialog = dialog_;
    onDialogThread(dialog, [dialog, title, gauge] {
        dialog->SetTitle(toWxString(title));
        dialog->setGaugeSize(gauge);
        dialog->setText("");
        dialog->Show();
        dialog->setValue(0);
    });
}

bool ZolmarWindowProgress::setValue(int value) {
    if (dialog_ == nullptr) return false;
    if (wxIsMainThread())
        dialog_->setValue(value);
    else
        DialogProgress::postProgressValue(dialog_, value);
    return true;
}

bool ZolmarWindowProgress::show(bool visible) {
    if (dialog_ == nullptr) return false;
    DialogProgress* dialog = dialog_;
    onDialogThread(dialog, [dialog, visible] { dialog->Show(visible); });
    return true;
}

bool ZolmarWindowProgress::close() {
    if (dialog_ == nullptr) return false;
    DialogProgress* dialog = dialog_;
    onDialogThread(dialog, [dialog] { dialog->Hide(); });
    dialog_ = nullptr;
    return true;
}
