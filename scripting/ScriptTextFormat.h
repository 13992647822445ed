#pragma once
// The small printf-like format language of state-machine scripts: formatScriptText turns one
// value (a number or a text) into a text ("string.format", the formatted output and the file
// names of file terms); scanScriptText reads one value out of a text ("string.scan").
//
// A format holds at most one conversion: "%" [flags "-" and "0"] [width, up to 2 digits]
// ["." precision, up to 2 digits] and one of d u x X f g c s. Anything else after a "%"
// (length modifiers, "+", "*", "n", positional arguments, longer widths) makes the format
// bad; the script's text never reaches printf as a format. Before the conversion is looked
// for, the format's quote markers ("%sQuote%", "%dQuote%", "%sQuoteCSV%", "%dQuoteCSV%" at
// the very beginning), "%date%", "%time%", "%time_%", the register placeholders "%regid%" and
// "%regid.name%" and HTML entities are replaced.

#include "core/ExpressionItemList.h"

#include <cstddef>
#include <string>

// The formatted text; a bad format gives the text "bad format! (" + format + ")" or
// "bad format! second % (" + format + ")" as the whole result. Without a value the text is
// returned with only the placeholders replaced. `translate` translates a result that does
// not begin with a digit.
std::string formatScriptText(const std::string& format, double number, bool valueGiven, const std::string& valueText,
                             ExpressionItemList* variables, bool translate);

// Reads the value of the format's first conversion from `input`, after the first occurrence
// of the format's text before that conversion. True when a value was read; `out` is left
// unchanged otherwise.
bool scanScriptText(const std::string& input, const std::string& format, ExpressionResult& out);

// The conversion character of the first conversion at or after `position` ("%%" is skipped):
// '!' when the characters after a "%" are no conversion of the grammar above, 0 when there is
// none (or the text ends inside one). `start` is set to the "%" and `position` to the
// conversion character.
char findFormatConversion(const std::string& format, size_t& position, size_t& start);
