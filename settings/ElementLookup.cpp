/*
 * Searches a page description front to back for an element whose kind and label match, ignoring
 * the letter case of the label. One search hands out the n-th match that is not yet in the
 * caller's claims and enters it there. The other takes the first unused match, lays its geometry
 * over the query's defaults and can mark it used.
 */
#include "settings/ElementLookup.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"

namespace {

bool sameKind(int32_t a, int32_t b) {
    auto group = [](int32_t kind) { return kind == kKindEditGroup1 ? int32_t(kKindEditGroup) : kind; };
    return group(a) == group(b);
}

// One coordinate pair of the element: taken where given, unless the pair is the value that
// stands for "not given" in this query.
void takePair(int32_t givenA, int32_t givenB, const std::optional<int32_t>& notGiven, int32_t& a, int32_t& b) {
    if (notGiven && givenA == *notGiven && givenB == *notGiven) return;
    if (givenA != ElementGeometry::kNotGiven) a = givenA;
    if (givenB != ElementGeometry::kNotGiven) b = givenB;
}

}  // namespace

const MorvexSettingsGUIElement* findByTypeAndName(const PageDescription& elements, int32_t kind,
                                                  const std::string& label, int32_t n, ElementClaims* claims) {
    int32_t seen = 0;
    for (const auto& element : elements.elements) {
        // Claimed elements are passed over before counting, so asking for n = 0 twice with the
        // same claims gives the first and then the second match.
        if (claims != nullptr && claims->count(element.get()) != 0) continue;
        if (!sameKind(element->kind, kind) || !equalsNoCase(element->label, label)) continue;
        if (seen++ != n) continue;
        if (claims != nullptr) claims->insert(element.get());
        return element.get();
    }
    return nullptr;
}

MorvexSettingsGUIElement* findPlacement(PageDescription& elements, const PlacementQuery& query,
                                        ElementPlacement& out) {
    out = query.defaults;
    MorvexSettingsGUIElement* found = nullptr;
    for (const auto& element : elements.elements) {
        if (element->used || !sameKind(element->kind, query.kind)) continue;
        if (!query.name.empty() && !equalsNoCase(element->label, query.name)) continue;
        found = element.get();
        break;
    }
    if (found == nullptr) {
        if (query.log)
            logPrintf("INFO  override not found item=%s label=\"%s\"\n", elementKindName(query.kind).c_str(),
                      query.name.c_str());
        return nullptr;
    }
    const ElementGeometry& g = found->geometry;
    takePair(g.x, g.y, query.replaceDefault, out.x, out.y);
    takePair(g.w, g.h, query.replaceDefault, out.w, out.h);
    takePair(g.dx, g.dy, std::nullopt, out.dx, out.dy);
    if (query.mark) found->markUsed(true);
    if (query.log) logPrintf("INFO  override found %s\n", found->sourceText.c_str());
    return found;
}
