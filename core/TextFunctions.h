#pragma once
// Text functions used across the program: the locale-independent formatter behind every
// log line and generated text.

#include <cstdarg>
#include <string>

// printf into a string with the "C" numeric conventions (decimal point "."), whatever the
// user interface language. A format beginning "!LOCALE=name!" formats the rest with that
// locale's conventions instead. The result holds at most 2047 characters.
std::string stringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string stringPrintfV(const char* format, va_list args);
