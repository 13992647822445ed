#pragma once
// Translation of every user-visible text before it reaches a window, in one of three modes
// chosen by "translateStringMode=": 0 the language catalogue, 1 none, 2 the settings'
// "translation=" table backed by the catalogue, cached per text. Translated texts may hold
// HTML entities and the marker "&UTF8&", which are decoded here.

#include <atomic>
#include <cstdint>
#include <string>

// The language catalogue (the toolkit's message catalogues in the window program). Tests
// and the batch mode replace it; the default has no language loaded.
class TranslationCatalogue {
public:
    virtual ~TranslationCatalogue() = default;
    // Whether a language is loaded; without one texts stay as they are.
    virtual bool hasLocale() const { return false; }
    // The catalogue's text for `text`, or `text` itself when it holds none.
    virtual std::string translate(const std::string& text) const { return text; }
};

// The installed catalogue (the default one when `catalogue` is null). It must outlive its
// use; install it during start-up.
void setTranslationCatalogue(const TranslationCatalogue* catalogue);
// The current catalogue's text, or the text itself when no language is loaded.
std::string catalogueTranslation(const std::string& text);

// Counters shown on the Diagnosis page: calls with a non-empty text (every mode), and the
// mode-2 cache hits and misses. 32-bit, only ever incremented.
struct TranslationCounters {
    std::atomic<uint32_t> total{0};
    std::atomic<uint32_t> hits{0};
    std::atomic<uint32_t> misses{0};
};
TranslationCounters& translationCounters();

// The translation of `text` in the current mode; an empty text gives an empty text and
// counts nothing.
std::string TranslateString(const std::string& text);

// One uncached lookup: the table's text (when the table holds `text`), else the catalogue's,
// decoded. True when the result differs from `text` or decoding changed it. Logs hits and
// misses when bits 0x01 / 0x02 of "outputOptions=" are set.
bool lookupTranslation(const std::string& text, std::string& out);
inline bool lookupTranslationText(const std::string& text, std::string& out) { return lookupTranslation(text, out); }
// lookupTranslation whatever the mode; `out` is untouched when nothing changed.
bool translateStdString(const std::string& key, std::string& out);
// The text of a key that the catalogue may hold (a register's comment, a list's tool tip):
// the settings' "translation=" table first, so that a configuration without a catalogue can
// give it, then the catalogue; the key itself when neither holds it. Whatever the mode.
std::string keyTranslation(const std::string& key);

// Decodes HTML entities, then a leading "&UTF8&" marker: the rest is UTF-8, which the
// program keeps as it is, so only the marker is removed. True when either step changed it.
bool decodeUiText(std::string& text);

// The script host's forwarder.
inline std::string translateText(const std::string& text) { return TranslateString(text); }
