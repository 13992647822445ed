/*
 * Runs register scripts from text to effect: a script is written to a file in a temporary folder,
 * load() turns it into lines or reports where it stopped, and runLines() checks or executes these
 * lines. Test mode gets by with a port that was never opened, while execute mode needs a simulated
 * drive behind a serial link. Operands are judged only in runLines(), so a script can load with 0
 * and still fail when it runs. The fixture replaces the message function for each test, so that
 * shown messages are recorded.
 */
#include "scripting/RegisterScript.h"

#include "core/MessageFunction.h"
#include "drive/ZolmarPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// Outside the fixture because recordMessage is a free function and cannot reach its members; SetUp
// empties it so that no test sees the messages of the one before.
std::vector<std::string> shownMessages;
// Answers OK at once, so a shown message never holds up the test run.
int32_t recordMessage(const std::string& message, const std::string& caption, int32_t) {
    shownMessages.push_back(caption + ": " + message);
    return kMessageOk;
}

class RegisterScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        shownMessages.clear();
        // The call hands back the function it replaces; TearDown must restore it, or later tests
        // would go on recording here.
        previous_ = setMessageFunction(recordMessage);
    }
    void TearDown() override { setMessageFunction(previous_); }

    // Loads `text` as a script file in the given mode.
    int load(RegisterScript& script, const std::string& text) {
        dir_.write("s.qsf", text);
        // Gives 0 when the whole text was read, the number of the line with an unknown command, or
        // -1 when the file cannot be read. Each call reuses the same file name, so a second load
        // in a test sees only its own text.
        return script.load(dir_.file("s.qsf"));
    }

    TempDir dir_;
    LogCapture log_;
    MessageFunction previous_ = nullptr;
};

TEST_F(RegisterScriptTest, LoadReadsKeywordsInAnyCaseAndStopsAtAnUnknownOne) {
    RegisterScript script(RegisterScript::kTest);
    EXPECT_EQ(load(script, "# comment\n\n  setregister 0x10 5\nSLEEP 1\nREADFROMDRIVE 0\nsleep 2\n\n\nBOGUS x\nSLEEP 3\n"),
              9);
    ASSERT_EQ(script.lines().size(), 4U);
    EXPECT_EQ(script.lines()[0].lineNumber, 3);
    // Leading blanks are gone, but the letter case stays as written; only the keyword comparison
    // ignores it.
    EXPECT_EQ(script.lines()[0].text, "setregister 0x10 5");
    EXPECT_EQ(script.errorMessage(), "Unknown script command (line 9) (BOGUS)!");
    ASSERT_EQ(shownMessages.size(), 1U);  // test mode titles it "Error"

    RegisterScript quiet(RegisterScript::kExecute);
    shownMessages.clear();
    EXPECT_EQ(load(quiet, "nope\n"), 1);
    EXPECT_TRUE(shownMessages.empty());  // execute mode: log and error message only
    // The message names the keyword in capitals: "nope" is reported as NOPE.
    EXPECT_NE(log_.text().find("ERROR script, message=Unknown script command (line 1) (NOPE)!"), std::string::npos);

    RegisterScript missing;
    // Line numbers start at 1, so -1 cannot be mistaken for a faulty line.
    EXPECT_EQ(missing.load(dir_.file("none.qsf")), -1);

    // A folder opens as an empty script; it must not load as one that does nothing.
    ASSERT_EQ(::mkdir(dir_.file("folder.qsf").c_str(), 0700), 0);
    RegisterScript folder(RegisterScript::kExecute);
    EXPECT_EQ(folder.load(dir_.file("folder.qsf")), -1);
    EXPECT_EQ(folder.errorMessage(), "is a folder");
}

TEST_F(RegisterScriptTest, LastLineWithoutLineFeedAndLongLinesLoadWhole) {
    RegisterScript script(RegisterScript::kTest);
    // The padding puts the 7 more than 5000 characters into its line; a reader working with a
    // short fixed buffer would split the line and lose the value.
    std::string padding(5000, ' ');
    EXPECT_EQ(load(script, "SETREGISTER 0x20" + padding + "7\nREADFROMDRIVE 0"), 0);
    ASSERT_EQ(script.lines().size(), 2U);
    EXPECT_EQ(script.lines()[0].second.text, "7");
    EXPECT_EQ(script.lines()[1].first.text, "0");
}

TEST_F(RegisterScriptTest, TestModeChecksEveryLineWithoutADrive) {
    ZolmarPort port;
    RegisterScript script(RegisterScript::kTest);
    ASSERT_EQ(load(script, "SAVETOEEPROM 1\nSETREGISTER 0x20 1\nREADFROMDRIVE 0\n"), 0);
    EXPECT_EQ(script.runLines(port), 0);
    // The flag takes the operand of READFROMDRIVE, here 0.
    EXPECT_EQ(script.readFromDriveFlag(), 0);

    RegisterScript execute(RegisterScript::kExecute);
    ASSERT_EQ(load(execute, "SAVETOEEPROM 1\nSETREGISTER 0x20 1\n"), 0);
    // The results differ by cause: 3 for a drive that is offline, 1 for a wrong register or value,
    // 2 for a wrong number after SAVETOEEPROM or READFROMDRIVE.
    EXPECT_EQ(execute.runLines(port), 3);
    EXPECT_EQ(execute.errorMessage(), "Drive is offline!");
}

// The folder self-test checks every script (any letter case of ".qsf") and goes on after a
// failure; an empty or missing folder passes.
TEST_F(RegisterScriptTest, SelfTestOfAFolder) {
    EXPECT_TRUE(testAllScriptFiles(dir_.file("none")));
    EXPECT_EQ(log_.take(), "INFO  script, testing all files, folder=" + dir_.file("none") + ", files=*.qsf\n");
    dir_.write("good.qsf", "SETREGISTER 0x20 1\nSLEEP 10\n");
    dir_.write("upper.QSF", "ORREGISTER 0x20 0x0100\n");
    // Its text would fail as an unknown command, so the passing folder test below shows that files
    // with other endings are skipped.
    dir_.write("notes.txt", "not a script\n");
    EXPECT_TRUE(testAllScriptFiles(dir_.path()));
    EXPECT_TRUE(testScriptFile(dir_.file("upper.QSF")));

    dir_.write("bad.qsf", "SETREGISTER 0x20 banana\n");
    dir_.write("unknown.qsf", "FLY 1\n");
    // Three ways to fail: bad.qsf loads but its value is refused in the run, unknown.qsf already
    // stops in load(), and missing.qsf cannot be opened.
    EXPECT_FALSE(testScriptFile(dir_.file("bad.qsf")));
    EXPECT_FALSE(testScriptFile(dir_.file("unknown.qsf")));
    EXPECT_FALSE(testScriptFile(dir_.file("missing.qsf")));
    EXPECT_FALSE(testAllScriptFiles(dir_.path()));
}

TEST_F(RegisterScriptTest, ValuesAreReadExactlyOrRefused) {
    ZolmarPort port;
    RegisterScript script(RegisterScript::kTest);
    script.load(dir_.file("none.qsf"));
    struct Case {
        std::string text;
        bool ok;
        int32_t value;
    };
    // Quoted text gives its first character the low byte: "AB" is 0x41 + 0x42 * 256 = 0x4241.
    // Three characters or a missing end quote are refused. Numbers beyond 32 bits are refused too,
    // not clamped: 2147483648 is one more than the largest int32_t.
    const std::vector<Case> cases = {
        {"\"AB\"", true, 0x4241},  {"\"AB", false, 0},     {"\"ABC\"", false, 0}, {"0x10", true, 16},
        {"-12", true, -12},        {"+7", true, 7},        {"0X10", true, 16},    {"1.5", false, 0},
        {"12abc", false, 0},       {"0x", false, 0},       {"", false, 0},        {"0x1FFFFFFFF", false, 0},
        {"2147483648", false, 0},  {"-2147483648", true, INT32_MIN},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(script.parseValue(port, c.text, 4, value, nullptr), c.ok) << c.text;
        if (c.ok) { EXPECT_EQ(value, c.value) << c.text; }
        else EXPECT_EQ(script.errorMessage(), "Wrong register value (line 4)!") << c.text;
    }
    int32_t value = 0;
    EXPECT_TRUE(script.parseValue(port, "\"\xff\x01\"", 1, value, nullptr));
    // The byte 0xff counts as -1 and 0x01 as 1 * 256, which gives 255; unsigned bytes would give
    // 511.
    EXPECT_EQ(value, -1 + 256);  // each character taken as a signed byte
}

TEST_F(RegisterScriptTest, HexValuesAreSignExtendedForSignedNarrowRegisters) {
    ZolmarPort port;
    RegisterScript script(RegisterScript::kTest);
    Regid signed16 = Regid::fromText("0x20 S16");
    Regid unsigned16 = Regid::fromText("0x20 U16");
    Regid signed32 = Regid::fromText("0x20 S32");
    int32_t value = 0;
    // 0xFFFF fills all 16 bits, so its top bit is the sign of an S16 register. For S32 the same
    // bit is an ordinary digit and the value stays 65535.
    EXPECT_TRUE(script.parseValue(port, "0xFFFF", 1, value, &signed16));
    EXPECT_EQ(value, -1);
    EXPECT_TRUE(script.parseValue(port, "0xFFFF", 1, value, &unsigned16));
    EXPECT_EQ(value, 65535);
    EXPECT_TRUE(script.parseValue(port, "0xFFFF", 1, value, &signed32));
    EXPECT_EQ(value, 65535);
}

TEST_F(RegisterScriptTest, RegisterAndNumberErrors) {
    ZolmarPort port;
    RegisterScript script(RegisterScript::kTest);
    // The missing value passes load(), which looks at the keyword only; runLines() finds it.
    ASSERT_EQ(load(script, "SETREGISTER 0x10\n"), 0);
    EXPECT_EQ(script.runLines(port), 1);
    EXPECT_EQ(script.errorMessage(), "Wrong register value (line 1)!");

    ASSERT_EQ(load(script, "SETREGISTER xyz 1\n"), 0);
    EXPECT_EQ(script.runLines(port), 1);
    // Compares the start only, as the register parser's own explanation follows.
    EXPECT_EQ(script.errorMessage().rfind("Wrong register ID (line 1)! ", 0), 0U);

    RegisterScript numbers(RegisterScript::kTest);
    ASSERT_EQ(load(numbers, "SETREGISTER 0x10 zz\n"), 0);
    numbers.runLines(port);
    // A successful load keeps the earlier message, which lets the check below see that the failing
    // SAVETOEEPROM line leaves it untouched.
    std::string before = numbers.errorMessage();
    ASSERT_EQ(load(numbers, "SAVETOEEPROM x\n"), 0);
    shownMessages.clear();
    EXPECT_EQ(numbers.runLines(port), 2);
    EXPECT_EQ(numbers.errorMessage(), before);  // no message of its own
    EXPECT_TRUE(shownMessages.empty());
    ASSERT_EQ(load(numbers, "READFROMDRIVE 1.5\n"), 0);
    EXPECT_EQ(numbers.runLines(port), 2);
}

// A register text must read whole: "12abc" is no register 12 and "1.5" no register 1, and
// the line fails before anything reaches the drive.
TEST_F(RegisterScriptTest, ARegisterTextThatDoesNotReadWholeWritesNothing) {
    SimulatedDrive drive;
    // These are the registers a partial read would hit: 12 is 0x0c, and 0x10000000c cut to 32 bits
    // is 0x0c as well.
    drive.define(Regid(0x0c), 16, 0);
    drive.define(Regid(0x01), 16, 0);
    SimulatedSerialLink link(drive);
    ASSERT_EQ(link.error(), "");
    ZolmarPort port;
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    // Drops whatever opening the port sent, so that the list at the end can only hold requests of
    // the scripts.
    link.clearRequests();
    struct Case {
        const char* line;
        const char* problem;
    } cases[] = {
        {"SETREGISTER 12abc 0x19", "Wrong register ID (line 1)! 0x0c\nscanned beyond"},
        {"SETREGISTER 1.5 0x19", "Wrong register ID (line 1)! 0x01\nscanned beyond"},
        {"ORREGISTER 0x0c] 1", "Wrong register ID (line 1)! 0x0c\nscanned beyond"},
        {"ANDREGISTER 0x10000000c 1", "Wrong register ID (line 1)! 0x0c\nnumber out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        RegisterScript script(RegisterScript::kExecute);
        ASSERT_EQ(load(script, std::string(c.line) + "\n"), 0);
        EXPECT_EQ(script.runLines(port), 1);
        EXPECT_EQ(script.errorMessage(), c.problem);
    }
    // Leaves a late write time to arrive; without the wait an empty list would prove little.
    EXPECT_FALSE(link.waitForRequests(1, 200));
    EXPECT_EQ(link.requests(), std::vector<std::string>{});
    port.close();
}

TEST_F(RegisterScriptTest, ExecuteModeAgainstTheSimulatedDrive) {
    SimulatedDrive drive;
    // The start values show that the old content takes part: 0x00f0 AND 0x30 leaves 0x0030, and
    // 0x0f00 OR 0x000f gives 0x0f0f.
    drive.define(Regid(0x20), 16, 0x00f0);
    drive.define(Regid(0x21), 16, 0x0f00);
    drive.define(Regid(0x22), 16, 0);
    SimulatedSerialLink link(drive);
    ASSERT_EQ(link.error(), "");
    ZolmarPort port;
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);

    RegisterScript script(RegisterScript::kExecute);
    ASSERT_EQ(load(script, "ANDREGISTER 0x20 0x30\nORREGISTER 0x21 0x000f\nSETREGISTER 0x22 \"AB\"\n"
                           "SLEEP -5\nSLEEP 0x10\nREADFROMDRIVE 0\n"),
              0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(script.runLines(port), 0);
    // Only "SLEEP 0x10" adds to this bound, with 16 ms; "SLEEP -5" must neither fail nor wait
    // long. There is no upper bound, since a loaded machine may be slower.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(16));
    EXPECT_EQ(drive.value(Regid(0x20)), 0x0030U);
    EXPECT_EQ(drive.value(Regid(0x21)), 0x0f0fU);
    EXPECT_EQ(drive.value(Regid(0x22)), 0x4241U);
    EXPECT_EQ(script.readFromDriveFlag(), 0);
    port.close();
}

// A stop asked during a run (the window closing) ends a long SLEEP and leaves the lines
// after it unrun; the run counts as not done.
TEST_F(RegisterScriptTest, AStopEndsTheSleepAndTheLinesAfterIt) {
    SimulatedPort sim;
    sim.drive.define(Regid(0x22), 16, 0);
    ASSERT_EQ(sim.link.error(), "");
    ASSERT_TRUE(sim.open());

    RegisterScript script(RegisterScript::kExecute);
    ASSERT_EQ(load(script, "SETREGISTER 0x22 1\nSLEEP 60000\nSETREGISTER 0x22 2\n"), 0);
    const auto start = std::chrono::steady_clock::now();
    // Turns true 100 ms after the start, when the run should be inside the 60 second SLEEP.
    script.setStopCheck([&] { return std::chrono::steady_clock::now() - start > std::chrono::milliseconds(100); });
    EXPECT_EQ(script.runLines(sim.port), 1);
    // Half the length of the SLEEP: wide enough for a slow machine, yet a SLEEP that ran to its
    // end would exceed it.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(sim.drive.value(Regid(0x22)), 1U);
}

TEST_F(RegisterScriptTest, EepromCommandsWriteTheFunctionRegisterAndWait) {
    SimulatedDrive drive;
    SimulatedSerialLink link(drive);
    ZolmarPort port;
    ASSERT_EQ(port.open(link.deviceName(), 115200), 0);
    RegisterScript script(RegisterScript::kExecute);
    ASSERT_EQ(load(script, "SAVETOEEPROM 2\n"), 0);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(script.runLines(port), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(drive.value(Regid(0x84)), 2U);
    std::vector<std::string> requests = link.requests();
    ASSERT_FALSE(requests.empty());
    // The command's operand is the value written: register 84, then 0002 as four hex digits,
    // closed by X.
    EXPECT_EQ(requests.back(), "840002X");
    port.close();
}

}  // namespace
