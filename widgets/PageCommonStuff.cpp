/*
 * Applies scale factors to a page and supplies the default answers for operations that page
 * classes override.
 */
#include "widgets/PageCommonStuff.h"

PageCommonStuff::~PageCommonStuff() = default;

void PageCommonStuff::setScale(float x, float y) {
    if (x == scaleX && y == scaleY) return;
    // The factors are stored before the virtual calls, so overrides can read the new values and a
    // nested call with the same factors returns at once.
    scaleX = x;
    scaleY = y;
    scaleOwnWindows(x, y);
    setScaleChildren(x, y);
}

void PageCommonStuff::setScaleChildren(float, float) {}

void PageCommonStuff::refocus() {}

bool PageCommonStuff::stepSelected(int32_t, bool, bool, bool) { return false; }

void PageCommonStuff::ensureSelection() { ++getWidgetHelperStatics().anomalies; }

void PageCommonStuff::selectDefaultField() { ++getWidgetHelperStatics().anomalies; }

bool PageCommonStuff::pagesRead(const Regid&, int32_t&, uint32_t&, bool&) { return false; }

bool PageCommonStuff::pagesWrite(const Regid&, int32_t, uint32_t) { return false; }

int32_t PageCommonStuff::pagesWriteRead(const Regid&, uint32_t, int32_t*, int32_t) { return 0; }

void PageCommonStuff::scaleOwnWindows(float, float) {}
