#pragma once
// Placeholders in label texts: "%firmware%", "%connected%", "%type%", "%lang%" / "%LANG%" and
// "%var:<name>:%" are replaced by their value; a value list may stand between the
// placeholder and its closing "%" ("%connected#offline#online%") to give the value a text.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

class ExpressionItemList;

// Numbered texts from a list specification: "#a#b#:5:c" (numbers counted from `first`, or
// given as ":N:"), or a translation-key series ("Mode" gives the translations of "Mode0",
// "Mode1", ... up to the first key without one). Entries whose translation is `skip` are
// left out. File and register lists belong to the drop-down lists and are not read here.
std::vector<std::pair<int32_t, std::string>> valueListFromSpec(const std::string& spec, int32_t first,
                                                              int32_t last, const std::string& skip);

// Where "%lang%" takes the language code from (the "Language" preference); none gives "".
using LanguageSource = std::string (*)();
void setLanguageSource(LanguageSource source);

// Replaces placeholders one after the other (at most 999); returns how many were replaced.
// Variables come from `variables`, else the global list; a missing one counts as 0.
int replaceTextPlaceholders(std::string& text, int32_t typeValue, ExpressionItemList* variables = nullptr);
