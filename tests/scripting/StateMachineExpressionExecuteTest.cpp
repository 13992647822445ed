// Statement execution: every statement kind against the simulated drive on a
// pseudo-terminal, temporary files, and the shell stand-in for windows and pages.

#include "scripting/StateMachineExpression.h"

#include "core/MessageFunction.h"
#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermPick.h"
#include "scripting/StateMachineTermRegisters.h"
#include "scripting/StateMachineTermValueMap.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TestStateMachineExtern.h"
#include "tests/support/TestStateMachineShell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// Held at file scope because recordBox is handed over as a plain function and has no fixture to
// write to. SetUp empties it, so a test counts just its own boxes.
std::vector<std::string> boxes;
// Takes the place of the message box: it keeps the text and answers kMessageOk at once, so a popup
// statement never waits for a user.
int32_t recordBox(const std::string& message, const std::string&, int32_t) {
    boxes.push_back(message);
    return kMessageOk;
}

// Fixture in which each statement is compiled on its own but shares variables, terms, port and
// drive with those before it, so a test reads like a script: a later statement sees what an
// earlier one stored. Tests that need the drive call openPort first; the others run with the port
// closed, which some of them rely on for the expected error.
class StatementExecution : public ::testing::Test {
protected:
    void SetUp() override {
        variables.setLogging(false);
        boxes.clear();
        setMessageFunction(recordBox);
        settings.readTimeout = 200;  // the drive always answers; only a loaded machine is slow
        port.setComSettings(&settings);
        // Register 0x21 answers each write with the block of words the test sets (the
        // write itself reaches the drive as any other).
        link.setRequestHook([this](uint32_t code, uint32_t) {
            // The hook runs on the link's thread while the test may be replacing the reply, hence
            // the lock.
            std::lock_guard<std::mutex> hold(replyMutex);
            // An empty vector leaves the answer to the simulated drive, which is why a plain read
            // of 0x21 still gives its defined value while no reply is set.
            return code == 0x21 ? reply : std::vector<uint16_t>{};
        });
        port.setWaitCommand(0);
        drive.define(Regid(0x05), 32, 0);
        drive.define(Regid(0x1b), 16, 0x2105);
        // 0x20 and 0x21 hold the same bits; just their definitions differ, signed against
        // unsigned, so a read shows whether the definition was used.
        drive.define(Regid(0x20), 16, 0xfffb);
        drive.define(Regid(0x21), 16, 0xfffb);
        services.definitions = &definitions.list();
        access.enabled = true;
    }
    void TearDown() override {
        // Closed here, while the link, the mutex and the reply still exist, since members are
        // destroyed only after TearDown.
        port.close();
        setMessageFunction(nullptr);
    }
    // A failed ASSERT leaves this helper only; the test body goes on with a closed port.
    void openPort() { ASSERT_EQ(port.open(link.deviceName(), 115200), 0) << port.errorText(); }

    // Compiles a statement and keeps it until the test ends. The vector holds pointers, so the
    // returned reference stays valid when later statements make it grow.
    StateMachineExpression& parse(const char* text) {
        // The true allows a text without an assignment, such as "x < 10". The 12 is the source
        // line that the drive access record must show later.
        statements.push_back(std::make_unique<StateMachineExpression>(text, terms, variables, "machine", true, "",
                                                                      &access, 12));
        EXPECT_EQ(statements.back()->firstError(), "") << text;
        return *statements.back();
    }
    // Parses and runs once; the statement's error must be `error`.
    double run(const char* text, const char* error = "") {
        StateMachineExpression& s = parse(text);
        double result = s.execute(&port, 0.0);
        // parse has already checked that compiling gave no error, so an error seen here comes from
        // execution.
        EXPECT_EQ(s.firstError(), error) << text;
        return result;
    }
    double number(const char* name) {
        // A start value no test expects, so a variable that yields no number fails the comparison
        // instead of passing as 0.
        double value = -12345;
        variables.getDouble(name, value);
        return value;
    }
    // The drive's value once the link served the write (the reply comes on its own thread).
    uint32_t driveValue(int32_t id, uint32_t expected) {
        // Polls for up to 200 * 10 ms, about 2 seconds, and then returns whatever the drive holds,
        // so a mismatch reports the real value. It proves a write only if the register held
        // something else before.
        for (int i = 0; i < 200 && drive.value(Regid(id)) != expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return drive.value(Regid(id));
    }
    void setReply(std::vector<uint16_t> words) {
        std::lock_guard<std::mutex> hold(replyMutex);
        reply = std::move(words);
    }
    std::string text(const char* name) {
        std::string value = "<none>";
        variables.getString(name, value);
        return value;
    }

    LogCapture log;
    // File names in the statements are relative and end up in this directory, where dir.read finds
    // them.
    TempDir dir{true};
    TestStateMachineExtern services;
    TestStateMachineShell shell;
    TestDefinitions definitions{{
                                    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0x1b is32Bit=0 isSigned=0 type=RO firmware=0-4095",
                                    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                },
                                false};
    // Declared before the link, which refers to it: members are built in this order and destroyed
    // in reverse.
    SimulatedDrive drive;
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
    std::mutex replyMutex;
    std::vector<uint16_t> reply;  // under replyMutex
    StateMachineDriveAccess access;
    // Variables and terms must precede the statements below, which are compiled against them and
    // so have to be destroyed first.
    ExpressionItemList variables;
    StateMachineTermList terms;
    std::vector<std::unique_ptr<StateMachineExpression>> statements;
};

TEST_F(StatementExecution, AssignmentsAndArrayElements) {
    EXPECT_EQ(run("x = 5"), 5);
    EXPECT_EQ(run("x += 2"), 7);
    EXPECT_EQ(number("x"), 7);
    run("s = 'abc'");
    EXPECT_EQ(text("s"), "abc");
    run("i = 3");
    run("a[i] = 10");
    run("b[2] = a[i] + 1");
    // With i = 3 this turns a[3] from 10 into 15, so y becomes 30, while b[2] keeps the 11
    // computed earlier from 10 + 1.
    run("a[i] += 5");
    EXPECT_EQ(run("y = a[i] * 2"), 30);
    EXPECT_EQ(run("z = b[2]"), 11);
    EXPECT_EQ(run("x < 10"), 1);
}

TEST_F(StatementExecution, DriveReadFollowsTheRegistersSignedness) {
    openPort();
    // 0xfffb is 65531; as a signed 16-bit value it is 65531 - 65536 = -5.
    EXPECT_EQ(run("x = drive.read 0x20"), -5);
    EXPECT_EQ(number("x"), -5);
    EXPECT_EQ(access.operation, "drive.read");
    EXPECT_EQ(access.regid.toString(), "0x20");
    EXPECT_EQ(access.line, 12);
    EXPECT_EQ(access.sourceName, "machine");
    EXPECT_EQ(run("u = drive.read 0x21"), 65531);
    // A register operand from a variable is looked up at every run.
    run("r = 0x21");
    EXPECT_EQ(run("v = drive.read r"), 65531);
}

TEST_F(StatementExecution, DriveWritesTruncateTowardZero) {
    openPort();
    run("drive.write 0x05 -1");
    EXPECT_EQ(driveValue(0x05, 0xffffffffu), 0xffffffffu);
    // Only the value sent to the drive is cut to 2; the statement's result and w keep 2.7.
    EXPECT_EQ(run("w = drive.write 0x05 2.7"), 2.7);
    EXPECT_EQ(driveValue(0x05, 2u), 2u);
    EXPECT_EQ(number("w"), 2.7);
    EXPECT_EQ(shell.written, (std::vector<std::string>{"0x05", "0x05"}));
}

TEST_F(StatementExecution, AFailingDriveAccessLeavesTheTargetAlone) {
    run("x = 42");
    // The port was never opened in this test. The result is 0, yet x must keep 42.
    EXPECT_EQ(run("x = drive.read 0x20", "drive.read: port is not open"), 0);
    EXPECT_EQ(number("x"), 42);
    StateMachineExpression& noPort = parse("x = drive.read 0x20");
    EXPECT_EQ(noPort.execute(nullptr, 0), 0);
    EXPECT_EQ(noPort.firstError(), "drive.read: port is not defined");
    // The port is still closed, but the error names the regid, so the regid is checked first. The
    // result is the operand 1, not 0.
    EXPECT_EQ(run("drive.write 0 1", "drive.write: regid is invalid 0x00"), 1);
    EXPECT_EQ(access.operation, "");
}

TEST_F(StatementExecution, BlockReadsCheckTheirCountAndFillArrays) {
    openPort();
    setReply({7, 8, 9});
    // Counts outside 1..65535 never reach the drive nor size a buffer.
    EXPECT_EQ(run("x = drive.writeRead 0x21 1 0", "drive.writeRead: readN<=0 regid=0x21 value=0x1 readN=0"), 0);
    EXPECT_EQ(run("x = drive.writeRead 0x21 1 -3", "drive.writeRead: readN<=0 regid=0x21 value=0x1 readN=-3"), 0);
    // 1e12 does not fit the count's type and shows up in the message as 2147483647, the largest
    // 32-bit signed value.
    EXPECT_EQ(run("x = drive.writeRead 0x21 1 1e12",
                  "drive.writeRead: readN>65535 regid=0x21 value=0x1 readN=2147483647"),
              0);
    EXPECT_TRUE(link.requests().empty());

    // x is a plain variable and cannot take three words. The drive has already answered by then,
    // so the write itself still took effect, as the value 2 below shows.
    StateMachineExpression& plain = parse("x = drive.writeRead 0x21 2 3");
    EXPECT_EQ(plain.execute(&port, 0), 0);
    EXPECT_EQ(plain.firstError().rfind("drive.writeRead: cannot copy result to  left hand side=x/var:", 0), 0u);
    EXPECT_NE(plain.firstError().find(" regid=0x21 value=0x2 readN=3 gotN=3"), std::string::npos);
    EXPECT_EQ(driveValue(0x21, 2u), 2u);

    // Assigning an element first makes m an array, so the bare name can take a block, filled from
    // index 0: 7 + 8 + 9 = 24.
    run("m[0] = 0");
    EXPECT_EQ(run("m = drive.writeRead 0x21 1 3"), 3);
    EXPECT_EQ(run("a = m[0] + m[1] + m[2]"), 24);
    // An element as target gives the start index: the words land in m[5], m[6] and m[7], hence
    // 789.
    EXPECT_EQ(run("m[5] = drive.writeRead 0x21 1 3"), 3);
    EXPECT_EQ(run("b = m[5] * 100 + m[6] * 10 + m[7]"), 789);

    // A block of exactly one word does fit a plain variable, while asking for two and getting one
    // is an error.
    setReply({0x7ffe});
    EXPECT_EQ(run("one = drive.writeRead 0x21 1 1"), 1);
    EXPECT_EQ(number("one"), 0x7ffe);
    EXPECT_EQ(run("x = drive.writeRead 0x21 1 2",
                  "drive.writeRead: write16bitRead failed regid=0x21 value=0x1 readN=2 gotN=1"),
              0);
}

TEST_F(StatementExecution, FilesAreWrittenAndReadBack) {
    run("f = file.openForWrite 'out.txt'");
    run("n = 41");
    // write adds no line end, so the following writeln completes the same line.
    run("f.write 'n=%d' n");
    run("f.writeln ' end%s' 'X'");
    run("f.writeln 'second line%s' ''");
    EXPECT_EQ(run("ok = f.close"), 1);
    EXPECT_EQ(dir.read("out.txt"), "n=41 endX\nsecond line\n");

    run("g = file.openForRead 'out.txt'");
    // "n=41 endX" and its line end make 10 bytes, "second line" and its line end 12, together 22.
    EXPECT_EQ(run("s = g.size"), 22);
    // The first nextline leads to the first line, not past it: readln then returns that line
    // whole, while read below returns just its first word.
    EXPECT_EQ(run("g.nextline"), 1);
    EXPECT_EQ(run("t = g.readln"), 1);
    EXPECT_EQ(text("t"), "n=41 endX");
    run("t = g.readrest");
    EXPECT_EQ(text("t"), "second line");
    run("g.close");
    run("h = file.openForRead 'out.txt'");
    run("h.nextline");
    run("w = h.read");
    EXPECT_EQ(text("w"), "n=41");
    EXPECT_EQ(run("y = 2 * h.size"), 44);
    // No file was ever stored in q. The statement still compiles; the error comes when it runs.
    EXPECT_EQ(run("q.close", ".close: missing var"), 0);
}

// A name for writing written without quotes must be a plain (dotted) name; any other is
// refused as it stands instead of opening a file named after its value.
TEST_F(StatementExecution, UnquotedNamesForWritingArePlainNames) {
    struct Case {
        const char* statement;
        double result;
        const char* opened;  // the file made, or none
        const char* warning;
    };
    const Case cases[] = {
        {"a = file.openForWrite plain.txt", 1, "plain.txt", ""},
        {"b = file.openForWrite ../escape.txt", 0, nullptr,
         "WARN  StateMachine file.openForWrite: could not open file ../escape.txt\n"},
        {"c = file.openForWrite my-data.txt", 0, nullptr,
         "WARN  StateMachine file.openForWrite: could not open file my-data.txt\n"},
        {"d = file.openForAppend my-data.txt", 0, nullptr,
         "WARN  StateMachine file.openForAppend: could not open file my-data.txt\n"},
        {"e = file.openForWrite 'quoted-name.txt'", 1, "quoted-name.txt", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statement);
        // Hides the fixture's log so that the lines taken belong to this case alone.
        LogCapture log;
        EXPECT_EQ(run(c.statement), c.result);
        // Each statement begins with its one-letter variable, so this builds "a.close" and so on.
        // Refused rows run it too, and its outcome is not checked.
        parse((std::string(1, c.statement[0]) + ".close").c_str()).execute(&port, 0.0);
        if (c.opened != nullptr) { EXPECT_TRUE(std::filesystem::exists(dir.file(c.opened))); }
        std::string lines = log.take();
        if (*c.warning != '\0') { EXPECT_NE(lines.find(c.warning), std::string::npos) << lines; }
        EXPECT_FALSE(std::filesystem::exists(dir.file("0"))) << "no file named after the value";
    }
}

TEST_F(StatementExecution, TextsAreFormattedAndScanned) {
    run("n = 7");
    run("s = string.format 'value %03d' n");
    EXPECT_EQ(text("s"), "value 007");
    run("v = string.scan 'speed=125 rpm' 'speed=%d'");
    EXPECT_EQ(number("v"), 125);
    // Without a match v is set to 0; it does not keep the 125 from the scan before.
    run("v = string.scan 'nothing here' 'speed=%d'");
    EXPECT_EQ(number("v"), 0);
}

TEST_F(StatementExecution, PopupsShowTheFormattedText) {
    run("n = 3");
    // The result is the value of the first argument, here 3. A popup without text gives 0 and
    // shows no box, so the count stays at 1.
    EXPECT_EQ(run("popup 'info:%d done' n"), 3);
    EXPECT_EQ(run("popup"), 0);
    EXPECT_EQ(boxes.size(), 1u);
    EXPECT_EQ(run("x = 1"), 1);
    run("x = popup 'plain'");
    EXPECT_EQ(number("x"), 1);  // a popup never assigns
}

TEST_F(StatementExecution, RegisterSetsMoveBetweenDriveFilesAndRows) {
    openPort();
    EXPECT_EQ(run("r = registers.fromDrive"), 1);
    EXPECT_EQ(run("ok = r.find id 0x1B"), 1);
    // The statement itself put the register set into the shared term list under the name r.
    // rowEntry then reads the row that the preceding find selected.
    auto* set = dynamic_cast<StateMachineTermRegisters*>(terms.findByName("r"));
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->rowEntry(StateMachineTermRegisters::kValue), 0x2105);
    EXPECT_EQ(run("ok = r.find size 3"), 0);
    EXPECT_EQ(run("ok = r.at 1"), 0);

    EXPECT_EQ(run("ok = r.toFile 'set.dat'"), 1);
    EXPECT_FALSE(dir.read("set.dat").empty());
    EXPECT_EQ(run("r2 = registers.fromFile 'set.dat'"), 1);
    // The file name may also come from a variable, whose value is used rather than its name.
    run("name = 'set.dat'");
    EXPECT_EQ(run("r3 = registers.fromFile name"), 1);
    // The missing name is reported when the statement runs, not when it is compiled.
    EXPECT_EQ(run("r4 = registers.fromFile", "filename missing"), 0);
    EXPECT_EQ(run("r.toDrive"), 1);
    EXPECT_EQ(run("x.toDrive", "registers.toDrive: variable expected"), 0);
}

TEST_F(StatementExecution, ProgressWindowsAreReplaced) {
    run("n = 40");
    EXPECT_EQ(run("w = window.progress 'Busy'"), 1);
    ASSERT_EQ(shell.windows.size(), 1u);
    EXPECT_EQ(shell.windows[0]->text, "Busy");
    EXPECT_TRUE(shell.windows[0]->visible);
    // A number assigned to w opens no second window. The next window.progress does, and it closes
    // the first one.
    run("w = 50");
    run("w = window.progress 'Again'");
    ASSERT_EQ(shell.windows.size(), 2u);
    EXPECT_TRUE(shell.windows[0]->closed);
    EXPECT_FALSE(shell.windows[1]->closed);
    EXPECT_EQ(run("v = window.progress 'x'", ""), 1);
    // x already exists as a plain variable and cannot become a window, unlike the new name v
    // above.
    run("x = 1");
    EXPECT_EQ(run("x = window.progress 'x'", "progress: window variable expected"), 0);
}

TEST_F(StatementExecution, PagesAnswerThroughTheShell) {
    // Read as signed 32 bits this is 4294967291 - 4294967296 = -5; with pageUnsigned set, the same
    // bits give 4294967291.
    shell.pageRegisters[0x10] = 0xfffffffb;
    EXPECT_EQ(run("v = pages.read 0x10"), -5);
    shell.pageUnsigned = true;
    EXPECT_EQ(run("v = pages.read 0x10"), 4294967291.0);
    EXPECT_EQ(run("v = pages.read 0x11", "pages.read: pagesRead failed regid=0x11"), 0);
    EXPECT_EQ(run("pages.write 0x10 5", "pages.write: pagesWrite failed regid=0x10 value=0x5"), 0);
    shell.pageWords = {1, 2};
    EXPECT_EQ(run("m[0] = 0"), 0);
    EXPECT_EQ(run("m = pages.writeRead 0x17 -1 2"), 2);
    // The operand -1 reaches the shell as its 32-bit pattern.
    EXPECT_EQ(shell.lastPageWord, 0xffffffffu);
    EXPECT_EQ(run("s = m[0] + m[1]"), 3);
    // The 65535 limit holds for pages as it does for the drive.
    EXPECT_EQ(run("m = pages.writeRead 0x17 1 100000",
                  "pages.writeRead: readN>65535 regid=0x17 value=0x1 readN=100000"),
              0);
}

}  // namespace
