#pragma once
// Small text, number and list helpers shared by the widgets, the element model and the
// described pages: list splitting and joining, numeric format texts, integer input with a
// hexadecimal prefix, mouse-wheel acceleration and folder listing. Stateless; no window.

#include "core/TextFunctions.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// Splits `text` at `separator`. A double-quoted stretch is copied without its quotes and
// never splits; with `doubledQuotes` two quotes inside it stand for one quote character.
// `stopChar` (0 for none; a blank also matches a tab) ends the whole scan. With
// `splitAtBlanks`, blanks and tabs end a non-empty item and are skipped otherwise. Unlike
// splitQuoted, empty items stay ("a;;b" gives a, "", b). An empty separator without
// splitting at blanks gives no items. The scan ends once `maxItems` items are complete.
std::vector<std::string> splitString(const std::string& text, const std::string& separator, char stopChar = 0,
                                     bool splitAtBlanks = false, bool doubledQuotes = false,
                                     size_t maxItems = SIZE_MAX);
// The items with `separator` between them.
std::string joinStrings(const std::vector<std::string>& items, const std::string& separator);
// Removes leading and trailing blanks and tabs in place.
void trimBlanks(std::string& text);
// The first `count` characters, or the whole text when it is shorter (nothing for count <= 0).
std::string leftOfText(const std::string& text, int32_t count);

// The value of the first key (in key order) equal to `name` ignoring letter case; null when none.
template <typename Value>
const Value* findByNameNoCase(const std::map<std::string, Value>& map, const std::string& name) {
    for (const auto& [key, value] : map) {
        if (equalsNoCase(key, name)) return &value;
    }
    return nullptr;
}

// "%.0lf" for 0 or fewer and for more than 10 decimals, else "%.<n>lf".
const char* decimalsFormat(int32_t decimals);
// The value with one decimal ("%.1f").
std::string formatOneDecimal(double value);

// A text beginning "0x"/"0X" is read in base 16 after the prefix, any other text as a
// decimal with an optional sign; the whole text must be the number and fit 32 signed bits
// (a hexadecimal text up to 0xFFFFFFFF gives its 32-bit pattern). On failure, when
// `errorMessage` is not empty, it goes to the message function with the caption "Error"
// (translated); the result is false and `value` stays.
bool parseIntegerText(const std::string& text, int32_t& value, const std::string& errorMessage = {});

// The names in `folder` (through the path helper) matching the wildcard `pattern` ("*", "?";
// letter case ignored), files and/or sub-folders as asked, hidden entries left out, in the
// order the system returns them. Empty when the folder is missing or cannot be opened.
std::vector<std::string> listFilesOfFolder(const std::string& folder, const std::string& pattern, bool files,
                                           bool folders);
// The process's working folder.
std::string currentDirectory();

// Mouse-wheel acceleration: n = rotation / delta notches; 1, 2, 3, 4 notches give 1, 2, 5,
// 10 steps (m = |n| - 1, steps = m*m + 1), in the direction of the rotation. A rotation
// smaller than one notch (touchpads) gives one step in its own direction. False, steps 0,
// when delta or rotation is 0.
bool wheelRotationToSteps(int32_t rotation, int32_t delta, int32_t& steps);
