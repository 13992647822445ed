#pragma once
// Finding the elements of a page description that a window built in code takes for its own
// controls: by kind and "label=" name (letter case ignored; editGroup and editGroup1 count as
// one kind). A window either keeps the elements it took to itself (claims, the description
// untouched) or consumes them in the description, so that the page does not build them again
// as widgets of their own.

#include "settings/PageDescription.h"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

// Elements a window took from a page's description; kept by the window that took them, so
// the settings store stays read-only.
using ElementClaims = std::set<const MorvexSettingsGUIElement*>;
// The n-th element (from 0) of the kind whose "label=" equals `label` ignoring case, skipping
// claimed ones. With `claims` the found element is claimed.
const MorvexSettingsGUIElement* findByTypeAndName(const PageDescription& elements, int32_t kind,
                                                  const std::string& label, int32_t n, ElementClaims* claims);

// Where a group of controls goes: the first control's position and size, and the step
// that moves each further control of the group.
struct ElementPlacement {
    int32_t x = 0, y = 0, w = 0, h = 0;
    int32_t dx = 0, dy = 0;
    bool operator==(const ElementPlacement&) const = default;
};

struct PlacementQuery {
    int32_t kind = kKindNone;
    std::string name;  // empty: any name
    ElementPlacement defaults;
    bool mark = true;  // the element found is consumed
    // With it, a position or a size given as this value twice (the toolkit's default -1, -1,
    // or 0, 0) counts as not given.
    std::optional<int32_t> replaceDefault;
    bool log = false;  // "INFO  override found ..." / "... not found ..." lines
};

// The first element of the query's kind and name that is not consumed yet, or none. `out`
// takes the element's position, size and step where it gives them, the defaults elsewhere.
MorvexSettingsGUIElement* findPlacement(PageDescription& elements, const PlacementQuery& query,
                                        ElementPlacement& out);
