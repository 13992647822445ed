#pragma once
// The base every page shares (the pages built in code, the oscilloscope page, the drive
// status bar, described pages), besides its toolkit panel: its widget lists and dumps, the
// scale factors last applied, the selected field, and the operations through which the main
// frame, the refresh code and scripts talk to any page without knowing its class.

#include "core/Stopwatch.h"
#include "widgets/WidgetLists.h"

#include <cstdint>

class Regid;

class PageCommonStuff : public WidgetLists {
public:
    PageCommonStuff() = default;
    ~PageCommonStuff() override;

    // New scale factors: unchanged factors (compared exactly) do nothing; otherwise the page's
    // lists are scaled (scaleOwnWindows), then setScaleChildren.
    void setScale(float x, float y);
    virtual void setScaleChildren(float x, float y);
    virtual void refocus();
    // Steps the selected field (UP/DOWN buttons, mouse wheel); the base steps nothing.
    virtual bool stepSelected(int32_t step, bool focusRequired, bool enabled, bool flag);
    // The base versions are never meant to run: they only count an anomaly.
    virtual void ensureSelection();
    virtual void selectDefaultField();
    // Register access a page answers itself (the oscilloscope's setting and capture
    // registers), in the shapes the scripts ask in; the base answers none.
    // A read: the signed and the raw reading and whether the register is unsigned; false when
    // the page does not answer the register.
    virtual bool pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned);
    virtual bool pagesWrite(const Regid& regid, int32_t value, uint32_t word);
    // A write of `word` that answers with up to `count` words into `words`: the number of
    // words delivered (0: not answered).
    virtual int32_t pagesWriteRead(const Regid& regid, uint32_t word, int32_t* words, int32_t count);

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Stopwatch selectionWatch;  // since the last field selection
    wxWindow* selectedWidget = nullptr;
    // Set while the notebook brings the page up, until the main window's refocus: the toolkit
    // meanwhile gives the focus to the page's first control, which is no choice of the user and
    // selects nothing.
    bool selectionHeld = false;

protected:
    // The toolkit half: resizes the page's windows and fits its label texts to the factors.
    virtual void scaleOwnWindows(float x, float y);
};
