#pragma once
// The translation keys of a register's texts (tool tip, description, unit, ...): the
// widgets and register texts look a register's text up by prefix + "0x%02x" of the id,
// "_low"/"_high" for a half, a suffix and "[index]" for an indexed register; an indexed
// register without a text of its own shares the text of its array.

#include "drive/Regid.h"

#include <string>

// Without `translate` the key itself (found false). With it the key's translation (found
// true); for an indexed regid whose key has none, the translation of the key without the
// index followed by "[index]"; otherwise the key (found false).
std::string lookupRegisterText(const std::string& prefix, const Regid& regid, const std::string& suffix,
                               bool translate, bool* found);
