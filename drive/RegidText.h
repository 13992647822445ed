#pragma once
// Register identifiers read from KEY=value texts and lists: the regid readers of the
// KeyValueExtractor, kept here because core/ knows nothing of registers.

#include "core/KeyValueExtractor.h"
#include "drive/Regid.h"

#include <string>
#include <string_view>

// One regid per piece of `text` split at "," (double quotes respected).
RegidList parseRegidList(const std::string& text);

// The value of `key` (up to the extractor's separator) read as one regid / a regid list;
// false, with the output unchanged, when the key is missing.
bool extractRegid(KeyValueExtractor& extractor, const std::string& text, std::string_view key, Regid& regid);
bool extractRegidList(KeyValueExtractor& extractor, const std::string& text, std::string_view key,
                      RegidList& regids);
