#pragma once
// The fixed word lists of the description language: the 73 element property names (the
// column titles an included CSV table may use, and the column order of element dumps) and
// the trigger keywords of evaluated elements.

#include <string>
#include <string_view>
#include <vector>

// The property names as one comma-separated text, in their order.
extern const char* const kPropertyNamesText;
const std::vector<std::string>& propertyNames();
// Letter case ignored, as property names are everywhere.
bool isPropertyName(const std::string& name);

inline constexpr const char* kTriggerKeywords[] = {
    "trigger:always", "trigger:change", "trigger:falling", "trigger:false",
    "trigger:never",  "trigger:rising", "trigger:true",
};
