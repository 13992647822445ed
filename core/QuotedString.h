#pragma once
// A text together with the quote character it was written with: a single quote, a double
// quote, or none. The script readers use it for operand and parameter words: a word that
// came in quotes is a literal and is never taken as a name.
#include <string>
#include <utility>

struct QuotedString {
    static constexpr char kNoQuote = 0;

    std::string text;
    char quote = kNoQuote;

    QuotedString() = default;
    explicit QuotedString(std::string value, char quoteCharacter = kNoQuote)
        : text(std::move(value)), quote(quoteCharacter) {}

    bool isQuoted() const { return quote != kNoQuote; }
    // When the text is at least two characters long, begins with ' or " and the next
    // occurrence of that character is the last one, both quotes go and the character is
    // remembered and returned. Otherwise nothing changes and the result is kNoQuote.
    char stripQuotes();
};
