/*
 * Small integers are turned into constant texts held in static tables, and a number outside a
 * table gives an empty text or null.
 */
#include "scripting/ScriptVocabulary.h"

namespace ScriptVocabulary {

const char* debugControlName(int32_t value) {
    static constexpr const char* kNames[] = {"none", "run", "stopped", "step", "state", "return"};
    if (value < -1 || value > 4) return "";
    // Shifted by one: -1 picks "none" and 4 picks "return".
    return kNames[value + 1];
}

const char* smallNumberText(int32_t n) {
    static constexpr const char* kTexts[] = {"-5", "-4", "-3", "-2", "-1", "0",  "1",  "2",  "3",
                                             "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12",
                                             "13", "14", "15", "16", "17", "18", "19"};
    if (n < -5 || n > 19) return nullptr;
    return kTexts[n + 5];
}

}  // namespace ScriptVocabulary
