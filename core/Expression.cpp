/*
 * Turns a text into a parsed expression and manages the named variables it runs on. set strips the
 * blanks and hands the copy to the parser; the evaluate methods run that parse and call
 * takeErrorMessage when it fails. The readers go through existing and give none for an unknown
 * name, while the writers go through variableFor, which creates it. Within the class message_ is
 * cleared by set alone, so an evaluation error stays visible through later good runs.
 */
#include "core/Expression.h"

#include <new>

bool Expression::set(const char* text) {
    message_ = nullptr;
    if (!text) {
        parser_.parse("");
        message_ = "Expression::set !s";
        return false;
    }
    std::string copy;
    try {
        // Blanks and tabs go, except inside quotes: every double quote toggles the quoted
        // state, escaped or not.
        bool quoted = false;
        for (const char* c = text; *c; ++c) {
            if (*c == '"') quoted = !quoted;
            // For example a + "b c" is parsed as a+"b c": the blank between the quotes stays.
            if (quoted || (*c != ' ' && *c != '\t')) copy += *c;
        }
    } catch (const std::bad_alloc&) {
        parser_.parse("");
        message_ = "Expression::set mem error";
        return false;
    }
    if (parser_.parse(copy.c_str())) return true;
    const char* name = wzparserErrorName(parser_.error());
    message_ = name ? name : "Expression::set parse error";
    return false;
}

bool Expression::takeErrorMessage(const char* fallback) { return takeErrorMessage(fallback, false); }

// The evaluate methods pass keepFirst, so an error already noted is not replaced by a later one.
// For a code with neither a name nor a fallback the message stays as it was, yet the failure is
// still reported as true.
bool Expression::takeErrorMessage(const char* fallback, bool keepFirst) {
    int32_t code = parser_.error();
    if (code == wzparser::kNoError) return false;
    if (keepFirst && message_) return true;
    if (const char* name = wzparserErrorName(code))
        message_ = name;
    else if (fallback)
        message_ = fallback;
    return true;
}

bool Expression::getVariableAt(int32_t index, std::string& name, std::string& value) {
    if (index < 0 || size_t(index) >= variables_.size()) return false;
    wzvariable& variable = variables_.at(size_t(index));
    name = variable.name;
    value = variable.value.text();
    return true;
}

wzvariable* Expression::getBool(std::string_view name, bool& out, wzvariable* cached) {
    wzvariable* variable = existing(name, cached);
    if (variable) out = variable->value.scanDoubleValue() != 0;
    return variable;
}

wzvariable* Expression::getDouble(std::string_view name, double& out, wzvariable* cached) {
    wzvariable* variable = existing(name, cached);
    if (variable) out = variable->value.scanDoubleValue();
    return variable;
}

wzvariable* Expression::getNumber(std::string_view name, int32_t& out, wzvariable* cached) {
    wzvariable* variable = existing(name, cached);
    if (variable) out = variable->value.atoiValue();
    return variable;
}

wzvariable* Expression::getString(std::string_view name, std::string& out, wzvariable* cached) {
    wzvariable* variable = existing(name, cached);
    if (variable) out = variable->value.text();
    return variable;
}

// A cached variable is taken as it is, without comparing its name, which is why callers holding
// one may pass an empty name. Running out of memory sets the message and gives none, so each
// writer tests the pointer before use.
wzvariable* Expression::variableFor(std::string_view name, wzvariable* cached) {
    if (cached) return cached;
    try {
        if (wzvariable* variable = variables_.find(name)) return variable;
        return variables_.create(name);
    } catch (const std::bad_alloc&) {
        message_ = "Expression::setString mem error";
        return nullptr;
    }
}

wzvariable* Expression::setString(std::string_view name, std::string_view text, wzvariable* cached) {
    wzvariable* variable = variableFor(name, cached);
    if (variable) variable->value.setValue(text);
    return variable;
}

wzvariable* Expression::setNumber(std::string_view name, int32_t value, wzvariable* cached) {
    wzvariable* variable = variableFor(name, cached);
    if (variable) variable->value.setNumber(value);
    return variable;
}

wzvariable* Expression::setDouble(std::string_view name, double value, wzvariable* cached) {
    wzvariable* variable = variableFor(name, cached);
    if (variable) variable->value.setDoubleText(value);
    return variable;
}

wzvariable* Expression::setText(std::string_view name, const wzstring& value, wzvariable* cached) {
    wzvariable* variable = variableFor(name, cached);
    if (variable) variable->value.assignText(value);
    return variable;
}
