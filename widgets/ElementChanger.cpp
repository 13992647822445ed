#include "widgets/ElementChanger.h"

#include "core/LogFile.h"
#include "settings/MorvexSettings.h"

#include <strings.h>

namespace {

bool overridesEnabled = true;
MorvexSettingsGUIElement* buttonColourElement = nullptr;

bool given(int32_t value) { return value != ElementGeometry::kNotGiven; }

// Every property the element sets, as a description line.
std::string printed(const MorvexSettingsGUIElement& element) { return element.printLine(); }

}  // namespace

void setOverridesEnabled(bool enabled) { overridesEnabled = enabled; }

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
    if (request.layout != nullptr) layout = *request.layout;
    const int32_t options = getMorvexSettings().outputOptions;
    MorvexSettingsGUIElement* found = nullptr;
    if (request.elements != nullptr && overridesEnabled) {
        int32_t matches = 0;
        for (const auto& owned : request.elements->elements) {
            MorvexSettingsGUIElement* element = owned.get();
            if (element->used) continue;
            if (element->kind == kKindButtonColour) buttonColourElement = element;
            if (element->kind != request.kind) continue;
            if (element->empty) break;  // an empty element of the kind ends the search
            bool matches_;
            if (request.label != nullptr && !request.label->empty()) {
                matches_ = strcasecmp(element->label.c_str(), request.label->c_str()) == 0;
            } else {
                matches_ = request.regid == Regid(0) || element->regids.at(0) == request.regid;
            }
            if (!matches_) continue;
            if (matches++ < request.match) continue;
            found = element;
            if (request.label != nullptr && !request.label->empty()) label = element->label;
            break;
        }
    }
    if (found != nullptr) {
        matched = found;
        found->used = true;
    }
    if ((options & 4) != 0 && matched != nullptr) {
        logPrintf(found != nullptr ? "INFO  changed override found %s\n" : "INFO  changed making new (2) as %s\n",
                  printed(*matched).c_str());
    } else if ((options & 8) != 0 && matched == nullptr) {
        logPrintf("INFO  changed override not found for %s label=\"%s\"\n", elementKindName(request.kind).c_str(),
                  label.c_str());
    }
}

void ElementChanger::applyElement() {
    if (matched == nullptr) return;
    const MorvexSettingsGUIElement& element = *matched;
    if (element.empty) {
        w = 0;
        h = 0;
        return;
    }
    const ElementGeometry& g = element.geometry;
    if (given(g.x) && given(g.y)) {
        x = g.x;
        y = g.y;
    }
    if (given(g.w) && given(g.h)) {
        w = g.w;
        h = g.h;
    }
    if (given(g.dx) && given(g.dy)) {
        dx = g.dx;
        dy = g.dy;
    }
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
    if (element.fromCSV) layout = element.layout;
}
