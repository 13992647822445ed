#pragma once
// Text functions used across the program: the locale-independent formatter behind every
// log line and generated text, the quote-aware splitter, HTML entities, system error texts,
// relative paths and small prefix, trim and number-text tests. Positions are indices into
// std::string texts.

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// printf into a string with the "C" numeric conventions (decimal point "."), whatever the
// user interface language. A format beginning "!LOCALE=name!" formats the rest with that
// locale's conventions instead. The result holds at most 2047 characters.
std::string stringPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string stringPrintfV(const char* format, va_list args);

// While it lives, the C library formats and scans numbers on the calling thread with the
// "C" conventions, whatever locale the process is in (for vfprintf, snprintf and strtod
// calls that cannot go through stringPrintf).
class CNumericScope {
public:
    CNumericScope();
    ~CNumericScope();
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    void* previous_;  // the thread's locale before, a locale_t
};

// The pieces of `text` between occurrences of `separator`; a double-quoted stretch is copied
// without its quotes and never splits. `endCharacter` (0 for none; a blank also matches a
// tab) ends the whole split. With `splitAtBlanks`, blanks and tabs end a non-empty piece.
// A trailing empty piece is dropped when other pieces exist, so "a,b," gives a and b and ""
// gives one empty piece. Empty separator without splitting at blanks: no pieces.
std::vector<std::string> splitQuoted(const std::string& text, const std::string& separator, char endCharacter = 0,
                                     bool splitAtBlanks = false);

// The candidate occurring most often outside double quotes (the first on a tie); 0 when
// none occurs.
char guessCsvSeparator(const std::string& text, const std::string& candidates = ",;:");

// When an entity ("&quot;", "&amp;", "&lt;", "&gt;", "&nbsp;", "&#65;", "&#x41;", the ";"
// within ten characters of the "&") stands at `position`, gives its character and moves
// `position` behind it.
bool decodeHtmlEntity(std::string_view text, size_t& position, char& character);
// Replaces every entity in `text`; true when one was replaced.
bool decodeHtmlEntities(std::string& text);

// The system's message for an errno code, at most 256 characters; empty for a code the
// system has no message for.
std::string systemErrorText(int code);
std::string lastErrorText();

// When `path` (after an optional "<optional>" marker) lies inside the current working folder
// (compared ignoring case, "\" and "/" alike), the folder and its separator are removed
// and the result is true; otherwise `path` stays and the result is false.
bool makeRelativePath(std::string& path);

// The text after the last "." equals `extension`, ignoring case.
bool hasExtension(const std::string& fileName, const std::string& extension);

// The whole text is an optional "-" (when allowed), digits, at most one "." (when allowed)
// and, when allowed and not first, one "e" or "E" with an optional sign; after the
// exponent letter no point and no further exponent. The empty text counts as a number.
bool isNumberText(const std::string& text, bool allowPoint, bool allowMinus, bool allowExponent);
bool isNumberTextSimple(const std::string& text, bool allowPointAndExponent, bool allowSign);

// The first character of `characters`, in their order, that occurs anywhere in `text`; 0
// when none does.
char findAnyChar(const std::string& text, const std::string& characters);

// The rest of `text` behind `prefix`, or none when it does not start with it.
std::optional<std::string> startsWith(const std::string& text, const std::string& prefix);
std::optional<std::string> startsWithNoCase(const std::string& text, const std::string& prefix);

// Moves `position` over blanks and tabs; returns how many were skipped.
size_t skipBlanksAt(const std::string& text, size_t& position);
// Blanks and tabs right before `end` (npos: the end of the text).
size_t countTrailingBlanks(const std::string& text, size_t end = std::string::npos);
// Ends the text before the blanks and tabs that precede `end`; returns the new end.
size_t trimTrailingBlanks(std::string& text, size_t end = std::string::npos);
// The position of the terminating zero: the first zero byte, else the length.
size_t textEnd(const std::string& text);

std::string numberText(int32_t value);
// The character at `position`, 0 beyond the end.
inline char charAt(const std::string& text, size_t position) { return position < text.size() ? text[position] : 0; }

// Replaces every occurrence of `from` (not empty) in `text`; replaced text is not searched
// again.
void replaceAll(std::string& text, const std::string& from, const std::string& to);
// The texts are equal when compared as startsWithNoCase compares them.
bool equalsNoCase(const std::string& a, const std::string& b);

// The text with the letters A-Z made lower case; other bytes stay.
std::string asciiLowerCase(std::string text);

// The code point of a Windows-1252 byte; the five bytes the code page leaves without a
// character keep their own C1 code point, so that every byte reads and writes back unchanged.
char32_t windows1252CodePoint(unsigned char byte);
// Appends the code point (at most U+FFFF) as UTF-8.
void appendUtf8(std::string& out, char32_t code);

// The text as UTF-8 with its control characters written out as "\x1b": text that came from
// a file and is shown on the console, in the log or in a window must not act on a terminal.
// Tabs and line feeds stay. A text that is not valid UTF-8 is read as Windows-1252 (as the
// window shows it) and converted; the C1 controls (0x80 to 0x9f, in UTF-8 or as the bytes
// Windows-1252 leaves undefined) are written out too.
std::string escapeControlCharacters(std::string_view text);
// Whether escapeControlCharacters may change the text (every text it changes, and a text
// with a carriage return before a line feed, which it keeps).
bool hasControlCharacters(std::string_view text);
