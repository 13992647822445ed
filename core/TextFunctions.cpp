#include "core/TextFunctions.h"

#include <clocale>
#include <cstdio>
#include <cstring>
#include <locale.h>

namespace {

constexpr size_t kPrintfBuffer = 2048;

locale_t cLocale() {
    // Created once for the process: the formatter runs for every log line.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", nullptr);
    return locale;
}

std::string formatWith(locale_t locale, const char* format, va_list args) {
    char buffer[kPrintfBuffer];
    locale_t previous = locale ? uselocale(locale) : nullptr;
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    if (locale) uselocale(previous);
    if (n < 0) return {};
    return std::string(buffer, std::min(size_t(n), kPrintfBuffer - 1));
}

// The system's name of a locale a setting asks for: "de_DE" or "German" style names are
// tried as given, then with ".UTF-8".
locale_t openNamedLocale(const std::string& name) {
    if (locale_t l = newlocale(LC_NUMERIC_MASK, name.c_str(), nullptr)) return l;
    if (locale_t l = newlocale(LC_NUMERIC_MASK, (name + ".UTF-8").c_str(), nullptr)) return l;
    if (locale_t l = newlocale(LC_NUMERIC_MASK, (name + ".utf8").c_str(), nullptr)) return l;
    return nullptr;
}

}  // namespace

std::string stringPrintfV(const char* format, va_list args) {
    if (!format) return {};
    static constexpr char kLocalePrefix[] = "!LOCALE=";
    constexpr size_t prefixLength = sizeof kLocalePrefix - 1;
    if (std::strncmp(format, kLocalePrefix, prefixLength) != 0) return formatWith(cLocale(), format, args);

    const char* name = format + prefixLength;
    const char* bang = std::strchr(name, '!');
    if (!bang) return formatWith(nullptr, name, args);
    const char* rest = bang + 1;
    if (bang == name) return formatWith(nullptr, rest, args);
    locale_t named = openNamedLocale(std::string(name, bang));
    // A locale the system does not know formats with the current conventions.
    std::string text = formatWith(named, rest, args);
    if (named) freelocale(named);
    return text;
}

std::string stringPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = stringPrintfV(format, args);
    va_end(args);
    return text;
}
