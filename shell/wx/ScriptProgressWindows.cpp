/*
 * Adapts the main progress dialog to the window interface that scripts use. The factory asks for
 * the dialog once, when a script wants a window, and the adapter it returns sends show, value and
 * close calls through a ZolmarWindowProgress.
 */
#include "shell/wx/ScriptProgressWindows.h"

#include "widgets/wx/ZolmarWindowProgress.h"

#include <algorithm>
#include <cmath>

namespace {
class DialogScriptProgress : public ScriptProgressWindow {
public:
    DialogScriptProgress(const std::string& text, DialogProgress* dialog) : progress_(text, 0, 0), dialog_(dialog) {}
    bool show(bool visible) override { return progress_.show(visible); }
    void setValue(double value) override {
        // The gauge counts whole percent; NaN shows as 0.
        const double percent = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0);
        // Clamping before rounding keeps the int conversion in range: 250 gives 100, 49.5 gives
        // 50.
        progress_.setValue(int(std::lround(percent)));
    }
    void close() override { progress_.close(); }
    const void* dialog() const override { return dialog_; }

private:
    ZolmarWindowProgress progress_;
    // Kept only to answer dialog().
    DialogProgress* dialog_;
};
}  // namespace

std::unique_ptr<ScriptProgressWindow> makeScriptProgressWindow(const std::string& text) {
    DialogProgress* dialog = mainProgressDialog();
    if (dialog == nullptr) return nullptr;
    return std::make_unique<DialogScriptProgress>(text, dialog);
}
