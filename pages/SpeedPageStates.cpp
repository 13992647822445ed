/*
 * Derives the page's flags purely from the three readings passed in, keeping no state between
 * calls.
 */
#include "pages/SpeedPageStates.h"

namespace {

bool bitOf(uint32_t value, int bit) { return ((value >> bit) & 1u) != 0; }

}  // namespace

SpeedPageStates speedPageStates(uint32_t status40, uint32_t inputsD8, uint32_t mode36) {
    SpeedPageStates s;
    s.ena1 = bitOf(status40, 0);
    s.go = bitOf(inputsD8, 11);
    s.ena2 = bitOf(status40, 0);
    s.limMinus = !bitOf(status40, 3);
    s.limPlus = !bitOf(status40, 2);
    s.ncR0 = !bitOf(status40, 1);
    s.brk = !bitOf(status40, 15);
    s.firstChain = s.ena1 && s.go;
    s.secondChain = s.ena2 && s.limMinus && s.limPlus && s.ncR0 && s.brk;
    const uint32_t mode = (mode36 >> 12) & 3u;
    // The pictures can overlap: 0x1000 gives mode 1, which sets both analog and digital.
    s.analog = mode == 1 || mode == 2 || mode == 3;
    s.digital = mode == 0 || mode == 1;
    s.torque = mode == 3;
    s.limit = bitOf(status40, 17);
    s.limitPlus = bitOf(status40, 18);
    s.limitMinus = bitOf(status40, 19);
    // 231 is 0xE7, which masks out register bits 23 and 24: 0x00800000 gives 8 & 231 = 0, so
    // false.
    s.iReduced = (((status40 >> 20) & 0xFFu) & 231u) != 0;
    return s;
}
