// The evaluator runs numeric steps while every operand is a number and the stack program
// otherwise: both must give the same results for every expression and every kind of value.

#include "core/wzparser.h"
#include "core/wzstring.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Each text is parsed and run both ways. Incomplete ones such as "a+", "((a)" and "" belong here
// too, since the error text and the outcome of run() have to match as well. Only a, b, c and x
// exist as variables, so "unknown" tests an operand without one.
const char* const kExpressions[] = {
    "a+b", "a-b", "a*b", "a/b", "a%b", "a&b", "a|b", "a^b", "a<<b", "a>>b", "~a", "!a",
    "a&&b", "a||b", "a==b", "a!=b", "a<b", "a<=b", "a>b", "a>=b",
    "SUM(a;b;c)", "MIN(a;b;c)", "MAX(a;b;c)", "SIN(a)", "COS(a)", "TAN(a)", "ASIN(c)",
    "ACOS(c)", "ATAN(a)", "ABS(a)", "ABS(a-b)", "ABS(a*1)", "POW(a;b)", "POW(c;0.5)",
    "(a*2+b)/c-1", "MAX(a;b)+SIN(c)", "a==1||b==2||c==3", "x&231", "a/0", "a%0", "a%-1",
    "a<<31", "a>>33", "~~a", "a+b+c", "a+\"t\"", "\"t\"+a", "a==\"5\"", "a<\"b\"",
    "a/1000000000000", "SIN(a/1000000)", "a*b*c*1000000000", "a+2147483647", "-a", "2-a",
    "a%b%c", "(a<b)+(b<c)", "ABS(a)<<1", "MIN(a)", "a&(b+0.5)", "(a+b)&c", "a==a",
    "unknown+a", "unknown==a", "x", "a", "MAX()", "a+", "((a)", "a)", "SIN(a;b)", "",
    // Functions of two arguments, and arguments that the step before computed.
    "SUM(a;b)", "MIN(a;b)", "MIN(b;a*c)", "MAX(a-b;c)", "POW(a*b;c)", "SUM(a-b;c+1)",
    "MAX(a;b;c+1)", "~(a+b)", "(a*b)%c", "ABS(a*c)", "COS(a+b)",
};

using Setter = std::function<void(wzstring&)>;

// Pairs a label for failure messages with a function that puts one kind of value into a variable.
// Functions are used because the way of setting matters: 5 as a number, 0.5 as a double and "12"
// as text take different setters. The last entry assigns a fresh wzstring, since the variables are
// reused and would otherwise keep the kind set before.
std::vector<std::pair<const char*, Setter>> values() {
    // The lambda keeps only the pointer. That holds as long as the texts are string literals,
    // which outlive this function; a temporary string's c_str() would dangle.
    auto text = [](const char* t) { return Setter([t](wzstring& v) { v.setValue(t); }); };
    auto number = [](int32_t n) { return Setter([n](wzstring& v) { v.setNumber(n); }); };
    auto real = [](double d) { return Setter([d](wzstring& v) { v.setDoubleText(d); }); };
    return {
        {"12", text("12")},
        {"-7", text("-7")},
        {"0", text("0")},
        {"empty", text("")},
        {"1 2", text("1 2")},
        {"0x1F", text("0x1F")},
        {"0xFFFFFFFF", text("0xFFFFFFFF")},
        {"4294967295", text("4294967295")},
        {"3000000000.0", text("3000000000.0")},
        {"2.7", text("2.7")},
        {"1,5", text("1,5")},
        {"0.0000001", text("0.0000001")},
        {"abc", text("abc")},
        {"\"5\"", text("\"5\"")},
        {"1e3", text("1e3")},
        {"-0.0", text("-0.0")},
        {"int 5", number(5)},
        {"int max", number(INT32_MAX)},
        {"int min", number(INT32_MIN)},
        {"int -1", number(-1)},
        {"double 0.5", real(0.5)},
        {"double -2", real(-2)},
        {"double 1e-9", real(1e-9)},
        {"double 5e9", real(5e9)},
        {"double nan", real(std::numeric_limits<double>::quiet_NaN())},
        {"double inf", real(std::numeric_limits<double>::infinity())},
        {"never set", Setter([](wzstring& v) { v = wzstring(); })},
    };
}

// Compares bits, so 0.0 and -0.0 count as different although == calls them equal. NaN is let
// through first, because two NaNs may differ in their bits.
bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

// Evaluates both ways and compares everything a caller can see.
void expectSameRun(wzparser& steps, wzparser& stack, wzvariablelist& own, wzvariablelist* linked,
                   const std::string& what) {
    // Both runs come before the first comparison and get the same lists, so a run must not change
    // a variable the other one reads.
    bool ranSteps = steps.run(own, linked);
    bool ranStack = stack.run(own, linked);
    // ASSERT leaves only this helper, not the calling test, which goes on with its next values.
    // When both runs fail alike, the checks below still compare what they left behind.
    ASSERT_EQ(ranSteps, ranStack) << what;
    EXPECT_EQ(steps.error(), stack.error()) << what;
    EXPECT_EQ(steps.result().text(), stack.result().text()) << what;
    EXPECT_TRUE(sameDouble(steps.resultDouble(), stack.resultDouble())) << what;
    EXPECT_EQ(steps.resultNumber(), stack.resultNumber()) << what;
    // Equal text and equal numbers do not prove an equal kind, so the kind is compared on its own.
    EXPECT_EQ(steps.result().isNumber(), stack.result().isNumber()) << what;
    EXPECT_EQ(steps.result().isDouble(), stack.result().isDouble()) << what;
}

// With 27 kinds this makes 27 + 27 * 27 = 756 comparisons for each expression. The two parsers are
// parsed once and then reused, so anything a run keeps from the values before it would show up as
// a difference.
TEST(wzparser, NumericStepsAgreeWithTheStackProgram) {
    const auto kinds = values();
    for (const char* expression : kExpressions) {
        wzparser steps, stack;
        // The return value is not asserted, because the table holds incomplete expressions on
        // purpose; their error texts are compared below.
        steps.parse(expression);
        stack.parse(expression);
        stack.setNumericSteps(false);
        EXPECT_EQ(steps.error(), stack.error()) << expression;
        wzvariablelist own;
        // These pointers are held while further variables are created, so the list must not move
        // its variables when it grows.
        wzvariable* a = own.create("a");
        wzvariable* b = own.create("b");
        wzvariable* c = own.create("c");
        wzvariable* x = own.create("x");
        // Every kind for one variable while the others hold ordinary numbers, then pairs of
        // kinds, so that values change kind between runs of the same program.
        for (const auto& [nameA, setA] : kinds) {
            setA(a->value);
            b->value.setNumber(3);
            c->value.setValue("0.7");
            x->value.setNumber(1000);
            expectSameRun(steps, stack, own, nullptr, std::string(expression) + " a=" + nameA);
            for (const auto& [nameB, setB] : kinds) {
                setB(b->value);
                // c takes the same kind as b, which keeps the work at 729 pairs instead of 27 * 27
                // * 27 = 19683 triples.
                setB(c->value);
                expectSameRun(steps, stack, own, nullptr,
                              std::string(expression) + " a=" + nameA + " b=c=" + nameB);
            }
        }
    }
}

// The expressions are parsed once, before "unknown" exists, and the lists change between the runs.
// A program that held on to the variables found in its first run would miss the new, the linked
// and the unlinked ones.
TEST(wzparser, NumericStepsFollowNewAndLinkedVariables) {
    for (const char* expression : {"unknown+a", "unknown*2", "a+b", "ABS(unknown)&a"}) {
        wzparser steps, stack;
        steps.parse(expression);
        stack.parse(expression);
        stack.setNumericSteps(false);
        wzvariablelist own, linked;
        own.create("a")->value.setNumber(4);
        own.create("b")->value.setValue("2.5");
        expectSameRun(steps, stack, own, nullptr, expression);
        // A variable appearing under an operand's name takes its place.
        own.create("unknown")->value.setValue("-9");
        expectSameRun(steps, stack, own, nullptr, std::string(expression) + " own unknown");
        // A linked variable overrides the own one of the same name.
        linked.create("a")->value.setValue("text");
        expectSameRun(steps, stack, own, &linked, std::string(expression) + " linked text a");
        linked.create("unknown")->value.setNumber(INT32_MIN);
        // Index 0 is the linked "a". It changes from text to a double, so a program that had to
        // leave the numeric steps for the text meets numbers again.
        linked.at(0).value.setDoubleText(0.25);
        expectSameRun(steps, stack, own, &linked, std::string(expression) + " linked numbers");
        // Without the linked list the own values count again: a is 4 and unknown is "-9".
        expectSameRun(steps, stack, own, nullptr, std::string(expression) + " unlinked again");
    }
}

// Two ways that agree can still both be wrong, so this test compares with fixed texts. It does not
// call setNumericSteps, so the parser evaluates in its default way.
TEST(wzparser, NumericResultsKeepTheirTextRules) {
    struct Case {
        const char* expression;
        const char* text;
    };
    // With a = 7, a/0 is 7 / 0.00000001 = 700000000, which fits an int and prints without a
    // decimal point. a<<29 is 3758096384, and less 4294967296 that is -536870912. a+2147483647
    // exceeds the int range by 7 and therefore ends in ".0".
    const Case cases[] = {
        {"a*2", "14"},                                    // integral doubles are ints
        {"a/2", "3.5"},
        {"a/0", "700000000"},                             // divisors near 0 count as 1e-8
        {"a<<29", "-536870912"},                          // 32-bit wrap-around
        {"a+2147483647", "2147483654.0"},                 // beyond the int range: a double
        {"a/700000000000", "0.00000000001"},              // tiny results print 20 decimals
        {"a+\"x\"", "7x"},
        {"a==\"7\"", "1"},
    };
    for (const Case& c : cases) {
        wzparser parser;
        wzvariablelist own;
        own.create("a")->value.setNumber(7);
        ASSERT_TRUE(parser.parse(c.expression)) << c.expression;
        ASSERT_TRUE(parser.run(own, nullptr)) << c.expression;
        EXPECT_EQ(parser.result().text(), c.text) << c.expression;
    }
}

}  // namespace
