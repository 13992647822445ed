// The line-script interpreter run on script files in a temporary folder, its output caught
// by a receiver, its sleeps recorded instead of slept; the drive statements against the
// simulated drive on a pseudo-terminal.
#include "scripting/ZolmarScript.h"

#include "drive/ZolmarPort.h"
#include "scripting/ZolmarScriptHost.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace {

// Collects the output as text: a line end after every text that has one.
class OutputCollector : public ZolmarScriptOutput {
public:
    // Texts are joined in the order they arrive and a line end is added only when the call asks
    // for one, so "msg one\+" followed by "msg two" would be collected as "onetwo" and one line
    // end.
    void scriptOutput(const std::string& text, bool lineEnd) override {
        text_ += text;
        if (lineEnd) text_ += '\n';
        ++texts_;
    }
    std::string text_;
    int texts_ = 0;
};

// What one call of run() leaves behind. `steps` counts only the steps that answered kOk, so the
// step that returns the final status is not in it; a script of one plain line gives 1.
struct ScriptRun {
    int32_t status = 0;
    std::string out;
    int32_t steps = 0;
};

class ZolmarScriptTest : public ::testing::Test {
protected:
    // The hooks point into the fixture, so sleeps land in slices_ as numbers and take no time. A
    // test that makes its own ZolmarScript does not get these hooks and has to set what it needs.
    void SetUp() override {
        script_.hooks.output = &output_;
        script_.hooks.sleep = [this](int32_t ms) { slices_.push_back(ms); };
    }

    // Writes `text` as the script file, opens it and steps it to its end (at most 100000
    // steps, so a script that never ends fails the test instead of hanging it).
    ScriptRun run(const std::string& text, ZolmarPort* port = nullptr) {
        // Each run overwrites the same s.qvx and reopens it in the same interpreter, so hooks set
        // earlier in a test stay in force for its later runs. slices_ is not cleared here and goes
        // on growing over several runs.
        dir_.write("s.qvx", text);
        ScriptRun result;
        result.status = script_.open(dir_.file("s.qvx"), port);
        if (result.status != ZolmarScript::kOk) return result;
        // The counter is reached only after a kOk, because && stops at any other status. At the
        // limit the loop leaves with status still kOk, which no caller that expects kFileEnd or an
        // error will accept.
        while ((result.status = script_.step()) == ZolmarScript::kOk && ++result.steps < 100000) {
        }
        // The text is taken out and the collector emptied, so a second run in the same test
        // compares only its own output.
        result.out = output_.text_;
        output_.text_.clear();
        return result;
    }
    // An unknown name or an index past the end answers -999999, a number no test here expects. A
    // missing variable therefore shows as a failed comparison instead of a read through a null
    // pointer.
    int32_t value(const std::string& name, size_t index = 0) {
        const ZolmarScript::Variable* variable = script_.findVariable(name);
        if (variable == nullptr || index >= variable->values.size()) return -999999;
        return variable->values[index];
    }

    TempDir dir_;
    OutputCollector output_;
    // Declared after dir_ and output_, so it is destroyed before them: an interpreter that still
    // holds an open data file or the receiver's address goes first.
    ZolmarScript script_;
    std::vector<int32_t> slices_;
};

// Whole scripts with the output they print and the status that ends them.
struct ScriptCase {
    // `what` names the case in a failure report. `status` is written as a plain number in the
    // table: -3 is the end of the script, -16 a run-time error, -17 a syntax error.
    const char* what;
    const char* script;
    const char* out;
    int32_t status;
};

// Expressions have no operator precedence: 2 + 3 * 4 is (2 + 3) * 4 = 20, and 7 % 4 & 3 | 8 ^ 1
// goes 3, 3, 11, 10. A statement without an operand uses 1, as in "add a" taking a from 3 to 4,
// after which mul 3, div 2 and mod 4 give 12, 6 and 2. Shift counts wrap at 32, so shl by 33 turns
// 1 into 2.
TEST_F(ZolmarScriptTest, StatementsAndTheirOutput) {
    // Several cases turn on when something takes effect. A call waits for the end of its line, so
    // "call sub, msg back" prints "back" before "in sub". A run-time error stops the rest of its
    // line, so "msg same line" after a division by 0 prints nothing, whereas a missing bracket
    // only warns and the message still appears. Reports and unknown statements are printed
    // literally, with % and & left unexpanded.
    const ScriptCase cases[] = {
        {"message runs to the semicolon", "msg a, b ; note\nmsg 50\\%\n", "a, b \n50%\n", -3},
        {"escapes and no line end", "msg \\ttab\\+\nmsg  x\\\\y\\q\nmsg end\\", "\ttabx\\yq\nend\\\n", -3},
        {"let is left to right", "let x = 5\nlet x = 1 + x\nlet y = 2 + 3 * 4\nmsg %x %y\n", "2 20\n", -3},
        {"let operators and prefixes",
         "let a = 7 % 4 & 3 | 8 ^ 1\nlet b = 1 << 4 >> 2\nlet c = -5, let d = ~0, let e = !0, let f = abs -3\n"
         "let g = neg 4, let h = not 9, let i = +6 - 10\nmsg %a %b %c %d %e %f %g %h %i\n",
         "10 4 -5 -1 1 3 -4 0 -4\n", -3},
        // The number forms of register scripts and the batch options as well.
        {"numbers with a sign or either hexadecimal prefix", "let a = 0X10\ninc a +5\nsub a 0x1\nadd a -2\nmsg %a\n",
         "18\n", -3},
        {"arithmetic statements and defaults",
         "inc a\ninc a 5\ndec a\nsub a 2\nadd a\nmul a 3\ndiv a 2\nmod a 4\nlet b = 6, and b 3, or b 8, xor b 1\n"
         "let c = -16, shr c, shl c 3, neg c, abs c\nlet d = -3, abs d\nmsg %a %b %c %d\n",
         "2 11 64 3\n", -3},
        {"32-bit wrap-around never traps",
         "let a = 0x80000000, div a -1\nlet b = -2147483648, mod b -1\nlet c = 0x80000000 / -1\n"
         "let d = 2147483647 + 1\nlet e = 1, shl e 33\nmsg %a %b %c %d %e &f\n",
         "-2147483648 0 -2147483648 -2147483648 2 0x0\n", -3},
        {"hex and field widths", "let x = 255\nmsg [%5x] [&x] [&4x] [%-x]\n", "[  255] [0xff] [0x  ff] [0-x]\n", -3},
        {"var with and without a blank before the bracket",
         "var buf [100] 7\nvar buf2[100] 7\nlet buf[99] = 3\nmsg %buf %buf[99] %buf2\n", "7 3 0\n", -3},
        {"var of size 1 keeps an array", "var a [3] 1\nlet a[2] = 9\nvar a 5\nmsg %a %a[2]\n", "5 9\n", -3},
        {"if with bits and comparisons",
         "let x = 1, let flags = 8\nif x goto :end\nmsg skipped\n:end\nif bit 3 flags = 1 msg set\n"
         "if bit 2 flags msg not set\nif -3 a> 2 msg abs\nif 3 <> 3 msg no\nif 2 <= 2 inc q, msg le %q, msg same\n",
         "set\nabs\nle 1, msg same\n", -3},
        {"for runs its body and leaves the counter",
         "for i = 0 i < 3 inc i 1\nmsg body %i\nend for\nmsg after %i\nfor j = 0 j < 0 inc j\nmsg never\nend for\n"
         "msg done %j\n",
         "body 0\nbody 1\nbody 2\nafter 3\ndone 0\n", -3},
        {"nested loops and break",
         "for i = 0 i < 2 inc i\nfor j = 0 j < 5 inc j\nif j = 2 break\nmsg %i%j\nendfor\nend  for\nmsg out\n",
         "00\n01\n10\n11\nout\n", -3},
        {"endless loop left with break", "for i = 0\ninc n\nif n >= 4 break\nend for\nmsg %n %i\n", "4 0\n", -3},
        {"call happens at the next line", "call sub, msg back\nmsg after\nexit\nroutine sub\nmsg in sub\nend routine\n",
         "back\nin sub\nafter\n\n", -3},
        {"routine bodies are skipped", "routine r\nmsg inside\nend routine\nmsg outside\ncall r\ncall r\n",
         "outside\ninside\ninside\n", -3},
        {"return pops the call", "call r\nmsg back\nexit bye\nroutine r\nmsg r\nreturn\nmsg never\nend routine\n",
         "r\nback\nbye\n", -3},
        {"goto loop uses the label", ":top\ninc n\nif n < 3 goto :top\nmsg %n\n", "3\n", -3},
        {"exit with text ends the run", "exit done %x\nmsg never\n", "done 0\n", -3},
        {"error ends the run", "error bad thing\nmsg never\n", "bad thing\n", -11},
        {"unknown statement", "msg a\nfrobnicate 1 2\n", "a\nSCRIPT_UNKNOWN: frobnicate 1 2\n", -5},
        {"text after a statement", "inc x 1 2\n", "SCRIPT_SYNTAX: 2\n", -17},
        {"comments and labels pass", "; comment\n:label\n  \nmsg x ; y\ninc a ; c\ninc a : c\n", "x \n", -3},
        {"division by zero ends after the statement", "let x = 4\ndiv x 0, msg same line\nmsg next\n",
         "ERROR: line   2: div x 0, msg same line\n  - division by 0\n", -16},
        {"modulo by zero in let", "let x = 5 % 0\n", "ERROR: line   1: let x = 5 % 0\n  - modulo by 0\n", -16},
        {"index past r0", "let x = r0[16383]\nlet y = r0[16384]\n",
         "ERROR: line   2: let y = r0[16384]\n  - var index 16384, max 16383\n", -16},
        {"index by a variable and hex", "var a [4] 0\nlet i = 2\nlet a[i] = 5\nmsg %a[0x2] %a[i]\n", "5 5\n", -3},
        {"missing bracket is a warning", "var a [4] 1\nmsg %a[0\n", "WARNING: line   2: msg %a[0\n  - ] expected 00\n1\n",
         -3},
        {"break outside a loop", "break\n", "", -6},
        {"end for outside a loop", "end for\n", "", -6},
        {"return without call", "return\n", "", -13},
        {"goto to a missing label", "goto :nowhere\n", "", -7},
        {"call of a missing routine", "call nothing\n", "", -7},
        {"routine without its end", "routine r\nmsg x\n", "", -7},
        {"loop without end for", "for i = 0 i < 0\nmsg x\n", "", -8},
        {"offline drive statements", "write 0x20 1\n", "", -4},
        {"reports are printed as they stand", "let x = 1\ndiv x 0 ; 100% &x \\n;\n",
         "ERROR: line   2: div x 0 ; 100% &x \\n;\n  - division by 0\n", -16},
        {"unknown statement text is literal", "bogus %x &y\n", "SCRIPT_UNKNOWN: bogus %x &y\n", -5},
    };
    // A new interpreter for each case keeps variables apart; "inc a" in one case counts on a
    // starting at 0, whatever an earlier case left in its own a. Only the collector is shared, and
    // it is emptied at the end of each pass.
    for (const ScriptCase& c : cases) {
        ZolmarScript fresh;
        fresh.hooks.output = &output_;
        fresh.hooks.sleep = [](int32_t) {};
        dir_.write("s.qvx", c.script);
        ASSERT_EQ(fresh.open(dir_.file("s.qvx"), nullptr), ZolmarScript::kOk);
        int32_t status = ZolmarScript::kOk;
        // A script that never ends leaves the loop after 10000 steps with status still kOk, which
        // is 1, and so fails the status comparison below instead of hanging the test.
        for (int steps = 0; status == ZolmarScript::kOk && steps < 10000; ++steps) status = fresh.step();
        EXPECT_EQ(output_.text_, c.out) << c.what;
        EXPECT_EQ(status, c.status) << c.what << ": " << ZolmarScript::statusName(status);
        output_.text_.clear();
    }
}

// Routines r0 to r10 each call the next, so r11 would be the twelfth level and its message must
// not appear.
TEST_F(ZolmarScriptTest, NestingLimitsOfCallsAndLoops) {
    std::string calls;
    for (int i = 0; i < 11; ++i) calls += "routine r" + std::to_string(i) + "\ncall r" + std::to_string(i + 1) + "\nend routine\n";
    ScriptRun deep = run("call r0\n" + calls + "routine r11\nmsg never\nend routine\n");
    EXPECT_EQ(deep.status, ZolmarScript::kCallStackOverflow);
    EXPECT_EQ(deep.out, "");

    // Here r1 to r10 make ten nested levels, which must run. The second line end in the expected
    // text comes from "exit" without a text, which prints an empty line.
    std::string ten = "call r1\nexit\n";
    for (int i = 1; i < 10; ++i) ten += "routine r" + std::to_string(i) + "\ncall r" + std::to_string(i + 1) + "\nend routine\n";
    EXPECT_EQ(run(ten + "routine r10\nmsg deepest\nend routine\n").out, "deepest\n\n");

    // A "for" without a condition enters its body at once, so lines that hold nothing but such
    // loops nest one level deeper per line. The tenth is refused, which is why the line number is
    // 10.
    std::string loops;
    for (int i = 0; i < 10; ++i) loops += "for i" + std::to_string(i) + " = 0\n";
    EXPECT_EQ(run(loops).status, ZolmarScript::kForStackOverflow);
    EXPECT_EQ(script_.lineNumber(), 10);
    // Cutting the text at its last "for" drops the tenth loop. Nine open loops are accepted, and
    // "exit" ends the run before their missing "end for" could matter.
    EXPECT_EQ(run(loops.substr(0, loops.rfind("for")) + "exit\n").status, ZolmarScript::kFileEnd);
}

TEST_F(ZolmarScriptTest, LinesUpTo245CharactersRun) {
    // "msg " takes 4 characters and the 241 letters bring the line to exactly 245. The added b
    // below makes 246, the first length that is refused.
    std::string line245 = "msg " + std::string(241, 'a');
    ScriptRun ok = run(line245 + "\n");
    EXPECT_EQ(ok.status, ZolmarScript::kFileEnd);
    EXPECT_EQ(ok.out, std::string(241, 'a') + "\n");
    EXPECT_EQ(run(line245 + "b\nmsg never\n").status, ZolmarScript::kStringTooLong);
    EXPECT_EQ(run(std::string(5000, 'x') + "\n").status, ZolmarScript::kStringTooLong);
    // CR LF endings read as LF.
    EXPECT_EQ(run("msg a\r\nmsg b\r\n").out, "a\nb\n");
}

TEST_F(ZolmarScriptTest, SleepsComeInSlicesOfAtMost25Ms) {
    ScriptRun slept = run("sleep 60, msg at once\nmsg later\n");
    EXPECT_EQ(slept.out, "at once\nlater\n");
    // 60 ms is split as 25 + 25 + 10. The sleep begins only after its line is finished, so "at
    // once" is printed before any slice.
    EXPECT_EQ(slices_, (std::vector<int32_t>{25, 25, 10}));
    EXPECT_EQ(slept.steps, 4);  // the line, a step for each slice, the last slice with the next line

    // Without a sleep hook a step still returns within one slice.
    ZolmarScript real;
    real.hooks.output = &output_;
    dir_.write("sleep.qvx", "sleep 100000\n");
    ASSERT_EQ(real.open(dir_.file("sleep.qvx"), nullptr), 1);
    // This step only runs the line and notes the sleep. The timed step after it sleeps one slice
    // of the 100000 ms and returns; the script is left there, not run to its end.
    EXPECT_EQ(real.step(), 1);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(real.step(), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, busymachine::kSlack);
}

TEST_F(ZolmarScriptTest, KeyWaits) {
    std::deque<int32_t> keys{0, 0, 'A'};
    // The lambda holds `keys` by reference, so assigning a new list later in the test feeds the
    // same hook. A poll that answers 0 means no key yet, and so does an empty list.
    script_.hooks.keyPoll = [&keys] {
        int32_t key = keys.empty() ? 0 : keys.front();
        if (!keys.empty()) keys.pop_front();
        return key;
    };
    ScriptRun pressed = run("key k press a key\nmsg got %k\n");
    EXPECT_EQ(pressed.out, "KEY: press a key\ngot 65\n");
    EXPECT_EQ(pressed.status, ZolmarScript::kFileEnd);
    EXPECT_EQ(pressed.steps, 4);  // the key line, two empty polls, the answer with the next line

    // 27 is the escape key: it ends the run with its own status instead of being stored as the
    // answer.
    keys = {27};
    EXPECT_EQ(run("key k\nmsg never\n").status, ZolmarScript::kKeyEscape);

    // Debug bit 16 polls after every statement.
    keys = {0, 27};
    ScriptRun polled = run("let debug = 16\ninc a\ninc a\ninc a\n");
    // The statement that sets the flag is already followed by a poll, which takes the 0. The first
    // "inc a" is followed by the poll that takes 27, so a stops at 1 and the other two increments
    // never run.
    EXPECT_EQ(polled.status, ZolmarScript::kKeyEscape);
    EXPECT_EQ(value("a"), 1);

    // Without a key poll a wait answers 1 at once.
    script_.hooks.keyPoll = nullptr;
    ScriptRun none = run("key k\nmsg %k\n");
    EXPECT_EQ(none.out, "1\n");
    EXPECT_EQ(none.status, ZolmarScript::kFileEnd);
}

TEST_F(ZolmarScriptTest, DebugFlags) {
    ScriptRun traced = run("let debug = 3\ninc a 2, inc b\nlet debug = 32 + 8, let x = 5\nlet debug = 4\n");
    // Builds one line of the variable dump: the name padded to 20 characters, a blank, then the
    // number right-aligned in 10. The nine fixed blanks make this right only for values of a
    // single digit, as used below.
    auto scalar = [](const std::string& name, int value) {
        return name + std::string(20 - name.size(), ' ') + " " + std::string(9, ' ') + std::to_string(value) + "\n";
    };
    EXPECT_EQ(traced.out, "  2: inc a 2, inc b\n"
                          "  3: let debug = 32 + 8, let x = 5\n"
                          "StatementString(  3: let debug = 32 + 8, let x = 5) a= 40, b= 32\n"
                          "StatementString(  3: let x = 5) a= 5, b= 5\n" +
                              scalar("", 0) + scalar("x", 5) + scalar("b", 1) + scalar("a", 2) + "r0" +
                              std::string(18, ' ') + " 0:0 1:0 2:0 3:0 4:0 5:0 6:0 7:0 8:0 9:0\n");
}

TEST_F(ZolmarScriptTest, DataFilesRoundTripLittleEndian) {
    // Sends every data file of the script into the temporary folder, whatever name the script
    // gives.
    script_.hooks.fileOpener = [this](const std::string& name, const std::string& mode) {
        return std::fopen(dir_.file(name).c_str(), mode.c_str());
    };
    // The first value is chosen so that each byte differs: 0x01020304 must come out as 04 03 02
    // 01, and -2 as fe ff ff ff. The two handles are 0 and 1 in the order of opening, and the
    // semicolon ends the fmsg text, so "rest" is not written.
    ScriptRun written = run("var v [3] 0x01020304\nlet v[1] = -2, let v[2] = 7\nfopen h out.bin wb\nfwrite h v 3\n"
                      "fopen t out.txt w\nfmsg t x=%v[2];rest\nmsg %h %t\n");
    EXPECT_EQ(written.out, "0 1\n");
    EXPECT_EQ(written.status, ZolmarScript::kFileEnd);
    // The run left both files open; its end closed them, so everything is on disk.
    EXPECT_EQ(dir_.read("out.bin"), std::string("\x04\x03\x02\x01\xfe\xff\xff\xff\x07\x00\x00\x00", 12));
    EXPECT_EQ(dir_.read("out.txt"), "x=7");  // with an output receiver a file message has no line end

    // The file holds three values and four are asked for, so the 9 in w[3] must be replaced by 0.
    // The first value prints as 16909060, which is 0x01020304.
    ScriptRun read = run("var w [4] 9\nfopen h out.bin rb\nfread h w 4\nfclose h\nmsg %w %w[1] %w[2] %w[3]\n");
    EXPECT_EQ(read.out, "16909060 -2 7 0\n");  // past the end of the file: 0

    // Too short an array is an error, unlike too short a file: two elements take indexes 0 and 1,
    // and the third value has nowhere to go.
    ScriptRun bound = run("var w [2] 0\nfopen h out.bin rb\nfread h w 3\n");
    EXPECT_EQ(bound.out, "ERROR: line   3: fread h w 3\n  - index 2, max 1\n");
    EXPECT_EQ(bound.status, ZolmarScript::kRuntime);
}

TEST_F(ZolmarScriptTest, DataFileErrorsReportAndTheRunGoesOn) {
    script_.hooks.fileOpener = [this](const std::string& name, const std::string& mode) {
        return std::fopen(dir_.file(name).c_str(), mode.c_str());
    };
    // The six opens on the first line use up handles 0 to 5, so the next one fails on 6 and h
    // changes from 3 to -1. The second "fclose a" finds handle 0 already closed. That freed handle
    // is the one both failing opens report, and both leave -1 in their variables.
    ScriptRun errors = run("fopen a f0 w, fopen b f1 w, fopen c f2 w, fopen d f3 w, fopen e f4 w, fopen f f5 w\n"
                     "let h = 3\nfopen h out.bin wb\nmsg %h\n"
                     "fopen 2 x.bin wb\nfclose 1\nlet k = 9\nfclose k\nfclose a, fclose a\n"
                     "fopen n missing/none.bin rb\nfopen m 100%x&y\\n.bin zz\nmsg %n %m\n");
    EXPECT_EQ(errors.out,
              "FILE ERROR on handle 6: no more file handles\n"
              "-1\n"
              "FILE ERROR on handle 0: variable handle needed x.bin wb\n"
              "FILE ERROR on handle 0: variable handle needed\n"
              "FILE ERROR on handle 9: handle range outside 0..5\n"
              "FILE ERROR on handle 0: not open  \n"
              "FILE ERROR on handle 0: not open missing/none.bin rb\n"
              "FILE ERROR on handle 0: not open 100%x&y\\n.bin zz\n"  // the name as it stands
              "-1 -1\n");
    EXPECT_EQ(errors.status, ZolmarScript::kFileEnd);
}

TEST_F(ZolmarScriptTest, ARunWithoutReceiverWritesToStandardOutput) {
    script_.hooks.output = nullptr;
    script_.hooks.fileOpener = [this](const std::string& name, const std::string& mode) {
        return std::fopen(dir_.file(name).c_str(), mode.c_str());
    };
    // The capture has to begin before the run, because without a receiver the messages go straight
    // to stdout and run() returns an empty `out`.
    testing::internal::CaptureStdout();
    ScriptRun run1 = run("msg one\\+\nmsg  two\nfopen t t.txt w\nfmsg t line\\+\nfmsg t end\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "onetwo\n");
    EXPECT_EQ(run1.status, ZolmarScript::kFileEnd);
    // Without a receiver fmsg ends its line unless the text ends in \+, so "line" and "end" join
    // and only the second brings a line end.
    EXPECT_EQ(dir_.read("t.txt"), "lineend\n");
}

TEST_F(ZolmarScriptTest, StatusNamesAndOpenFailures) {
    EXPECT_EQ(ZolmarScript::statusName(1), "ZOLMARSCRIPT_OK");
    EXPECT_EQ(ZolmarScript::statusName(-1), "ZOLMARSCRIPT_FILE_NOTFOUND");
    EXPECT_EQ(ZolmarScript::statusName(-16), "ZOLMARSCRIPT_RUNTIME");
    EXPECT_EQ(ZolmarScript::statusName(-17), "ZOLMARSCRIPT_SCRIPT_SYNTAX");
    // 0 and -18 lie just outside the known codes, which makes them the values that check the
    // bounds of the name lookup.
    EXPECT_EQ(ZolmarScript::statusName(0), "ZOLMARSCRIPT_UNKNOWN !");
    EXPECT_EQ(ZolmarScript::statusName(-18), "ZOLMARSCRIPT_UNKNOWN !");
    ZolmarScript script;
    EXPECT_EQ(script.open(dir_.file("none.qvx"), nullptr), ZolmarScript::kFileNotFound);
    EXPECT_EQ(script.step(), ZolmarScript::kFileNotOpen);
    // A loop needs an open script to return to, so it is refused here, while plain assignments
    // work without one.
    EXPECT_EQ(script.executeStatement("for i = 0"), ZolmarScript::kFileNotOpen);
    EXPECT_EQ(script.executeStatement("let x = 3, inc x"), ZolmarScript::kOk);
}

TEST_F(ZolmarScriptTest, MessagesGrowAndFieldWidthsAreCapped) {
    std::string longText(150, 'm');
    ScriptRun capped = run("let x = -7\nmsg " + longText + "%9999999x|&99999x|\n");
    // Both widths are cut to 64. For %, 62 blanks and "-7" fill it. For &, the 64 cover only the
    // digits: 56 blanks and the eight digits of fffffff9, with "0x" in front as two more
    // characters.
    EXPECT_EQ(capped.out, longText + std::string(62, ' ') + "-7|0x" + std::string(56, ' ') + "fffffff9|\n");

    // Forty fields of 64 make one message of 2640 characters.
    std::string fields;
    for (int i = 0; i < 40; ++i) fields += "&64y";
    ScriptRun wide = run("msg " + fields + "\n");
    // One field is 2 + 64 = 66 characters, so forty of them give the 2640.
    std::string field = "0x" + std::string(63, ' ') + "0";
    std::string expected;
    for (int i = 0; i < 40; ++i) expected += field;
    EXPECT_EQ(wide.out, expected + "\n");
}

TEST_F(ZolmarScriptTest, AQuotedValueResolverReadsFirst) {
    // The script dialog reads register names in double quotes this way.
    script_.hooks.quotedValue = [](const char*& cursor, int32_t& value, std::string&) {
        // Answering false with the cursor unmoved leaves the text to the ordinary number and
        // variable parsing. On a quote the resolver moves the cursor past the closing one, or
        // stops at the terminating zero if there is none, so the parser goes on at "+ 1" and gets
        // 43.
        if (*cursor != '"') return false;
        value = 42;
        while (*++cursor != '"' && *cursor != 0) {
        }
        if (*cursor == '"') ++cursor;
        return true;
    };
    EXPECT_EQ(run("let x = \"speed\" + 1\nif \"a b\" = 42 msg %x\n").out, "43\n");
}

TEST_F(ZolmarScriptTest, VarSizesAreBounded) {
    ScriptRun big = run("var a [2147483647] 5\nmsg %a\nvar b [-4] 2\nmsg %b\n");
    // A size that is too large or negative does not end the run: the variable is created with one
    // element and still takes its start value.
    EXPECT_EQ(big.out, "5\n2\n");
    EXPECT_EQ(script_.findVariable("a")->values.size(), 1U);
    // The total of all variables is bounded as well: the fourth large array stays a scalar.
    ScriptRun total = run("var a [4194304] 1\nvar b [4194304] 1\nvar c [4194304] 1\nvar d [4194304] 1\n"
                          "var a [4]\nvar e [4194300]\nmsg %d %d[1]\n");
    // The report comes out before the message, because d[1] is looked up while the text is being
    // built; the failed element then prints as 0. Shrinking a from 4194304 to 4 elements frees
    // 4194300, exactly the size of e.
    EXPECT_EQ(total.out, "ERROR: line   7: msg %d %d[1]\n  - var index 1, max 0\n1 0\n");
    EXPECT_EQ(script_.findVariable("c")->values.size(), 4194304U);
    EXPECT_EQ(script_.findVariable("e")->values.size(), 4194300U);  // "a" gave its room back
}

TEST_F(ZolmarScriptTest, AResetInterpreterRunsAsANewOne) {
    script_.hooks.fileOpener = [this](const std::string& name, const std::string& mode) {
        return std::fopen(dir_.file(name).c_str(), mode.c_str());
    };
    // Runs stopped after their fourth line, with variables set, a data file open and every
    // debug flag on; "r0" changed in place or shrunk.
    for (const char* r0Change : {"let r0[16383] = 4, inc r0[2]", "var r0 [3] 9, inc r0[2]"}) {
        SCOPED_TRACE(r0Change);
        // "let = 5" gives a value to the variable without a name, which the probe below reads back
        // with a bare %.
        dir_.write("s.qvx", std::string(r0Change) + "\nlet x = 7, let = 5\nfopen h a.bin wb\nlet debug = 63\nmsg no\n");
        ASSERT_EQ(script_.open(dir_.file("s.qvx"), nullptr), ZolmarScript::kOk);
        // Four steps run exactly four lines. "msg no" stays unread, so the reset meets a script in
        // mid-run with its data file still open.
        for (int line = 0; line < 4; ++line) ASSERT_EQ(script_.step(), ZolmarScript::kOk);
        script_.reset();
        output_.text_.clear();

        EXPECT_FALSE(script_.isOpen());
        EXPECT_EQ(script_.debugFlags(), 0);
        EXPECT_EQ(script_.findVariable("x"), nullptr);
        ASSERT_NE(script_.findVariable("r0"), nullptr);
        // The comparison covers the size as well as the contents: after "var r0 [3] 9" the reset
        // has to restore all 16384 elements, not just clear three.
        EXPECT_EQ(script_.findVariable("r0")->values, std::vector<int32_t>(16384, 0));
        // The nameless value reads 0 and the first free handle is 0 again.
        ScriptRun probe = run("msg %x|%|%r0[2]|%r0[16383]\nfopen h b.bin wb\nmsg %h\n");
        // A handle of 0 shows that the reset closed the data file of the stopped run; had it
        // stayed open, the new file would get 1. That the text arrives at all shows that the
        // output hook outlives a reset.
        EXPECT_EQ(probe.out, "0|0|0|0\n0\n");
        EXPECT_EQ(probe.status, ZolmarScript::kFileEnd);
        script_.reset();
    }
}

// ---- against the simulated drive ----

class ZolmarScriptDriveTest : public ZolmarScriptTest {
protected:
    // The base fixture's SetUp must be called by hand, or the output and sleep hooks would be
    // missing.
    void SetUp() override {
        ZolmarScriptTest::SetUp();
        ASSERT_EQ(link_.error(), "");
        drive_.define(Regid(0x20), 16, 0x1234);
        drive_.define(Regid(0x21), 16, 0);
        drive_.define(Regid(49), 16, 0);
        ASSERT_EQ(port_.open(link_.deviceName(), 115200), 0);
        // Drops whatever opening the port sent, so the request lists in the tests hold only what
        // the script caused.
        link_.clearRequests();
    }
    void TearDown() override { port_.close(); }

    SimulatedDrive drive_;
    // Bound to drive_, which therefore has to be declared above it so that it is built first and
    // destroyed last.
    SimulatedSerialLink link_{drive_};
    ZolmarPort port_;
};

TEST_F(ZolmarScriptDriveTest, RegisterStatements) {
    // The closing read does more than fetch y: its answer comes after the drive has taken the two
    // writes before it on the same line, so the register values can be checked without waiting.
    // Debug is set to 32 only before that read, which is why one value is reported and not two.
    ScriptRun r = run("read 0x20 x\nwrite 0x21 x\nspeed -1\nlet debug = 32\nread 0x21 y\n", &port_);
    EXPECT_EQ(r.status, ZolmarScript::kFileEnd);
    EXPECT_EQ(value("x"), 0x1234);
    EXPECT_EQ(drive_.value(Regid(0x21)), 0x1234U);
    EXPECT_EQ(drive_.value(Regid(49)), 0xffffU);
    EXPECT_EQ(r.out, "= 0x00001234= 4660\n");
    std::vector<std::string> requests = link_.requests();
    ASSERT_GE(requests.size(), 3U);
    // Index 0 is the read of 0x20. The speed goes to register 49, which is 0x31, and -1 travels as
    // the 16-bit word ffff.
    EXPECT_EQ(requests[1], "211234X");
    EXPECT_EQ(requests[2], "31ffffX");
}

// "read" gives the register's number as its definition says: a 16-bit word above 0x7fff is
// large in an unsigned register and negative in a signed one.
TEST_F(ZolmarScriptDriveTest, AReadTakesTheRegistersSignedness) {
    TestDefinitions definitions{{"regid=0x20 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x21 is32Bit=0 isSigned=1 type=RW firmware=0-4095"},
                                false};
    drive_.write(Regid(0x20), 40000, 16);
    drive_.write(Regid(0x21), 40000, 16);
    ScriptRun r = run("read 0x20 u\nread 0x21 s\n", &port_);
    EXPECT_EQ(r.status, ZolmarScript::kFileEnd) << r.out;
    EXPECT_EQ(value("u"), 40000);
    // 40000 is above 0x7fff, so the signed register gives 40000 - 65536 = -25536 for the same
    // word.
    EXPECT_EQ(value("s"), 40000 - 65536);
}

// A run-time error in a loop condition ends the run: the body never reaches the drive.
TEST_F(ZolmarScriptDriveTest, AFailedLoopConditionEndsTheRunBeforeTheBody) {
    // The bad element stands once on the left and once on the right of the comparison, as either
    // operand can fail. If the run went on, 7 or 8 would show up in register 0x21.
    for (const char* loop : {"for i = 0 a[2] < 1 inc i\n", "for i = 0 i < a[2] inc i\n"}) {
        ScriptRun r = run(std::string("var a [2] 0\n") + loop + "  write 0x21 7\nend for\nwrite 0x21 8\n", &port_);
        EXPECT_EQ(r.status, ZolmarScript::kRuntime) << loop;
        EXPECT_NE(r.out.find("var index 2, max 1"), std::string::npos) << r.out;
        EXPECT_EQ(drive_.value(Regid(0x21)), 0U) << loop;
        EXPECT_TRUE(link_.requests().empty()) << loop;
    }
}

TEST_F(ZolmarScriptDriveTest, BlockReadInChunksOf50) {
    std::vector<uint16_t> captured;
    for (int i = 0; i < 120; ++i) captured.push_back(uint16_t(i * 3));
    drive_.setCapturedValues(captured);
    ScriptRun r = run("var x [5] 9\nwrite 23 1\nresult 120\nresult 5 x\nmsg %r0 %r0[1] %r0[119] %x[4]\n", &port_);
    EXPECT_EQ(r.status, ZolmarScript::kFileEnd);
    EXPECT_EQ(r.out, "0 3 357 0\n");  // the buffer was used up by the first result
    // Register 23 is 0x17. After the start word the 120 values are fetched as 50, 50 and 20, which
    // are 0x32, 0x32 and 0x14; the requests after the first chunk also carry 0x8000.
    EXPECT_EQ(link_.requests(), (std::vector<std::string>{"174001X", "170032X", "178032X", "178014X"}));
    EXPECT_EQ(script_.blockBuffer().count, 120U);

    // 0x4001 keeps only the number of values; 0 empties the buffer.
    ScriptRun count = run("write 23 0x4001\nresult 1 n\nwrite 23 0\nresult 1 z\nmsg %n %z\n", &port_);
    EXPECT_EQ(count.out, "120 0\n");
    EXPECT_EQ(script_.blockBuffer().count, 0U);

    // Five values for three elements: indexes 0 to 2 are filled and the fourth value stops the
    // run.
    ScriptRun tooMany = run("var d [3] 0\nwrite 23 1\nresult 5 d\n", &port_);
    EXPECT_EQ(tooMany.out, "ERROR: line   3: result 5 d\n  - index 3, max 2\n");
}

TEST_F(ZolmarScriptDriveTest, EachInterpreterHasItsOwnBlockBuffer) {
    drive_.setCapturedValues({5, 6, 7});
    ZolmarScript other;
    other.hooks.output = &output_;
    // Writing 1 to register 23 fills the buffer that is handed in. The const_cast is needed
    // because blockBuffer() gives read-only access while the host functions change the buffer they
    // get.
    ASSERT_TRUE(scriptHostWriteRegister(&port_, const_cast<ScriptBlockBuffer&>(script_.blockBuffer()), 23, 1));
    EXPECT_EQ(other.blockBuffer().count, 0U);
    int32_t v = 0;
    EXPECT_FALSE(scriptHostNextValue(&port_, const_cast<ScriptBlockBuffer&>(other.blockBuffer()), v));
    EXPECT_TRUE(scriptHostNextValue(&port_, const_cast<ScriptBlockBuffer&>(script_.blockBuffer()), v));
    EXPECT_EQ(v, 5);
    // Without a port there is no value, even though 6 and 7 are still waiting in the buffer, and v
    // is set back from 5 to 0 instead of keeping the old number.
    EXPECT_FALSE(scriptHostNextValue(nullptr, const_cast<ScriptBlockBuffer&>(script_.blockBuffer()), v));
    EXPECT_EQ(v, 0);
}

// A read or block read the drive does not answer ends the run at its line: the variable holds
// 0, and no later line takes that 0 for the drive's value (a read-modify-write would command
// what the drive never had).
TEST_F(ZolmarScriptDriveTest, AnUnansweredReadEndsTheRunBeforeItsValueIsUsed) {
    drive_.setCapturedValues({1, 2});
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"a silent drive", [&] { link_.setSilent(true); }, "let x = 5\nread 0x20 x\n",
         "ERROR: line   2: read 0x20 x\n  - register 0x20 not read from the drive\n"},
        {"a drive answering after the time-out", [&] { link_.setAnswerDelayMs(1500); }, "let x = 5\nread 0x20 x\n",
         "ERROR: line   2: read 0x20 x\n  - register 0x20 not read from the drive\n"},
        {"a silent block read", [&] { link_.setSilent(true); }, "let x = 5\nwrite 23 1\n",
         "ERROR: line   2: write 23 1\n  - register 0x17 not written to the drive\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.fault();
        // The added lines would do the harm: with x at 0 after the failed read, "add x 100" makes
        // 100 and the write would send 0x64, the request "210064X" looked for below.
        ScriptRun r = run(std::string(c.script) + "add x 100\nwrite 0x21 x\nmsg %x\n", &port_);
        EXPECT_EQ(r.status, ZolmarScript::kRuntime);
        EXPECT_EQ(r.out, c.error);
        // The link is restored before the wait, so a write sent in spite of the error would be
        // seen, and the next case starts from a working link.
        link_.setSilent(false);
        link_.setAnswerDelayMs(0);
        EXPECT_FALSE(link_.waitForRequest("210064X", 2000));
        EXPECT_EQ(drive_.value(Regid(0x21)), 0U);
    }
}

}  // namespace

// A statement whose operand failed never reaches the drive: neither a value that stands in for
// an element beyond its variable, nor a register named by a text that is not wholly one.
TEST_F(ZolmarScriptDriveTest, AStatementWithAFailedOperandTouchesNoRegister) {
    installScriptHostHooks(script_.hooks, dir_.file("s.qvx"));
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"var a [2] 0\nwrite 0x21 a[2]\n", "var index 2, max 1"},
        {"var a [2] 0\nspeed a[2]\n", "var index 2, max 1"},
        {"write \"0x21x\" 9\n", "\"0x21x\" is no register: scanned beyond"},
        {"read \"12abc\" x\n", "\"12abc\" is no register: scanned beyond"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        link_.clearRequests();
        // The extra write to 0x20 catches a run that reports the error but carries on with the
        // next line.
        ScriptRun r = run(std::string(c.script) + "write 0x20 1\n", &port_);
        EXPECT_EQ(r.status, ZolmarScript::kRuntime);
        EXPECT_NE(r.out.find(c.error), std::string::npos) << r.out;
        // A write has no answer: give one that was sent the time to arrive.
        EXPECT_FALSE(link_.waitForRequests(1, 200)) << link_.requests().front();
        EXPECT_EQ(drive_.value(Regid(0x21)), 0U);
    }
    // A quoted register that reads whole is the register.
    ScriptRun good = run("write \"0x21\" 9\n", &port_);
    EXPECT_EQ(good.status, ZolmarScript::kFileEnd) << good.out;
    // Nothing answers a write, so the request must be waited for before the drive's value is read;
    // otherwise the check could come too early and still see 0.
    EXPECT_TRUE(link_.waitForRequest("210009X", 2000));
    EXPECT_EQ(drive_.value(Regid(0x21)), 9U);
}
