// The term model over a script's own variable list and the test's program-wide lists:
// constants, variables (script, "global_", "intern_"), expressions, arrays and shadows, the
// term list's find-and-create rules and the shared operand rules.

#include "scripting/StateMachineTerm.h"

#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermFile.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestStateMachineExtern.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// The terms get a null first argument and this fixture's own variable list, so a test can check
// both the value a term returns and what really landed in the list. Generated names are tested by
// prefix or by distance from another serial, not by an absolute number.
class Terms : public ::testing::Test {
protected:
    void SetUp() override { variables.setLogging(false); }

    double number(StateMachineTerm* term, double x = 0.0) { return term->getNumber(nullptr, &variables, x, ""); }
    std::string text(StateMachineTerm* term) { return term->getText(nullptr, &variables, 1); }
    double setNumber(StateMachineTerm* term, double x) { return term->setNumber(nullptr, &variables, x, ""); }
    // A missing variable fails here with its name. The start value of -1 keeps it apart from the
    // 0.0 that several tests expect of a freshly created variable.
    double scriptNumber(const std::string& name) {
        double value = -1;
        EXPECT_TRUE(variables.getDouble(name, value)) << name;
        return value;
    }
    // The number after "_<prefix>_" of a generated name.
    static int32_t serial(const std::string& name) { return std::stoi(name.substr(name.rfind('_') + 1)); }

    // Members are destroyed in reverse order, so the terms go first, while the variable list they
    // were created over and the services are still alive. Keep the term list last when adding
    // members.
    LogCapture log;
    // This object is not passed to a term, yet writes to "global_" names arrive in its lists and
    // its logName becomes the log file's path. It therefore has to exist before the first term is
    // made.
    TestStateMachineExtern services;
    ExpressionItemList variables;
    StateMachineTermList terms;
};

// Each operand is turned into a constant, read as text and as number, then written to and read
// again. The second read shows that the write left nothing behind.
TEST_F(Terms, ConstantsFromOperandTexts) {
    struct Case {
        QuotedString operand;
        bool isText;
        const char* text;
        // For a text this is its length: "a b" has three characters and so reads as 3. Only an
        // unquoted operand is read as a numeric value.
        double number;
    };
    // The quote mark can come from the second constructor argument or stand in the text itself;
    // both give the same constant. Numbers are kept in their decimal form, so "0x1F" reads back as
    // the text "31", "true" as "1", and the blank and tab after -2.5 are gone.
    const Case cases[] = {
        {QuotedString("abc", '\''), true, "abc", 3},
        {QuotedString("'abc'"), true, "abc", 3},
        {QuotedString("\"a b\""), true, "a b", 3},
        {QuotedString("log", '\''), true, "log", 3},
        {QuotedString("12"), false, "12", 12},
        {QuotedString("0x1F"), false, "31", 31},
        {QuotedString("true"), false, "1", 1},
        {QuotedString("-2.5 \t"), false, "-2.5", -2.5},
    };
    for (const Case& c : cases) {
        StateMachineTermImmediate* term = terms.makeImmediate(c.operand);
        ASSERT_NE(term, nullptr) << c.operand.text;
        // A result of 0 from rfind with start position 0 means that the name begins with the
        // prefix; nothing further along is searched.
        EXPECT_EQ(term->name().rfind(c.isText ? "_immS_" : "_immD_", 0), 0u) << term->name();
        EXPECT_EQ(text(term), c.text);
        EXPECT_EQ(number(term), c.number);
        EXPECT_EQ(term->describe(), term->name() + "/imm:" + c.text);
        // Writing to a constant changes nothing and answers the constant.
        EXPECT_EQ(setNumber(term, 99), c.number);
        EXPECT_EQ(number(term), c.number);
    }
    // Refused are a number with letters after it, an unquoted word, the empty operand, a quote
    // mark inside a quoted text and a hexadecimal prefix without digits. The null result leaves
    // the caller free to try the operand as something else, such as a variable.
    for (const char* notConstant : {"12abc", "abc", "", "'a'b'", "0x"})
        EXPECT_EQ(terms.makeImmediate(QuotedString(notConstant)), nullptr) << notConstant;
}

TEST_F(Terms, GeneratedNamesShareOneCounter) {
    StateMachineTermImmediate* first = terms.makeImmediate(QuotedString("1"));
    auto* a = terms.append(std::make_unique<StateMachineTermExpression>("", variables, "x+1"));
    auto* b = terms.append(std::make_unique<StateMachineTermExpression>("", variables, "x+1"));
    // Constants and expressions draw from one counter: if the constant ended in 5, the two
    // expressions end in 6 and 7. The check holds only while no other generated name is taken
    // between these lines. Two expressions with equal text still get separate names.
    EXPECT_EQ(a->name(), "_exp(x+1)_" + std::to_string(serial(first->name()) + 1));
    EXPECT_EQ(b->name(), "_exp(x+1)_" + std::to_string(serial(first->name()) + 2));
    // A name that is already given comes back unchanged, without prefix or serial.
    EXPECT_EQ(StateMachineStatics::makeTermName("given", "_immS"), "given");
}

// One variable is taken through a number, a text and an assigned integer, because its type follows
// the last write and is not fixed when it is created.
TEST_F(Terms, ScriptVariablesAreCreatedOnFirstUse) {
    StateMachineTerm* v = terms.findOrCreateVariable(QuotedString("v"), variables);
    ASSERT_NE(dynamic_cast<StateMachineTermVariable*>(v), nullptr);
    EXPECT_EQ(terms.findOrCreateVariable(QuotedString("V"), variables), v);  // names ignore case
    EXPECT_EQ(number(v), 0.0);
    EXPECT_EQ(scriptNumber("v"), 0.0);

    EXPECT_EQ(setNumber(v, 2.5), 2.5);
    EXPECT_EQ(scriptNumber("v"), 2.5);
    v->refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(v->describe(), "v/var:D:2.5");

    v->setText(nullptr, &variables, "hello");
    EXPECT_EQ(text(v), "hello");
    v->refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(v->describe(), "v/var:S:hello");

    // The true flag makes this an integer result, which is why the description below reads I:7 and
    // not D:7.
    ExpressionResult seven;
    seven.setNumber(7, true);
    v->assignFrom(nullptr, &variables, seven);
    EXPECT_EQ(number(v), 7.0);
    v->refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(v->describe(), "v/var:I:7");

    // A quoted or empty name is a literal: it never names a variable.
    EXPECT_EQ(terms.findOrCreateVariable(QuotedString("v", '"'), variables), nullptr);
    EXPECT_EQ(terms.findOrCreateVariable(QuotedString(""), variables), nullptr);
}

TEST_F(Terms, ATextMarkedVariableComesBackAsText) {
    auto* t = terms.append(std::make_unique<StateMachineTermVariable>("t", variables));
    // The mark and the type of the term's own value are both set before the write, so the term
    // already counts as text when "abc" arrives.
    t->setTextMark(true);
    t->value().type = ExpressionResult::kText;
    t->setText(nullptr, &variables, "abc");
    EXPECT_EQ(t->value().text(), "abc");  // the own text follows the writes
    // Reading a missing marked variable creates it from the own text, not as a number.
    ExpressionItemList other;
    // This second list is empty, so "t" is missing in it although the term was created over the
    // fixture's list.
    other.setLogging(false);
    // The returned number is dropped on purpose. What counts is the side effect: the read has to
    // create "t" in the other list, and as the text "abc".
    t->getNumber(nullptr, &other, 0, "");
    std::string created;
    EXPECT_TRUE(other.getString("t", created));
    EXPECT_EQ(created, "abc");
}

TEST_F(Terms, PrefixedNamesReachTheProgramWideLists) {
    // The values are put directly into the program-wide lists under their bare names; the scripts'
    // prefix is not part of the stored name.
    services.global.setNumber("speed", 3);
    services.intern.setNumber("limit", 42);

    auto* speed = terms.append(std::make_unique<StateMachineTermVariable>("global_speed", variables));
    EXPECT_EQ(speed->linkedName(), "speed");
    EXPECT_EQ(number(speed), 3.0);
    EXPECT_EQ(setNumber(speed, 5), 5.0);
    double value = 0;
    EXPECT_TRUE(services.global.getDouble("speed", value));
    EXPECT_EQ(value, 5.0);
    // The script's own expressions see the program-wide value through the mirror.
    int32_t item = variables.addStatement("global_speed + 1");
    // The global was written as 5 through the term just before, so 5 + 1 gives 6. A mirror still
    // holding the first value, 3, would give 4.
    EXPECT_EQ(variables.evaluateDouble(item, 0, false), 6.0);

    // Internal variables are read-only for scripts.
    auto* limit = terms.append(std::make_unique<StateMachineTermVariable>("intern_limit", variables));
    EXPECT_EQ(number(limit), 42.0);
    // A refused write to an internal variable answers 0.0, not the 42 it holds. A constant differs
    // here: it answers its own value.
    EXPECT_EQ(setNumber(limit, 5), 0.0);
    limit->setText(nullptr, &variables, "x");
    ExpressionResult five;
    five.setNumber(5, true);
    limit->assignFrom(nullptr, &variables, five);
    // One look at the list covers the three refused ways of writing above: as number, as text and
    // as assigned result.
    EXPECT_TRUE(services.intern.getDouble("limit", value));
    EXPECT_EQ(value, 42.0);

    // The prefixes are case-sensitive: this one is a plain script variable.
    auto* plain = terms.append(std::make_unique<StateMachineTermVariable>("Global_speed", variables));
    // Without a linked list the term works on the script's own variables. The 9 written next must
    // therefore leave the global "speed" at 5.
    EXPECT_EQ(plain->linkedList(), nullptr);
    setNumber(plain, 9);
    EXPECT_TRUE(services.global.getDouble("speed", value));
    EXPECT_EQ(value, 5.0);
}

TEST_F(Terms, ExpressionsEvaluateWithTheirInput) {
    variables.setNumber("a", 4);
    // The x in the text stands for the number handed in with the call, not for a script variable:
    // with a = 4 and x = 1 the result is 4 * 2 + 1 = 9.
    auto* twice = terms.append(std::make_unique<StateMachineTermExpression>("", variables, "a * 2 + x"));
    EXPECT_EQ(number(twice, 1.0), 9.0);
    EXPECT_EQ(text(twice), "9");
    variables.setNumber("a", 5);
    // A refresh evaluates with its own input and keeps the result in the term's value: 5 * 2 + 0.5
    // = 10.5. The new value of a is picked up without making the term again.
    twice->refresh(nullptr, &variables, 0.5, "");
    EXPECT_EQ(twice->value().number(), 10.5);

    // An assigning item sets its variable.
    auto* assign = terms.append(std::make_unique<StateMachineTermExpression>("named", variables, "y = a + 1"));
    EXPECT_EQ(assign->name(), "named");
    EXPECT_EQ(number(assign), 6.0);
    EXPECT_EQ(scriptNumber("y"), 6.0);

    // An undefined name is created by the expression list, never an error.
    auto* undefined = terms.append(std::make_unique<StateMachineTermExpression>("", variables, "fresh + 2"));
    // The number itself is left unchecked; the call is there to make the evaluation happen, so
    // that an error would have been recorded by the next line.
    number(undefined);
    EXPECT_EQ(undefined->error(), "");

    // An evaluation error is the term's first error.
    auto* failing = terms.append(std::make_unique<StateMachineTermExpression>("", variables, "1 +"));
    // The list accepts this incomplete text and gives it an index, so the failure appears only
    // when it is evaluated. The ")" further down is refused at once and keeps index -1.
    ASSERT_GE(failing->itemIndex(), 0);
    number(failing);
    const std::string first = failing->error();
    EXPECT_NE(first, "");
    variables.setNumber("a", 1);
    number(failing);
    EXPECT_EQ(failing->error(), first);

    // A text the list refuses reads 0.0 and the empty text and never evaluates.
    auto* broken = terms.append(std::make_unique<StateMachineTermExpression>("", variables, ")"));
    EXPECT_EQ(broken->itemIndex(), -1);
    // The input of 5 is passed to show that it does not leak through: a term without an item
    // answers 0.0 whatever x is.
    EXPECT_EQ(number(broken, 5), 0.0);
    EXPECT_EQ(text(broken), "");
}

TEST_F(Terms, FindingLogMakesTheLogFileTermOnce) {
    // The name has to be set before the first find, because that call opens the file and takes its
    // path from here.
    services.logName = "app.log";
    StateMachineTerm* log1 = terms.find(QuotedString("LOG"), variables);
    auto* file = dynamic_cast<StateMachineTermFile*>(log1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->name(), "LOG");
    EXPECT_TRUE(file->isOpen());
    EXPECT_EQ(file->mode(), "FORAPPEND");
    EXPECT_EQ(file->path(), "app.log");
    EXPECT_EQ(scriptNumber("LOG"), 1.0);
    // The second lookup differs in case and still gives the same term. A second term would show in
    // the size check below and would mean opening the log file twice.
    EXPECT_EQ(terms.find(QuotedString("log"), variables), log1);
    EXPECT_EQ(terms.size(), 1u);
    // A quoted log is a text, never the log file.
    EXPECT_EQ(terms.find(QuotedString("log", '\''), variables), nullptr);
    EXPECT_EQ(terms.findOrCreateVariable(QuotedString("log", '\''), variables), nullptr);
    // The first of several terms with one name wins.
    auto* first = terms.append(std::make_unique<StateMachineTermVariable>("dup", variables));
    // append() accepts a name that is already there, ignoring case or not, so uniqueness comes
    // from the find-and-create methods and not from the list itself.
    terms.append(std::make_unique<StateMachineTermVariable>("DUP", variables));
    EXPECT_EQ(terms.findByName("Dup"), first);
}

TEST_F(Terms, ArrayElementsAreKeyedByTheIndexText) {
    // One call builds the access term, the map for "a" and the term for the index. Later accesses
    // to "a" must find that same map, or each would see its own elements.
    StateMachineTermIndexedVariable* a1 = terms.makeIndexedVariable(QuotedString("a[1]"), variables);
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->name().rfind("_idxV_", 0), 0u);
    StateMachineTermValueMap* map = a1->map();
    EXPECT_EQ(map->name(), "a");
    EXPECT_EQ(scriptNumber("a"), 0.0);  // the map's own variable
    EXPECT_EQ(setNumber(a1, 5), 5.0);
    EXPECT_EQ(number(a1), 5.0);

    StateMachineTermIndexedVariable* a2 = terms.makeIndexedVariable(QuotedString("a[2]"), variables);
    EXPECT_EQ(a2->map(), map);  // the same array
    EXPECT_EQ(number(a2), 0.0);  // absent: keeps its initial 0

    // A variable holding 1 gives the key "1"; a text with a leading blank another key.
    variables.setNumber("i", 1);
    // This puts a term for "i" into the list; the last check of the test looks it up by name.
    terms.findOrCreateVariable(QuotedString("i"), variables);
    StateMachineTermIndexedVariable* ai = terms.makeIndexedVariable(QuotedString("a[i]"), variables);
    EXPECT_EQ(number(ai), 5.0);
    // The quotes inside the brackets make the index a text, so its blank is kept and the key is "
    // 1". A write to it must leave the element "1" at 5.
    StateMachineTermIndexedVariable* blank = terms.makeIndexedVariable(QuotedString("a[' 1']"), variables);
    EXPECT_EQ(number(blank), 0.0);
    blank->setText(nullptr, &variables, "one");
    EXPECT_EQ(text(blank), "one");
    EXPECT_EQ(number(a1), 5.0);
    ExpressionResult element;
    EXPECT_TRUE(map->get(" 1", element));
    EXPECT_EQ(element.text(), "one");

    // An index that is an expression is evaluated at every access.
    StateMachineTermIndexedVariable* next = terms.makeIndexedVariable(QuotedString("a[i+1]"), variables);
    // With i = 1 the index evaluates to 2, and nothing has been written to that element yet. The
    // write below then lands under the key "2".
    EXPECT_EQ(number(next), 0.0);
    setNumber(next, 7.5);
    EXPECT_TRUE(map->get("2", element));
    EXPECT_EQ(element.number(), 7.5);
    // The key " 1" is also in the map at this point. It does not stop the map from counting as
    // numeric, and the bounds stay 1 and 2.
    EXPECT_TRUE(map->hasNumericKeys());
    EXPECT_EQ(map->lowestKey(), 1);
    EXPECT_EQ(map->highestKey(), 2);
    // The three keys are "1", " 1" and "2": a[1] and a[i] share the first, a[2] and a[i+1] the
    // last.
    EXPECT_EQ(map->describe(), "a/map:3");
    EXPECT_EQ(next->describe(), next->name() + "/map:a/map:3/index:" + next->indexTerm()->describe());

    // A value map used as a plain operand reads as the base does.
    EXPECT_EQ(number(map), 0.0);
    EXPECT_EQ(text(map), "");
    EXPECT_TRUE(isArrayTerm(map));
    EXPECT_TRUE(isArrayTerm(next));
    EXPECT_FALSE(isArrayTerm(terms.findByName("i")));
}

TEST_F(Terms, ReplyWordsFillConsecutiveKeys) {
    StateMachineTermValueMap map("m");
    const int32_t words[] = {7, -1, 65535};
    // The arguments are the words, their count and the first key, so the words land under 10, 11
    // and 12, and 13 stays absent. They are stored as signed integers, which keeps -1 as -1.
    map.fillNumbers(words, 3, 10);
    EXPECT_EQ(map.describe(), "m/map:3");
    EXPECT_EQ(map.lowestKey(), 10);
    EXPECT_EQ(map.highestKey(), 12);
    ExpressionResult value;
    ASSERT_TRUE(map.get("11", value));
    EXPECT_EQ(value.type, ExpressionResult::kInt);
    EXPECT_EQ(value.intValue, -1);
    EXPECT_FALSE(map.get("13", value));
    // Keys past the 32-bit range wrap instead of overflowing.
    map.fillNumbers(words, 2, 2147483647);
    // Two words starting at 2147483647 use that key and the one after it, which wraps to
    // -2147483648.
    EXPECT_TRUE(map.get("-2147483648", value));
}

TEST_F(Terms, AnInvalidAccessIgnoresWritesAndReadsNothing) {
    // An access without map and index stands for one that could not be built. Each call has to
    // answer a neutral value, and describe() shows a marker instead of following the null
    // pointers.
    StateMachineTermIndexedVariable access("broken", nullptr, nullptr);
    EXPECT_EQ(access.describe(), "broken!isValid()");
    EXPECT_EQ(access.setNumber(nullptr, &variables, 5, ""), 0.0);
    EXPECT_EQ(access.getNumber(nullptr, &variables, 0, ""), 0.0);
    EXPECT_EQ(access.getText(nullptr, &variables, 1), "");
    // With no shadow to take a name from, only the suffix "_shadowed" is left.
    StateMachineTermShadowed shadow(nullptr, nullptr);
    EXPECT_EQ(shadow.describe(), "_shadowed!isValid()");
}

TEST_F(Terms, ShadowsCarryElementsThroughExpressions) {
    // a[i] += 2 with i = 3: the element is loaded into the shadow, the expression runs on the
    // plain variable, the sum is written back.
    variables.setNumber("i", 3);
    std::string error;
    std::unique_ptr<StateMachineTermShadowed> target = terms.makeShadowed("a", "i", variables, error);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(error, "");
    // The plain variable carries the generated name of the array access, so a statement can use it
    // like any ordinary variable name.
    const std::string plain = target->source()->name();
    EXPECT_EQ(target->name(), plain + "_shadowed");
    EXPECT_EQ(target->shadow()->name(), plain);
    target->source()->setNumber(nullptr, &variables, 40, "");

    // The order is fixed: refresh copies the element into the plain variable, the statement
    // changes that variable, and assignFrom copies it back. Without the refresh the sum would not
    // start from the element's 40.
    target->refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(scriptNumber(plain), 40.0);
    int32_t item = variables.addStatement(plain + " += 2");
    variables.evaluateDouble(item, 0, true);
    // The result passed in is empty, and yet 42 arrives in the array: the value written back is
    // taken from the plain variable.
    target->assignFrom(nullptr, &variables, ExpressionResult());
    ExpressionResult element;
    ASSERT_TRUE(target->source()->map()->get("3", element));
    EXPECT_EQ(element.number(), 42.0);
    EXPECT_EQ(target->describe(), target->name() + "/get:" + target->source()->describe() + "/set:" +
                                      target->shadow()->describe());

    // An empty array name gives no object and fills the error text, which the successful call
    // above had left empty.
    EXPECT_EQ(terms.makeShadowed("", "1", variables, error), nullptr);
    EXPECT_EQ(error, "bad indexed variable: var= index=1");
}

TEST_F(Terms, IndexedNamesAndOperandPredicates) {
    struct Case {
        QuotedString text;
        bool indexed;
        const char* name;
        const char* index;
    };
    // The text counts as indexed only if the bracket opened first is closed by the very last
    // character. "a[b[1]]" splits into a and b[1], while "m[0] + m[1]" also ends in a bracket but
    // closes its first one early. An empty index is accepted, a trailing blank or a quoted text is
    // not.
    const Case cases[] = {
        {QuotedString("a[1]"), true, "a", "1"},        {QuotedString("ab[i+1]"), true, "ab", "i+1"},
        {QuotedString("a[b[1]]"), true, "a", "b[1]"},  {QuotedString("a[]"), true, "a", ""},
        {QuotedString("[1]"), false, "", ""},          {QuotedString("a[1] "), false, "", ""},
        {QuotedString("a[1]", '\''), false, "", ""},   {QuotedString("a"), false, "", ""},
        {QuotedString("m[0] + m[1]"), false, "", ""},  {QuotedString("a[b[1]] + c[2]"), false, "", ""},
    };
    for (const Case& c : cases) {
        std::string name, index;
        EXPECT_EQ(splitIndexedName(c.text, name, index), c.indexed) << c.text.text;
        if (c.indexed) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(index, c.index);
        }
    }
    // Unlike the split, this test needs no closing bracket; a quoted text still does not count.
    EXPECT_TRUE(hasBracket(QuotedString("x[")));
    EXPECT_FALSE(hasBracket(QuotedString("x[", '"')));
    EXPECT_TRUE(isHexNumberText("0x1F"));
    EXPECT_FALSE(isHexNumberText("0x1G"));
    EXPECT_FALSE(isHexNumberText("0x"));
}

TEST_F(Terms, OperandRulesOfStatements) {
    std::string first;
    // The third argument is handed back, so a caller can record an error and return a value in one
    // statement. An empty error text is not an error and leaves the place free for the first real
    // one.
    EXPECT_EQ(setFirstError(first, "", 3), 3);
    EXPECT_EQ(first, "");
    setFirstError(first, "one");
    setFirstError(first, "two");
    EXPECT_EQ(first, "one");

    StateMachineTerm* lhs = terms.findOrCreateVariable(QuotedString("y"), variables);
    StateMachineTermImmediate* text = terms.makeImmediate(QuotedString("'hi'"));
    StateMachineTermImmediate* four = terms.makeImmediate(QuotedString("4"));
    std::string statementText;
    // Without a term the given number passes through unchanged; with one, as in the next line, the
    // term's value replaces it and its text is written to the last argument.
    EXPECT_EQ(readOperand(nullptr, nullptr, &variables, 1.5, statementText), 1.5);
    EXPECT_EQ(readOperand(four, nullptr, &variables, 0, statementText), 4.0);
    EXPECT_EQ(statementText, "4");

    EXPECT_EQ(assignResult(nullptr, nullptr, &variables, 2, nullptr, ""), 2.0);
    EXPECT_EQ(assignResult(lhs, nullptr, &variables, 2, nullptr, ""), 2.0);
    EXPECT_EQ(scriptNumber("y"), 2.0);
    // The source term takes precedence over the number 9: y receives the text "hi" and the call
    // answers its length, 2.
    EXPECT_EQ(assignResult(lhs, nullptr, &variables, 9, text, ""), 2.0);  // the text's length
    std::string y;
    variables.getString("y", y);
    EXPECT_EQ(y, "hi");

    // A term keeps its first error.
    EXPECT_EQ(lhs->setError("first", 7), 7.0);
    lhs->setError("second");
    EXPECT_EQ(lhs->error(), "first");
}

TEST_F(Terms, NumbersForIntegersAndRegistersSaturate) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(scriptNumberToInt(2.9), 2);
    EXPECT_EQ(scriptNumberToInt(-2.9), -2);
    EXPECT_EQ(scriptNumberToInt(1e30), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    EXPECT_EQ(scriptNumberToInt(-1e30), -2147483647 - 1);
    EXPECT_EQ(scriptNumberToInt(nan), 0);
    EXPECT_EQ(scriptNumberToRegisterWord(2.7), 2u);
    // A register word takes signed and unsigned notation alike: -1 and 4294967295 both give
    // 0xffffffff. Beyond that range the value stops at the nearest end, 0x80000000 below and
    // 0xffffffff above, and not-a-number gives 0.
    EXPECT_EQ(scriptNumberToRegisterWord(-1), 0xffffffffu);
    EXPECT_EQ(scriptNumberToRegisterWord(4294967295.0), 0xffffffffu);
    EXPECT_EQ(scriptNumberToRegisterWord(1e30), 0xffffffffu);
    EXPECT_EQ(scriptNumberToRegisterWord(-1e30), 0x80000000u);
    EXPECT_EQ(scriptNumberToRegisterWord(nan), 0u);
    EXPECT_EQ(scriptNumberToRegisterWord(-std::numeric_limits<double>::infinity()), 0x80000000u);
}

}  // namespace
