/*
 * Makes a static text window from an element that has a size, applying its style, font and look in
 * the constructor, and records the element in the include dump whether or not a window was made.
 */
#include "widgets/wx/StaticTextWidget.h"

#include "core/TranslateString.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/StyleKeywords.h"

namespace {
int32_t orDefault(int32_t value, int32_t fallback) { return value == ElementGeometry::kNotGiven ? fallback : value; }
}  // namespace

StaticTextWidget::StaticTextWidget(wxWindow* parent, const MorvexSettingsGUIElement& element) : look_(element) {
    if (element.hasSize()) {
        const ElementGeometry& g = element.geometry;
        StaticTextOptions options;
        options.style = parseStyleModifiers(element.style, defaultStaticTextStyle());
        text_ = createStaticText(parent, TranslateString(element.label), wxPoint(orDefault(g.x, 0), orDefault(g.y, 0)),
                                 wxSize(orDefault(g.w, -1), orDefault(g.h, -1)), options);
        applyFont(element, text_, true);
        applyLook(element, text_, true);
    }
    WidgetListsLogFiles::writeIncludeDumpItem(element);
}

void StaticTextWidget::kill() {
    // Only hides the window, which its parent still owns, so text() stays valid after this call.
    if (text_ != nullptr) text_->Show(false);
}
