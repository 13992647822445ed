// Finding the described elements that windows built in code take for their controls: by
// kind and name with claims kept by the window, and the placements of control groups, which
// consume their element in the description.
#include "settings/ElementLookup.h"

#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Checks two ways of finding a described element by kind and name. Each test builds its own
// PageDescription through add(), which parses one text into a new element and keeps that text in
// sourceText. findByTypeAndName() records hits in an ElementClaims object the caller passes in, so
// the page itself stays unmarked. findPlacement() instead sets used on the element when the query
// has mark set, and the next marking query on that page passes over it. It fills its placement
// argument on a miss too, from the query's defaults.
MorvexSettingsGUIElement* add(PageDescription& page, const std::string& text) {
    MorvexSettingsGUIElement* element = page.addElement();
    element->interpretProperties(text);
    element->sourceText = text;
    return element;
}

// Leaves replaceDefault, mark and log as PlacementQuery initialises them; a test that needs
// another value sets it on the returned copy.
PlacementQuery query(int32_t kind, const std::string& name, const ElementPlacement& defaults) {
    PlacementQuery q;
    q.kind = kind;
    q.name = name;
    q.defaults = defaults;
    return q;
}

TEST(ElementLookup, ElementsAreFoundByKindAndLabelAndClaimedOnce) {
    PageDescription page;
    add(page, "editGroup1 label=Other");
    const MorvexSettingsGUIElement* first = add(page, "editGroup label=\"track combo\"");
    const MorvexSettingsGUIElement* second = add(page, "editGroup1 label=\"Track Combo\"");
    ElementClaims claims;
    // Without claims, the index alone picks among the matches, counted from 0 in page order: the
    // editGroup with the lower-case label is match 0, the editGroup1 after it match 1, and "Other"
    // is not counted.
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 0, nullptr), first);
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 1, nullptr), second);
    // With claims the index stays 0 and the calls still move on: first, then second, then null
    // once both are claimed.
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 0, &claims), first);
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 0, &claims), second);
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 0, &claims), nullptr);
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Value", 0, &claims), nullptr);
    // The description itself is not marked: another window finds the elements again.
    EXPECT_EQ(findByTypeAndName(page, kKindEditGroup1, "Track Combo", 0, nullptr), first);
}

TEST(ElementLookup, APlacementTakesWhatTheElementGivesAndTheDefaultsElsewhere) {
    // The order is position, size, step, each as a pair: position 608,452, size 15,15 and step
    // 0,20.
    const ElementPlacement defaults{608, 452, 15, 15, 0, 20};
    struct Case {
        const char* name;
        std::vector<std::string> elements;
        PlacementQuery query;
        ElementPlacement expected;
        bool found;
    };
    const PlacementQuery others = query(kKindEditGroup1, "Checkbox Others", defaults);
    PlacementQuery zoom = query(kKindCheckBox, "ZoomModeX", {742, 500, 20, 20, 0, 0});
    // A position equal to this value in both parts counts as not given: pos=-1,-1 leaves 742,500
    // from the defaults, while size=30,30 is still taken.
    zoom.replaceDefault = -1;
    PlacementQuery canvas = query(kKindScope, "", {153, 14, 524, 422, 0, 0});
    // Here 0,0 is the position that counts as not given, so 153,14 stays. The empty name in this
    // query matches a scope element with a label or without one.
    canvas.replaceDefault = 0;
    canvas.mark = false;
    const std::vector<Case> cases = {
        {"no element: the defaults", {"editGroup1 label=Other pos=1,1"}, others, defaults, false},
        {"editGroup counts as editGroup1, name in any case",
         {"editGroup label=\"checkbox others\" pos=20,30 size=14,16 step=0,25"}, others, {20, 30, 14, 16, 0, 25}, true},
        {"editGroup1 with position only keeps size and step",
         {"editGroup1 label=\"Checkbox Others\" pos=20,30"}, others, {20, 30, 15, 15, 0, 20}, true},
        {"another kind of that name is not it", {"checkBox label=\"Checkbox Others\" pos=20,30"}, others, defaults, false},
        {"-1,-1 counts as not given where the query says so",
         {"checkBox label=ZoomModeX pos=-1,-1 size=30,30"}, zoom, {742, 500, 30, 30, 0, 0}, true},
        {"a given position still counts", {"checkBox label=ZoomModeX pos=5,6 size=-1,-1"}, zoom, {5, 6, 20, 20, 0, 0}, true},
        {"without the flag -1,-1 is taken", {"editGroup1 label=\"Checkbox Others\" pos=-1,-1"}, others,
         {-1, -1, 15, 15, 0, 20}, true},
        {"a scope element at 0,0 keeps the canvas's place, takes its size",
         {"scope pos=0,0 size=600,300"}, canvas, {153, 14, 600, 300, 0, 0}, true},
        {"any name finds the scope element", {"scope label=picture pos=10,10 size=0,0"}, canvas,
         {10, 10, 524, 422, 0, 0}, true},
    };
    for (const Case& c : cases) {
        // A new page for each case, since a marking query uses up the element it finds.
        PageDescription page;
        for (const std::string& text : c.elements) add(page, text);
        ElementPlacement out;
        MorvexSettingsGUIElement* element = findPlacement(page, c.query, out);
        EXPECT_EQ(element != nullptr, c.found) << c.name;
        // Checked on a miss as well: the element is null then, but out must hold the query's
        // defaults.
        EXPECT_EQ(out, c.expected) << c.name;
        if (element != nullptr) {
            EXPECT_EQ(element->used, c.query.mark) << c.name;
        }
    }
}

TEST(ElementLookup, APlacementElementIsConsumedOnceAndOnlyWhenAsked) {
    PageDescription page;
    MorvexSettingsGUIElement* first = add(page, "editGroup1 label=Trigger pos=1,2");
    MorvexSettingsGUIElement* second = add(page, "editGroup label=Trigger pos=3,4");
    ElementPlacement out;
    PlacementQuery peek = query(kKindEditGroup1, "Trigger", {721, 548, 103, 18, 0, 23});
    // Must be off for the repeated calls below to return the same element; with it on, the second
    // call would move on to the next "Trigger".
    peek.mark = false;
    EXPECT_EQ(findPlacement(page, peek, out), first);  // "Status", "Time": found again and again
    EXPECT_EQ(findPlacement(page, peek, out), first);
    PlacementQuery take = peek;
    take.mark = true;
    EXPECT_EQ(findPlacement(page, take, out), first);
    // Only the position comes from the element; size 103,18 and step 0,23 are filled from the
    // defaults.
    EXPECT_EQ(out, (ElementPlacement{1, 2, 103, 18, 0, 23}));
    EXPECT_EQ(findPlacement(page, take, out), second);
    EXPECT_EQ(out, (ElementPlacement{3, 4, 103, 18, 0, 23}));
    EXPECT_EQ(findPlacement(page, take, out), nullptr);
    EXPECT_EQ(out, take.defaults);  // all consumed: the defaults
    EXPECT_TRUE(first->used && second->used);
}

TEST(ElementLookup, APlacementLogsTheOverrideWhenAsked) {
    LogLines log;
    PageDescription page;
    add(page, "editOther label=Status pos=9,9");
    ElementPlacement out;
    PlacementQuery status = query(kKindEditOther, "Status", {546, 570, 105, 14, 0, 0});
    // Keeps the element available, so that the second query for "Status" still finds it after the
    // first.
    status.mark = false;
    findPlacement(page, status, out);
    EXPECT_TRUE(log.take().empty());
    status.log = true;
    findPlacement(page, status, out);
    // No element has this label, so the query takes the "not found" path, whose line is built from
    // the kind and name asked for; the "found" line repeats the element's own text.
    status.name = "Time";
    findPlacement(page, status, out);
    EXPECT_EQ(log.take(), (std::vector<std::string>{"INFO  override found editOther label=Status pos=9,9",
                                                    "INFO  override not found item=editOther label=\"Time\""}));
}

}  // namespace
