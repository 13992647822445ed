#pragma once
// Where a control of an element goes: the override request of its element, and the settled
// position and size as toolkit values (a coordinate not given is the toolkit's default).

#include "settings/MorvexSettingsGUIElement.h"
#include "widgets/ElementChanger.h"

#include <wx/gdicmn.h>

// What every control asks of its element: the element, its kind, first register, designed
// geometry and label layout. Controls that take more from the element add it.
inline ElementChangerRequest elementRequest(MorvexSettingsGUIElement& element) {
    ElementChangerRequest request;
    request.given = &element;
    request.kind = element.kind;
    request.regid = element.regids.at(0);
    request.geometry = element.geometry;
    request.layout = &element.layout;
    return request;
}

// The request of a control that shows the element's pictures.
inline ElementChangerRequest controlRequest(MorvexSettingsGUIElement& element) {
    ElementChangerRequest request = elementRequest(element);
    request.image = element.image;
    request.imageOff = element.imageOff;
    return request;
}

inline bool coordinateGiven(int32_t value) { return value != ElementGeometry::kNotGiven; }

inline wxPoint settledPosition(const ElementChanger& place) {
    return wxPoint(coordinateGiven(place.x) ? place.x : -1, coordinateGiven(place.y) ? place.y : -1);
}
// A size not given (or below 1) is the toolkit's default for that dimension.
inline wxSize settledSize(const ElementChanger& place) {
    return wxSize(coordinateGiven(place.w) && place.w > 0 ? place.w : -1,
                  coordinateGiven(place.h) && place.h > 0 ? place.h : -1);
}
// Where the control finally stands, as an element's geometry (for the page's include dumps).
inline ElementGeometry settledGeometry(const ElementChanger& place) {
    ElementGeometry geometry;
    geometry.x = place.x;
    geometry.y = place.y;
    geometry.w = place.w;
    geometry.h = place.h;
    return geometry;
}
inline bool designedZero(const ElementChanger& place) { return place.w == 0 && place.h == 0; }

// The element's first register (none for an element without one).
inline Regid firstRegid(const MorvexSettingsGUIElement& element) {
    return element.regids.at(0);
}
