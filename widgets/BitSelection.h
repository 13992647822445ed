#pragma once
// What the register I/O does with a field's bit selection (the element's BitField): a run
// of bits (first bit and count) or a list of bit numbers, most significant first, whose
// negative entries read as 0 and are never written. Signed selections extend their top bit.

#include "settings/BitField.h"

#include <cstdint>

// Whether the selection narrows the register at all.
bool selectsBits(const BitField& field);
// Number of value bits: the list's length, else the count.
int32_t bitFieldWidth(const BitField& field);
// `value` placed into the selected bits of `old`.
uint32_t insertBits(const BitField& field, uint32_t value, uint32_t old);
// The selected bits of `raw` as an unsigned number.
uint32_t extractBits(const BitField& field, uint32_t raw);
// `bits` as a value: sign-extended when the selection is signed.
int32_t bitsToValue(const BitField& field, uint32_t bits);
