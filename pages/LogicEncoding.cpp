/*
 * Packs and unpacks the logic registers with masks and shifts, so that decoding an encoded
 * in-range value returns the same fields.
 */
#include "pages/LogicEncoding.h"

uint16_t encodeLogicInput(const LogicInput& input) {
    // The mask keeps an oversized function number from setting the active-level bit.
    return uint16_t((uint32_t(input.function) & kLogicFunctionMask) | (input.activeHigh ? kLogicActiveHigh : 0));
}

LogicInput decodeLogicInput(uint32_t raw) {
    return {int32_t(raw & kLogicFunctionMask), (raw & kLogicActiveHigh) != 0};
}

bool isLogicOutputSource(int32_t registerNumber) { return registerNumber >= 0 && registerNumber <= 0xFF; }

std::optional<uint16_t> encodeLogicOutput(const LogicOutput& output) {
    if (!isLogicOutputSource(output.source)) return std::nullopt;
    // Source 0x34, second 2 and third 1 give 0x3412.
    return uint16_t((uint32_t(output.source) << 8) | ((uint32_t(output.third) & 0x0F) << 4) |
                    (uint32_t(output.second) & 0x0F));
}

LogicOutput decodeLogicOutput(uint32_t raw) {
    return {int32_t((raw >> 8) & 0xFF), int32_t(raw & 0x0F), int32_t((raw >> 4) & 0x0F)};
}
