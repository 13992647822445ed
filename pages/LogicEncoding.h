#pragma once
// The Logic page's register encodings. An input register holds a function number in bits
// 0..14 and the active level in bit 15 (AH = 0x8000, AL = 0). An output register holds a
// source register number in bits 8..15, the third drop-down's code in bits 4..7 and the
// second's in bits 0..3. A source register above 0xFF does not fit its 8 bits: it is not
// offered (writing its low 8 bits would make the output follow another register).

#include <array>
#include <cstdint>
#include <optional>

struct LogicIoRow {
    const char* caption;  // translation key, also the message and tool tip stem
    int32_t regid;
    bool output;
};
// The eight I/O rows in the page's order (and its read order).
inline constexpr std::array<LogicIoRow, 8> kLogicIoRows{{
    {"Limit1", 0xBE, false}, {"Limit2", 0xBF, false}, {"Din1", 0xC0, false}, {"Din2", 0xC1, false},
    {"Dout1", 0xC2, true},   {"Dout2", 0xC3, true},   {"Dout3", 0xDA, true}, {"Dout4", 0xDB, true},
}};

inline constexpr uint32_t kLogicActiveHigh = 0x8000;
inline constexpr uint32_t kLogicFunctionMask = 0x7FFF;

struct LogicInput {
    int32_t function = 0;
    bool activeHigh = false;
};
uint16_t encodeLogicInput(const LogicInput& input);
LogicInput decodeLogicInput(uint32_t raw);

struct LogicOutput {
    int32_t source = 0;  // register number, 0 for "--Off--"
    int32_t second = 0;  // bits 0..3
    int32_t third = 0;   // bits 4..7
};
// Whether a register can be chosen as an output's source (0..0xFF).
bool isLogicOutputSource(int32_t registerNumber);
// None when the source is not one (see above); the codes keep their low 4 bits.
std::optional<uint16_t> encodeLogicOutput(const LogicOutput& output);
LogicOutput decodeLogicOutput(uint32_t raw);
