#pragma once
// Checks printf formats that come from outside the program (translation catalogues,
// settings, scripts) before they are used: such a text is handed to printf only when its
// conversions take exactly the arguments the caller passes, in the same order; otherwise
// the caller's built-in text is used. Used wherever a translated or configured text
// becomes a format (the register logic's read-back warning, and later the widgets and
// scripts).

#include <optional>
#include <string>

// The conversion letters of `format` in order ("%d (0x%x)" gives "dx"; "%%" is no
// conversion). None when the format holds anything that is never accepted from outside:
// "%n", "*" widths or precisions, positional arguments ("%1$d"), length modifiers (except
// "l" before a floating conversion, which changes nothing), an unknown letter or a lone
// "%" at the end.
std::optional<std::string> formatConversions(const std::string& format);

// Whether `format` is acceptable and its conversions take the same kinds of argument as
// the letters of `conversions`, one for one. Letters of one kind stand for each other:
// integers "diouxXc" (so a translation may print "%X" where the original has "%x"),
// floating numbers "fFeEgGaA", "s" texts and "p" pointers.
bool formatHasConversions(const std::string& format, const std::string& conversions);

// `candidate` when its conversions match those of `builtIn`, else `builtIn`.
const std::string& checkedFormat(const std::string& candidate, const std::string& builtIn);
