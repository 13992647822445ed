#include "widgets/PageCommonStuff.h"

PageCommonStuff::~PageCommonStuff() = default;

void PageCommonStuff::setScale(float x, float y) {
    if (x == scaleX && y == scaleY) return;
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

bool PageCommonStuff::pagesRead(int32_t, int32_t&, int32_t, int32_t) { return false; }

bool PageCommonStuff::pagesWrite(int32_t, int32_t&, int32_t, int32_t) { return false; }

bool PageCommonStuff::pagesWriteRead(int32_t, int32_t&, int32_t, int32_t) { return false; }

void PageCommonStuff::scaleOwnWindows(float, float) {}
