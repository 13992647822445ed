/*
 * Decides when parts of a refresh act. A label's keyword selects a TriggerKind, and
 * EvaluateTrigger weighs each condition result against the one before it, so results must be fed
 * in the order they arise. Two small counters thin out calls and delay repaints.
 */
#include "widgets/RefreshDecisions.h"

#include <cmath>

TriggerKind triggerKindOfLabel(const std::string& label) {
    if (label.empty()) return TriggerKind::kRising;
    struct Keyword {
        const char* text;
        TriggerKind kind;
    };
    static constexpr Keyword kKeywords[] = {
        {"trigger:always", TriggerKind::kAlways}, {"trigger:change", TriggerKind::kChange},
        {"trigger:falling", TriggerKind::kFalling}, {"trigger:false", TriggerKind::kFalse},
        {"trigger:never", TriggerKind::kNever},   {"trigger:rising", TriggerKind::kRising},
        {"trigger:true", TriggerKind::kTrue},
    };
    // No keyword is a prefix of another, so the table's order does not matter; text after the
    // keyword is ignored.
    for (const Keyword& keyword : kKeywords) {
        if (label.starts_with(keyword.text)) return keyword.kind;
    }
    return TriggerKind::kNever;
}

namespace {

bool truthOf(const ExpressionResult& result) {
    // Any text that is not empty counts as true, even "0".
    if (result.type == ExpressionResult::kText) return !result.text().empty();
    return result.number() != 0;
}

bool sameResult(const ExpressionResult& a, const ExpressionResult& b) {
    // Integer 1 and double 1.0 differ in type, so kChange fires between them.
    if (a.type != b.type) return false;
    switch (a.type) {
    case ExpressionResult::kText: return a.text() == b.text();
    case ExpressionResult::kDouble: return a.doubleValue == b.doubleValue;
    default: return a.intValue == b.intValue;
    }
}

}  // namespace

bool EvaluateTrigger::evaluate(const ExpressionResult& result) {
    const bool now = truthOf(result);
    const bool before = previousTruth_;
    bool fires = false;
    switch (kind_) {
    // The previous truth starts false, so a condition true at its first evaluation fires here,
    // while kChange stays quiet until it has an earlier result.
    case TriggerKind::kRising: fires = !before && now; break;
    case TriggerKind::kFalling: fires = before && !now; break;
    case TriggerKind::kTrue: fires = now; break;
    case TriggerKind::kFalse: fires = !now; break;
    case TriggerKind::kAlways: fires = true; break;
    case TriggerKind::kChange: fires = previous_ && !sameResult(*previous_, result); break;
    case TriggerKind::kNever: break;
    }
    previousTruth_ = now;
    previous_ = result;
    return fires;
}

bool evaluateThisCall(int32_t oneIn, int32_t& counter) {
    if (oneIn <= 1) return true;
    const bool now = counter == 0;
    counter = (counter + 1) % oneIn;
    return now;
}

CountdownStep countdownStep(int32_t countdown) {
    if (countdown == 0) return {};
    // 503 steps to 502 and 501, then refreshes and leaves 5; that counts down to 1 and refreshes
    // again, leaving 0.
    if (countdown % 100 > 1) return {countdown - 1, false};
    return {countdown / 100, true};
}
