#pragma once
// What the Speed page's binary status texts and pictures show, from one cycle's readings of
// registers 0x40 (status), 0xD8 (inputs) and 0x36 (mode). Computed together on the worker
// from the same readings and handed to the window in one piece, so the chain pictures never
// lag a cycle behind the texts they summarise.

#include <cstdint>

struct SpeedPageStates {
    // Binary texts in the page's order.
    bool ena1 = false;        // 0x40 bit 0
    bool go = false;          // 0xD8 bit 11
    bool ena2 = false;        // 0x40 bit 0
    bool limMinus = false;    // 0x40 bit 3, inverted
    bool limPlus = false;     // 0x40 bit 2, inverted
    bool ncR0 = false;        // 0x40 bit 1, inverted
    bool brk = false;         // 0x40 bit 15, inverted
    // "Schalter1"/"LED1" and "Schalter2"/"LED2".
    bool firstChain = false;   // Ena and GO
    bool secondChain = false;  // Ena, Lim -, Lim +, NcR0 and Brk
    // Pictures on registers.
    bool analog = false;      // 0x36 bits 12-13 in 1..3
    bool digital = false;     // 0x36 bits 12-13 in 0..1
    bool torque = false;      // 0x36 bits 12-13 equal 3
    bool limit = false;       // 0x40 bit 17
    bool limitPlus = false;   // 0x40 bit 18
    bool limitMinus = false;  // 0x40 bit 19
    bool iReduced = false;    // 0x40 bits 20-27 & 231
};

SpeedPageStates speedPageStates(uint32_t status40, uint32_t inputsD8, uint32_t mode36);
