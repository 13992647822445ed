/*
 * Makes the constant terms of a script and answers reads from the value stored at creation.
 * makeImmediateTerm decides between text and number and calls the matching factory; reads and
 * writes ignore their parameters, so a constant gives the same answer in any context.
 */
#include "scripting/StateMachineTermImmediate.h"

#include "core/TextScanner.h"

std::unique_ptr<StateMachineTermImmediate> StateMachineTermImmediate::makeText(const std::string& name,
                                                                               const std::string& text, char quote) {
    // The constructor is private, so std::make_unique cannot reach it and the term is created with
    // new.
    std::unique_ptr<StateMachineTermImmediate> term(new StateMachineTermImmediate(name));
    term->value().type = ExpressionResult::kText;
    term->value().setText(text);
    // The length counts bytes, not characters: "abc" gives 3, while a UTF-8 umlaut alone counts 2.
    term->value().intValue = static_cast<int32_t>(text.size());
    term->quote_ = quote;
    return term;
}

std::unique_ptr<StateMachineTermImmediate> StateMachineTermImmediate::makeNumber(const std::string& name,
                                                                                 double number) {
    std::unique_ptr<StateMachineTermImmediate> term(new StateMachineTermImmediate(name));
    term->value().setDouble(number, true);
    return term;
}

std::string StateMachineTermImmediate::describe() { return name() + "/imm:" + value().text(); }

std::string StateMachineTermImmediate::getText(const StateMachineParameters*, ExpressionItemList*, int32_t) {
    return value().text();
}

double StateMachineTermImmediate::getNumber(const StateMachineParameters*, ExpressionItemList*, double,
                                            const std::string&) {
    return value().number();
}

// Drops x and returns the constant, so an enclosing expression goes on with the constant and not
// with the value written.
double StateMachineTermImmediate::setNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                            double x, const std::string& text) {
    return getNumber(params, variables, x, text);
}

std::unique_ptr<StateMachineTermImmediate> makeImmediateTerm(const QuotedString& text) {
    // A copy, because stripQuotes may change the word while the caller's text is const.
    QuotedString word = text;
    // Quotes are tested before numbers, so a quoted "12" becomes a text of length 2. A word
    // already marked as quoted skips stripQuotes, which keeps quote characters that belong to its
    // content.
    if (word.isQuoted() || word.stripQuotes() != QuotedString::kNoQuote)
        return StateMachineTermImmediate::makeText(StateMachineStatics::makeTermName("", "_immS"), word.text,
                                                   word.quote);
    TextScanner scanner(word.text);
    double number = 0;
    if (!scanner.scanNumber(number)) return nullptr;
    scanner.skipBlanks();
    // Anything but blanks after the number rejects the whole text: "12  " is the number 12, "12
    // abc" gives null.
    if (!scanner.atEnd()) return nullptr;
    return StateMachineTermImmediate::makeNumber(StateMachineStatics::makeTermName("", "_immD"), number);
}
