#pragma once
// Placeholders in label texts: "%firmware%", "%connected%", "%type%", "%lang%" / "%LANG%" and
// "%var:<name>:%" are replaced by their value; a value list may stand between the
// placeholder and its closing "%" ("%connected#offline#online%") to give the value a text;
// it is read as a drop-down list's entry text, list files and register lists included.

#include <cstdint>
#include <string>

class ExpressionItemList;

// Where "%lang%" takes the language code from (the "Language" preference); none gives "".
using LanguageSource = std::string (*)();
void setLanguageSource(LanguageSource source);

// Replaces placeholders one after the other (at most 999); returns how many were replaced.
// Variables come from `variables`, else the global list; a missing one counts as 0.
int replaceTextPlaceholders(std::string& text, int32_t typeValue, ExpressionItemList* variables = nullptr);
