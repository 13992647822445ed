/*
 * Splits each units text into names when it is set, so that lookups only read, and lets a regid's
 * half flags choose the list, with the whole-register names standing in for a half without text.
 */
#include "drive/UnitsSelection.h"

#include "core/TextFunctions.h"

namespace {

std::vector<std::string> splitNames(const std::string& text) { return splitQuoted(text, ",", 0, false); }

// What splitting an empty text gives.
const std::vector<std::string>& unsetNames() {
    static const std::vector<std::string> names{""};
    return names;
}

const std::vector<std::string>& namesOf(const std::string& text, const std::vector<std::string>& names) {
    return text.empty() && names.empty() ? unsetNames() : names;
}

}  // namespace

void UnitsSelection::setUnits(const std::string& text) {
    units_ = text;
    wholeNames_ = splitNames(text);
}

void UnitsSelection::setUnitsHigh(const std::string& text) {
    unitsHigh_ = text;
    highNames_ = splitNames(text);
}

void UnitsSelection::setUnitsLow(const std::string& text) {
    unitsLow_ = text;
    lowNames_ = splitNames(text);
}

// The flags are tested as bits, so a full regid id serves as well; with both set, the low half is
// tried first. The returned reference reflects later setter calls.
const std::vector<std::string>& UnitsSelection::nameList(int32_t halfFlags) const {
    if ((halfFlags & Regid::kLowHalf) && !unitsLow_.empty()) return lowNames_;
    if ((halfFlags & Regid::kHighHalf) && !unitsHigh_.empty()) return highNames_;
    return namesOf(units_, wholeNames_);
}

std::string UnitsSelection::unitName(const Regid& regid, int32_t i) const {
    const std::vector<std::string>& names = nameList(regid.id());
    if (i < 0 || static_cast<size_t>(i) >= names.size()) return defaultName_;
    return names[i];
}
