#pragma once
// Reading and printing numbers independently of the C library's decimal point: decimal
// texts may use "." or "," as separator.

#include <cstdint>
#include <string_view>

// Value of a decimal number text whichever of "." and "," it uses; *end (when given) is
// where the number ends, or null when the text holds no number.
double scanDouble(const char* text, const char** end = nullptr);
// int value of a decimal text; texts that overflow a signed int up to 4294967295 give
// their 32-bit pattern.
int32_t scanNumber(const char* text);
// The trimmed "%.20f" text of value into buffer (which must hold at least 400 bytes):
// trailing zeros are cut, "2.000" becomes "2.0", or "2" with dropSeparator.
void formatDouble(char* buffer, double value, bool dropSeparator, char separator);
// End of a number: blanks, sign, digits, "." or `separator` and digits, exponent; null
// when nothing after the sign was consumed or an exponent letter has no digits.
const char* scanNumberEnd(const char* text, char separator);
// After blanks, one sign and digits: the position of a following "." or ","; null otherwise.
const char* findDecimalSeparator(const char* text);
// "0x"/"0X" and at least one hexadecimal digit at the very start.
bool scanHexNumber(const char* text, uint32_t* value, const char** end = nullptr);
// A double cut toward zero to int32_t, saturated at the int32_t range; NaN gives 0.
int32_t doubleToInt32(double value);
// A double cut toward zero to uint32_t: negative values down to -2147483648 give their
// 32-bit pattern (-1 gives 0xffffffff), values beyond the range saturate; NaN gives 0.
uint32_t doubleToUint32(double value);

// ---- whole numbers: the one reader of integers from files, arguments and scripts ----
// The whole text must be the number: no blanks around it, nothing after it, and the value
// must fit the range the caller gives. A prefix reader would turn "12abc" into 12 and
// "0x12345" into whatever its width keeps, and the drive would get a number nobody wrote.

enum class NumberForm {
    Decimal,               // digits
    Hexadecimal,           // "0x" or "0X" and hexadecimal digits
    DecimalOrHexadecimal,  // either of the above
};

// An unsigned number in `form` of at most `maximum`; no sign. Leading zeros are allowed.
bool parseWholeUnsigned(std::string_view text, NumberForm form, uint64_t maximum, uint64_t& value);
// A decimal number with an optional "-" or "+" sign, from `minimum` to `maximum`.
bool parseWholeSigned(std::string_view text, int64_t minimum, int64_t maximum, int64_t& value);
// A number in `form` from `minimum` to `maximum`: a decimal one may carry a "-" or "+" sign,
// a hexadecimal one ("0x") is read as its unsigned value and has no sign.
bool parseWholeNumber(std::string_view text, NumberForm form, int64_t minimum, int64_t maximum, int64_t& value);
// A finite decimal number ("." or "," as separator, optional sign and exponent) that is the
// whole text.
bool parseWholeDouble(std::string_view text, double& value);
