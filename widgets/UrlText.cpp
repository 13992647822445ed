/*
 * Tells address-like text by simple character rules and cuts the word around a column out of a
 * line.
 */
#include "widgets/UrlText.h"

#include <cctype>
#include <cstring>

bool isAddressCharacter(char c) {
    // strchr also finds the terminating zero, so 0 would otherwise count as an address character.
    if (c == 0) return false;
    return std::isalnum(static_cast<unsigned char>(c)) || std::strchr("-_.~!*'();:@&=+$,/?%#[]\\", c) != nullptr;
}

bool isAddressText(const std::string& text) {
    if (text.size() <= 1) return false;
    if (text.starts_with("www.")) return true;
    // Just the first colon counts: "a:b" passes, ":b" and "a:" do not.
    const size_t colon = text.find(':');
    return colon != std::string::npos && colon != 0 && colon != text.size() - 1;
}

std::string addressWordAt(const std::string& line, size_t column) {
    if (column >= line.size() || !isAddressCharacter(line[column])) return {};
    // `end` is exclusive: column 4 of "go a:b now" gives 3 and 6, so "a:b".
    size_t begin = column, end = column;
    while (begin > 0 && isAddressCharacter(line[begin - 1])) --begin;
    while (end < line.size() && isAddressCharacter(line[end])) ++end;
    return line.substr(begin, end - begin);
}
