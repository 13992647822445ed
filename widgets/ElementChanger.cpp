/*
 * Merges the geometry, label, images and style that code gives a widget with what a page
 * description says about it. Constructing an ElementChanger first applies the running geometry of
 * the widget's layout group, then searches the page for an unused element of the requested kind
 * and claims it. A later call to applyElement copies the claimed element's values over the result
 * and steps the running position on for the next widget. The group state and the search switches
 * are file-wide, so the order in which widgets are built decides which element and position each
 * one gets.
 */
#include "widgets/ElementChanger.h"

#include "core/LogFile.h"
#include "settings/MorvexSettings.h"
#include "settings/CaptionFlags.h"
#include "settings/PropertyTokenizer.h"

#include <strings.h>

namespace {

bool overridesEnabled = true;
PageDescription* overrideElements = nullptr;
// Points into a page description without owning the element, so it is valid only while that page
// exists.
MorvexSettingsGUIElement* buttonColourElement = nullptr;

// Zero counts as given: a size of 0 by 0 is a real instruction, not a missing one.
bool given(int32_t value) { return value != ElementGeometry::kNotGiven; }

// Every property the element sets, as a description line.
std::string printed(const MorvexSettingsGUIElement& element) { return element.printLine(); }

bool sameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// Same bit list, or same first bit and count, or both without bits.
bool sameBits(const BitField* a, const BitField* b) {
    // With one side null the pointers differ, so an element without bits does not match a widget
    // that shows some.
    if (a == nullptr || b == nullptr) return a == b;
    // One explicit list is enough to compare lists: bits {0,1} as a list do not equal first bit 0
    // with count 2.
    if (!a->bitNums.empty() || !b->bitNums.empty()) return a->bitNums == b->bitNums;
    return a->bit == b->bit && a->bits == b->bits;
}

OverrideGroupState groupState;

// A new layout key starts a new group: the first unused group element named like the layout
// gives the running geometry.
void enterGroup(const ElementChangerRequest& request) {
    // Groups are told apart by the layout's address, not its contents, so consecutive widgets must
    // pass the same layout object to share a running position.
    if (request.layout == groupState.key) return;
    groupState = OverrideGroupState{};
    // The key is stored before the search, so a layout without a group element is searched and
    // logged once, not again for each following widget.
    groupState.key = request.layout;
    if (request.layout == nullptr || request.elements == nullptr) return;
    for (const auto& owned : request.elements->elements) {
        MorvexSettingsGUIElement* element = owned.get();
        if (element->used || (element->kind != kKindEditGroup && element->kind != kKindEditGroup1)) continue;
        if (!sameText(element->label, request.layout->name)) continue;
        groupState.group = element;
        groupState.running = element->geometry;
        break;
    }
    const int32_t options = getMorvexSettings().outputOptions;
    if (groupState.group != nullptr && (options & 4) != 0) {
        logPrintf("INFO  override found %s\n", printed(*groupState.group).c_str());
    } else if (groupState.group == nullptr && (options & 8) != 0) {
        logPrintf("INFO  override not found item=%s label=\"%s\"\n", elementKindName(kKindEditGroup).c_str(),
                  request.layout->name.c_str());
    }
}

}  // namespace

OverrideGroupState& overrideGroupState() { return groupState; }

// Clearing the key as well makes the next widget with a layout search for its group again, even if
// that layout was the last one used.
void resetOverrideGroup() { groupState = OverrideGroupState{}; }

namespace {

// The group's running geometry and style go to the changer; its countdown ends the group
// after the number of widgets its third step number gives.
void applyGroup(ElementChanger& changer) {
    MorvexSettingsGUIElement* group = groupState.group;
    if (group == nullptr) return;
    expandLayoutShorthand(group->sourceText, changer.layout);
    const ElementGeometry& running = groupState.running;
    const bool stepGiven = given(running.dx) && given(running.dy);
    const bool noSize = running.w == 0 && running.h == 0;
    // A group without a full step has no effect and counts nothing down, unless its size is 0 by
    // 0, which gives its widgets that size.
    if (!stepGiven && !noSize) return;
    if (given(running.x) && given(running.y)) {
        changer.x = running.x;
        changer.y = running.y;
    }
    if (given(running.w) && given(running.h)) {
        changer.w = running.w;
        changer.h = running.h;
    }
    if (!group->style.empty()) changer.styleModifiers = group->style;
    int32_t& countdown = group->layout.groupCountdown;
    // A countdown of -1 means not started. With a third step number of 3 the first widget leaves
    // 2, the second 1, and the third reaches 0 and ends the group, having already received its
    // geometry. A third number of 0 leaves the group without a limit.
    if (countdown == -1 && group->layout.step[2] != 0) countdown = group->layout.step[2];
    if (countdown > 0 && --countdown == 0) {
        // Without its kind the element no longer passes the test in enterGroup, so a later layout
        // of the same name takes the next group element.
        group->kind = kKindNone;
        resetOverrideGroup();
        groupState.key = changer.groupKey;  // the same layout does not start the group again
    }
}

}  // namespace

// Turning this off stops the element search in the constructor; group geometry and an element
// given by the caller still apply.
void setOverridesEnabled(bool enabled) { overridesEnabled = enabled; }

// The constructor searches the request's own elements, so this pointer takes effect when a caller
// passes it on in the request.
void setOverrideSearch(PageDescription* elements) { overrideElements = elements; }

PageDescription* overrideSearch() { return overrideElements; }

MorvexSettingsGUIElement* getButtonColourElement() { return buttonColourElement; }

ElementChanger::ElementChanger(const ElementChangerRequest& request)
    : x(request.geometry.x),
      y(request.geometry.y),
      w(request.geometry.w),
      h(request.geometry.h),
      dx(request.geometry.dx),
      dy(request.geometry.dy),
      image(request.image),
      imageOff(request.imageOff),
      label(request.label != nullptr ? *request.label : std::string()),
      style(request.style),
      floatdivisor(request.floatdivisor),
      decimals(request.decimals),
      matched(request.given) {
    // A copy, because the group and the element may alter the layout, while groupKey keeps the
    // caller's address for comparison and must be set before applyGroup reads it.
    if (request.layout != nullptr) layout = *request.layout;
    groupKey = request.layout;
    enterGroup(request);
    applyGroup(*this);
    const int32_t options = getMorvexSettings().outputOptions;
    MorvexSettingsGUIElement* found = nullptr;
    if (request.elements != nullptr && overridesEnabled) {
        int32_t matches = 0;
        for (const auto& owned : request.elements->elements) {
            MorvexSettingsGUIElement* element = owned.get();
            if (element->used) continue;
            // Noted before the kind filter, so a search for another kind records it too, as far as
            // the loop gets.
            if (element->kind == kKindButtonColour) buttonColourElement = element;
            if (element->kind != request.kind) continue;
            if (element->empty) break;  // an empty element of the kind ends the search
            bool matches_;
            if (request.label != nullptr && !request.label->empty()) {
                matches_ = strcasecmp(element->label.c_str(), request.label->c_str()) == 0;
            } else {
                // Without a label the register and the bits must both agree; a request for
                // register 0 accepts any register and leaves the decision to the bits.
                matches_ = (request.regid == Regid(0) || element->regids.at(0) == request.regid) &&
                           sameBits(element->bitField.get(), request.bitField);
            }
            if (!matches_) continue;
            // Counts from zero among unused matches: with match 2, the first two are passed over
            // and the third is taken.
            if (matches++ < request.match) continue;
            found = element;
            if (request.label != nullptr && !request.label->empty()) label = element->label;
            break;
        }
    }
    if (found != nullptr) {
        // A found element replaces one the caller gave. Marking it used makes the next search go
        // past it.
        matched = found;
        found->used = true;
        placeInParentBox(*found, request.elements);
    }
    if ((options & 4) != 0 && matched != nullptr) {
        logPrintf(found != nullptr ? "INFO  changed override found %s\n" : "INFO  changed making new (2) as %s\n",
                  printed(*matched).c_str());
    } else if ((options & 8) != 0 && matched == nullptr) {
        logPrintf("INFO  changed override not found for %s label=\"%s\"\n", elementKindName(request.kind).c_str(),
                  label.c_str());
    }
}

// The widget took its position in the constructor, so stepping affects the next one: from running
// position 10,20 with step 0,25 the next widget of the group starts at 10,45. If a coordinate or
// step is missing, nothing moves.
void ElementChanger::applyElement() {
    takeElement();
    ElementGeometry& running = groupState.running;
    if (given(running.x) && given(running.y) && given(running.dx) && given(running.dy)) {
        running.x += running.dx;
        running.y += running.dy;
    }
}

// An element placed inside a described group box is positioned relative to the box, unless
// its parent text turns automatic placement off.
void ElementChanger::placeInParentBox(MorvexSettingsGUIElement& element, PageDescription* page) {
    if (element.parent.empty() || !element.hasPosition()) return;
    const CaptionFlags flags(element.parent);
    if (!flags.autoLayout) return;
    const MorvexSettingsGUIElement* box = nullptr;
    if (page != nullptr) {
        for (const auto& owned : page->elements) {
            // A box whose whole label equals the caption wins; the second loop compares captions
            // with their flags split off, over at most 1000 elements.
            if (owned->kind == kKindStaticBox && !owned->used && sameText(owned->label, flags.caption)) {
                box = owned.get();
                break;
            }
        }
        int32_t looked = 0;
        for (const auto& owned : page->elements) {
            if (box != nullptr || ++looked > 1000) break;
            if (owned->kind == kKindStaticBox && !owned->used &&
                sameText(CaptionFlags(owned->label).caption, flags.caption)) {
                box = owned.get();
            }
        }
    }
    if (box != nullptr) {
        // An element at 5,10 in a box at 100,200 puts the widget at 105,210.
        x = element.geometry.x + box->geometry.x;
        y = element.geometry.y + box->geometry.y;
    } else {
        logPrintf("ERROR override's parent (%s) not found\n", element.parent.c_str());
    }
    // The relative position is erased from the element, otherwise takeElement would overwrite the
    // sum just computed. This also keeps it out of the running geometry, and without a box the
    // widget stays where it was.
    element.geometry.x = ElementGeometry::kNotGiven;
    element.geometry.y = ElementGeometry::kNotGiven;
}

void ElementChanger::takeElement() {
    if (matched == nullptr) return;
    const MorvexSettingsGUIElement& element = *matched;
    if (element.empty) {
        w = 0;
        h = 0;
        return;
    }
    const ElementGeometry& g = element.geometry;
    // Coordinates count as a pair; one alone is ignored. An own position also becomes the running
    // one, so later widgets of the group continue from here.
    if (given(g.x) && given(g.y)) {
        x = g.x;
        y = g.y;
        groupState.running.x = g.x;
        groupState.running.y = g.y;
    }
    if (given(g.w) && given(g.h)) {
        w = g.w;
        h = g.h;
    }
    if (given(g.dx) && given(g.dy)) {
        dx = g.dx;
        dy = g.dy;
    }
    // Grows the widget about its centre, after position and size are settled: expand 10,4 moves it
    // by -5,-2 and adds 10 and 4 to its size. The running position is not shifted.
    if (element.expand[0] != 0 || element.expand[1] != 0) {
        x -= element.expand[0] / 2;
        y -= element.expand[1] / 2;
        w += element.expand[0];
        h += element.expand[1];
    }
    if (!element.image.empty()) image = element.image;
    if (!element.imageOff.empty()) imageOff = element.imageOff;
    if (!element.style.empty()) styleModifiers = element.style;
    if (!element.floatdivisor.empty()) floatdivisor = element.floatdivisor;
    if (!element.decimals.empty()) decimals = element.decimals;
    // An element from CSV replaces the whole layout; otherwise its source text is applied to the
    // layout already built from the request and the group.
    if (element.fromCSV) layout = element.layout;
    else expandLayoutShorthand(element.sourceText, layout);
}
