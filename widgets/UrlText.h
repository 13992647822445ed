#pragma once
// Address-like words in texts: what a click in a text field opens, and which texts the
// browser launcher accepts at all. No window.

#include <cstddef>
#include <string>

// Letters, digits and -_.~!*'();:@&=+$,/?%#[] plus "\".
bool isAddressCharacter(char c);
// Longer than one character, and starting with "www." or with its first ":" neither first
// nor last.
bool isAddressText(const std::string& text);
// The run of address characters around `column` of `line`; empty when the column is not on
// one.
std::string addressWordAt(const std::string& line, size_t column);
