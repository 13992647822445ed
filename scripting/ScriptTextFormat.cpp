/*
 * Prints a number or text through a format supplied by a script, and reads a value back out of
 * text with the same small conversion grammar. Both directions find their conversion through
 * firstConversion. Printing passes a string through fixed stages: quote markers come off first,
 * then the clock and register placeholders are replaced, then at most one checked conversion is
 * printed, and only afterwards are variables expanded, the text translated and the quotes added.
 * That order keeps inserted marker text from being taken for a conversion and keeps expanded
 * variable text away from the formatter. Reading writes its result only when the whole scan
 * succeeds.
 */
#include "scripting/ScriptTextFormat.h"

#include "core/QuotedString.h"
#include "core/TextFunctions.h"
#include "core/TextScanner.h"
#include "core/TimeStamp.h"
#include "drive/Regid.h"
#include "scripting/ScriptVocabulary.h"
#include "scripting/StateMachineTerm.h"
#include "settings/RegisterTextLookup.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// Bounds both the stripping of leading quote markers and the replacing of clock markers; whatever
// is left after that many passes stays in the text.
constexpr int kMaxMarkerPasses = 99;
constexpr size_t kMaxWidthDigits = 2;
constexpr size_t kMaxPrecisionDigits = 2;
// Length modifiers, "*" and "%n" are left out, so the rebuilt spec always agrees with the one
// argument that printConversion passes for it.
constexpr const char* kConversions = "duxXfgcs";

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One conversion after the "%" at `percent`: the conversion character ('!' when the text
// breaks the grammar, 0 when it ends inside the conversion), where it stands, and the
// validated flags, width and precision.
struct Conversion {
    char character = 0;
    size_t position = 0;
    std::string spec;  // "%" + flags + width + "." + precision, without the character
};

// Walks flags, width, precision and conversion character in that order, copying accepted
// characters into the spec. "%-08.3f" gives the spec "%-08.3" and the character 'f'; "%ld" stops
// with '!' at the 'l'.
Conversion readConversion(const std::string& format, size_t percent) {
    Conversion result;
    size_t i = percent + 1;
    const size_t n = format.size();
    std::string spec = "%";
    auto fail = [&](size_t at) {
        result.character = '!';
        result.position = at;
        return result;
    };
    bool minus = false, zero = false;
    // Each flag may appear once, in either order. A zero here is a flag and not a width digit, so
    // "%05d" is the flag 0 with width 5, and "%00d" fails at its second zero.
    while (i < n && (format[i] == '-' || format[i] == '0')) {
        bool& seen = format[i] == '-' ? minus : zero;
        if (seen) return fail(i);
        seen = true;
        spec += format[i++];
    }
    size_t digits = 0;
    while (i < n && isDigit(format[i])) {
        if (++digits > kMaxWidthDigits) return fail(i);
        spec += format[i++];
    }
    // A point without digits after it is accepted, as in "%.f".
    if (i < n && format[i] == '.') {
        spec += format[i++];
        digits = 0;
        while (i < n && isDigit(format[i])) {
            if (++digits > kMaxPrecisionDigits) return fail(i);
            spec += format[i++];
        }
    }
    if (i >= n) return result;  // the text ends inside the conversion
    // The zero byte needs its own test because strchr also finds the terminator of kConversions
    // and would accept it.
    if (format[i] == '\0' || !std::strchr(kConversions, format[i])) return fail(i);
    result.character = format[i];
    result.position = i;
    // Set only on success; with '!' or 0 as the character the spec stays empty.
    result.spec = spec;
    return result;
}

// The first conversion at or after `position`, as findFormatConversion describes it.
Conversion firstConversion(const std::string& format, size_t position, size_t& start) {
    const size_t n = format.size();
    // A conversion needs at least two characters, so a "%" at the very end is never one.
    if (n == 0 || position + 1 >= n) return {};
    for (size_t i = position; i + 1 < n; ++i) {
        if (format[i] != '%') continue;
        // Both characters of "%%" are skipped, so "%%d" holds no conversion, while "%%%d" has one
        // starting at index 2.
        if (format[i + 1] == '%') {
            ++i;
            continue;
        }
        start = i;
        return readConversion(format, i);
    }
    return {};
}

// Literal text as printf would print it: "%%" becomes "%"; a lone "%" (only ever the last
// character) stays.
std::string literalText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    }
    return out;
}

bool replaceFirst(std::string& text, const std::string& from, const std::string& to) {
    size_t at = text.find(from);
    if (at == std::string::npos) return false;
    text.replace(at, from.size(), to);
    return true;
}

// A locale name as the system spells them ("de_DE.UTF-8", "sr_RS@latin"); nothing else may
// reach the formatter as part of a format.
bool isLocaleName(const std::string& name) {
    // The empty name passes too, because the loop then finds nothing to refuse.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.' && c != '-' && c != '@') return false;
    return true;
}

// The "!LOCALE=name!" prefix that stringPrintf understands, split off the format. False when
// the text has the prefix but its name is no locale name: the format is then bad, since the
// prefix would otherwise pass unchecked text (conversions included) to the formatter.
bool takeLocalePrefix(std::string& text, std::string& prefix) {
    // With "!LOCALE=de_DE!%.2f" the prefix becomes "!LOCALE=de_DE!" and the text "%.2f". The
    // prefix goes back only in front of the conversion, so the literal text around it never
    // carries it.
    static const std::string kLocale = "!LOCALE=";
    prefix.clear();
    if (text.compare(0, kLocale.size(), kLocale) != 0) return true;
    size_t end = text.find('!', kLocale.size());
    if (end == std::string::npos) return true;  // no prefix: the conversion check refuses the rest
    const std::string name = text.substr(kLocale.size(), end - kLocale.size());
    if (!isLocaleName(name)) return false;
    prefix = kLocale + name + "!";
    text.erase(0, end + 1);
    return true;
}

// A NUL byte would cut the text short wherever it goes next (files, the drive, the log).
void dropNulBytes(std::string& text) { text.erase(std::remove(text.begin(), text.end(), '\0'), text.end()); }

// The value printed by one validated conversion.
std::string printConversion(const std::string& localePrefix, const Conversion& conversion, double number,
                            const std::string& valueText) {
    const std::string spec = localePrefix + conversion.spec;
    // The argument type must match the conversion character, because stringPrintf reads it as a
    // variable argument: a signed int for 'd', the register word for 'u', 'x' and 'X', the
    // unrounded double for 'f' and 'g'.
    switch (conversion.character) {
        case 'd': return stringPrintf((spec + "d").c_str(), scriptNumberToInt(number));
        case 'u': return stringPrintf((spec + "u").c_str(), scriptNumberToRegisterWord(number));
        case 'x': return stringPrintf((spec + "x").c_str(), scriptNumberToRegisterWord(number));
        case 'X': return stringPrintf((spec + "X").c_str(), scriptNumberToRegisterWord(number));
        case 'f': return stringPrintf((spec + "f").c_str(), number);
        case 'g': return stringPrintf((spec + "g").c_str(), number);
        case 'c': {
            // Only the low byte is printed, so 0x141 prints as "A". For the value 0 the zero byte
            // is removed, which leaves just the padding of a width, if there is one.
            std::string printed = stringPrintf((spec + "c").c_str(), int(scriptNumberToInt(number) & 0xff));
            dropNulBytes(printed);
            return printed;
        }
        case 's': return stringPrintf((spec + "s").c_str(), valueText.c_str());
        default: return {};
    }
}

// The optional sign that scanf's "%u" and "%x" take; true for a minus.
bool takeSign(TextScanner& scanner) {
    if (scanner.expectChar('-')) return true;
    scanner.expectChar('+');
    return false;
}

// An optional "-" followed by digits only; the empty text counts.
bool isIntegerText(const std::string& text) {
    size_t i = !text.empty() && text[0] == '-' ? 1 : 0;
    for (; i < text.size(); ++i)
        if (!isDigit(text[i])) return false;
    return true;
}

}  // namespace

char findFormatConversion(const std::string& format, size_t& position, size_t& start) {
    // A format that ends inside a conversion returns 0 and leaves position alone, yet start may
    // already have been moved; use start only when the result is not 0.
    Conversion conversion = firstConversion(format, position, start);
    if (conversion.character) position = conversion.position;
    return conversion.character;
}

// A refused format returns its "bad format!" text at once, without variables, translation or
// quotes.
std::string formatScriptText(const std::string& format, double number, bool valueGiven, const std::string& valueText,
                             ExpressionItemList* variables, bool translate) {
    StateMachineExtern& services = stateMachineExtern();
    std::string text = format;
    char quote = 0, csvQuote = 0;

    for (int pass = 0; pass < kMaxMarkerPasses; ++pass) {
        // Markers may be stacked, and the last of each kind wins. They must come off before the
        // conversion search, which would read "%sQuote%" as a "%s" conversion.
        if (auto rest = startsWith(text, "%sQuote%")) quote = '\'', text = *rest;
        else if (auto rest2 = startsWith(text, "%dQuote%")) quote = '"', text = *rest2;
        else if (auto rest3 = startsWith(text, "%sQuoteCSV%")) csvQuote = '\'', text = *rest3;
        else if (auto rest4 = startsWith(text, "%dQuoteCSV%")) csvQuote = '"', text = *rest4;
        else break;
    }

    if (text.find("%date%") != std::string::npos || text.find("%time%") != std::string::npos ||
        text.find("%time_%") != std::string::npos) {
        TimeStamp moment;
        // The clock is read once, so all markers in one text show the same moment.
        moment.set(services.now());
        const std::string date = moment.dateText(), time = moment.timeText();
        std::string timeUnderscored = time;
        for (char& c : timeUnderscored)
            if (c == ':' || c == '.' || c == ',') c = '_';
        // Each pass replaces one marker and searches again from the start of the text. This has to
        // precede the conversion search, where "%date%" would count as "%d".
        for (int pass = 0; pass < kMaxMarkerPasses; ++pass) {
            if (!replaceFirst(text, "%date%", date) && !replaceFirst(text, "%time%", time) &&
                !replaceFirst(text, "%time_%", timeUnderscored))
                break;
        }
    }

    // Once a register placeholder has taken the number, the conversion step is skipped and the
    // number is not printed a second time. Only the first placeholder is replaced, and the plain
    // one has precedence over the name.
    bool valueUsed = false;
    const Regid regid(scriptNumberToInt(number));
    if (text.find(ScriptVocabulary::kRegidPlaceholder) != std::string::npos) {
        valueUsed = replaceFirst(text, ScriptVocabulary::kRegidPlaceholder, regid.toString());
    } else if (text.find(ScriptVocabulary::kRegidNamePlaceholder) != std::string::npos) {
        valueUsed = replaceFirst(text, ScriptVocabulary::kRegidNamePlaceholder,
                                 lookupRegisterText("Text reg ", regid, "", true, nullptr));
    }

    // Decoding comes before the conversion check, so a percent sign or zero byte that it yields is
    // handled like one written directly.
    decodeHtmlEntities(text);
    dropNulBytes(text);

    std::string result;
    if (!valueGiven || valueUsed) {
        result = text;
    } else {
        std::string localePrefix;
        if (!takeLocalePrefix(text, localePrefix)) return "bad format! (" + format + ")";
        size_t start = 0;
        Conversion conversion = firstConversion(text, 0, start);
        if (conversion.character == '!') return "bad format! (" + format + ")";
        if (conversion.character) {
            size_t ignored = 0;
            // One value is at hand, so a second conversion, well formed or not, refuses the whole
            // format.
            if (firstConversion(text, conversion.position + 1, ignored).character)
                return "bad format! second % (" + format + ")";
            result = literalText(text.substr(0, start)) + printConversion(localePrefix, conversion, number, valueText) +
                     literalText(text.substr(conversion.position + 1));
        } else if (!text.empty() && text.find('%') == std::string::npos) {
            // Without any percent sign the text serves as a label: "Speed: " with 5 gives "Speed:
            // 5". An empty text, or one with a percent sign but no conversion, gives the number
            // alone.
            result = text + numberText(scriptNumberToInt(number));
        } else {
            result = numberText(scriptNumberToInt(number));
        }
    }

    // Expanded only now, so percent signs inside a variable's value are never read as conversions.
    services.expandPlaceholders(result, variables);
    // Text that starts with a digit is taken for a number and not looked up; "-5" still goes to
    // the translation.
    if (translate && !result.empty() && !isDigit(result[0])) result = services.translate(result);

    // The CSV quote replaces the plain one only for results that are not integers; an integer
    // keeps the plain quote if that was asked for.
    if (csvQuote && !isIntegerText(result)) quote = csvQuote;
    if (quote) result = quote + result + quote;
    return result;
}

// Finds the literal text before the conversion anywhere in the input and reads right after its
// first occurrence: "x=%d" on "n=12;x=7" reads 7. Flags, width, precision and any text after the
// conversion have no effect here.
bool scanScriptText(const std::string& input, const std::string& format, ExpressionResult& out) {
    size_t start = 0;
    Conversion conversion = firstConversion(format, 0, start);
    if (!conversion.character || conversion.character == '!') return false;
    const std::string prefix = format.substr(0, start);
    const size_t found = input.find(prefix);
    if (found == std::string::npos) return false;
    // The scanner reads up to the first zero byte, as the text readers do everywhere.
    TextScanner scanner(input, found + prefix.size());

    switch (conversion.character) {
        case 'c': {
            if (scanner.atEnd()) return false;
            // Blanks are not skipped, as a blank is itself a character. The byte is taken as
            // signed, so 0xE9 gives -23.
            out.setNumber(static_cast<int8_t>(scanner.current()), true);
            return true;
        }
        case 'd': {
            scanner.skipBlanks();
            int32_t value = 0;
            if (!scanner.scanInt(value)) return false;
            out.setNumber(value, true);
            return true;
        }
        case 'u': {
            scanner.skipBlanks();
            bool negative = takeSign(scanner);
            uint32_t value = 0;
            if (!scanner.scanUnsigned(value)) return false;
            // Like "%u": a minus sign gives the 32-bit pattern of the negated number.
            out.setNumber(static_cast<int32_t>(negative ? 0U - value : value), true);
            return true;
        }
        case 'x':
        case 'X': {
            scanner.skipBlanks();
            bool negative = takeSign(scanner);
            uint32_t value = 0;
            if (!scanner.scanHex(value)) {
                // Takes over when scanHex refuses the digits, reading from where the scanner then
                // stands. "123456789" exceeds 32 bits and is held at 0xFFFFFFFF, which is stored
                // as -1. Clamping after every digit also keeps the 64-bit sum from overflowing on
                // long input.
                size_t digits = 0;
                uint64_t sum = 0;
                while (std::isxdigit(static_cast<unsigned char>(scanner.current()))) {
                    char c = scanner.current();
                    sum = sum * 16 + uint64_t(isDigit(c) ? c - '0' : std::tolower(c) - 'a' + 10);
                    if (sum > 0xffffffffULL) sum = 0xffffffffULL;  // saturated
                    scanner.advance();
                    ++digits;
                }
                if (digits == 0) return false;
                value = static_cast<uint32_t>(sum);
            }
            if (negative) value = 0U - value;
            out.setNumber(static_cast<int32_t>(value), true);
            return true;
        }
        case 'f':
        case 'g': {
            double value = 0;
            if (!scanner.scanNumber(value)) return false;
            out.setDouble(value, true);
            return true;
        }
        case 's': {
            QuotedString word;
            if (!scanner.scanWord(word, false, false)) return false;
            out.type = ExpressionResult::kText;
            out.setText(word.text);
            // For a text result the integer value carries the length of the word in bytes.
            out.intValue = static_cast<int32_t>(word.text.size());
            return true;
        }
        default: return false;
    }
}
