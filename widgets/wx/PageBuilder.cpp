/*
 * Turns the elements of a page description into windows, then shows, enables, refreshes, moves and
 * measures them through the same elements. createWidgetsOfElements walks the description in two
 * passes and hands each chosen element to createElementWidgets, which registers its expressions,
 * works out its place, builds the widget that widgetNeededFor asks for and stores the window in
 * the element. The elements share the context's running geometry and widget lists, so the order of
 * creation decides where elements without a position land. The later functions reach the windows
 * through elementWindows. linkElementsToParents compares and moves finished windows, so it belongs
 * after creation.
 */
#include "widgets/wx/PageBuilder.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/WidgetHelperText.h"
#include "settings/CaptionFlags.h"
#include "settings/ElementTree.h"
#include "settings/MorvexSettings.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/StyleKeywords.h"
#include "widgets/wx/WxText.h"

#include <wx/panel.h>

namespace {

// Zero counts as given: createGroupBox relies on that to tell a box described as 0 by 0 from one
// without a size.
bool given(int32_t value) { return value != ElementGeometry::kNotGiven; }

std::string whereOf(const MorvexSettingsGUIElement& element) {
    return element.sourceFile + ":" + std::to_string(element.sourceLine);
}

// Registers a visible, enable or condition text as an item of the global list.
void registerExpression(ElementExpression& expression, const std::string& text, const std::string& source) {
    // An index of 0 or more means the text is already in the global list, so a second call for the
    // same element adds no duplicate. An empty text leaves the index as it is.
    if (text.empty() || expression.index >= 0) return;
    // For "visible" and "enable" the text passed in is this very string and the assignment changes
    // nothing; for the condition it copies the element's separate condition text into the
    // expression.
    expression.text = text;
    expression.index = getGlobalExpressionItemList().addStatementWithSource(text, source);
}

wxPoint positionOf(const ElementGeometry& g) { return wxPoint(given(g.x) ? g.x : 0, given(g.y) ? g.y : 0); }

// The running geometry fills in what the element does not give, so consecutive elements
// without positions follow each other by the running step.
void takeRunningGeometry(MorvexSettingsGUIElement& element, ElementGeometry& running) {
    // Data flows from the element to the running geometry here; the element's own gaps stay open
    // until placeRegisterElement fills them for the register kinds.
    ElementGeometry& g = element.geometry;
    // Values are taken in pairs: an element that gives x but no y leaves the running position
    // alone, so the two running coordinates come from the same element.
    if (given(g.x) && given(g.y)) {
        running.x = g.x;
        running.y = g.y;
    }
    if (given(g.w) && given(g.h)) {
        running.w = g.w;
        running.h = g.h;
    }
    // An element's own step moves the running position after it, and the elements that
    // follow without a step of their own keep it.
    if (given(g.dx) && given(g.dy)) {
        running.dx = g.dx;
        running.dy = g.dy;
    }
}

// Moves the running place on after an element. With a running place of 10,20 and a step of 0,25
// the next register element without a position lands at 10,45 and the one after it at 10,70.
void advanceRunningGeometry(const MorvexSettingsGUIElement& element, ElementGeometry& running) {
    // A group sets the start for the elements after it: each value it gives is taken singly, not
    // in pairs, and no step is added, so the first follower sits exactly at the group's position.
    if (element.kind == kKindEditGroup) {
        const ElementGeometry& g = element.geometry;
        if (given(g.x)) running.x = g.x;
        if (given(g.y)) running.y = g.y;
        if (given(g.w)) running.w = g.w;
        if (given(g.h)) running.h = g.h;
        if (given(g.dx)) running.dx = g.dx;
        if (given(g.dy)) running.dy = g.dy;
        return;
    }
    // This kind leaves the running place where it is, so the next element does not skip a step.
    if (element.kind == kKindEditGroup1) return;
    if (given(running.x) && given(running.dx)) running.x += running.dx;
    if (given(running.y) && given(running.dy)) running.y += running.dy;
}

// A register widget receives the running place where its element gives none.
void placeRegisterElement(MorvexSettingsGUIElement& element, const ElementGeometry& running) {
    // Each missing value is filled on its own and written into the element, so later readers of
    // its geometry see the final place. Values the element gives win over the running ones.
    ElementGeometry& g = element.geometry;
    if (!given(g.x) && given(running.x)) g.x = running.x;
    if (!given(g.y) && given(running.y)) g.y = running.y;
    if (!given(g.w) && given(running.w)) g.w = running.w;
    if (!given(g.h) && given(running.h)) g.h = running.h;
}

// "!posonly!": the box is placed inside the first unused box of that label.
void placeInsideNamedBox(MorvexSettingsGUIElement& element, PageDescription* description, wxPoint& position) {
    const CaptionFlags flags(element.parent);
    // Without the flag the parent name stays, and linkElementsToParents later treats the box as a
    // child of that parent.
    if (!flags.positionOnly || description == nullptr) return;
    for (const auto& box : description->elements) {
        if (box.get() == &element || box->kind != kKindStaticBox || box->used) continue;
        // Captions are compared without their flags and without regard to case. A box that has no
        // position of its own cannot serve as origin, so the search goes on to the next one.
        if (!equalsNoCase(CaptionFlags(box->label).caption, flags.caption) || !box->hasPosition()) continue;
        // The element's position is an offset into the named box: 5,10 inside a box at 100,50
        // becomes 105,60. The element's geometry keeps 5,10.
        position += positionOf(box->geometry);
        break;
    }
    // Cleared even when no box matched: the name was a placing hint, and left in place it would
    // make linkElementsToParents look for a parent.
    element.parent.clear();
}

wxWindow* createGroupBox(MorvexSettingsGUIElement& element, WidgetCreationContext& context) {
    // A box described with size 0,0 is removed, its label with it (a page built in code
    // leaves out its own box of that label as well).
    if (given(element.geometry.w) && given(element.geometry.h) && element.geometry.w == 0 && element.geometry.h == 0)
        return nullptr;
    wxPoint position = positionOf(element.geometry);
    placeInsideNamedBox(element, context.description, position);
    const ElementGeometry& g = element.geometry;
    const wxSize size(given(g.w) ? g.w : 0, given(g.h) ? g.h : 0);
    auto* box = new StaticBoxWidget(context.parent, position, size, element.label, &element, element.condition);
    context.lists->staticBoxes.push_back(box);
    context.lists->scaleItems.push_back(box);
    // showElementWidgets, enableElementWidgets and refreshElementWidgets reach the box's own
    // handling through this pointer.
    element.commonStuff.value = box;
    // Raising a window puts it above its siblings, and a box with a picture could then cover the
    // controls lying on it.
    if (!element.image.empty()) element.raiseWhenShown = false;
    const CaptionFlags flags(element.label);
    // Children name their parent by the caption left after the flags are removed, so a box whose
    // label is flags alone cannot be found by them. The hidden flag silences the warning.
    if (flags.caption.empty() && !flags.hidden) {
        logPrintf("WARN  staticBox has no label for children, item=%s label=%s\n", element.sourceLocation().c_str(),
                  element.label.c_str());
    }
    return box;
}

wxWindow* createStaticTextOf(MorvexSettingsGUIElement& element, WidgetCreationContext& context) {
    const ElementGeometry& g = element.geometry;
    const bool sized = given(g.w) && given(g.h);
    StaticTextOptions options;
    options.style = parseStyleModifiers(element.style, defaultStaticTextStyle());
    const std::string label = TranslateString(element.label);
    // Without both width and height the text starts at 2 by 2 as a placeholder;
    // createElementWidgets fits it to its label once the font is set.
    wxStaticText* text = createStaticText(context.parent, label, positionOf(g), sized ? wxSize(g.w, g.h) : wxSize(2, 2),
                                          options);
    setTransparentFlag(&element, text, 1);
    if (!sized) context.lists->fitToLabelTexts.push_back(text);
    return text;
}

wxWindow* createPanelOf(MorvexSettingsGUIElement& element, WidgetCreationContext& context) {
    const ElementGeometry& g = element.geometry;
    // -1 lets the toolkit choose that dimension, unlike the 0 that group boxes use for a missing
    // one.
    const wxSize size(given(g.w) ? g.w : -1, given(g.h) ? g.h : -1);
    auto* panel = new wxPanel(context.parent, wxID_ANY, positionOf(g), size, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    applyLook(element, panel, true);
    return panel;
}

PanelActionWidget* createActionPanel(MorvexSettingsGUIElement& element, WidgetCreationContext& context,
                                     const wxBitmap* picture) {
    auto* panel = new PanelActionWidget(context.parent, positionOf(element.geometry), picture, context.port);
    ActionItem action;
    initActionItem(action, element, context.parent, false);
    action.popup = element.popup;
    panel->setAction(action);
    // elementWindows prefers this panel to the element's widget, so showing, enabling and moving
    // act on it.
    element.actionPanel.value = panel;
    return panel;
}

// A picture that loaded (the cache answers a missing one with its 1x1 placeholder).
bool loaded(const wxBitmap* picture) {
    // Without a cache there is no placeholder to compare with, and a valid bitmap counts as
    // loaded.
    const ImageItemList* cache = getImageItemList();
    return picture != nullptr && picture->IsOk() && (cache == nullptr || !cache->isPlaceholder(*picture));
}

// The kinds that take the running place and need a drive port. Buttons and check boxes are absent
// because they need the port but keep their own geometry; createElementWidgets tests for them
// separately.
bool isRegisterKind(int32_t kind) {
    switch (kind) {
    case kKindEditWriteRead: case kKindEditRead: case kKindEditWrite: case kKindEditBinary:
    case kKindDropDown: case kKindInfoBinary: case kKindGauge: return true;
    default: return false;
    }
}

}  // namespace

// Returns the element's window, or null when it has none: shapes, conditions, removed boxes, or a
// missing port. The window is also stored in the element, where the functions below look for it.
wxWindow* createElementWidgets(MorvexSettingsGUIElement& element, WidgetCreationContext& context) {
    const std::string where = whereOf(element);
    // Done before the test for used elements, so the expressions of an element that is already in
    // use are registered too.
    registerExpression(element.visible, element.visible.text, where + ", visible");
    registerExpression(element.enable, element.enable.text, where + ", enable");
    if (element.used) return element.widget.value;
    element.widget.value = nullptr;
    // Without a shared running geometry a local one stands in, and nothing carries over to the
    // next element.
    ElementGeometry fallback;
    ElementGeometry& running = context.geometry != nullptr ? *context.geometry : fallback;
    takeRunningGeometry(element, running);

    const wxBitmap* picture = nullptr;
    // "background" is a keyword here, not the name of a picture. A group box receives its whole
    // element instead of a picture.
    if (!element.image.empty() && !equalsNoCase(element.image, "background") && element.kind != kKindStaticBox) {
        const std::vector<std::string> names = splitString(element.image, ";");
        if (!names.empty()) picture = &getImageFromList(names.front());
    }

    // Decided before placeRegisterElement fills the gaps, so the choice sees the geometry without
    // the running place. Swapping the two would hide that a register element came without a
    // placement.
    const ElementWidget needed = widgetNeededFor(element);
    if (isRegisterKind(element.kind) && needed == ElementWidget::kNone && !element.empty) {
        ++getWidgetHelperStatics().anomalies;  // a register element without any placement
    }
    if (isRegisterKind(element.kind) && needed != ElementWidget::kNone) placeRegisterElement(element, running);
    // The register cases below dereference the port, so this test has to come before the switch.
    if ((isRegisterKind(element.kind) || element.kind == kKindButton || element.kind == kKindCheckBox) &&
        context.port == nullptr && needed != ElementWidget::kNone) {
        logPrintf("ERROR %s needs a drive port, item=%s\n", elementKindName(element.kind).c_str(),
                  element.sourceLocation().c_str());
        // The step is taken although nothing was built, so the elements that follow keep the
        // places they would have had.
        advanceRunningGeometry(element, running);
        return nullptr;
    }

    wxWindow* widget = nullptr;
    bool dumpedByWidget = false;
    bool ownLooks = false;
    WidgetLists* lists = context.lists;
    switch (needed) {
    case ElementWidget::kStaticText: widget = createStaticTextOf(element, context); break;
    case ElementWidget::kGroupBox: widget = createGroupBox(element, context); break;
    case ElementWidget::kCharacterField:
        widget = new ReadWriteTextChars(context.parent, *context.port, element, lists);
        dumpedByWidget = true;
        break;
    case ElementWidget::kReadWriteText: {
        // The condition is reported and otherwise does not stop the field from being built.
        if (!element.condition.empty()) {
            logPrintf("ERROR condition (%s) is not allowed here, file=%s line=%d\n", element.condition.c_str(),
                      element.sourceFile.c_str(), element.sourceLine);
        }
        widget = new ReadWriteText(context.parent, *context.port, element, lists);  // lists itself
        dumpedByWidget = true;
        break;
    }
    case ElementWidget::kReadOnlyText:
        widget = new ReadOnlyText(context.parent, *context.port, element, lists);
        dumpedByWidget = true;
        break;
    case ElementWidget::kOnOffField: {
        auto* field = new ReadWriteBinary(context.parent, *context.port, element, "off", "on", lists);
        // moveRelativeTo casts this pointer back to MoveRelativeToParent, so it must be stored as
        // exactly that base: in an object with several bases the address of one base can differ
        // from that of the whole.
        element.movablePart.value = static_cast<MoveRelativeToParent*>(field);
        element.commonStuff.value = field;
        widget = field;
        dumpedByWidget = true;
        break;
    }
    case ElementWidget::kOnOffText:
        widget = new ReadOnlyBinaryText(context.parent, *context.port, element, lists);
        dumpedByWidget = true;
        break;
    // No window is made; the condition is registered for evaluation and the element's widget stays
    // null.
    case ElementWidget::kEvaluate:
        registerExpression(element.conditionExpression, element.condition, where + ", condition");
        break;
    case ElementWidget::kButtonColour: break;
    case ElementWidget::kActionPanel: widget = createActionPanel(element, context, picture); break;
    case ElementWidget::kPlainPanel: widget = createPanelOf(element, context); break;
    // The controls below apply their own looks and tool tips; the page only adds the font.
    case ElementWidget::kButton:
    case ElementWidget::kCheckBox:
        widget = createButton(context.parent, context.port, element, lists);
        ownLooks = true;
        dumpedByWidget = true;
        break;
    case ElementWidget::kDropDown:
        widget = createDropDown(context.parent, *context.port, element, lists);
        ownLooks = true;
        dumpedByWidget = true;
        break;
    case ElementWidget::kInfoImage:
        widget = createInfoImage(context.parent, context.port, element, lists);
        ownLooks = true;
        break;
    case ElementWidget::kGauge:
        widget = createGauge(context.parent, *context.port, element, lists);
        ownLooks = true;
        dumpedByWidget = true;
        break;
    case ElementWidget::kLine:
    case ElementWidget::kEllipse:
        // No window: the page paints its shapes beneath the controls; scaling moves them.
        if (GraphicPrimitive* shape = createGraphicPrimitive(context.parent, element)) lists->scaleItems.push_back(shape);
        break;
    case ElementWidget::kNone: break;
    }
    // After the switch, so that the widget is built with the place before the step.
    advanceRunningGeometry(element, running);

    if (widget != nullptr && ownLooks) {
        if (needed != ElementWidget::kGauge && needed != ElementWidget::kInfoImage) {
            // A button is a holder around the part the user sees, and the font has to go to that
            // part.
            auto* button = dynamic_cast<ButtonWidget*>(widget);
            applyFont(element, button != nullptr ? button->getVisibleControl() : widget, true);
        }
    } else if (widget != nullptr && needed != ElementWidget::kGroupBox && needed != ElementWidget::kActionPanel &&
               needed != ElementWidget::kPlainPanel) {
        // A text without a size is still 2 pixels high here. Limiting the font to that height
        // would shrink it to almost nothing, so the limit is dropped for it.
        const bool staticWithoutSize = needed == ElementWidget::kStaticText && !element.hasSize();
        applyFont(element, widget, !staticWithoutSize);
        applyLook(element, widget, true);
    }
    // Must follow applyFont, because the text is measured in the window's font.
    if (needed == ElementWidget::kStaticText && !element.hasSize()) {
        fitWidgetToText(widget, TranslateString(element.label));
    }
    // An element that got no window but has a picture and an action becomes a clickable picture.
    // The action is filled in here just to ask whether there is one; createActionPanel builds its
    // own.
    if (widget == nullptr && loaded(picture) && element.kind != kKindBackground) {
        ActionItemThings things;
        initActionItem(things, element, context.parent, false);
        if (things.hasAction()) widget = createActionPanel(element, context, picture);
    }
    // The test looks at the kind first asked for, so a picture panel made just above still gets
    // its tool tip here.
    if (widget != nullptr && !ownLooks && !element.tooltip.empty() && needed != ElementWidget::kActionPanel) {
        setToolTipText(widget, TranslateString(element.tooltip));
    }
    // Widgets that write their own dump entry are left out, or the element would appear twice.
    if (!dumpedByWidget) WidgetListsLogFiles::writeIncludeDumpItem(element);
    element.widget.value = widget;
    return widget;
}

// The running geometry lives in the description, so a second call, say for the elements on top,
// goes on from where the first one stopped.
int32_t createWidgetsOfDescription(wxWindow* parent, ZolmarPort* port, WidgetLists& lists, PageDescription& items,
                                   bool onTop, std::function<bool(const MorvexSettingsGUIElement&)> only) {
    WidgetCreationContext creation;
    creation.parent = parent;
    creation.port = port;
    creation.lists = &lists;
    creation.description = &items;
    creation.geometry = &items.runningGeometry;
    creation.only = std::move(only);
    return createWidgetsOfElements(creation, onTop);
}

// Two passes: first everything except group boxes without a picture, then those boxes. A list of
// plain box, text, picture box is made as text, picture box, plain box, so a plain box's geometry
// does not disturb the running place of the controls in the same call. Returns the number of
// elements visited, including those that got no window.
int32_t createWidgetsOfElements(WidgetCreationContext& context, bool onTop) {
    if (context.description == nullptr) return 0;
    int32_t visited = 0;
    auto plainBox = [](const MorvexSettingsGUIElement& e) { return e.kind == kKindStaticBox && e.image.empty(); };
    for (bool boxes : {false, true}) {
        // Elements are appended while creating (never here), so indices stay valid.
        for (size_t i = 0; i < context.description->elements.size(); ++i) {
            // The reference is to the element itself, not to its slot in the list, so it stays
            // good when the list grows during creation.
            MorvexSettingsGUIElement& element = *context.description->elements[i];
            if (element.onTop != onTop || plainBox(element) != boxes) continue;
            if (context.only && !context.only(element)) continue;
            getWidgetHelperStatics().currentElement = &element;
            createElementWidgets(element, context);
            ++visited;
        }
    }
    // Reset so that code running after the loop does not take the last element for the one being
    // built.
    getWidgetHelperStatics().currentElement = nullptr;
    return visited;
}

// The control comes first, then its description label, then its unit label; the list is empty when
// the element has no window. enableElementWidgets, isShownState and isEnabledState rely on the
// control being in front.
std::vector<wxWindow*> elementWindows(const MorvexSettingsGUIElement& element) {
    std::vector<wxWindow*> windows;
    wxWindow* main = element.actionPanel.value != nullptr ? element.actionPanel.value : element.widget.value;
    if (main == nullptr) return windows;
    // The element's own control knows its side labels (a button, not the part it shows).
    FieldLabels labels;
    if (auto* labelled = dynamic_cast<SideLabelled*>(main)) labels = labelled->labels();
    if (auto* box = dynamic_cast<StaticBoxWidget*>(main)) labels.description = box->labelWindow();
    // A button shows one of its parts (check box, picture, drawn face) in its place.
    if (auto* button = dynamic_cast<ButtonWidget*>(main)) main = button->getVisibleControl();
    windows.push_back(main);
    if (labels.description != nullptr) windows.push_back(labels.description);
    if (labels.unit != nullptr) windows.push_back(labels.unit);
    return windows;
}

// Returns true when something changed; the toolkit's Show answers false for a window already in
// the wanted state.
bool showElementWidgets(MorvexSettingsGUIElement& element, bool show) {
    // A control killed when it was made (size 0 by 0) stays hidden whatever its "visible" says.
    if (auto* killed = dynamic_cast<WidgetKiller*>(element.widget.value); show && killed != nullptr && killed->isKilled())
        return false;
    bool changed = false;
    // The shared handling runs first, then the single windows, so the loop has the last word on
    // their state.
    if (element.commonStuff.value != nullptr) changed = element.commonStuff.value->show(show, element.raiseWhenShown);
    for (wxWindow* window : elementWindows(element)) {
        if (window->Show(show)) changed = true;
        // Group boxes are not raised, because they are siblings of the controls they frame and
        // would come to lie over them.
        if (show && element.raiseWhenShown && dynamic_cast<StaticBoxWidget*>(window) == nullptr) window->Raise();
    }
    return changed;
}

bool enableElementWidgets(MorvexSettingsGUIElement& element, bool enable) {
    if (element.commonStuff.value != nullptr) element.commonStuff.value->enable(enable);
    const std::vector<wxWindow*> windows = elementWindows(element);
    // Enables the control itself, not its labels. The result is true when the state changed, so
    // false can also mean that it was already as wanted.
    return !windows.empty() && windows.front()->Enable(enable);
}

void refreshElementWidgets(MorvexSettingsGUIElement& element, bool erase) {
    if (element.commonStuff.value != nullptr) element.commonStuff.value->refresh(erase);
    for (wxWindow* window : elementWindows(element)) window->Refresh(erase);
}

// 1 for shown, 0 for hidden, 2 when the element has no window. A group box answers for itself
// through isVisible, which elementRect uses for boxes as well.
int32_t isShownState(const MorvexSettingsGUIElement& element) {
    if (auto* box = dynamic_cast<StaticBoxWidget*>(element.widget.value)) return box->isVisible() ? 1 : 0;
    const std::vector<wxWindow*> windows = elementWindows(element);
    return windows.empty() ? 2 : (windows.front()->IsShown() ? 1 : 0);
}

// Same values as isShownState. The toolkit also reports a window as disabled while one of its
// parents is.
int32_t isEnabledState(const MorvexSettingsGUIElement& element) {
    const std::vector<wxWindow*> windows = elementWindows(element);
    return windows.empty() ? 2 : (windows.front()->IsEnabled() ? 1 : 0);
}

// The rectangle around the control and labels that are shown, empty when none is. A control at
// 100,20 of 80 by 25 with a label at 40,20 of 50 by 25 gives 40,20 and 140 by 25.
wxRect elementRect(const MorvexSettingsGUIElement& element) {
    wxRect rect;
    for (wxWindow* window : elementWindows(element)) {
        const bool shown = dynamic_cast<StaticBoxWidget*>(window) != nullptr
                               ? static_cast<StaticBoxWidget*>(window)->isVisible()
                               : window->IsShown();
        if (shown) rect = rect.IsEmpty() ? window->GetRect() : rect.Union(window->GetRect());
    }
    return rect;
}

// Shifts the windows from where they stand now, so a second call would add the offset again.
void moveRelativeTo(MorvexSettingsGUIElement& element, wxWindow* reference) {
    if (element.used || reference == nullptr) return;
    const wxRect base = reference->GetRect();
    // A negative coordinate counts from the far edge. With a reference at 100 and 200 wide, 10
    // becomes 110 and -30 becomes 270, which is 30 before the right edge at 300.
    auto shifted = [](int own, int origin, int extent) { return own + origin + (own < 0 ? extent : 0); };
    for (wxWindow* window : elementWindows(element)) {
        const wxPoint at = window->GetPosition();
        window->Move(shifted(at.x, base.x, base.width), shifted(at.y, base.y, base.height));
    }
    if (auto* part = static_cast<MoveRelativeToParent*>(element.movablePart.value)) part->moveRelative(base.x, base.y);
    // Last, so that the parts are arranged after the windows have reached their new place.
    if (element.commonStuff.value != nullptr) element.commonStuff.value->moveParts();
}

void linkElementsToParents(PageDescription& description, WidgetLists& lists) {
    ::linkElementsToParents(description.elements);  // parent elements and the missing-parent errors
    const int32_t raiseChildren = getMorvexSettings().raiseChildren;
    for (const auto& owned : description.elements) {
        MorvexSettingsGUIElement& element = *owned;
        if (element.kind == kKindBitList && element.hasSize()) {
            if (auto* group = dynamic_cast<AnAusAnzeigeList*>(element.commonStuff.value))
                group->setSize(wxSize(element.geometry.w, element.geometry.h));
        }
        if (!element.parent.empty()) {
            // The window found by name serves the automatic layout; the cover test below uses the
            // parent element that the linking call above has set.
            const CaptionFlags flags(element.parent);
            wxWindow* named = lists.findByName(flags.caption);
            if (named != nullptr && flags.autoLayout) moveRelativeTo(element, named);
            MorvexSettingsGUIElement* parent = element.parentElement.value;
            if (parent != nullptr) {
                // Measured after the move, so the final places are compared. Touching the parent
                // partly is enough; a warning appears when the two do not overlap at all. Hidden
                // elements have an empty rectangle and are skipped.
                const wxRect own = elementRect(element), box = elementRect(*parent);
                if (!own.IsEmpty() && !box.IsEmpty() && !own.Intersects(box)) {
                    logPrintf("WARN  item not covered by parent, %s label=%s\n", element.parentPairText().c_str(),
                              parent->label.c_str());
                }
            }
            // Bit 0 of the setting lifts the children above their box, in description order, so a
            // later child ends up over an earlier one.
            if ((raiseChildren & 1) != 0) {
                for (wxWindow* window : elementWindows(element)) {
                    if (dynamic_cast<StaticBoxWidget*>(window) == nullptr) window->Raise();
                }
            }
            continue;
        }
        // From here on the element names no parent. Without a described position and size an
        // overlap with a box says little, so it is not tested.
        if (!element.hasPosition() || !element.hasSize()) continue;
        const wxRect own = elementRect(element);
        if (own.IsEmpty()) continue;
        for (const auto& box : description.elements) {
            if (box.get() == &element || box->kind != kKindStaticBox) continue;
            const CaptionFlags flags(box->label);
            // A hidden box with no registered "visible" expression is no candidate for a parent
            // here.
            if (flags.hidden && box->visible.index < 0) continue;
            const wxRect boxRect = elementRect(*box);
            if (boxRect.IsEmpty() || !own.Intersects(boxRect)) continue;
            // Overlapping group boxes are counted as an anomaly without a log line; other elements
            // get the warning.
            if (element.kind == kKindStaticBox) {
                ++getWidgetHelperStatics().anomalies;
            } else {
                logPrintf("WARN  item may need parent, %s label=%s\n", element.parentPairText().c_str(),
                          box->label.c_str());
            }
            // The first overlapping box ends the search, so an element is reported at most once.
            break;
        }
    }
}
