#pragma once
// The "format" text of a field that shows several registers ("%d / %u"): it comes from the
// settings, so it is never handed to printf or scanf as a whole. It is read once into
// literal pieces and at most six integer conversions ("d", "i", "u", "o", "x", "X", with
// flags, width and precision); "%n", "%s", "*", length letters, positional arguments,
// floating and any other conversions are refused with a log line. Printing fills each
// conversion with one 32-bit number; scanning reads the numbers back, each within the
// signed or unsigned 32-bit range.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class FieldFormatText {
public:
    static constexpr size_t kMaxConversions = 6;
    using Values = std::array<int32_t, kMaxConversions>;
    using Raws = std::array<uint32_t, kMaxConversions>;

    // None, with "WARN  refused field format (<where>) <text>: <reason>" logged, when the
    // text cannot be used safely.
    static std::optional<FieldFormatText> read(const std::string& text, const std::string& where = "");

    const std::string& text() const { return text_; }
    size_t conversionCount() const { return letters_.size(); }
    // The conversion letter of number i ("d", "u", ...).
    char letter(size_t i) const { return letters_[i]; }

    // The text with conversion i filled by raws[i] for "u" and by values[i] otherwise.
    std::string print(const Values& values, const Raws& raws) const;
    // The numbers of `text` in order, as far as it matches the format.
    std::vector<int32_t> scan(const std::string& text) const;

private:
    struct Piece {
        std::string literal;     // text to print / match before the conversion
        std::string conversion;  // one "%...x" conversion, empty after the last one
        int32_t width = 0;       // the conversion's width (scanning reads at most this many)
    };
    std::string text_;
    std::string letters_;
    std::vector<Piece> pieces_;
};
