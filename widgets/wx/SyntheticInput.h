#pragma once
// Synthetic mouse input for the oscilloscope and the idle nudge, through the toolkit's input
// simulator (X11; on Wayland the simulator cannot move the pointer and nothing happens).

#include "widgets/IdleNudge.h"

// Presses or releases the asked buttons together.
void sendMouseButtonsDown(bool left, bool right, bool middle);
void sendMouseButtonsUp(bool left, bool right, bool middle);
// Moves the pointer by dx, dy from where it is.
void sendMouseMove(int dx, int dy);
// The pointer functions of the desktop for EnergySavingPreventer.
EnergySavingPreventer::Pointer desktopPointer();
