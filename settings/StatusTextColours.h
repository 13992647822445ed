#pragma once
// The five text colours of a status line (idle, waiting, waiting with a count, reading, info).
// A colour the settings did not give stays unset until setDefaults fills it, so a
// configuration may change any one of them and keep the others.

#include "settings/Colour.h"

struct StatusTextColours {
    Colour idle, waiting, waitingCount, reading, info;

    // Unset colours get white, red, RGB(45,116,37), blue and white; set ones are kept.
    void setDefaults();
};
