#pragma once
// A cursor over a zero-terminated text with the small readers that the register-identifier
// parser, the key=value readers and the script parsers share: blanks, "true"/"false",
// "0x" hexadecimal and decimal numbers. Every scan first skips blanks and tabs; a scan that
// finds nothing leaves the cursor behind those blanks. The cursor never moves past the
// terminating zero. The scanner does not own its text: the text must outlive it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct QuotedString;

class TextScanner {
public:
    explicit TextScanner(const char* text, size_t position = 0);
    explicit TextScanner(const std::string& text, size_t position = 0) : TextScanner(text.c_str(), position) {}
    explicit TextScanner(std::string&& text, size_t position = 0) = delete;  // would dangle

    static bool isBlank(char c) { return c == ' ' || c == '\t'; }

    const char* text() const { return text_; }
    size_t position() const { return position_; }
    // Positions beyond the end of the text are clamped to the end.
    void setPosition(size_t position);
    const char* cursor() const { return text_ + position_; }
    char current() const { return text_[position_]; }
    // The character `ahead` places after the cursor, 0 at or beyond the end of the text.
    char peek(size_t ahead) const;
    bool atEnd() const { return current() == 0; }
    // Moves over at most `count` characters, stopping at the end of the text.
    void advance(size_t count = 1);

    // Moves over blanks and tabs; returns how many were skipped.
    size_t skipBlanks();
    // Consumes `ch` when it is the next character.
    bool expectChar(char ch);
    // "true" or "false" in any letter case, followed by the end, a blank or a tab: 1 or 0.
    bool scanBool(int32_t& value);
    // "0x" or "0X" and at least one hexadecimal digit; more than eight digits keep the last eight.
    bool scanHex(uint32_t& value);
    // A boolean, a hexadecimal or a decimal unsigned number (saturated at 4294967295).
    bool scanUnsigned(uint32_t& value);
    // A boolean, a hexadecimal (its 32-bit pattern) or a signed decimal number (saturated to
    // the int32_t range).
    bool scanInt(int32_t& value);
    // A boolean, a hexadecimal (unsigned) or a decimal number as scanDouble reads it
    // ("." or "," as decimal separator, exponent allowed).
    bool scanNumber(double& value);
    // Moves over decimal digits; returns how many.
    size_t skipDigits();
    // An unsigned decimal number right at the cursor, no blanks skipped: the cursor moves to
    // the first non-digit. False, with the cursor unchanged, when no digit stands there.
    bool skipUnsignedNumber(uint32_t& value);

    // ---- the script readers' words ----
    // One word after blanks and tabs, appended to `out` (callers hand it over empty). Outside
    // quotes a blank or tab ends the word; a ' or " opens a quoted stretch that runs, blanks
    // included, to the same quote character. The quotes are kept in the text with
    // `keepQuotes` or `severalParts`; otherwise the first one becomes out's quote character.
    // With `severalParts` the word goes on after a closing quote up to the next blank outside
    // quotes, and (quotes not kept, none remembered) stripQuotes is applied at the end.
    // False without a word (end of the text after the blanks).
    bool scanWord(QuotedString& out, bool keepQuotes, bool severalParts);
    // A letter or "_" followed by letters, digits, "_" and `extra` (0: none; '.' reads dotted
    // names such as f.write). False, cursor after the blanks, for any other first character.
    bool scanIdentifier(std::string& out, char extra);
    // scanIdentifier with '.', split at the dots; true when it has more than one part. No
    // identifier: the cursor is restored. One part only: false with the cursor after it.
    bool splitDotted(std::vector<std::string>& parts);
    // After blanks and tabs, `keyword` compared ignoring letter case over its length and
    // followed by the end, a blank or a tab: the cursor moves past it and the result is true.
    // Otherwise false with the cursor after the blanks.
    bool matchKeyword(const char* keyword);

private:
    bool scanDecimalUnsigned(uint32_t& value);

    const char* text_;
    size_t position_ = 0;
};

// The text after its leading blanks and tabs; the empty text for none.
const char* skipSpacesOrEmpty(const char* text);
// Compare at most `count` characters (the second ignoring letter case, compared in upper
// case); a missing text on either side compares equal. The result is the difference of the
// two characters where they first differ or one of them ends, else 0.
int safeStrncmp(const char* a, const char* b, size_t count);
int safeStrnicmp(const char* a, const char* b, size_t count);
// The script scanner's trim: removes the blanks and tabs at the end of `text` and returns how
// many it removed (trimTrailingBlanks of TextFunctions gives the new end instead).
size_t trimTrailingBlanksCount(std::string& text);
