// Statement parsing: statement texts to kind, operand terms and parameter words, and bad
// texts to their compile errors.

#include "scripting/StateMachineExpression.h"

#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermFile.h"
#include "scripting/StateMachineTermFunction.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermPick.h"
#include "scripting/StateMachineTermRegid.h"
#include "scripting/StateMachineTermRegisters.h"
#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermVariable.h"
#include "scripting/StateMachineTermWindow.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"

#include <gtest/gtest.h>

namespace {

// The kind of a term with its name: "var:x", "exp:<text>", "imm:<text>", ... or "-".
std::string shape(StateMachineTerm* term) {
    // A statement without a term in this slot gives "-", so the tables can expect an absent
    // operand like any other.
    if (!term) return "-";
    if (auto* e = dynamic_cast<StateMachineTermExpression*>(term)) {
        const std::string& n = e->name();
        // Cuts off the five characters before the expression text and everything from the last
        // ")_" on. For the text "y + 1" that mark is at 10, so 10 - 5 = 5 characters are kept.
        // Searching from the end keeps a ")_" inside the text itself from cutting it short.
        return "exp:" + n.substr(5, n.rfind(")_") - 5);
    }
    if (dynamic_cast<StateMachineTermImmediate*>(term)) return "imm:" + term->value().text();
    if (dynamic_cast<StateMachineTermVariable*>(term)) return "var:" + term->name();
    if (dynamic_cast<StateMachineTermFile*>(term)) return "file:" + term->name();
    if (dynamic_cast<StateMachineTermValueMap*>(term)) return "map:" + term->name();
    // Given without a name, so the tables check only that the operand is an array element, not
    // which one.
    if (dynamic_cast<StateMachineTermIndexedVariable*>(term)) return "idx";
    if (dynamic_cast<StateMachineTermRegisters*>(term)) return "regs:" + term->name();
    if (dynamic_cast<StateMachineTermPick*>(term)) return "pick";
    if (dynamic_cast<StateMachineTermWindow*>(term)) return "win:" + term->name();
    // Drops the last underscore and what follows it, so "_command_" with any tail becomes
    // "_command" and the expected text need not know the tail.
    if (dynamic_cast<StateMachineTermFunction*>(term)) return "fn:" + term->name().substr(0, term->name().rfind('_'));
    // No table row expects "?", so a term of an unlisted kind fails the comparison.
    return "?";
}

// Joins the parameter words with "|" and puts "*" after each one that is not bound to a term. "x =
// y + 1" gives "y*|+*|1*": its words stay plain text, because the expression term already covers
// them.
std::string words(StateMachineExpression& s) {
    std::string text;
    for (size_t i = 0; i < s.parameters().count(); ++i)
        text += (i ? "|" : "") + s.parameters().wordAt(i).text + (s.parameters().isBound(i) ? "" : "*");
    return text;
}

// Fixture for compiling without running: statements get no drive access record, and the tests look
// at the terms, words and errors that the constructor leaves behind. Terms and variables last for
// the whole test, so a name made by one statement keeps its kind for the next.
class StatementParsing : public ::testing::Test {
protected:
    void SetUp() override {
        variables.setLogging(false);
        // Terms a script has made before the statement: a file, an array, a register set.
        terms.addWithNumberVariable(std::make_unique<StateMachineTermFile>("f"), variables);
        // Being an array from the start, m can take the block reads, and "m = 3" must fail.
        terms.addWithNumberVariable(std::make_unique<StateMachineTermValueMap>("m"), variables);
        terms.addWithTextVariable(std::make_unique<StateMachineTermRegisters>("regs"), variables);
    }
    // With plain false the text must be an assignment or a command; a bare comparison compiles
    // only with true. The caller owns the statement, which goes away before the terms and
    // variables it refers to.
    std::unique_ptr<StateMachineExpression> parse(const char* text, bool plain = false) {
        return std::make_unique<StateMachineExpression>(text, terms, variables, "machine", plain, "", nullptr, 7);
    }

    LogCapture log;
    TestStateMachineExtern services;
    TestStateMachineShell shell;
    ExpressionItemList variables;
    StateMachineTermList terms;
};

TEST_F(StatementParsing, TextsBecomeKindTermsAndWords) {
    struct Case {
        const char* text;
        // True for the rows that hold just a comparison and assign nothing.
        bool plain;
        // Compared as a number with the statement's kind(), so renumbering the kinds breaks this
        // table.
        int kind;
        const char* lhs;
        const char* rhs;
        const char* extra;
        const char* obj;
        const char* words;  // "*" marks a word kept as text (detached)
    };
    // Rows run in order against one term list, so x is a known variable from the first row on.
    // With "+=" there is no left-hand term: the whole text becomes the expression. In "y = 2 *
    // f.size" the file moves to the object slot and x stands in for its size, which leaves "2 *
    // x". Numbers are compared by value: 0x1B is 1 * 16 + 11 = 27.
    const Case cases[] = {
        {"x = 5", false, 1, "var:x", "imm:5", "-", "-", "5*"},
        {"x = y", false, 1, "var:x", "exp:y", "-", "-", "y*"},
        {"x = 'text'", false, 1, "var:x", "imm:text", "-", "-", "text*"},
        {"x = y + 1", false, 1, "var:x", "exp:y + 1", "-", "-", "y*|+*|1*"},
        {"x += 1", false, 1, "-", "exp:x += 1", "-", "-", "1*"},
        {"x == 1", true, 0, "-", "exp:x == 1", "-", "-", "x*|==*|1*"},
        {"x <= 1", true, 0, "-", "exp:x <= 1", "-", "-", "x*|<=*|1*"},
        {"x = f.foo", false, 1, "var:x", "exp:f.foo", "-", "-", "f.foo*"},
        {"f = file.openForRead 'in.txt'", false, 2, "file:f", "imm:in.txt", "-", "-", "in.txt"},
        {"g = FILE.OPENFORWRITE out_%d.txt n", false, 3, "file:g", "exp:n", "-", "-", "out_%d.txt|n"},
        {"f = file.openForAppend log.txt", false, 4, "file:f", "exp:log.txt", "-", "-", "log.txt"},
        {"s = string.format 'v=%d' x", false, 5, "var:s", "-", "var:x", "-", "v=%d|x*"},
        {"v = string.scan t 'a=%d' 0", false, 6, "var:v", "-", "imm:0", "-", "t|a=%d|0*"},
        {"f.flush", false, 7, "-", "file:f", "-", "file:f", ""},
        {"ok = f.close", false, 8, "var:ok", "file:f", "-", "file:f", ""},
        {"f.nextline", false, 9, "-", "file:f", "-", "file:f", ""},
        {"n = f.read", false, 10, "var:n", "file:f", "-", "-", ""},
        {"f.write '%d' x", false, 11, "-", "file:f", "var:x", "-", "%d|x"},
        {"x = f.size", false, 12, "var:x", "file:f", "-", "file:f", ""},
        {"y = 2 * f.size", false, 12, "var:y", "exp:2 * x", "-", "file:f", "2*|**|f.size*"},
        {"10 < f.size", true, 12, "-", "exp:10 < x", "-", "file:f", "10*|<*|f.size*"},
        {"x = drive.read 0x30", false, 13, "var:x", "-", "-", "-", "0x30"},
        {"drive.write 0x30 v", false, 14, "-", "var:v", "-", "-", "0x30|v"},
        {"m = drive.writeRead 0x30 1 3", false, 15, "map:m", "imm:1", "imm:3", "-", "0x30|1|3"},
        {"popup 'info:hello %d' n", false, 16, "-", "var:n", "-", "-", "info:hello %d|n"},
        {"system.command echo hi", false, 17, "-", "fn:_command", "-", "-", "echo|hi"},
        {"r = registers.fromDrive", false, 18, "regs:r", "-", "-", "-", ""},
        {"regs.toDrive", false, 19, "-", "regs:regs", "-", "regs:regs", ""},
        {"r2 = registers.fromFile fname", false, 20, "regs:r2", "-", "var:fname", "-", "fname"},
        {"r3 = registers.fromFile \"a b.dat\"", false, 20, "regs:r3", "-", "-", "-", "a b.dat"},
        {"ok = regs.toFile out", false, 21, "var:ok", "regs:regs", "var:out", "regs:regs", "out"},
        {"ok = regs.find id 0x1B", false, 22, "var:ok", "regs:regs", "imm:27", "regs:regs", "id|0x1B*"},
        {"ok = regs.at 3", false, 23, "var:ok", "regs:regs", "imm:3", "regs:regs", "3*"},
        {"name = pick.loadFile 'Choose' data", false, 26, "var:name", "pick", "-", "-", "Choose|data"},
        {"name = pick.saveRegisterFile 'Save'", false, 25, "var:name", "pick", "-", "-", "Save"},
        {"w = window.progress 'Busy'", false, 28, "win:w", "-", "-", "-", "Busy"},
        {"t = f.readln", false, 29, "var:t", "file:f", "-", "-", ""},
        {"t = f.readrest", false, 30, "var:t", "file:f", "-", "-", ""},
        {"f.writeln '%s' t", false, 31, "-", "file:f", "var:t", "-", "%s|t"},
        {"v = pages.read 0x10", false, 32, "var:v", "-", "-", "-", "0x10"},
        {"pages.write 0x10 5", false, 33, "-", "imm:5", "-", "-", "0x10|5"},
        {"m = pages.writeRead 0x17 2 4", false, 34, "map:m", "imm:2", "imm:4", "-", "0x17|2|4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh statement for each row; only the terms and variables carry over.
        auto s = parse(c.text, c.plain);
        EXPECT_EQ(s->firstError(), "");
        EXPECT_EQ(s->kind(), c.kind);
        EXPECT_EQ(shape(s->leftHand()), c.lhs);
        EXPECT_EQ(shape(s->rightHand()), c.rhs);
        EXPECT_EQ(shape(s->extra()), c.extra);
        EXPECT_EQ(shape(s->object()), c.obj);
        // Checks the binding of each word as well as its text, since a missing "*" means the word
        // is bound.
        EXPECT_EQ(words(*s), c.words);
    }
}
TEST_F(StatementParsing, BadTextsGiveTheirCompileError) {
    // Makes "plain" a known simple variable, so that indexing it in "plain[2] = 3" is an error
    // instead of creating an array.
    terms.append(std::make_unique<StateMachineTermVariable>("plain", variables));
    struct Case {
        const char* text;
        bool plain;
        const char* error;
    };
    // The two comparisons compile in the test above, where plain is true; here an assignment is
    // required. The place of the object matters too: "y = 2 * f.size" is accepted, but in "y =
    // f.size * 2" the words after the object have no use and are refused. The same holds for "10 <
    // f.size" against "f.size > 10".
    const Case cases[] = {
        {"x == 1", false, "bad assignment expression: x == 1"},
        {"x <= 1", false, "bad assignment expression: x <= 1"},
        {"f += file.openForRead name", false, "file.openFor: cannot use assign op +="},
        {"file.openForRead name", false, "file.openFor: left hand side variable missing"},
        {"f = file.openForRead", false, "file.openFor: filename missing"},
        {"m = 3", false, "variable is an array: m"},
        {"plain[2] = 3", false, "variable is not an array: plain"},
        {"y = 1 + a.size + b.size", false, "cannot use a second object variable b"},
        {"y = 1 + a.size + a.nextline", false, "cannot use a second object field nextline"},
        {"y = 1 + a.foo + 2", false, "cannot use object field foo"},
        {"string.format 'v=%d' x", false, "expected left hand: "},
        {"system.Url x", false, "unknown system name Url"},
        {"x = drive.read plain[i+]", false, "regid index expression expected: i+"},
        // Words a statement would silently drop, and compound operators that would act as "=".
        {"f.size > 10", true, "words after f.size not used: > 10"},
        {"y = f.size * 2", false, "words after f.size not used: * 2"},
        {"f.close now", false, "words after f.close not used: now"},
        {"x += drive.read 0x30", false, "cannot use assign op += with drive.read"},
        {"x *= f.size", false, "cannot use assign op *= with f.size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The error text is compared whole, so any change of wording has to be made here as well.
        EXPECT_EQ(parse(c.text, c.plain)->firstError(), c.error);
    }
    // The file-open error leaves the statement without a left-hand term.
    EXPECT_EQ(parse("f += file.openForRead name")->leftHand(), nullptr);
}

TEST_F(StatementParsing, ArrayElementsAreShadowed) {
    // With "=" the target is the element itself; elements inside the expression are shadowed.
    auto assign = parse("a[i] = b[j] + 1");
    EXPECT_EQ(assign->firstError(), "");
    EXPECT_EQ(shape(assign->leftHand()), "idx");
    // The element is assigned directly, so nothing has to be copied back after the expression ran.
    EXPECT_TRUE(assign->writeBackShadows().empty());
    ASSERT_EQ(assign->loadShadows().size(), 1u);
    EXPECT_TRUE(assign->compoundLoadShadows().empty());
    EXPECT_NE(log.text().find("INFO  StateMachineExpression::shadowise transformed (b[j] + 1) to (_idxV_"),
              std::string::npos);

    // "+=" both reads and writes a[i], so its shadow has to be loaded before the expression and
    // stored back after it.
    auto compound = parse("a[i] += 1");
    ASSERT_EQ(compound->writeBackShadows().size(), 1u);
    ASSERT_EQ(compound->compoundLoadShadows().size(), 1u);
    EXPECT_EQ(compound->compoundLoadShadows()[0], compound->writeBackShadows()[0].get());
    // The right side is the constant 1, so there is no other element to load.
    EXPECT_TRUE(compound->loadShadows().empty());

    // An element standing alone on the right is used as the term itself; it needs a shadow only
    // inside a larger expression, as in the next statement.
    auto read = parse("y = a[i]");
    EXPECT_EQ(shape(read->leftHand()), "var:y");
    EXPECT_EQ(shape(read->rightHand()), "idx");
    auto readInExpression = parse("y = a[i] * 2");
    EXPECT_TRUE(readInExpression->writeBackShadows().empty());
    EXPECT_EQ(readInExpression->loadShadows().size(), 1u);
}

TEST_F(StatementParsing, WordsAreLimitedAndQuotesGroup) {
    std::string text = "popup 'x'";
    // Together with 'x' this offers 121 words, more than the limit.
    for (int i = 0; i < 120; ++i) text += " w" + std::to_string(i);
    auto many = parse(text.c_str());
    EXPECT_EQ(many->parameters().count(), StateMachineExpression::kMaxWords);
    // 'x' is word 0 and w0 is word 1, so word 98 is w97. The words up to the limit keep their
    // order.
    EXPECT_EQ(many->parameters().wordAt(98).text, "w97");

    auto quoted = parse("popup \"two words\" 'it''s' \"mixed\"tail");
    ASSERT_EQ(quoted->parameters().count(), 3u);
    EXPECT_EQ(quoted->parameters().wordAt(0).text, "two words");
    EXPECT_TRUE(quoted->parameters().wordAt(0).isQuoted());
    // Quotes group only when they enclose the whole word. With a tail behind them they stay part
    // of the text.
    EXPECT_EQ(quoted->parameters().wordAt(2).text, "\"mixed\"tail");
}

TEST_F(StatementParsing, ParameterSlotsBindOnceAndDetachForGood) {
    // A list of its own, not one inside a statement, but bound against the fixture's terms; that
    // is how "f" finds the file made in SetUp.
    StateMachineParameterList list(terms);
    list.addWord(QuotedString("12"));
    list.addWord(QuotedString("f"));
    list.addWord(QuotedString("*.txt"));
    list.addWord(QuotedString("k + 1"));
    EXPECT_TRUE(list.isUnbound(0));
    // Before binding, a slot gives its word as written.
    EXPECT_EQ(list.textAt(0, &variables), "12");
    EXPECT_EQ(list.describeWord(0), "S:12");
    // The result counts the slots bound by this call. Binding one of them again is refused, as the
    // next line shows.
    EXPECT_EQ(list.bindAll(variables), 4u);
    EXPECT_FALSE(list.bindTerm(0, variables));
    EXPECT_EQ(shape(list.termAt(0)), "imm:12");
    EXPECT_EQ(shape(list.termAt(1)), "file:f");
    // A word the expression language cannot read stays its own text.
    EXPECT_EQ(list.textAt(2, &variables), "*.txt");
    // k gets its value after the slot was bound, and the text is still 4 + 1 = 5: a bound slot is
    // evaluated when it is asked for.
    variables.setNumber("k", 4);
    EXPECT_EQ(list.textAt(3, &variables), "5");
    EXPECT_EQ(list.describeWord(0).rfind("T:", 0), 0u);
    // Detaching gives the slot its written text back for good: a later bind is refused and "k + 1"
    // is no longer evaluated.
    EXPECT_TRUE(list.detach(3));
    EXPECT_FALSE(list.bindTerm(3, variables));
    EXPECT_EQ(list.textAt(3, &variables), "k + 1");
    // An index past the end gives an empty text instead of failing.
    EXPECT_EQ(list.textAt(9, &variables), "");
    // Removing a word moves the later ones down, so "f" goes from 1 to 0.
    EXPECT_TRUE(list.removeWord(0));
    EXPECT_EQ(list.wordAt(0).text, "f");
    // Three slots remain, but "k + 1" was detached above, so only two are left to count.
    EXPECT_EQ(list.detachAll(), 2u);
}

TEST_F(StatementParsing, DefineAcceptsConstantsVariablesAndExpressions) {
    auto constant = parse("limit = 0x20");
    // The check also carries out the assignment: nothing executes the statement, yet limit is
    // defined afterwards and holds 0x20 = 32.
    EXPECT_TRUE(constant->checkConstantAssignment(true));
    auto* limit = dynamic_cast<StateMachineTermVariable*>(constant->leftHand());
    ASSERT_NE(limit, nullptr);
    EXPECT_TRUE(limit->isDefined());
    double value = 0;
    variables.getDouble("limit", value);
    EXPECT_EQ(value, 32);

    // An expression over a name defined before is accepted.
    EXPECT_TRUE(parse("twice = limit * 2")->checkConstantAssignment(false));
    // Windows and drive reads give their result only at run time and cannot define a constant.
    EXPECT_FALSE(parse("w = window.progress 'x'")->checkConstantAssignment(true));
    EXPECT_FALSE(parse("x = drive.read 0x30")->checkConstantAssignment(true));
}

TEST_F(StatementParsing, SystemNamesAreCaseSensitive) {
    EXPECT_EQ(shape(parse("system.url x")->rightHand()), "fn:_url");
    // Both spellings are known names, and each keeps its own function; they are not folded into
    // one.
    EXPECT_EQ(shape(parse("system.URL x")->rightHand()), "fn:_URL");
    auto name = parse("system.showInfo");
    // The name carries a tail after "_showInfo_", so only its beginning is compared.
    EXPECT_EQ(name->rightHand()->name().rfind("_showInfo_", 0), 0u);
    // Case counts only after the dot: the word "system" itself may be written in capitals.
    EXPECT_EQ(parse("SYSTEM.testInfo")->kind(), StateMachineExpression::kSystem);
}

TEST_F(StatementParsing, AssignmentOperatorsAreFoundLikeTheCompilerDoes) {
    struct Case {
        const char* text;
        size_t position;  // 0: none
        // 0 marks the rows in which no assignment may be found.
        size_t length;
    };
    // In "a.b[3 + i] |= 2" the index is passed over as a whole, spaces and plus sign included, and
    // the operator starts at 11. Leading blanks count, so in "  y%=3" it starts at 3. The rest are
    // refused: a comparison, operators that are not in the language, a target that starts with a
    // digit and a bracket that is never closed.
    const Case cases[] = {
        {"x = 1", 2, 1},      {"a.b[3 + i] |= 2", 11, 2}, {"x == 1", 0, 0}, {"x &&= 1", 0, 0},
        {"x <<= 1", 0, 0},    {"1x = 2", 0, 0},            {"x[1 = 2", 0, 0}, {"  y%=3", 3, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        size_t position = 0, length = 0;
        bool found = StateMachineExpression::findAssignment(c.text, position, length);
        EXPECT_EQ(found, c.length != 0);
        // Position and length are compared only for a match; for the other rows the returned false
        // is the whole result.
        if (found) {
            EXPECT_EQ(position, c.position);
            EXPECT_EQ(length, c.length);
        }
    }
}
}  // namespace
