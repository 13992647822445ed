/*
 * Turns register texts into Regid objects, singly or as comma-separated lists. The extractRegid
 * functions have the extractor find the value's text first and convert it afterwards, so a missing
 * key ends them before the output is touched.
 */
#include "drive/RegidText.h"

#include "core/TextFunctions.h"

RegidList parseRegidList(const std::string& text) {
    RegidList list;
    bool first = true;
    for (const std::string& piece : splitQuoted(text, ",")) {
        Regid regid = Regid::fromText(piece);
        if (first) {
            list.assign(regid);
            first = false;
        } else {
            list.append(regid);
        }
    }
    // When splitQuoted yields no piece, neither assign nor append runs and the default-constructed
    // list is returned.
    return list;
}

bool extractRegid(KeyValueExtractor& extractor, const std::string& text, std::string_view key, Regid& regid) {
    std::string value;
    if (!extractor.extractString(text, key, value)) return false;
    // True means only that the key was found, not that its text named a register.
    regid = Regid::fromText(value);
    return true;
}

bool extractRegidList(KeyValueExtractor& extractor, const std::string& text, std::string_view key,
                      RegidList& regids) {
    std::string value;
    if (!extractor.extractString(text, key, value)) return false;
    regids = parseRegidList(value);
    return true;
}
