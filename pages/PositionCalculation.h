#pragma once
// The Position page's computed "calc" value: a position-loop figure derived from the
// registers 0x37 (a), 0xAF (cycle code), 0x59 (v), 0xC8 (b) and 0x6A (c). Pure arithmetic,
// shared by the page's worker half and its tests.

#include <cstdint>

// The cycle value a cycle code of register 0xAF stands for: 42 ('*') 41.6666, 62 ('>')
// 62.5, 83 ('S') 83.3333, any other code itself read as an unsigned 32-bit number. Single
// precision, as the oscilloscope reads the same register.
float cycleValueOfCode(int32_t code);

// The computed value from the raw register values. Products of raw values are taken in
// 64 bits (v * 10 and c * c overflow 32 bits for large registers) and the result is
// saturated to the int32_t range; 0 when the limit m = min(b, v * 10 / 8) is 0 or when
// the square-root term leaves (0, 1).
int32_t positionCalcValue(int32_t a, int32_t code, int32_t v, int32_t b, int32_t c);
