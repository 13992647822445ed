/*
 * Builds the key in two parts, base and index, so that an indexed register can fall back to its
 * array's text.
 */
#include "settings/RegisterTextLookup.h"

#include "core/TextFunctions.h"
#include "core/TranslateString.h"

std::string lookupRegisterText(const std::string& prefix, const Regid& regid, const std::string& suffix,
                               bool translate, bool* found) {
    std::string base = prefix + stringPrintf("0x%02x", uint32_t(regid.idWithoutHalf()));
    if (regid.isLowHalf()) base += "_low";
    else if (regid.isHighHalf()) base += "_high";
    base += suffix;
    const std::string index = regid.isIndexed() ? stringPrintf("[%d]", regid.index()) : "";
    const std::string key = base + index;
    if (found) *found = false;
    if (!translate) return key;

    std::string text;
    bool translated = translateStdString(key, text);
    // Without an index, base equals key, so a second lookup is skipped. With index 2, an array
    // text "Gain" becomes "Gain[2]".
    if (!translated && !index.empty() && translateStdString(base, text)) {
        text += index;
        translated = true;
    }
    if (!translated) return key;
    if (found) *found = true;
    return text;
}
