// Values that travel between variables, arrays and function parameters in the real statement
// language: what one variable holds must arrive in another unchanged.

#include "scripting/StateMachineManager.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestStateMachineExtern.h"

#include <gmock/gmock.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <unistd.h>
#include <sstream>

using ::testing::HasSubstr;

namespace {

// Each test writes a script to a file, runs it to its end and then looks at the variables it left
// behind. Those belong to the returned machine, so it has to be kept while they are read.
class StateMachineValuesTest : public ::testing::Test {
protected:
    StateMachineValuesTest() { StateMachineManager::resetUniqueIds(); }

    // A machine over the text, ticked until it is no longer running.
    std::unique_ptr<StateMachineManager> run(const std::string& text) {
        dir.write("m.sm", text);
        auto m = std::make_unique<StateMachineManager>("m", dir.file("m.sm"), nullptr);
        // The limit of 50 ticks, each with a fresh budget of 100, keeps a script that never
        // finishes from hanging the test. Such a script comes back still running, and the checks
        // on its variables decide.
        for (int i = 0; i < 50 && m->status() != machineIDLE && m->status() != machineERROR; ++i) {
            int32_t budget = 100;
            m->tick(budget, false);
        }
        return m;
    }
    double number(StateMachineManager& m, const std::string& name) {
        // A variable that was never set keeps this unlikely number, so it cannot pass for a real
        // result such as 0. The "?" in text() serves the same purpose.
        double value = -12345.0;
        m.script().variables().getDouble(name, value);
        return value;
    }
    std::string text(StateMachineManager& m, const std::string& name) {
        std::string value = "?";
        m.script().variables().getString(name, value);
        return value;
    }

    LogCapture log;
    // Scripts open their files by bare name and the tests reach them through dir.file(), so both
    // have to mean the same folder.
    TempDir dir{true};
    TestStateMachineExtern services;
};

TEST_F(StateMachineValuesTest, AVariableCopiedIntoAnotherKeepsItsValue) {
    auto m = run("function f p\n"
                 "  got = p + 0\n"
                 "end function\n"
                 "state init\n"
                 "  a = 7\n"
                 "  b = a\n"
                 "  n = 3\n"
                 "  n = n\n"
                 "  s = \"hello\"\n"
                 "  t = s\n"
                 "  x = 2.5\n"
                 "  y = x\n"
                 "  v = 7\n"
                 "  f v\n"
                 "  a = 9\n"
                 "  c = a\n"
                 "end state\n");
    // The error text is checked first: a script that stopped early would otherwise show up only as
    // a row of wrong values.
    ASSERT_EQ(m->script().errorText(), "");
    EXPECT_EQ(number(*m, "b"), 7.0);
    EXPECT_EQ(number(*m, "n"), 3.0);
    EXPECT_EQ(text(*m, "t"), "hello");
    EXPECT_EQ(number(*m, "y"), 2.5);
    EXPECT_EQ(number(*m, "got"), 7.0);
    EXPECT_EQ(number(*m, "c"), 9.0);  // the second copy sees the new value, not the first one's
}

TEST_F(StateMachineValuesTest, AWholeNumberInAVariableIsTheSameArrayKeyAndTextAsTheConstant) {
    auto m = run("state init\n"
                 "  a[1] = 11\n"
                 "  i = 1\n"
                 "  y = a[i]\n"
                 "  a[i] = 12\n"
                 "  z = a[1]\n"
                 "  h = 0.5\n"
                 "  j = h + h\n"
                 "  a[j] = 13\n"
                 "  w = a[1]\n"
                 "  f = file.openForWrite \"out.txt\"\n"
                 "  f.writeln i\n"
                 "  f.writeln h\n"
                 "  f.close\n"
                 "  s = string.format \"<%s>\" i\n"
                 "end state\n");
    ASSERT_EQ(m->script().errorText(), "");
    // Each write uses one form of the index and the read after it another. The values 11, 12 and
    // 13 arrive only if the constant 1, the variable i and the computed 0.5 + 0.5 all name the
    // same element.
    EXPECT_EQ(number(*m, "y"), 11.0);
    EXPECT_EQ(number(*m, "z"), 12.0);
    EXPECT_EQ(number(*m, "w"), 13.0);
    std::ifstream in(dir.file("out.txt"));
    std::stringstream all;
    all << in.rdbuf();
    EXPECT_EQ(all.str(), "1\n0.5\n");
    EXPECT_EQ(text(*m, "s"), "<1>");
}

// The return leaves the loop before its condition has ended it, so the second call has to start
// again at i = 0. Each call then counts twice, which makes 4.
TEST_F(StateMachineValuesTest, AReturnFromInsideALoopLetsTheNextCallRunTheLoopAgain) {
    auto m = run("function first\n"
                 "  for i=0 i<5 i+=1\n"
                 "    runs = runs + 1\n"
                 "    if i == 1\n"
                 "      return\n"
                 "    endif\n"
                 "  end for\n"
                 "end function\n"
                 "state init\n"
                 "  runs = 0\n"
                 "  first\n"
                 "  first\n"
                 "end state\n");
    ASSERT_EQ(m->script().errorText(), "");
    EXPECT_EQ(number(*m, "runs"), 4.0);  // i = 0, 1 in each call
}

TEST_F(StateMachineValuesTest, ANestedIndexIsACompileErrorWithTheStatement) {
    // The nested index appears as one operand of a sum, as the whole right side and as the target
    // of an assignment, so each position has to be refused.
    for (const char* statement : {"a[1] = a[2] + b[c[3]]", "x = b[c[3]]", "b[c[1]] = 2"}) {
        auto m = run(std::string("state init\n  ") + statement + "\nend state\n");
        EXPECT_EQ(m->status(), machineERROR) << statement;
        EXPECT_THAT(m->script().errorText(), HasSubstr(std::string("nested array index not supported: ") + statement));
        EXPECT_EQ(m->script().stepCounter(), 0) << "refused when compiled, never run";
    }
}

// The close statement reports a write that never reached the disk: the machine stops with
// the reason instead of ending as if the file were whole.
TEST_F(StateMachineValuesTest, AFileThatCouldNotBeWrittenFailsItsCloseStatement) {
    // No room left: the file is at the size limit, so what is appended cannot be written.
    dir.write("full.txt", std::string(4096, 'o'));
    // By default this signal ends the process when a write passes the size limit. Ignored, it lets
    // the write fail with an error that the script can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit before{};
    ::getrlimit(RLIMIT_FSIZE, &before);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old value can be set
    // again without special rights.
    rlimit small = before;
    small.rlim_cur = 4096;
    // The limit holds for the whole process until it is restored, also for the script file that
    // run() writes; that one fits because it is far shorter than 4096 bytes.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    auto m = run("state init\n"
                 "  f = file.openForAppend \"full.txt\"\n"
                 "  f.writeln \"x\"\n"
                 "  ok = f.close\n"
                 "  after = 1\n"
                 "end state\n");
    ::setrlimit(RLIMIT_FSIZE, &before);
    EXPECT_EQ(m->status(), machineERROR);
    EXPECT_THAT(m->script().errorText(), HasSubstr("Expression: file not written:full.txt (full.txt) "));
    // The assignment after the close must not run, so the helper returns its start value here
    // instead of 1.
    EXPECT_NE(number(*m, "after"), 1.0);
}

}  // namespace
