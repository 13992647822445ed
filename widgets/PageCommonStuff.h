#pragma once
// The base every page shares (the pages built in code, the oscilloscope page, the drive
// status bar, described pages), besides its toolkit panel: its widget lists and dumps, the
// scale factors last applied, the selected field, and the operations through which the main
// frame, the refresh code and scripts talk to any page without knowing its class.

#include "core/Stopwatch.h"
#include "widgets/WidgetLists.h"

#include <cstdint>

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
    // Register access a page answers itself (the oscilloscope's own registers); the base
    // answers none.
    virtual bool pagesRead(int32_t regid, int32_t& value, int32_t a, int32_t b);
    virtual bool pagesWrite(int32_t regid, int32_t& value, int32_t a, int32_t b);
    virtual bool pagesWriteRead(int32_t regid, int32_t& value, int32_t a, int32_t b);

    float scaleX = 1.0f;
    float scaleY = 1.0f;
    Stopwatch selectionWatch;  // since the last field selection
    wxWindow* selectedWidget = nullptr;

protected:
    // The toolkit half: resizes the page's windows and fits its label texts to the factors.
    virtual void scaleOwnWindows(float x, float y);
};
