#include "core/Expression.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Evaluates `text` against a fixed set of variables; gives the result text, or the error
// name when parsing or evaluation failed.
class EvaluatorTable : public ::testing::Test {
protected:
    void SetUp() override {
        variables.setNumber("x", 3);
        variables.setNumber("a", 5);
        variables.setNumber("b", 2);
        variables.setString("neg", "-8");
        variables.setString("half", "1,5");
        variables.setString("hex", "0x10");
        variables.setString("t", "abc");
        variables.setString("sci", "1e3");
        variables.setDouble("d", 2);
    }
    std::string evaluate(const char* text) {
        Expression e;
        e.linkVariables(variables);
        e.set(text);
        if (e.message()) return e.message();
        e.evaluateDouble();
        if (e.message()) return e.message();
        return e.resultText();
    }
    Expression variables;
};

struct Case {
    const char* text;
    const char* expected;  // result text or error name
};

TEST_F(EvaluatorTable, OperatorsAndPrecedence) {
    const Case cases[] = {
        {"2+3*4", "14"},
        {"8-3-2", "3"},        // left grouping
        {"2==2!=0", "0"},      // "!=" binds tighter than "=="
        {"3<2<=1", "0"},       // "<=" binds tighter than "<"
        {"1+2<<1", "6"},
        {"1|2^3&1", "3"},
        {"1<2==1", "1"},
        {"(1+2)*3", "9"},
        {"a*(b+1)", "15"},
        {"3-5", "-2"},
        {"5/2", "2.5"},
        {"4/2", "2"},
        {"0.1*1", "0.10000000000000000555"},
        {"1/0", "100000000"},
        {"7%0", "0"},
        {"10%3", "1"},
        {"neg%3", "-2"},       // the sign follows the left operand
        {"6&3", "2"},
        {"6|3", "7"},
        {"6^3", "5"},
        {"1<<33", "2"},        // shift counts use their low 5 bits
        {"neg>>1", "-4"},      // arithmetic shift
        {"1&&0", "0"},
        {"2&&3", "1"},
        {"0||0", "0"},
        {"0||7", "1"},
        {"!0", "1"},
        {"!5", "0"},
        {"~0", "-1"},
        {"2>1", "1"},
        {"2>=2", "1"},
        {"2<1", "0"},
        {"2!=2", "0"},
        {"2.5>2", "1"},
        {"3000000000*1", "3000000000.0"},
        {"0xFFFFFFFF+0", "-1"},
        {"0x10&0xFF", "16"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;
}

TEST_F(EvaluatorTable, Functions) {
    const Case cases[] = {
        {"sum(1;2;3)", "6"},
        {"SUM(1;2;3)", "6"},
        {"SUM()", "0"},        // an empty argument counts as 0
        {"MIN(3;1;1)", "1"},
        {"MAX(1;3;2)", "3"},
        {"MAX(a;b)+1", "6"},
        {"SIN(0)", "0"},
        {"COS(0)", "1"},
        {"TAN(0)", "0"},
        {"ASIN(1)*2", "3.141592653589793116"},
        {"ACOS(1)", "0"},
        {"ATAN(1)*4", "3.141592653589793116"},
        {"ABS(neg)", "8"},
        {"ABS(0-2.5)", "2.5"},
        {"POW(2;10)", "1024"},
        {"2*SIN(0)+1", "1"},
        {"SINx", "SINx"},      // a function name without "(" is a plain name
        {"SIN(1;2)", "TOOMANYPARAMETERS"},
        {"POW(2)", "NOTENOUGHPARAMETERS"},
        {"SIN", "SIN"},
        {"SIN(1)5", "SYNTAXERROR"},  // an operand where the argument group should be
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;
}

TEST_F(EvaluatorTable, TextOperandsAndTheirFallBacks) {
    const Case cases[] = {
        {"\"ab\"+1", "ab1"},
        {"\"abc\"<\"abd\"", "1"},
        {"\"ab\"<\"abc\"", "1"},      // a proper prefix sorts first
        {"\"B\"<\"a\"", "1"},         // unsigned byte order
        {"5==\"5\"", "1"},            // compared as texts
        {"\"a\"*2", "0"},             // a text counts as the number it begins with
        {"t==\"abc\"", "1"},
        {"t+1", "abc1"},
        {"abc+1", "abc1"},            // a name without variable is its own text
        {"unknown", "unknown"},
        {"1,5+1", "2.5"},             // "," is a decimal separator
        {"half+1", "2.5"},
        {"hex+1", "17"},
        {"sci+1", "1e31"},            // "1e3" is neither int nor double: text
        {"d+1", "3"},                 // "2.0" reads as a double
        {"\"a b\"+1", "a b1"},        // blanks inside quotes survive
        {" 1 + 2 ", "3"},
        {"(1+1)+\"a\"", "2a"},          // a computed number in a text operation
        {"(0.5+0)+t", "0.5abc"},
        {"\"b\">(1+1)", "1"},           // "b" sorts after "2"
        {"(5/2)&3", "2"},
        {"(3000000000*1)|0", "-1294967296"},  // the 32-bit pattern, as the text reads
        {"ABS((0-2147483647)-1)", "-2147483648"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;
}

TEST_F(EvaluatorTable, MalformedTextsAndEdgeCases) {
    const Case cases[] = {
        {"-5", "NOTENOUGHPARAMETERS"},   // no unary minus
        {"x*-1", "NOTENOUGHPARAMETERS"},
        {"1e-5", "-4"},                  // the operand "1e" minus 5
        {"a;b", "IMPAIREDPARENTHESIS"},
        {")", "IMPAIREDPARENTHESIS"},
        {"1+2)", "IMPAIREDPARENTHESIS"},
        {"", ""},
        {"=x+1", "4"},
        {"==x+1", "4"},
        {"5(3)", "3"},
        {"(a;b)", "2"},
        {"()", ""},
        {"(a+b", "7"},                   // groups open at the end are closed there
        {"x+(a", "8"},
        {"SUM(1;(2", "3"},
    };
    for (const Case& c : cases) EXPECT_EQ(evaluate(c.text), c.expected) << c.text;
}

// Intermediate results behave exactly as their printed texts would.
TEST(Expression, ComputedNumbersReadAsTheirTexts) {
    Expression variables;
    variables.setString("t", "0.00000033333333333333");  // the text of 1/3000000
    Expression computed, fromText;
    computed.linkVariables(variables);
    fromText.linkVariables(variables);
    computed.set("(1/3000000)*3000000");
    fromText.set("t*3000000");
    EXPECT_EQ(computed.evaluateDouble(), fromText.evaluateDouble());
    EXPECT_EQ(computed.resultText(), fromText.resultText());
    EXPECT_NE(computed.resultText(), "1");
}

TEST(Expression, AnyOperandTextCanNameAVariable) {
    Expression e;
    e.set("2+1");
    EXPECT_EQ(e.evaluateNumber(), 3);
    e.setNumber("2", 5);
    EXPECT_EQ(e.evaluateNumber(), 6);
}

TEST(Expression, MissingTextAndFailedEvaluation) {
    Expression e;
    EXPECT_FALSE(e.set(nullptr));
    EXPECT_STREQ(e.message(), "Expression::set !s");
    EXPECT_EQ(e.evaluateDouble(), 0);

    Expression failing;
    ASSERT_TRUE(failing.set("x*-1"));
    EXPECT_EQ(failing.message(), nullptr);
    EXPECT_EQ(failing.evaluateNumber(), 0);
    EXPECT_STREQ(failing.message(), "NOTENOUGHPARAMETERS");
    EXPECT_TRUE(failing.takeErrorMessage("fallback"));

    Expression good;
    good.set("1+1");
    EXPECT_EQ(good.evaluateNumber(), 2);
    EXPECT_FALSE(good.takeErrorMessage("fallback"));
    EXPECT_EQ(good.message(), nullptr);
}

TEST(Expression, AGroupWithNothingInsideYieldsNothing) {
    Expression e;
    e.set("(");
    EXPECT_EQ(e.evaluateDouble(), 0);
    EXPECT_EQ(e.resultText(), "");
    EXPECT_EQ(e.message(), nullptr);
}

TEST(Expression, TypedSettersAndGetters) {
    Expression e;
    e.setDouble("d", 2);
    e.setNumber("n", 2);
    e.setDouble("f", 0.25);
    e.setDouble("z", -0.0);
    e.setString("frac", "2.9");
    e.setString("hex", "0x10");
    e.setString("empty", "");
    std::string text;
    e.getString("d", text);
    EXPECT_EQ(text, "2.0");
    e.getString("n", text);
    EXPECT_EQ(text, "2");
    e.getString("f", text);
    EXPECT_EQ(text, "0.25");
    e.getString("z", text);
    EXPECT_EQ(text, "0.0");

    int32_t number = -1;
    EXPECT_NE(e.getNumber("frac", number), nullptr);
    EXPECT_EQ(number, 2);
    EXPECT_NE(e.getNumber("hex", number), nullptr);
    EXPECT_EQ(number, 0);
    double value = -1;
    e.getDouble("hex", value);
    EXPECT_EQ(value, 0);
    e.getDouble("frac", value);
    EXPECT_DOUBLE_EQ(value, 2.9);
    bool truth = true;
    e.getBool("empty", truth);
    EXPECT_FALSE(truth);
    e.getBool("f", truth);
    EXPECT_TRUE(truth);

    text = "unchanged";
    EXPECT_EQ(e.getString("missing", text), nullptr);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(e.setNumber("", 1), nullptr);
    EXPECT_EQ(e.setNumber("  ", 1), nullptr);
}

TEST(Expression, VariablesByNameIndexAndCache) {
    Expression e;
    wzvariable* v = e.setNumber(" v ", 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->name, "v");
    EXPECT_EQ(e.findVariable("v"), v);
    EXPECT_EQ(e.findVariable("\tv"), v);
    EXPECT_EQ(e.findVariable("V"), nullptr);  // case-sensitive
    EXPECT_EQ(e.setString("other", "abc", v), v);  // the cached variable is written
    e.setNumber("w", 5);
    EXPECT_EQ(e.variableCount(), 2);
    std::string name, value;
    ASSERT_TRUE(e.getVariableAt(0, name, value));
    EXPECT_EQ(name, "v");
    EXPECT_EQ(value, "abc");
    EXPECT_FALSE(e.getVariableAt(2, name, value));
    EXPECT_FALSE(e.getVariableAt(-1, name, value));
}

TEST(Expression, LinkedVariablesOverrideOwnOnesAndAppearLater) {
    Expression shared;
    Expression e;
    e.linkVariables(shared);
    e.set("y+1");
    EXPECT_EQ(e.evaluateDouble(), 0);
    EXPECT_EQ(e.resultText(), "y1");  // no variable y yet
    e.setNumber("y", 2);
    EXPECT_EQ(e.evaluateDouble(), 3);
    shared.setNumber("y", 10);            // created later, and wins over the own y
    EXPECT_EQ(e.evaluateDouble(), 11);
    shared.setString("y", "a");
    EXPECT_EQ(e.evaluateNumber(), 0);
    EXPECT_EQ(e.resultText(), "a1");
}

TEST(Expression, BlanksOutsideQuotesAreDropped) {
    Expression e;
    e.set("  \"a  b\" + \" c\" ");
    e.evaluateDouble();
    EXPECT_EQ(e.resultText(), "a  b c");
}

TEST(Expression, TooDeepNestingIsRefusedNotACrash) {
    Expression e;
    std::string deep(5000, '(');
    deep += "1";
    ASSERT_TRUE(e.set(deep));
    e.evaluateDouble();
    EXPECT_STREQ(e.message(), "OUTOFMEMORY");

    Expression sum;
    std::string terms = "1";
    for (int i = 0; i < 100; ++i) terms += "+1";
    sum.set(terms);
    EXPECT_EQ(sum.evaluateNumber(), 101);
}

}  // namespace
