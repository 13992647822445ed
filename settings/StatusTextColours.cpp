/*
 * Gives each colour still unset its fixed default, so colours set beforehand survive and the order
 * of fills is irrelevant.
 */
#include "settings/StatusTextColours.h"

void StatusTextColours::setDefaults() {
    auto fill = [](Colour& colour, Colour fallback) {
        if (!colour.isSet()) colour = fallback;
    };
    fill(idle, Colour::rgb(255, 255, 255));
    fill(waiting, Colour::rgb(255, 0, 0));
    fill(waitingCount, Colour::rgb(45, 116, 37));
    fill(reading, Colour::rgb(0, 0, 255));
    fill(info, Colour::rgb(255, 255, 255));
}
