#pragma once
// The elements of one script array ("a" of a[1], a[i]): a map from key text to value. The
// expression evaluator knows only plain variables, so array accesses reach the map through
// StateMachineTermIndexedVariable. drive.writeRead stores its reply words here. Entries are
// never removed; the range of whole-number keys only grows. As a plain operand the map
// reads as 0.0 and the empty text.

#include "scripting/StateMachineTerm.h"

#include <map>

class StateMachineTermValueMap : public StateMachineTerm {
public:
    using StateMachineTerm::StateMachineTerm;

    // Copies the entry into `out`; false (out untouched) when the key is absent.
    bool get(const std::string& key, ExpressionResult& out) const;
    // Creates or replaces the entry; a key that is a plain whole-number text widens the range.
    void set(const std::string& key, const ExpressionResult& value);
    // Stores the words as whole numbers under the keys start, start + 1, ... ("%d").
    void fillNumbers(const int32_t* words, size_t count, int32_t startKey);

    size_t entryCount() const { return entries_.size(); }
    bool hasNumericKeys() const { return hasNumericKeys_; }
    int32_t lowestKey() const { return lowestKey_; }
    int32_t highestKey() const { return highestKey_; }
    const std::map<std::string, ExpressionResult>& entries() const { return entries_; }

    std::string describe() override;

private:
    void widenRange(int32_t key);

    std::map<std::string, ExpressionResult> entries_;
    bool hasNumericKeys_ = false;
    int32_t lowestKey_ = 0;
    int32_t highestKey_ = 0;
};
