#pragma once
// Reads KEY=value texts: the description language, units, register definitions and list
// files go through it. One extractor reads one text; in sequential mode every key must
// stand at the current position, so a text is read key after key.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class KeyValueExtractor {
public:
    struct Options {
        char separator = ' ';     // ends an unquoted value; 0 for none; a blank also stops at a tab
        bool anchored = false;    // the key must stand at the start point (after blanks and tabs)
        bool takeRest = false;    // the value is the whole rest of the text
        bool skipBlanks = false;  // blanks and tabs at the value start are skipped
        bool bareKey = false;     // the key must be followed by the end, a blank or a tab
    };

    size_t position() const { return position_; }
    void setPosition(size_t position) { position_ = position; }
    bool isSequential() const { return sequential_; }
    void setSequential(bool sequential) { sequential_ = sequential; }
    // Double quotes inside a value stay in it in pairs instead of ending it.
    bool keepsQuotePairs() const { return quotePairs_; }
    void setQuotePairs(bool quotePairs) { quotePairs_ = quotePairs; }
    // Doubtful quotes are reported in the log.
    bool warns() const { return warnings_; }
    void setWarnings(bool warnings) { warnings_ = warnings; }
    char separator() const { return separator_; }
    void setSeparator(char separator) { separator_ = separator; }

    // `key` is written with its "=" ("decimals="). True when found: the value is in `value`
    // and the position stands behind it. The text ends at its first zero byte.
    bool extractString(const std::string& text, std::string_view key, std::string& value, const Options& options);
    // extractString with the extractor's separator.
    bool extractString(const std::string& text, std::string_view key, std::string& value);

    // The typed readers return false and leave their output unchanged when the key is missing
    // or its value does not convert. Single numbers take the value up to the end of the text,
    // so in sequential reading later keys of the same text are not read.
    bool extractDouble(const std::string& text, std::string_view key, double& value);
    bool extractFloat(const std::string& text, std::string_view key, float& value);
    bool extractChar(const std::string& text, std::string_view key, char& value);
    bool extractShort(const std::string& text, std::string_view key, int16_t& value);
    bool extractUnsigned(const std::string& text, std::string_view key, uint32_t& value);
    bool extractInt(const std::string& text, std::string_view key, int32_t& value);
    // An int other than 0.
    bool extractBool(const std::string& text, std::string_view key, bool& value);
    // True only when all numbers were read.
    bool extract2Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b);
    bool extract3Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b, int32_t& c);
    bool extract4Ints(const std::string& text, std::string_view key, int32_t& a, int32_t& b, int32_t& c,
                      int32_t& d);
    // Lists: the count read into the front of `values`, -1 when the key is missing.
    int extractNumbers(const std::string& text, std::string_view key, std::span<int32_t> values);
    int extractDoubles(const std::string& text, std::string_view key, std::span<double> values);
    // Doubles cut to int / to byte.
    int extractInts(const std::string& text, std::string_view key, std::span<int32_t> values);
    int extractBytes(const std::string& text, std::string_view key, std::span<uint8_t> values);

private:
    bool findKey(std::string_view text, std::string_view key, const Options& options, size_t& valueStart) const;
    bool extractSingleNumber(const std::string& text, std::string_view key, double& value);
    int extractIntList(const std::string& text, std::string_view key, std::span<int32_t> values);
    int extractDoubleList(const std::string& text, std::string_view key, std::span<double> values);

    size_t position_ = 0;
    bool sequential_ = false;
    bool quotePairs_ = false;
    bool warnings_ = false;
    char separator_ = ' ';
};

// The names of the "name=" and "name+=" keys that start a word of a text (at its start or
// right after a blank or tab). A free key search finds a key only there, so a text read
// for many keys skips the search of every key this rules out.
class WordStartKeys {
public:
    explicit WordStartKeys(std::string_view text);

    // False when no search can find `key` (written with its "=") or "key+=". A key without
    // "=" is always searched. Key names hold no blank and no "=" of their own.
    bool mayHold(std::string_view key) const {
        if (!key.ends_with('=')) return true;
        const std::string_view name = key.substr(0, key.size() - 1);
        return (bits_ & nameBit(name)) != 0 && holdsName(name);
    }

    // One bit per key name, so that most keys are ruled out without comparing texts: a table
    // of keys can try only the keys whose bits are among the text's bits. All bits for a key
    // without "=".
    static constexpr uint64_t keyBit(std::string_view key) {
        return key.ends_with('=') ? nameBit(key.substr(0, key.size() - 1)) : ~uint64_t(0);
    }
    uint64_t bits() const { return bits_; }

private:
    static constexpr uint64_t nameBit(std::string_view name) {
        if (name.empty()) return 1;
        const size_t mix = name.size() * 7 + size_t(uint8_t(name.front())) * 3 + size_t(uint8_t(name.back()));
        return uint64_t(1) << (mix & 63);
    }
    void add(std::string_view name);
    bool holdsName(std::string_view name) const;

    // Held in place: a text is read for its keys once per line. Past the last place the
    // names are not kept, and every key whose bit is set may be there.
    std::array<std::string_view, 24> names_;
    size_t count_ = 0;
    bool tooMany_ = false;
    uint64_t bits_ = 0;
};
