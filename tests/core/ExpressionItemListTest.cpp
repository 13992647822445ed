/*
 * Pins down how assignment statements are split, evaluated and stored in shared variables. Most
 * tests add a statement to an ExpressionItemList, evaluate the returned index with an input x, and
 * then compare three things: the returned number, the shared variable's text and the item's call
 * counters. The fixture also collects log lines, since several rules show only there. The last two
 * tests check the formatting of variables and the result record without a list.
 */
#include "core/ExpressionItemList.h"
#include "core/LogFile.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

// Global because the log callback is a plain function without a pointer to the fixture; SetUp
// empties it so that one test's lines don't reach the next.
std::vector<std::string> logLines;
void collect(const char* line, int32_t) { logLines.push_back(line); }

class ItemList : public ::testing::Test {
protected:
    void SetUp() override {
        logLines.clear();
        getLogFile().setLineCallback(collect, 0);
    }
    // The log file outlives the fixture, so the callback is detached; otherwise later tests would
    // go on filling logLines.
    void TearDown() override { getLogFile().setLineCallback(nullptr, 0); }

    // Starts from a marker, so a variable with an empty text can be told from a read that wrote
    // nothing.
    std::string shared(const char* name) {
        std::string text = "<none>";
        list.getString(name, text);
        return text;
    }

    ExpressionItemList list;
};

// Operators are split off whole, so "a&&=b" must not come out as "&=" with the name "a&". Blanks
// around the name go, but those behind the operator stay in the expression: "count += 1" gives
// "count" and " 1". Comparisons and an empty right side are no assignments.
TEST(ParseAssignment, SplitsNameOperatorAndExpression) {
    struct Case {
        const char* statement;
        int32_t kind;
        const char* name;
        const char* expression;
    };
    const Case cases[] = {
        {"y = x*2", kAssign, "y", " x*2"},
        {"count += 1", kAssignAdd, "count", " 1"},
        {"a-=b", kAssignSub, "a", "b"},
        {"a*=b", kAssignMul, "a", "b"},
        {"a/=b", kAssignDiv, "a", "b"},
        {"a%=b", kAssignMod, "a", "b"},
        {"a&=b", kAssignAnd, "a", "b"},
        {"a|=b", kAssignOr, "a", "b"},
        {"a^=b", kAssignXor, "a", "b"},
        {"a&&=b", kAssignLogAnd, "a", "b"},
        {"flag ||= x", kAssignLogOr, "flag", " x"},
        {"my_var2=3", kAssign, "my_var2", "3"},
        {"a == b", kAssignNone, "", ""},
        {"x=", kAssignNone, "", ""},      // nothing behind the "="
        {"a+=", kAssignNone, "", ""},
        {"a <= b", kAssignNone, "", ""},
        {"abc", kAssignNone, "", ""},
        {"", kAssignNone, "", ""},
    };
    for (const Case& c : cases) {
        // The "?" start values prove that a refused statement really clears the name; the
        // expression is left unchecked in that case.
        std::string name = "?", expression = "?";
        EXPECT_EQ(parseAssignment(c.statement, name, expression), c.kind) << c.statement;
        EXPECT_EQ(name, c.name) << c.statement;
        if (c.kind != kAssignNone) {
            EXPECT_EQ(expression, c.expression) << c.statement;
        }
    }
}

// Follows one item through its life. Adding it creates the target, evaluating with true stores the
// result, and evaluating with false only updates the item's own record. So after x = 3 and then x
// = 1.25, the variable still holds 6 while the item reports 2.5.
TEST_F(ItemList, AssignmentEvaluatesWithInputX) {
    int32_t y = list.addStatementWithSource("y = x*2", "settings variable=");
    ASSERT_EQ(y, 0);
    EXPECT_EQ(shared("y"), "0");  // created with 0
    EXPECT_TRUE(list.isItemUsable(y, true));
    EXPECT_FALSE(list.isItemUsable(y, false));  // it uses x
    EXPECT_EQ(list.evaluateDouble(y, 3, true), 6);
    EXPECT_EQ(shared("y"), "6");
    EXPECT_EQ(list.evaluateDouble(y, 1.25, false), 2.5);
    EXPECT_EQ(shared("y"), "6");  // not assigned
    EXPECT_EQ(list.resultText(y), "2.5");
    EXPECT_EQ(list.statementText(y), "y= x*2");
    // The listing counts from 01 although the item's index is 0.
    EXPECT_EQ(list.itemText(y), "01: y= x*2  x:1.250000  res:2.500000");
    EXPECT_EQ(logLines.at(0), "INFO  addExpression name(y) expression( x*2)");

    ExpressionItemInfo info = list.getItemInfo(y);
    ASSERT_EQ(info.texts.size(), 6u);
    EXPECT_EQ(info.texts[0], "settings variable=");
    EXPECT_EQ(info.texts[1], "y=");
    EXPECT_EQ(info.texts[2], " x*2");
    EXPECT_EQ(info.texts[3], "1.25");
    EXPECT_EQ(info.texts[4], "2.5");
    // Calls, then real evaluations. Both evaluateDouble calls above ran the expression, hence "2
    // 2"; the tests below use this pair to detect skipped work.
    EXPECT_EQ(info.texts[5], "2 2");
    EXPECT_TRUE(list.getItemInfo(7).texts.empty());
}

TEST_F(ItemList, EvaluateNumberAndBool) {
    int32_t half = list.addStatement("h = x/2");
    // 7/2 is returned and stored as the integer 3, not 3.5.
    EXPECT_EQ(list.evaluateNumber(half, 7, true), 3);
    EXPECT_EQ(shared("h"), "3");
    int32_t test = list.addStatement("x > 2");
    ExpressionResult out;
    EXPECT_TRUE(list.evaluateBool(test, 5, false, &out));
    EXPECT_EQ(out.type, ExpressionResult::kInt);
    EXPECT_EQ(out.intValue, 1);
    EXPECT_FALSE(list.evaluateBool(test, 1, false));
    // Reports the latest evaluation, here the one with x = 1, not the earlier true one.
    EXPECT_FALSE(list.isResultTrue(test));
}

// Once a shared variable named x exists, its value replaces the input: 10+1 gives 11 although 3 is
// passed.
TEST_F(ItemList, SharedXOverridesTheInput) {
    int32_t item = list.addStatement("x+1");
    EXPECT_EQ(list.evaluateDouble(item, 3, false), 4);
    list.setNumber("x", 10);
    EXPECT_EQ(list.evaluateDouble(item, 3, false), 11);
}

// The target isn't set beforehand: it starts at 0, so three calls count to 3.
TEST_F(ItemList, CompoundAssignmentCounts) {
    int32_t count = list.addStatement("count += 1");
    for (int i = 0; i < 3; ++i) list.evaluateDouble(count, 0, true);
    EXPECT_EQ(shared("count"), "3");
}

TEST_F(ItemList, AssignmentKinds) {
    struct Case {
        const char* op;
        const char* target;  // after 12 op 5
    };
    const Case cases[] = {
        {"=", "5"},  {"+=", "17"}, {"-=", "7"}, {"*=", "60"}, {"/=", "2.39999999999999991118"},
        {"%=", "2"}, {"&=", "4"},  {"|=", "13"}, {"^=", "9"}, {"&&=", "1"},
    };  // "||=" with a true target does not evaluate: see LogicalAssignmentsShortCut
    for (const Case& c : cases) {
        // A new list for each operator, so that each starts from 12 and not from the previous
        // result.
        ExpressionItemList fresh;
        fresh.setLogging(false);
        fresh.setNumber("t", 12);
        int32_t item = fresh.addStatement(std::string("t ") + c.op + " 5");
        ExpressionResult out;
        // The call returns the right side, 5, not the combined value; that must be read from the
        // target. For "+=" the call gives 5 while t holds 17.
        EXPECT_EQ(fresh.evaluateDouble(item, 0, true, &out), 5) << c.op;
        std::string text;
        fresh.getString("t", text);
        EXPECT_EQ(text, c.target) << c.op;
        if (std::string(c.op) != "=") {
            EXPECT_EQ(out.type, ExpressionResult::kDouble) << c.op;
        }
    }
}

TEST_F(ItemList, CompoundAssignmentEdgeValues) {
    list.setNumber("t", 12);
    // Zero divisors have fixed outcomes instead of errors: division stores 0, while the remainder
    // leaves the target as it was.
    list.evaluateDouble(list.addStatement("t /= 0"), 0, true);
    EXPECT_EQ(shared("t"), "0");
    list.setNumber("m", 12);
    list.evaluateDouble(list.addStatement("m %= 0"), 0, true);
    EXPECT_EQ(shared("m"), "12");
    list.setNumber("bits", -1);
    // The mask works on 32 bits and the result is read as signed: 0xFFFF0000 is -65536.
    list.evaluateDouble(list.addStatement("bits &= 0xFFFF0000"), 0, true);
    EXPECT_EQ(shared("bits"), "-65536");
    list.setNumber("n", 7);
    // Returns the right side, 2, again; the integer evaluation also cuts the stored 3.5 to 3.
    EXPECT_EQ(list.evaluateNumber(list.addStatement("n /= 2"), 0, true), 2);
    EXPECT_EQ(shared("n"), "3");  // cut to int
}

// When the target already decides the outcome, the right side is not run and the target's value is
// returned: 1 for a true "||=", 0 for a false "&&=". Otherwise the right side's own value is
// returned, while the target takes only 0 or 1: with flag 0 and x = 2 the call gives 2 and flag
// becomes 1.
TEST_F(ItemList, LogicalAssignmentsShortCut) {
    list.setNumber("flag", 1);
    int32_t orItem = list.addStatement("flag ||= x");
    EXPECT_EQ(list.evaluateDouble(orItem, 0, true), 1);
    EXPECT_EQ(list.getItemInfo(orItem).texts[5], "1 0");  // called, not evaluated
    list.setNumber("flag", 0);
    EXPECT_EQ(list.evaluateDouble(orItem, 0, true), 0);
    EXPECT_EQ(shared("flag"), "0");
    EXPECT_EQ(list.evaluateDouble(orItem, 2, true), 2);
    EXPECT_EQ(shared("flag"), "1");

    list.setNumber("ok", 0);
    int32_t andItem = list.addStatement("ok &&= 1");
    EXPECT_EQ(list.evaluateDouble(andItem, 0, true), 0);
    EXPECT_EQ(list.getItemInfo(andItem).texts[5], "1 0");
}

// Statements that parseAssignment refuses are kept whole as plain expressions, even the incomplete
// "x=".
TEST_F(ItemList, BareExpressions) {
    int32_t compare = list.addStatement("a == b");
    EXPECT_EQ(list.statementText(compare), "a == b");
    EXPECT_EQ(list.getItemInfo(compare).texts[1], "");
    int32_t dangling = list.addStatement("x=");
    EXPECT_EQ(list.statementText(dangling), "x=");
    EXPECT_EQ(list.variableCount(), 0);  // neither created a variable
}

TEST_F(ItemList, SyntaxErrorIsRefusedAndLeavesTheLockFree) {
    EXPECT_EQ(list.addStatement("v = a;b"), -1);
    ASSERT_FALSE(logLines.empty());
    EXPECT_EQ(logLines.back(), "ERROR expression error(IMPAIREDPARENTHESIS), var(v) expression( a;b)");
    EXPECT_EQ(list.itemCount(), 0);
    // A refused statement's index can be passed on: evaluating -1 gives 0.
    EXPECT_EQ(list.evaluateDouble(-1, 1, true), 0);
    bool locked = false;
    // Tried from a second thread because the adding thread can't tell: if it still held a
    // recursive lock, its own try_lock would succeed anyway.
    std::thread other([&] {
        locked = list.try_lock();
        if (locked) list.unlock();
    });
    other.join();
    EXPECT_TRUE(locked);
}

// "x*-1" passes the check made when it is added and fails only when it runs. The first failure
// logs an error, keeps the target at 7 and disables the item; the second call returns 0 at once,
// without a log line or a change to the counters, which stay at "1 1".
TEST_F(ItemList, FailedEvaluationAssignsNothingAndDisablesTheItem) {
    list.setNumber("v", 7);
    int32_t item = list.addStatement("v = x*-1");
    ASSERT_GE(item, 0);
    EXPECT_EQ(list.evaluateDouble(item, 2, true), 0);
    EXPECT_EQ(logLines.back(), "ERROR expression error(NOTENOUGHPARAMETERS), var(v) expression( x*-1)");
    EXPECT_EQ(shared("v"), "7");
    EXPECT_EQ(list.getErrorMsg(item), "NOTENOUGHPARAMETERS");
    size_t lines = logLines.size();
    EXPECT_EQ(list.evaluateDouble(item, 2, true), 0);
    EXPECT_EQ(logLines.size(), lines);  // logged once
    EXPECT_EQ(list.getItemInfo(item).texts[5], "1 1");
    EXPECT_FALSE(list.evaluateBool(item, 2, false));
}

// A lone x and an empty expression both hand the input back.
TEST_F(ItemList, IdentityAndConstantItems) {
    int32_t identity = list.addStatement("x");
    int32_t empty = list.addExpression("", "", kAssign);
    ExpressionResult out;
    EXPECT_EQ(list.evaluateDouble(identity, 4.5, false, &out), 4.5);
    EXPECT_EQ(out.type, ExpressionResult::kDouble);
    EXPECT_EQ(list.evaluateNumber(empty, 9, false), 9);
    EXPECT_FALSE(list.isItemUsable(identity, false));
    EXPECT_EQ(list.getItemInfo(identity).texts[5], "1 1");

    int32_t constant = list.addStatement("3*4");
    EXPECT_TRUE(list.isItemUsable(constant, false));
    // A constant is evaluated on the first call and its result reused: three calls, one
    // evaluation. An expression that wrongly counted as using x would lose this, which is why the
    // hexadecimal case checks the counters too.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(list.evaluateDouble(constant, i, false), 12);
    EXPECT_EQ(list.getItemInfo(constant).texts[5], "3 1");
    // Hexadecimal numbers name nothing and use no x.
    int32_t hex = list.addStatement("0xFF & 0x0F");
    EXPECT_TRUE(list.isItemUsable(hex, false));
    list.evaluateDouble(hex, 0, false);
    list.evaluateDouble(hex, 0, false);
    EXPECT_EQ(list.getItemInfo(hex).texts[5], "2 1");
}

TEST_F(ItemList, TextResults) {
    int32_t quoted = list.addStatement("s = \"ab\"");
    ExpressionResult out;
    // A text result has a number as well, its length: "ab" gives 2.
    EXPECT_EQ(list.evaluateDouble(quoted, 0, true, &out), 2);  // its length
    EXPECT_EQ(out.type, ExpressionResult::kText);
    EXPECT_EQ(out.text(), "ab");
    EXPECT_EQ(shared("s"), "ab");
    EXPECT_TRUE(list.isResultTrue(quoted));

    // The joined text "5abc" is typed by its leading number, yet the full text stays in the
    // record, so both 5 and "5abc" can be read.
    int32_t mixed = list.addStatement("m = \"5\" + \"abc\"");  // begins like a number
    list.evaluateDouble(mixed, 0, true, &out);
    EXPECT_EQ(out.type, ExpressionResult::kInt);
    EXPECT_EQ(out.intValue, 5);
    EXPECT_EQ(out.text(), "5abc");

    list.setString("log", "");
    int32_t append = list.addStatement("log += \"line\" + x");
    list.evaluateDouble(append, 1, true);
    list.evaluateDouble(append, 2, true);
    EXPECT_EQ(shared("log"), "line1line2");
}

// The limit is tested before appending, not after: 9998 characters still take the whole "bcd" and
// reach 10001, and the next append is ignored. A text can thus pass the limit by part of one
// piece.
TEST_F(ItemList, TextAppendStopsAtTenThousandCharacters) {
    list.setString("log", std::string(9998, 'a'));
    int32_t append = list.addStatement("log += \"bcd\"");
    list.evaluateDouble(append, 0, true);
    EXPECT_EQ(shared("log").size(), 10001u);
    list.evaluateDouble(append, 0, true);
    EXPECT_EQ(shared("log").size(), 10001u);
}

TEST_F(ItemList, ErrorMessagesByIndex) {
    list.addStatement("1");
    list.addStatement("2");
    list.addStatement("3");
    EXPECT_EQ(list.getErrorMsg(5), "getErrorMsg: n out of range");
    // An item without an error gives an empty text, unlike an index out of range.
    EXPECT_EQ(list.getErrorMsg(1), "");
    ExpressionResult out;
    EXPECT_FALSE(list.getResult(5, out));
    EXPECT_EQ(list.statementText(5), "");
}

// Variables set as text get their type when read: "2.5" is a double, "7" an int, "abc" a text with
// its length as number. A decimal comma is accepted and comes back as a point.
TEST_F(ItemList, SharedVariableReadersAndWriters) {
    ExpressionResult value;
    EXPECT_EQ(list.getValue("missing", value), nullptr);
    list.setString("f", "2.5");
    list.setString("i", "7");
    list.setString("c", "1,5");
    list.setString("t", "abc");
    list.setBool("b", true);
    list.getValue("f", value);
    EXPECT_EQ(value.type, ExpressionResult::kDouble);
    EXPECT_EQ(value.doubleValue, 2.5);
    list.getValue("i", value);
    EXPECT_EQ(value.type, ExpressionResult::kInt);
    EXPECT_EQ(value.intValue, 7);
    EXPECT_EQ(value.text(), "7");
    list.getValue("c", value);
    EXPECT_EQ(value.type, ExpressionResult::kDouble);
    EXPECT_EQ(value.doubleValue, 1.5);
    EXPECT_EQ(value.text(), "1.5");
    list.getValue("t", value);
    EXPECT_EQ(value.type, ExpressionResult::kText);
    EXPECT_EQ(value.intValue, 3);
    EXPECT_EQ(shared("b"), "1");

    std::string taken;
    // Reads and empties in one call; the variable itself remains, or shared() would give its
    // marker.
    EXPECT_NE(list.takeString("t", taken), nullptr);
    EXPECT_EQ(taken, "abc");
    EXPECT_EQ(shared("t"), "");

    ExpressionResult record;
    record.setDouble(2.5, true);
    list.setValue("r", record);
    EXPECT_EQ(shared("r"), "2.5");
    // With numeric set, a whole double keeps its decimal point, so 2 is stored as "2.0" and can be
    // told from an integer.
    record.numeric = true;
    record.setDouble(2, true);
    list.setValue("r", record);
    EXPECT_EQ(shared("r"), "2.0");
    // Passing false leaves the record's old text alone; the stored "4" shows that setValue takes
    // the number, not that text.
    record.setNumber(4, false);
    list.setValue("r", record);
    EXPECT_EQ(shared("r"), "4");
}

// The first set of a name logs "add", later ones "set". The last argument silences one call,
// setLogging(false) the whole list, including calls that ask for logging.
TEST_F(ItemList, StartUpSettersLogAddAndSet) {
    list.setSharedNumber("n", 5, true);
    list.setSharedNumber("n", 6, true);
    list.setSharedDouble("d", 2.5, true);
    list.setSharedString("s", "abc", true);
    list.setSharedNumber("quiet", 1, false);
    const std::vector<std::string> expected = {
        "INFO  addSharedNumber name(n) value(5)",
        "INFO  setSharedNumber name(n) value(6)",
        "INFO  addSharedDouble name(d) value(2.5)",
        "INFO  addSharedString name(s) value(abc)",
    };
    EXPECT_EQ(logLines, expected);
    list.setLogging(false);
    list.setSharedNumber("n", 7, true);
    list.addStatement("q = 1");
    EXPECT_EQ(logLines.size(), expected.size());
}

TEST_F(ItemList, LinkedVariablesMirrorTheirSource) {
    ExpressionItemList source;
    source.setLogging(false);
    EXPECT_EQ(list.linkVariable("g_speed", source, "speed"), nullptr);  // no such source variable
    source.setNumber("speed", 5);
    ASSERT_NE(list.linkVariable("g_speed", source, "speed"), nullptr);
    EXPECT_NE(list.findLinkedVariable("g_speed"), nullptr);
    // Links are found by their local name, not by the source's.
    EXPECT_EQ(list.findLinkedVariable("speed"), nullptr);

    int32_t twice = list.addStatement("g_speed*2");
    EXPECT_EQ(list.evaluateDouble(twice, 0, false), 10);  // copied in before evaluating
    source.setNumber("speed", 6);
    EXPECT_EQ(list.evaluateDouble(twice, 0, false), 12);

    std::string text;
    list.setNumber("g_speed", 9);  // writes go out to the source
    source.getString("speed", text);
    EXPECT_EQ(text, "9");
    list.evaluateDouble(list.addStatement("g_speed = 4"), 0, true);
    source.getString("speed", text);
    EXPECT_EQ(text, "4");
    // The source receives the combined 14, not the right side 10 that a compound assignment
    // returns.
    list.evaluateDouble(list.addStatement("g_speed += 10"), 0, true);
    source.getString("speed", text);
    EXPECT_EQ(text, "14");  // the combined value, as the target holds it
}

// Hexadecimal is added at 10 but not at 5, with four digits or, for 70000 and -1, eight. The
// variable's text is shown only when it isn't a plain number: "5abc" appears beside 5, while
// "-12.5" is left out even though it differs from 2.5.
TEST(DescribeVariable, ShowsNumbersWithHexAndOddTexts) {
    auto number = [](int32_t n) {
        ExpressionResult r;
        r.setNumber(n, false);
        return r;
    };
    auto floating = [](double d) {
        ExpressionResult r;
        r.setDouble(d, false);
        return r;
    };
    ExpressionResult text;
    text.type = ExpressionResult::kText;
    text.setText("abc");
    const std::string oddText = "5abc", plain = "-12.5";
    struct Case {
        ExpressionResult value;
        const std::string* valueText;
        const char* expected;
    };
    const Case cases[] = {
        {number(5), nullptr, "5"},
        {number(10), nullptr, "10 (0x000a)"},
        {number(70000), nullptr, "70000 (0x00011170)"},
        {number(-1), nullptr, "-1 (0xffffffff)"},
        {number(5), &oddText, "5 \"5abc\""},
        {floating(2), nullptr, "2"},
        {floating(2.5), &plain, "2.5"},
        {floating(0.1), nullptr, "0.10000000000000000555"},
        {text, nullptr, "\"abc\""},
    };
    for (const Case& c : cases) EXPECT_EQ(ExpressionItemList::describeVariable(c.value, c.valueText), c.expected);
}

// The second argument says whether the text is renewed along with the number. setValue picks the
// type itself: whole numbers in the int range become kInt, others kDouble.
TEST(ExpressionResultRecord, Setters) {
    ExpressionResult r;
    EXPECT_EQ(r.type, ExpressionResult::kInt);
    EXPECT_EQ(r.text(), "");
    r.setDouble(2, true);
    EXPECT_EQ(r.text(), "2");
    r.setDouble(2.5, true);
    EXPECT_EQ(r.text(), "2.5");
    r.setNumber(-3, true);
    EXPECT_EQ(r.text(), "-3");
    r.setValue(1.5, false);
    EXPECT_EQ(r.type, ExpressionResult::kDouble);
    r.setValue(3, false);
    EXPECT_EQ(r.type, ExpressionResult::kInt);
    r.setValue(5e9, false);  // beyond the int range: kept as double
    EXPECT_EQ(r.type, ExpressionResult::kDouble);
    // Still the text from setNumber(-3, true), since the three setValue calls passed false.
    EXPECT_EQ(r.text(), "-3");
}

}  // namespace
