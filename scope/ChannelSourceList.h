#pragma once
// The register lists of the oscilloscope's text files ("comboDataChannelVal=" and
// "comboTriggerOnVal="): register texts in double quotes separated by blanks. Capture source
// words written in hexadecimal are accepted too and stand for the register they encode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Splits `text` at blanks outside double quotes, turns a hexadecimal capture source word
// into its register, and gives each item's 32-bit regid code. False unless there are
// exactly `count` items.
bool parseChannelSourceList(const std::string& text, std::vector<int32_t>& codes, size_t count);
