/*
 * Keeps script array elements under text keys. set and fillNumbers report whole-number keys to
 * widenRange, because the map sorts as text ("10" before "2") and its ends don't give the numeric
 * range.
 */
#include "scripting/StateMachineTermValueMap.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"

bool StateMachineTermValueMap::get(const std::string& key, ExpressionResult& out) const {
    auto found = entries_.find(key);
    if (found == entries_.end()) return false;
    out = found->second;
    return true;
}

// The first key sets both ends; comparing with the initial 0 would wrongly stretch a range of 5 to
// 7 down to 0.
void StateMachineTermValueMap::widenRange(int32_t key) {
    if (!hasNumericKeys_) {
        hasNumericKeys_ = true;
        lowestKey_ = highestKey_ = key;
        return;
    }
    if (key < lowestKey_) lowestKey_ = key;
    if (key > highestKey_) highestKey_ = key;
}

void StateMachineTermValueMap::set(const std::string& key, const ExpressionResult& value) {
    // A plain number text: optional "-" and digits only (the empty key is no number).
    if (!key.empty() && key != "-" && isNumberTextSimple(key, false, true)) widenRange(scanNumber(key.c_str()));
    entries_[key] = value;
}

void StateMachineTermValueMap::fillNumbers(const int32_t* words, size_t count, int32_t startKey) {
    // Starting at 2147483647, two words get the keys 2147483647 and -2147483648, and the range
    // then spans all of int32.
    for (size_t i = 0; i < count; ++i) {
        // Keys past the int32 range wrap as the 32-bit counter they are.
        int32_t key = static_cast<int32_t>(static_cast<uint32_t>(startKey) + static_cast<uint32_t>(i));
        ExpressionResult value;
        value.setNumber(words[i], true);
        value.numeric = true;
        entries_[numberText(key)] = value;
        widenRange(key);
    }
}

std::string StateMachineTermValueMap::describe() { return name() + "/map:" + std::to_string(entries_.size()); }
