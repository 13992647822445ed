/*
 * Turns a user-visible text into its translation, asking uiTextSettings for the mode and options
 * at each use. TranslateString chooses between the unchanged text, the catalogue alone and a
 * cached lookupTranslation, which asks the settings' table, then the catalogue, and decodes the
 * outcome. translateStdString and keyTranslation use that lookup without mode or cache. The
 * catalogue is reached through an atomic pointer, and one mutex guards the cache.
 */
#include "core/TranslateString.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/UiTextSettings.h"

#include <map>
#include <mutex>
#include <optional>

namespace {

const TranslationCatalogue noCatalogue;
std::atomic<const TranslationCatalogue*> currentCatalogue{&noCatalogue};

// Mode 2: every text looked up once, with its translation or none; never shrinks.
std::mutex cacheLock;
// The caller must hold cacheLock. Entries are not renewed, so a catalogue or table installed later
// does not affect texts already cached.
std::map<std::string, std::optional<std::string>>& cache() {
    static std::map<std::string, std::optional<std::string>> entries;
    return entries;
}

constexpr const char* kUtf8Marker = "&UTF8&";

// Control characters made visible for the log.
std::string showControls(const std::string& text) {
    std::string shown;
    for (char c : text) {
        if (c == '\n') shown += "[LF]";
        else if (c == '\r') shown += "[CR]";
        else if (c == '\t') shown += "[TAB]";
        else shown += c;
    }
    return shown;
}

}  // namespace

void setTranslationCatalogue(const TranslationCatalogue* catalogue) {
    // Release pairs with the acquire load in catalogueTranslation, so a thread that sees the
    // pointer also sees the finished catalogue.
    currentCatalogue.store(catalogue ? catalogue : &noCatalogue, std::memory_order_release);
}

std::string catalogueTranslation(const std::string& text) {
    const TranslationCatalogue& catalogue = *currentCatalogue.load(std::memory_order_acquire);
    return catalogue.hasLocale() ? catalogue.translate(text) : text;
}

TranslationCounters& translationCounters() {
    static TranslationCounters counters;
    return counters;
}

bool decodeUiText(std::string& text) {
    bool changed = decodeHtmlEntities(text);
    if (text.starts_with(kUtf8Marker)) {
        text.erase(0, std::char_traits<char>::length(kUtf8Marker));
        changed = true;
    }
    return changed;
}

bool lookupTranslation(const std::string& text, std::string& out) {
    const UiTextSettings& settings = uiTextSettings();
    const std::string* fromTable = settings.findTranslation(text);
    out = fromTable ? *fromTable : catalogueTranslation(text);
    // Taken before decoding, so the log tells only whether the table or catalogue gave another
    // text. A text changed by decoding alone counts as failed in the log, yet the result is true.
    const bool changed = out != text;
    const bool decoded = decodeUiText(out);
    const int32_t options = settings.outputOptions();
    if (changed && (options & 0x01)) {
        logPrintf("INFO  translation succeeded from \"%s\" to \"%s\"\n", showControls(text).c_str(),
                  showControls(out).c_str());
    } else if (!changed && (options & 0x02)) {
        logPrintf("INFO  translated failed from \"%s\"\n", showControls(text).c_str());
    }
    return changed || decoded;
}

bool translateStdString(const std::string& key, std::string& out) {
    std::string result;
    // A local takes the result because lookupTranslation writes its output even when it returns
    // false.
    if (!lookupTranslation(key, result)) return false;
    out = result;
    return true;
}

std::string keyTranslation(const std::string& key) {
    std::string text = key;
    translateStdString(key, text);
    return text;
}

std::string TranslateString(const std::string& text) {
    if (text.empty()) return text;
    TranslationCounters& counters = translationCounters();
    counters.total.fetch_add(1, std::memory_order_relaxed);
    switch (uiTextSettings().translateStringMode()) {
    case 1:
        return text;
    case 2:
        break;
    default:  // 0, and any mode the program does not know
        return catalogueTranslation(text);
    }
    // Held during the lookup too, so two threads cannot both look up the same new text. A
    // catalogue or settings source must not call TranslateString from there in mode 2, as that
    // would lock the mutex twice.
    std::lock_guard<std::mutex> hold(cacheLock);
    auto found = cache().find(text);
    if (found == cache().end()) {
        counters.misses.fetch_add(1, std::memory_order_relaxed);
        std::string translated;
        std::optional<std::string> entry;
        if (lookupTranslation(text, translated)) entry = std::move(translated);
        found = cache().emplace(text, std::move(entry)).first;
    } else {
        counters.hits.fetch_add(1, std::memory_order_relaxed);
    }
    return found->second ? *found->second : found->first;
}
