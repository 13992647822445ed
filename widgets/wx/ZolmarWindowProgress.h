#pragma once
// The progress window of long operations (register transfers, scripts): a facade over the
// main frame's one DialogProgress. Any thread may use it; the dialog itself is only shown,
// set and hidden on the user-interface thread: from other threads every call goes through
// the dialog's own hand-off, behind the values handed over before it, so a worker's values
// show in order.
// Without a progress dialog (batch mode, tests without a window) every call answers false.

#include "widgets/wx/DialogWidget.h"

#include <string>

class ZolmarWindowProgress {
public:
    // Takes the main frame's dialog: title, a gauge of width x height (300 x 75 for 0), no
    // text, shown at value 0.
    ZolmarWindowProgress(const std::string& title, int width, int height);
    virtual ~ZolmarWindowProgress() = default;

    virtual bool setValue(int value);
    bool show(bool visible);
    // Hides the dialog and forgets it; false when there was none.
    bool close();
    bool hasDialog() const { return dialog_ != nullptr; }

private:
    DialogProgress* dialog_;
};
