// The batch mode end to end: the built morvex program run in a temporary working folder
// with its own settings.txt, against the simulated drive on a pseudo-terminal named
// through MORVEX_COM1.
#include "core/TextFunctions.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/ParaTab.h"
#include "drive/RegisterMaps.h"
#include "drive/ZolmarLoadSave.h"
#include "tests/support/CommandRun.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/BusyMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

std::string programPath() { return MORVEX_PROGRAM; }

// Arguments are quoted for the shell with single quotes; a run that hangs is killed.
CommandRun runMorvex(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::string command = "cd '" + dir.path() + "' && timeout 60 '" + programPath() + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return runCommand(command + " 2>/dev/null");
}

// Starts the program in `dir` with its standard output on a pipe, to be signalled while it
// runs: the process and the pipe's reading end.
std::pair<pid_t, int> startMorvex(const TempDir& dir, const std::vector<std::string>& arguments) {
    int out[2];
    if (pipe(out) != 0) return {-1, -1};
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.path().c_str()) != 0) _exit(127);
        dup2(out[1], 1);
        close(out[0]);
        std::vector<char*> argv{const_cast<char*>(MORVEX_PROGRAM)};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        execv(MORVEX_PROGRAM, argv.data());
        _exit(127);
    }
    close(out[1]);
    return {child, out[0]};
}

// Reads the started program's output to its end, appending it to `output`, and waits for the
// program: its wait status.
int finishMorvex(pid_t child, int out, std::string& output) {
    char c = 0;
    while (read(out, &c, 1) == 1) output += c;
    close(out);
    int status = 0;
    return waitpid(child, &status, 0) == child ? status : -1;
}

const std::string kEntering = "\nEntering command line mode, AttachConsole=0, freopen=0\n";

class BatchModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link_.error(), "");
        drive_.define(Regid(0x1b), 16, 0x0123);
        for (int id = 0x20; id < 0x28; ++id) drive_.define(Regid(id), 16, uint32_t(id * 3));
        ::setenv("MORVEX_COM1", link_.deviceName().c_str(), 1);
        // These settings define every register they use; the built-in table is left out. The
        // simulated drive answers from a thread of this test: on a busy machine it may be
        // scheduled long after a request, so the read time-out is generous (a test of late
        // or missing answers sets its own).
        dir_.write("settings.txt",
                   "logFile=batch.log\nCOMReadTimeout=1000\ndefaultBaudrate=115200\nuseRegidTable=0\n"
                   "regid=0x1b name=\"Firmware\" is32Bit=0 type=RE firmware=1-4095\n"
                   "regid=0x20 name=\"Limit\" is32Bit=0 type=RW firmware=1-4095\nregid=0x24 name=\"Gain\" is32Bit=0 type=RW firmware=1-4095\n");
    }
    void TearDown() override { ::unsetenv("MORVEX_COM1"); }

    // The run's output after the entering line; the ERROR line's text or "OKAY".
    static std::string result(const CommandRun& run) {
        if (run.out.compare(0, kEntering.size(), kEntering) != 0) return "no entering line: " + run.out;
        size_t error = run.out.find("\nERROR ");
        if (error != std::string::npos) return run.out.substr(error + 1, run.out.find('\n', error + 1) - error - 1);
        if (run.out.size() >= 5 && run.out.compare(run.out.size() - 5, 5, "OKAY\n") == 0) return "OKAY";
        return "no result: " + run.out;
    }

    SimulatedDrive drive_;
    SimulatedSerialLink link_{drive_};
    TempDir dir_;
};

TEST_F(BatchModeTest, SavesTheDriveToAFileAndWritesItBack) {
    CommandRun save = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-registersPortToMaps",
                                "-fileversion", "1.1", "-registersMapsToFile", "saved.qrf", "-closeport"});
    EXPECT_EQ(result(save), "OKAY") << save.out;
    EXPECT_EQ(save.status, 0);
    RegisterMaps maps;
    double version = 0;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("saved.qrf"), maps, &version), 0);
    EXPECT_DOUBLE_EQ(version, 1.1);
    std::string bytes = dir_.read("saved.qrf");
    EXPECT_EQ(bytes.substr(0, 47), "Zolmar Antriebssteuerungen GmbH Drive data V1.1");
    std::string log = dir_.read("batch.log");
    EXPECT_EQ(log.rfind("INFO  V3.03.67\n", 0), 0U);
    EXPECT_NE(log.find("INFO  COM closed because err=, info=commandClosePort\n"), std::string::npos);

    // Changed values go back from the file; the firmware bounds pass.
    ASSERT_EQ(maps.values16.size(), 3U);  // 0x1b, 0x20, 0x24
    Regid changed = std::prev(maps.values16.end())->first;  // a read-write register of the set
    uint32_t saved = std::prev(maps.values16.end())->second;
    EXPECT_EQ(changed, Regid(0x24));
    drive_.write(changed, saved + 1, 16);
    link_.clearRequests();
    CommandRun load = runMorvex(dir_, {"-portname", "COM1", "-firmwareMin", "0", "-firmwareMax", "400", "-openport",
                                "-loadregisters", "saved.qrf"});
    EXPECT_EQ(result(load), "OKAY") << load.out;
    EXPECT_EQ(drive_.value(changed), saved);
    EXPECT_NE(load.out.find("ZolmarCommandLine::testFirmwareVersion drive=291 file=291 min=0 max=400 error=\n"),
              std::string::npos);
    bool wrote = false;
    for (const std::string& request : link_.requests()) wrote |= request == stringPrintf("%02x%04xX", unsigned(changed.id()), unsigned(saved));
    EXPECT_TRUE(wrote);
}

TEST_F(BatchModeTest, FirmwareOutsideTheBoundsWritesNothing) {
    RegisterMaps maps;
    maps.set16(Regid(0x1b), 0x0123);
    maps.set16(Regid(0x20), 0x7777);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("f.qrf"), maps, 1.0, nullptr), 0);
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-firmwareMin", "300", "-openport", "-loadregisters", "f.qrf"});
    EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::testFirmwareVersion drive too low f.qrf, f.qrf");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(drive_.value(Regid(0x20)), 0x7777U);
}

// The firmware check of a load reads the firmware as the open does: its read answered late
// once (past the 200 ms time-out) is asked again once the answer came, and the load goes on.
// Before, the check made one read and failed the load with "unable to read version".
TEST_F(BatchModeTest, TheFirmwareCheckOutlastsOneLateAnswer) {
    dir_.write("settings.txt",
               "logFile=batch.log\nCOMReadTimeout=200\ndefaultBaudrate=115200\nuseRegidTable=0\n"
               "regid=0x1b name=\"Firmware\" is32Bit=0 type=RE firmware=1-4095\n"
               "regid=0x20 name=\"Limit\" is32Bit=0 type=RW firmware=1-4095\n");
    RegisterMaps maps;
    maps.set16(Regid(0x1b), 0x0123);
    maps.set16(Regid(0x20), 0x0abc);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("f.qrf"), maps, 1.0, nullptr), 0);
    // The open reads the firmware first; the check's read is the second.
    std::atomic<int> firmwareReads{0};
    link_.setRequestHook([&](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x1b) link_.setLateAnswers(++firmwareReads == 2 ? 1 : 0, 600);
        return std::vector<uint16_t>{};
    });
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-firmwareMin", "200", "-openport", "-loadregisters", "f.qrf"});
    link_.setRequestHook(nullptr);
    link_.setLateAnswers(0, 0);
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_GE(firmwareReads.load(), 3);
    EXPECT_EQ(drive_.value(Regid(0x20)), 0x0abcU);
}

TEST_F(BatchModeTest, FileToFileCopyNeedsNoDrive) {
    RegisterMaps maps;
    maps.set16(Regid(0x1b), 0x0123);
    maps.set16(Regid(0x30), 0xbeef);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("a.qrf"), maps, 1.0, nullptr), 0);
    CommandRun run = runMorvex(dir_, {"-registersFileToMaps", "a.qrf", "-registersMapsToFile", "b.qrf"});
    EXPECT_EQ(result(run), "OKAY");
    EXPECT_EQ(dir_.read("a.qrf"), dir_.read("b.qrf"));
}

TEST_F(BatchModeTest, CommandFilesWithNestingQuotingCommentsAndVariables) {
    ASSERT_EQ(0, system(("mkdir -p '" + dir_.file("cmd") + "'").c_str()));
    dir_.write("cmd/main.txt",
               "# the port comes from a variable\n"
               "-let PORT COM1 -let SCRIPT \"set values.qsf\"  // comment after the options\n"
               "-portname @PORT -openport\n"
               "\n"
               "-commandfile inner.txt\n"
               "-closeport\n");
    dir_.write("cmd/inner.txt", "-runscript @SCRIPT\r\n");
    dir_.write("cmd/set values.qsf", "# register script\nSETREGISTER 0x21 0x1234\nORREGISTER 0x22 0x0100\n"
                                     "ANDREGISTER 0x23 0x000f\nSLEEP 1\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "20", "-commandfile", "cmd/main.txt"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(drive_.value(Regid(0x21)), 0x1234U);
    EXPECT_EQ(drive_.value(Regid(0x22)), (0x22U * 3) | 0x0100U);
    EXPECT_EQ(drive_.value(Regid(0x23)), (0x23U * 3) & 0x000fU);
    EXPECT_NE(run.out.find("ZolmarCommandLine::runCommandFile, line:-runscript @SCRIPT\n"), std::string::npos);
}

TEST_F(BatchModeTest, ScriptErrorsAndLineScripts) {
    dir_.write("bad.qsf", "SETREGISTER 0x21 1.5\n");
    dir_.write("l.qvx", "print 1\n");
    dir_.write("ok.qsf", "SETREGISTER 0x21 5\n");
    CommandRun bad = runMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", "bad.qsf"});
    EXPECT_EQ(result(bad), "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed bad.qsf");
    EXPECT_NE(bad.out.find("Wrong register value (line 1)!"), std::string::npos);
    EXPECT_NE(drive_.value(Regid(0x21)), 1U);

    CommandRun line = runMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", "l.qvx"});
    EXPECT_EQ(result(line), "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed l.qvx, "
                            "ZOLMARSCRIPT_SCRIPT_UNKNOWN line 1");
    EXPECT_NE(line.out.find("\nSCRIPT_UNKNOWN: print 1\n"), std::string::npos);
    EXPECT_EQ(line.status, 1);

    CommandRun offline = runMorvex(dir_, {"-runscript", "ok.qsf"});
    EXPECT_EQ(result(offline), "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed ok.qsf");
}

TEST_F(BatchModeTest, LineScriptsRunToTheirEnd) {
    dir_.write("ok.qvx", "read 0x20 x\nfor i = 0 i < 3 inc i\n  add x 1\nend for\nwrite 0x21 x\n"
                         "key k press a key\nmsg x=&x k=%k\nexit bye\nmsg never\n");
    CommandRun ok = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "ok.qvx"});
    EXPECT_EQ(result(ok), "OKAY") << ok.out;
    EXPECT_EQ(ok.status, 0);
    EXPECT_NE(ok.out.find("KEY: press a key\nx=0x63 k=1\nbye\n"), std::string::npos) << ok.out;
    EXPECT_EQ(drive_.value(Regid(0x21)), 0x20U * 3 + 3);
    std::vector<std::string> requests = link_.requests();
    EXPECT_NE(std::find(requests.begin(), requests.end(), "210063X"), requests.end());

    // Runs that end any other way fail with the status's name.
    struct Failure {
        const char* script;
        const char* expected;
    };
    const Failure failures[] = {
        {"let x = 1\ndiv x 0\n", "ZOLMARSCRIPT_RUNTIME line 2"},
        {"error %x% off\n", "ZOLMARSCRIPT_USER_ERROR line 1"},
        {"goto :missing\n", "ZOLMARSCRIPT_LABEL_NOTFOUND line 1"},
        {"inc x 1 2\n", "ZOLMARSCRIPT_SCRIPT_SYNTAX line 1"},
    };
    for (const Failure& failure : failures) {
        dir_.write("f.qvx", failure.script);
        CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", "f.qvx"});
        EXPECT_EQ(result(run), std::string("ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed "
                                           "f.qvx, ") + failure.expected) << run.out;
        EXPECT_EQ(run.status, 1);
    }
    // Like a register script, a line script needs the drive online; nothing of it runs.
    dir_.write("offline.qvx", "msg ran\n");
    CommandRun offline = runMorvex(dir_, {"-runscript", "offline.qvx"});
    EXPECT_EQ(result(offline), "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed offline.qvx"
                               ", Drive is offline!");
    EXPECT_EQ(offline.out.find("ran\n"), std::string::npos) << offline.out;
    EXPECT_EQ(offline.status, 1);

    // A script that is not there fails, whatever its kind; no source is compiled.
    dir_.write("settings.txt", dir_.read("settings.txt") + "compileZiz=/bin/true\n");
    for (const char* name : {"none.qvx", "none.qvs", "none.qsf"}) {
        CommandRun missing = runMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", name});
        EXPECT_EQ(result(missing).rfind(std::string("ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript "
                                                    "failed ") + name, 0), 0u) << missing.out;
        EXPECT_EQ(missing.status, 1) << name;
        EXPECT_EQ(dir_.read("batch.log").find("INFO  compileZiz"), std::string::npos);
    }
}

// Batch runs give line scripts what the script window gives them: quoted register names and
// data files beside the script.
TEST_F(BatchModeTest, LineScriptsReadQuotedRegistersAndOpenDataFilesBesideThemselves) {
    ::mkdir(dir_.file("scripts").c_str(), 0755);
    dir_.write("scripts/data.txt", "beside\n");
    dir_.write("data.txt", "working folder\n");
    dir_.write("scripts/q.qvx", "write \"0x21\" 5\nfopen t data.txt w\nfmsg t written\nfclose t\nexit done\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "scripts/q.qvx"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(drive_.value(Regid(0x21)), 5U);
    EXPECT_EQ(dir_.read("scripts/data.txt").rfind("written", 0), 0u);
    EXPECT_EQ(dir_.read("data.txt"), "working folder\n");
}

TEST_F(BatchModeTest, LineScriptSourcesAreCompiledFirst) {
    dir_.write("cc.sh", "#!/bin/sh\nsed 's/^say /msg /' \"$1\" > \"$2\"\n");
    ASSERT_EQ(::chmod(dir_.file("cc.sh").c_str(), 0755), 0);
    const std::string settings = dir_.read("settings.txt");
    dir_.write("settings.txt", settings + "compileZiz=./cc.sh\n");
    dir_.write("s.qvs", "say compiled\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "s.qvs"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_NE(run.out.find("\ncompiled\n"), std::string::npos);
    EXPECT_NE(dir_.read("batch.log").find("INFO  compileZiz: ./cc.sh s.qvs /"), std::string::npos);

    // A program path and an argument with blanks, quoted in the setting, stay whole words.
    ::mkdir(dir_.file("my tools").c_str(), 0755);
    dir_.write("my tools/cc.sh", "#!/bin/sh\nsed 's/^say /msg /' \"$2\" > \"$3\"\necho \"msg [$1]\" >> \"$3\"\n");
    ASSERT_EQ(::chmod(dir_.file("my tools/cc.sh").c_str(), 0755), 0);
    dir_.write("settings.txt", settings + "compileZiz=\"./my tools/cc.sh\" \"--tag=a b\"\n");
    dir_.write("t.qvs", "say quoted\n");
    CommandRun quoted = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "t.qvs"});
    EXPECT_EQ(result(quoted), "OKAY") << quoted.out;
    EXPECT_NE(quoted.out.find("\nquoted\n[--tag=a b]\n"), std::string::npos) << quoted.out;
}

// The README's example line script runs as its comment says: register 0x20 raised in steps
// of 100, each value read back and reported. The script is taken from the README itself.
TEST_F(BatchModeTest, TheReadmeRampScriptRaisesTheRegisterAndReportsEachValue) {
    std::ifstream readme(std::string(MORVEX_SOURCE_DIR) + "/README.md");
    std::string line, script;
    bool inside = false;
    while (std::getline(readme, line)) {
        if (line.find("`examples/ramp.qvx`:") != std::string::npos) {
            inside = true;
        } else if (inside && line.compare(0, 4, "    ") == 0) {
            script += line.substr(4) + "\n";
        } else if (inside && !script.empty()) {
            break;
        }
    }
    ASSERT_NE(script.find("for i = 0 i < 5 inc i"), std::string::npos) << script;
    dir_.write("ramp.qvx", script);
    // The example drive's variable Var1, which the script raises.
    drive_.define(Regid(0xd1), 32, 0);
    dir_.write("settings.txt", dir_.read("settings.txt") +
                                   "regid=0xd1 name=\"Var1\" isSigned=1 is32Bit=1 type=RW firmware=1-4095\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "ramp.qvx"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(run.status, 0);
    for (int i = 0; i < 5; ++i) {
        const std::string reported = "step " + std::to_string(i) + ": wrote " + std::to_string(i * 100) + ", read ";
        EXPECT_NE(run.out.find(reported), std::string::npos) << reported << "\n" << run.out;
    }
    EXPECT_NE(run.out.find("\ndone\n"), std::string::npos) << run.out;
    EXPECT_EQ(drive_.value(Regid(0xd1)), 400U);
}

// A drive that limits a value answers the read-back with its own: a warning, not a failure.
TEST_F(BatchModeTest, AValueTheDriveChangedIsAWarningOnTheConsole) {
    drive_.define(Regid(0x25), 16, 0);
    link_.setRequestHook([](uint32_t code, uint32_t value) {
        return code == 0x3d && value == 0x25 ? std::vector<uint16_t>{4000} : std::vector<uint16_t>{};
    });
    dir_.write("w.qsf", "SETREGISTER 0x25 5000\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "w.qsf",
                                      "-sleepms", "5", "-closeport"});
    link_.setRequestHook(nullptr);
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_NE(run.out.find("Value changed by the Drive (5000 (0x1388) -> 4000 (0xfa0))!"), std::string::npos) << run.out;
    EXPECT_EQ(drive_.value(Regid(0x25)), 5000U);
}

TEST_F(BatchModeTest, RegisterSetFromAFileToTheDrive) {
    RegisterMaps maps;
    maps.set16(Regid(0x1b), 0x0123);
    maps.set16(Regid(0x20), 0x0abc);
    maps.set16(Regid(0x21), 0x0def);  // not read-write: stays on the drive as it is
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("in.qrf"), maps, 1.0, nullptr), 0);
    CommandRun run = runMorvex(dir_, {"-registersFileToMaps", "in.qrf", "-portname", "COM1", "-openport",
                                      "-firmwareMax", "291", "-registersMapsToPort"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(drive_.value(Regid(0x20)), 0x0abcU);
    EXPECT_EQ(drive_.value(Regid(0x21)), 0x21U * 3);
}

TEST_F(BatchModeTest, BadInputEndsWithErrorAndStatusOne) {
    dir_.write("good.qrf", "not touched");
    ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(dir_.file("folder.qsf").c_str(), 0700), 0);
    RegisterMaps valid;
    valid.set16(Regid(0x20), 1);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("valid.qrf"), valid, 1.0, nullptr), 0);
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"-nonsense"}, "ERROR ZolmarCommandLine::commandStep unknown: -nonsense"},
        {{"-registersFileToMaps"}, "ERROR ZolmarCommandLine::getNextArg parameter expected after -registersFileToMaps"},
        {{"-registersFileToMaps", "missing.qrf"},
         "ERROR ZolmarCommandLine::commandStep commandRegistersFileToMaps failed missing.qrf, "
         "No such file or directory"},
        // A folder opens as an empty file: it must not pass for a file that was run or read.
        {{"-commandfile", "folder"}, "ERROR ZolmarCommandLine::runCommandFile not a readable file: folder (is a folder)"},
        {{"-portname", "COM1", "-openport", "-runscript", "folder.qsf"},
         "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed folder.qsf, "
         "is a folder"},
        {{"-registersFileToMaps", "folder"},
         "ERROR ZolmarCommandLine::commandStep commandRegistersFileToMaps failed folder, is a folder"},
        {{"-commandfile", "/dev/null"},
         "ERROR ZolmarCommandLine::runCommandFile not a readable file: /dev/null (is not a regular file)"},
        // Numbers that do not read whole.
        {{"-baudrate", "abc", "-portname", "COM1", "-openport"},
         "ERROR ZolmarCommandLine::commandStep bad number for -baudrate: abc"},
        {{"-sleepms", "abc"}, "ERROR ZolmarCommandLine::commandStep bad number for -sleepms: abc"},
        {{"-sleepms", "-5"}, "ERROR ZolmarCommandLine::commandStep bad number for -sleepms: -5"},
        {{"-baudrate", "-5", "-portname", "COM1", "-openport"},
         "ERROR ZolmarCommandLine::commandStep bad number for -baudrate: -5"},
        {{"-baudrate", " 42 ", "-portname", "COM1", "-openport"},
         "ERROR ZolmarCommandLine::commandStep bad number for -baudrate:  42 "},
        {{"-firmwareMin", "0x10g"}, "ERROR ZolmarCommandLine::commandStep bad number for -firmwareMin: 0x10g"},
        // A number the serial line cannot run at is refused at its option, not at the open.
        {{"-baudrate", "+5", "-portname", "COM1", "-openport"},
         "ERROR ZolmarCommandLine::commandStep bad baud rate for -baudrate: 5"},
        {{"-firmwareMax", "4o0"}, "ERROR ZolmarCommandLine::commandStep bad number for -firmwareMax: 4o0"},
        {{"-verbose", "x"}, "ERROR ZolmarCommandLine::commandStep bad number for -verbose: x"},
        // Nothing read: nothing is saved.
        {{"-registersMapsToFile", "good.qrf"},
         "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed good.qrf, "
         "no register to save, no file written"},
        {{"-commandfile", "missing.txt"}, "ERROR ZolmarCommandLine::runCommandFile file not found: missing.txt (No such file or directory)"},
        {{"-regidDef", "missing.txt"}, "ERROR ZolmarCommandLine::commandStep commandReadRegidDefFile failed missing.txt, No such file or directory"},
        {{"-portname", "/nonexistent/tty", "-openport"},
         "ERROR ZolmarCommandLine::commandStep commandOpenPort failed /nonexistent/tty, COM fail open /nonexistent/tty. "
         "No such file or directory"},
        {{"-registersPortToMaps", "-registersMapsToFile", "good.qrf"},
         "ERROR ZolmarCommandLine::commandStep commandRegistersPortToMaps failed the drive is offline"},
        {{"-registersFileToMaps", "valid.qrf", "-registersMapsToFile", "nofolder/x.qrf"},
         "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed nofolder/x.qrf, "
         "the file could not be written: No such file or directory"},
    };
    for (const Case& c : cases) {
        CommandRun run = runMorvex(dir_, c.arguments);
        EXPECT_EQ(result(run), c.error);
        EXPECT_EQ(run.status, 1) << c.error;
        // The interpreter's error is repeated as the message of the console.
        EXPECT_NE(run.out.find(" (Error) V3.03.67 " + c.error), std::string::npos) << run.out;
    }
    EXPECT_EQ(dir_.read("good.qrf"), "not touched");
}

// The write requests among the drive's requests (a read request is a write of 0x3d).
std::vector<std::string> writeRequests(const std::vector<std::string>& requests) {
    std::vector<std::string> writes;
    for (const std::string& request : requests)
        if (request.compare(0, 2, "3d") != 0) writes.push_back(request);
    return writes;
}

// A saved V1.1 file of 176 16-bit read-write records, registers 0x10 to 0xbf (the file's
// 0x20 and 0x24 are read-write here too), as the writers make it.
std::string savedVersion11File() {
    std::string file = "Zolmar Antriebssteuerungen GmbH Drive data V1.1" + std::string(1, '\0');
    for (int id = 0x10; id < 0x10 + 176; ++id) file += std::string{0, char(id), 0, 2, 0x55, char(id), 3};
    return file;
}

// The example's own register file, as it is shipped.
std::string exampleRegisterFile() {
    std::ifstream in(std::string(MORVEX_SOURCE_DIR) + "/examples/conveyor-x1.qrf", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A damaged register file is refused whole before the first write: the drive receives none,
// and the error names the file and where it is damaged.
TEST_F(BatchModeTest, DamagedRegisterFilesWriteNothingToTheDrive) {
    std::string lengthThree = savedVersion11File();
    lengthThree[48 + 3] = 3;  // the first record claims a length of 3
    std::string badType = savedVersion11File();
    badType[48 + 7 * 20 + 6] = 0x09;
    const std::string example = exampleRegisterFile();
    ASSERT_GT(example.size(), 60U);
    std::string lengthFour = example;
    lengthFour[51] = 4;  // the first record's length 2 made 4: every later record out of step
    std::string byteDeleted = example;
    byteDeleted.erase(60, 1);
    std::string length1024 = savedVersion11File();
    length1024.insert(48 + 7 * 3, std::string{0, 0x30, 4, 0, 0, 0});  // "of length 1024", cut by the next records
    // A text file whose first lines are good (0x20 and 0x24 are read-write 16-bit registers
    // here) and whose last line is not, without its line end.
    const std::string text = "identifier=Drive data V1.0\nregid=\"0x20\" value=0x0abc size=2\nregid=\"0x24\" value=7 size=2\n";
    struct Case {
        std::string bytes;
        std::string problem;
    };
    const Case cases[] = {
        {lengthThree, "offset 48: value length 3, not 2 or 4"},
        {savedVersion11File().substr(0, 48 + 7 * 175 + 5), "offset 1273: record cut short by the end of the file"},
        {badType, "offset 188: type byte 0x09 is no access type"},
        {lengthFour, "offset 56: value length 0, not 2 or 4"},
        {byteDeleted, "offset 60: value length 512, not 2 or 4"},
        {length1024, "offset 69: value length 1024, not 2 or 4"},
        {example.substr(0, 48), "offset 48: no register record after the header"},
        {text + "regid=\"0x20\" value=12abc size=2", "line 4: value=12abc is no 32-bit unsigned number"},
        {text + "regid=\"0x20\" value=1.5 size=2", "line 4: value=1.5 is no 32-bit unsigned number"},
        {text + "regid=\"0x20\" value=0x size=2", "line 4: value=0x is no 32-bit unsigned number"},
        {text + "regid=\"0x20\" value=0x12345 size=2", "line 4: value=0x12345 does not fit size=2"},
        {text + "regid=\"0x20\" value=99999999999 size=2", "line 4: value=99999999999 is no 32-bit unsigned number"},
        {text + "regid=\"0x20\" value=5 size=2x", "line 4: size=2x, not 2 or 4"},
        {text + "regid=\"0x20x\" value=5 size=2", "line 4: regid=\"0x20x\": scanned beyond"},
        {text + "regid=\"zork\" value=5 size=2", "line 4: regid=\"zork\": id expected at start"},
        {text + "regid=\"0x20\" value=0x0abc size=2 type=RW isSig", "line 4: \"isSig\" is no name=value word"},
        {"identifier=Drive data V1.0\n", "line 2: no register line after the identifier"},
    };
    RegisterMaps whole;
    ASSERT_EQ(ZolmarLoadSave::registersFromBytesToMaps(savedVersion11File(), whole, nullptr), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        dir_.write("bad.qrf", c.bytes);
        link_.clearRequests();
        CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "bad.qrf", "-closeport"});
        const std::string error = result(run);
        EXPECT_EQ(error.rfind("ERROR ZolmarCommandLine::commandStep commandRegistersFileToMaps failed bad.qrf", 0), 0U)
            << error;
        EXPECT_NE(error.find("bad.qrf, " + c.problem), std::string::npos) << error;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(writeRequests(link_.requests()), std::vector<std::string>{});
    }
}

// Registers of every width for the value checks: 0x31 the speed set point of 32 bits, 0x19
// a signed and 0x1a an unsigned one of 16 bits, 0xd1 a signed one of 32 bits.
class BatchWidthsTest : public BatchModeTest {
protected:
    void SetUp() override {
        BatchModeTest::SetUp();
        dir_.write("settings.txt", dir_.read("settings.txt") +
                                       "regid=0x31 name=\"Speed\" is32Bit=1 isSigned=1 type=RW firmware=1-4095\n"
                                       "regid=0x19 name=\"Small\" is32Bit=0 isSigned=1 type=RW firmware=1-4095\n"
                                       "regid=0x1a name=\"Mask\" is32Bit=0 isSigned=0 type=RW firmware=1-4095\n"
                                       "regid=0xd1 name=\"Var1\" is32Bit=1 isSigned=1 type=RW firmware=1-4095\n");
        resetDrive();
    }
    void resetDrive() {
        drive_.define(Regid(0x31), 32, 0xAAAA5555);
        drive_.define(Regid(0x19), 16, 0x0019);
        drive_.define(Regid(0x1a), 16, 0x001a);
        drive_.define(Regid(0xd1), 32, 0x000000d1);
        link_.clearRequests();
    }
    static std::string binaryFile(std::initializer_list<int> records) {
        std::string file = "Zolmar Antriebssteuerungen GmbH Drive data V1.0" + std::string(1, '\0');
        for (int byte : records) file += char(byte);
        return file;
    }
};

// A half register carries 16 bits whatever the length its record gives: a 4-byte record
// writes its half as the 2-byte one does, in the binary and the text form alike; a value
// wider than 16 bits refuses the file before the first write.
TEST_F(BatchWidthsTest, HalfRegisterRecordsWriteOnlyTheirHalf) {
    const std::vector<std::string> highHalf = {"3112345555X", "3112345555X"};
    const std::vector<std::string> lowHalf = {"31aaaa1234X", "31aaaa1234X"};
    const std::string text = "identifier=Drive data V1.0\n";
    struct Case {
        std::string bytes;
        std::vector<std::string> writes;
        std::string problem;  // empty: loaded
    } cases[] = {
        {binaryFile({0x20, 0x31, 0, 2, 0x12, 0x34}), highHalf, ""},
        {binaryFile({0x20, 0x31, 0, 4, 0, 0, 0x12, 0x34}), highHalf, ""},
        {binaryFile({0x10, 0x31, 0, 2, 0x12, 0x34}), lowHalf, ""},
        {binaryFile({0x10, 0x31, 0, 4, 0, 0, 0x12, 0x34}), lowHalf, ""},
        {text + "regid=\"0x31 H\" value=0x1234 size=2\n", highHalf, ""},
        {text + "regid=\"0x31 H\" value=0x1234 size=4\n", highHalf, ""},
        {text + "regid=\"0x31 L\" value=0x1234 size=4\n", lowHalf, ""},
        {binaryFile({0x20, 0x31, 0, 4, 0, 1, 0x23, 0x45}), {},
         "offset 48: value 0x12345 does not fit register 0x31 H of 16 bits"},
        {binaryFile({0x10, 0x31, 0, 4, 0xff, 0xff, 0x80, 0}), {},
         "offset 48: value 0xffff8000 does not fit register 0x31 L of 16 bits"},
        {text + "regid=\"0x31 H\" value=0x10000 size=4\n", {},
         "line 2: value 0x10000 does not fit register 0x31 H of 16 bits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.substr(c.bytes.size() > 48 && c.bytes[0] == 'Z' ? 48 : 0));
        resetDrive();
        dir_.write("h.qrf", c.bytes);
        CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "h.qrf"});
        if (c.problem.empty()) {
            EXPECT_EQ(result(run), "OKAY") << run.out;
        } else {
            EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::commandStep commandRegistersFileToMaps failed h.qrf, " +
                                       c.problem);
            EXPECT_EQ(run.status, 1);
        }
        EXPECT_EQ(writeRequests(link_.requests()), c.writes);
    }
}

// A script's value must fit its register as the drive's definitions give it: one that does
// not is refused naming register and value, and nothing of its statement reaches the drive.
// A hexadecimal value gives bits (0xffff is -1 of a signed 16-bit register).
TEST_F(BatchWidthsTest, ScriptValuesMustFitTheirRegister) {
    struct Case {
        std::string file;
        std::string script;
        std::vector<std::string> writes;
        std::string message;  // empty: OKAY
    } cases[] = {
        {"s.qsf", "SETREGISTER 0x19 0x12345", {}, "value 0x12345 does not fit register 0x19 of 16 bits"},
        {"s.qsf", "SETREGISTER 0x19 -32769", {}, "value -32769 does not fit register 0x19 of 16 bits, signed"},
        {"s.qsf", "SETREGISTER 0x19 32768", {}, "value 32768 does not fit register 0x19 of 16 bits, signed"},
        {"s.qsf", "SETREGISTER 0x1a -1", {}, "value -1 does not fit register 0x1a of 16 bits, unsigned"},
        {"s.qsf", "SETREGISTER 0xd1 0x123456789", {}, "value 0x123456789 does not fit register 0xd1 of 32 bits"},
        {"s.qsf", "SETREGISTER 0xd1 99999999999", {}, "value 99999999999 does not fit register 0xd1 of 32 bits, signed"},
        {"s.qsf", "ORREGISTER 0x1a 0x10000", {}, "value 0x10000 does not fit register 0x1a of 16 bits"},
        {"s.qsf", "SETREGISTER 0x19 -32768", {"198000X"}, ""},
        {"s.qsf", "SETREGISTER 0x19 0xffff", {"19ffffX"}, ""},
        {"s.qsf", "SETREGISTER 0x1a 65535", {"1affffX"}, ""},
        {"s.qsf", "SETREGISTER 0xd1 -1", {"d1ffffffffX"}, ""},
        {"l.qvx", "write 0x19 0x12345", {}, "value 0x12345 does not fit register 0x19 of 16 bits"},
        {"l.qvx", "write 0xd1 0x123456789", {}, "value 0x123456789 does not fit register 0xd1 of 32 bits"},
        {"l.qvx", "write 0xd1 99999999999", {}, "value 99999999999 does not fit register 0xd1 of 32 bits, signed"},
        {"l.qvx", "write 0x19 -32769", {}, "value -32769 does not fit register 0x19 of 16 bits, signed"},
        {"l.qvx", "write 0x1a -1", {}, "value -1 does not fit register 0x1a of 16 bits, unsigned"},
        {"l.qvx", "let v = 70000\nwrite 0x19 v", {}, "value 70000 does not fit register 0x19 of 16 bits, signed"},
        {"l.qvx", "write 0x19 -5", {"19fffbX"}, ""},
        {"l.qvx", "write 0x19 0xffff", {"19ffffX"}, ""},
        {"l.qvx", "write 0xd1 -1", {"d1ffffffffX"}, ""},
        // A variable holds a 32-bit word: all of it fits a register of 32 bits.
        {"l.qvx", "let v = 0x80000000\nwrite 0xd1 v", {"d180000000X"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        resetDrive();
        dir_.write(c.file, c.script + "\n");
        CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", c.file});
        if (c.message.empty()) {
            EXPECT_EQ(result(run), "OKAY") << run.out;
        } else {
            const std::string failed = "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed " + c.file;
            if (c.file == "l.qvx") {
                const auto lines = std::count(c.script.begin(), c.script.end(), '\n') + 1;
                EXPECT_EQ(result(run), failed + ", ZOLMARSCRIPT_RUNTIME line " + std::to_string(lines));
                EXPECT_NE(run.out.find("\n  - " + c.message + "\n"), std::string::npos) << run.out;
            } else {
                EXPECT_EQ(result(run), failed);
                EXPECT_NE(run.out.find("(Error) Wrong register value (line 1)! " + c.message + "\n"), std::string::npos)
                    << run.out;
            }
            EXPECT_EQ(run.status, 1);
        }
        EXPECT_EQ(writeRequests(link_.requests()), c.writes);
    }
}

// A line-script statement is read whole before it reaches the drive: a number glued to
// letters or a point, or text after the statement, ends the run with the syntax error and
// nothing written.
TEST_F(BatchWidthsTest, ALineScriptStatementThatDoesNotParseWholeWritesNothing) {
    for (const char* script : {"write 12abc 5", "write 0xd1 12abc", "write 0xd1x 5", "write 0xd1 1.5", "write 12abc",
                               "write 0x 5", "write 0xd1 5 6", "speed 5x"}) {
        SCOPED_TRACE(script);
        resetDrive();
        dir_.write("l.qvx", std::string(script) + "\n");
        CommandRun run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "l.qvx"});
        EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed l.qvx, "
                               "ZOLMARSCRIPT_SCRIPT_SYNTAX line 1") << run.out;
        EXPECT_NE(run.out.find("SCRIPT_SYNTAX: "), std::string::npos) << run.out;
        EXPECT_EQ(writeRequests(link_.requests()), std::vector<std::string>{});
    }
}

// The widths are the connected drive's, asked at the transfer: the program's own file with
// 0x31 = 100000 (32 bits on this drive) read before the port opens loads once it is open,
// and a conversion from file to file without a drive keeps every record. A value too wide
// for the drive's register is refused at the transfer, naming register and value, with
// nothing written.
TEST_F(BatchWidthsTest, WidthsAreTheConnectedDrivesAtTheTransfer) {
    drive_.define(Regid(0x31), 32, 100000);
    CommandRun save = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-registersPortToMaps",
                                       "-registersMapsToFile", "saved.qrf", "-closeport"});
    ASSERT_EQ(result(save), "OKAY") << save.out;
    RegisterMaps saved;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("saved.qrf"), saved, nullptr), 0);
    ASSERT_EQ(saved.values32.at(Regid(0x31)), 100000U);

    resetDrive();
    CommandRun load = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-registersFileToMaps", "saved.qrf",
                                       "-openport", "-registersMapsToPort"});
    EXPECT_EQ(result(load), "OKAY") << load.out;
    EXPECT_EQ(drive_.value(Regid(0x31)), 100000U);
    const std::vector<std::string> writes = writeRequests(link_.requests());
    EXPECT_EQ(std::count(writes.begin(), writes.end(), "31000186a0X"), 2) << ::testing::PrintToString(writes);

    CommandRun convert = runMorvex(dir_, {"-registersFileToMaps", "saved.qrf", "-registersMapsToFile", "copy.qrf"});
    EXPECT_EQ(result(convert), "OKAY") << convert.out;
    EXPECT_EQ(dir_.read("copy.qrf"), dir_.read("saved.qrf"));

    // 0x19 and 0x20 keep 16 bits on this drive.
    const struct {
        std::string bytes;
        std::string problem;
    } tooWide[] = {
        {binaryFile({0, 0x31, 0, 4, 0, 1, 0x86, 0xa0, 0, 0x19, 0, 4, 0, 1, 0x23, 0x45}),
         "offset 56: value 0x12345 does not fit register 0x19 of 16 bits"},
        {"identifier=Drive data V1.0\nregid=\"0x20\" value=0x12345678 size=4\n",
         "line 2: value 0x12345678 does not fit register 0x20 of 16 bits"},
    };
    for (const auto& c : tooWide) {
        SCOPED_TRACE(c.problem);
        resetDrive();
        dir_.write("wide.qrf", c.bytes);
        CommandRun refused = runMorvex(dir_, {"-portname", "COM1", "-registersFileToMaps", "wide.qrf", "-openport",
                                              "-registersMapsToPort"});
        EXPECT_EQ(result(refused), "ERROR ZolmarCommandLine::commandStep commandRegistersMapsToPort failed " + c.problem);
        EXPECT_EQ(refused.status, 1);
        CommandRun loaded = runMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "wide.qrf"});
        EXPECT_EQ(result(loaded), "ERROR ZolmarCommandLine::commandStep commandRegistersMapsToPort failed wide.qrf, " +
                                      c.problem);
        EXPECT_EQ(writeRequests(link_.requests()), std::vector<std::string>{});
    }
}

// The drive goes silent in the middle of a save: the file saved before stays as it was, the
// registers read go beside it, and the run fails naming the missing ones and both files.
TEST_F(BatchModeTest, ASaveWithRegistersMissingKeepsTheOldFileAndWritesBesideIt) {
    dir_.write("drive.qrf", "the saved file");
    link_.setRequestHook([this](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x24) link_.setSilent(true);
        return std::vector<uint16_t>{};
    });
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps", "-fileversion", "1.1",
                                      "-registersMapsToFile", "drive.qrf"});
    link_.setRequestHook(nullptr);
    link_.setSilent(false);
    EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed drive.qrf"
                           ", registers not read from the drive: 0x24; drive.qrf kept as it was, the registers "
                           "read are in drive.incomplete.qrf");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(dir_.read("drive.qrf"), "the saved file");
    RegisterMaps beside;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("drive.incomplete.qrf"), beside, nullptr), 0);
    EXPECT_EQ(beside.values16, (std::map<Regid, uint16_t, RegidCodeOrder>{{Regid(0x1b), 0x0123}, {Regid(0x20), 0x60}}));

    // Without a file at the name, the registers read go beside it all the same.
    link_.setRequestHook([this](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x24) link_.setSilent(true);
        return std::vector<uint16_t>{};
    });
    CommandRun fresh = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps",
                                        "-registersMapsToFile", "new.qrf"});
    link_.setRequestHook(nullptr);
    link_.setSilent(false);
    EXPECT_EQ(result(fresh), "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed new.qrf"
                             ", registers not read from the drive: 0x24; new.qrf not written, the registers read are in "
                             "new.incomplete.qrf");
    EXPECT_FALSE(std::ifstream(dir_.file("new.qrf")).good());
    RegisterMaps partial;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("new.incomplete.qrf"), partial, nullptr), 0);
    EXPECT_EQ(partial.values16.size(), 2U);
}

// A drive of many read-write registers, each holding a value of its own.
class BatchManyRegistersTest : public BatchModeTest {
protected:
    // `count` registers from 0x0a on (not the firmware, not the read request), requests
    // `waitCommandMs` apart.
    void defineRegisters(size_t count, int32_t waitCommandMs) {
        std::string settings = stringPrintf("logFile=batch.log\nCOMReadTimeout=50\nCOMWaitCommand=%d\n"
                                            "defaultBaudrate=115200\nuseRegidTable=0\n"
                                            "regid=0x1b name=\"Firmware\" is32Bit=0 type=RE firmware=1-4095\n",
                                            waitCommandMs);
        for (int id = 0x0a; ids_.size() < count; ++id) {
            if (id == 0x1b || id == 0x3d) continue;
            ids_.push_back(id);
            drive_.define(Regid(id), 16, valueOf(id));
            settings += stringPrintf("regid=0x%02x name=\"R%d\" is32Bit=0 type=RW firmware=1-4095\n", id, id);
        }
        dir_.write("settings.txt", settings);
    }
    static uint16_t valueOf(int id) { return uint16_t(id * 0x101 + 1); }
    // The text register file of every register with `value`.
    std::string textFile(uint16_t value) const {
        std::string text = "identifier=Drive data V1.0\n";
        for (int id : ids_) text += stringPrintf("regid=\"0x%02x\" value=0x%x size=2\n", id, value);
        return text;
    }

    std::vector<int> ids_;
};

// A drive that answers every 7th read after the reader's time-out: the saved file holds the
// drive's own values only, or the save fails and the old file stays. Before, each late answer
// was read as the next register's value and saved.
TEST_F(BatchManyRegistersTest, ASaveFromADriveThatAnswersLateHoldsOnlyTheDrivesValues) {
    defineRegisters(60, 5);
    dir_.write("drive.qrf", "the saved file");
    link_.setLateAnswers(7, 300);
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps", "-registersMapsToFile",
                                      "drive.qrf"});
    link_.setLateAnswers(0, 0);
    const bool saved = result(run) == "OKAY";
    if (!saved) {
        EXPECT_EQ(dir_.read("drive.qrf"), "the saved file") << run.out;
    }
    for (const char* name : {"drive.qrf", "drive.incomplete.qrf"}) {
        SCOPED_TRACE(name);
        RegisterMaps maps;
        if (ZolmarLoadSave::registersFromFileToMaps(dir_.file(name), maps, nullptr) != 0) continue;
        if (saved && std::string(name) == "drive.qrf") {
            EXPECT_EQ(maps.values16.size(), ids_.size() + 1);
        }
        for (const auto& [regid, value] : maps.values16)
            EXPECT_EQ(value, regid == Regid(0x1b) ? 0x0123 : valueOf(regid.id())) << regid.toString();
    }
}

// A save of many registers from a drive whose line misbehaves in one way; `fault` sets it on
// the link. Each case names whether the save must complete: a byte lost on the line or an
// answer later than a retry's wait may cost a register, but no case may ever write a value
// the drive does not hold.
class BatchLineFaultTest : public BatchManyRegistersTest {
protected:
    // Saves every register into "drive.qrf" (over an old file), with the fault on from the
    // save's first request (the connect is no transfer and is left alone); the run.
    CommandRun saveWith(const std::function<void(SimulatedSerialLink&)>& fault, size_t registers = 118) {
        defineRegisters(registers, 20);
        dir_.write("drive.qrf", "the saved file");
        link_.clearRequests();
        std::thread arm([&] {
            if (link_.waitForRequest(stringPrintf("3d%04xX", unsigned(ids_.front())), 30000)) fault(link_);
        });
        CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps",
                                          "-registersMapsToFile", "drive.qrf", "-closeport"});
        arm.join();
        link_.setRepeatAnswers(0, 0);
        link_.setLateAnswers(0, 0);
        link_.setSplitAnswers(0, 0);
        link_.setDroppedBytes(0);
        return run;
    }
    // Every file the save wrote holds the drive's own values only; the registers in "drive.qrf".
    size_t expectOnlyTheDrivesValues() {
        size_t saved = 0;
        for (const char* name : {"drive.qrf", "drive.incomplete.qrf"}) {
            SCOPED_TRACE(name);
            RegisterMaps maps;
            if (ZolmarLoadSave::registersFromFileToMaps(dir_.file(name), maps, nullptr) != 0) continue;
            if (std::string(name) == "drive.qrf") saved = maps.values16.size();
            size_t wrong = 0;
            for (const auto& [regid, value] : maps.values16) {
                const uint32_t held = regid == Regid(0x1b) ? 0x0123 : valueOf(regid.id());
                if (value != held) ++wrong;
                EXPECT_EQ(value, held) << regid.toString();
            }
            EXPECT_EQ(wrong, 0U);
        }
        return saved;
    }
};

// Every 5th answer sent twice, the second 5 ms later: the repeat arrives during the next
// request's command wait. Before, the drain ran before that wait, the repeat was read as the
// next register's value, and the save printed OKAY with some 40 records shifted by one.
TEST_F(BatchLineFaultTest, ASaveAgainstRepeatedAnswersCompletesWithTheDrivesValues) {
    CommandRun run = saveWith([](SimulatedSerialLink& link) { link.setRepeatAnswers(5, 5); });
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(expectOnlyTheDrivesValues(), ids_.size() + 1);
}

// Every 9th read answered 150 ms late, after the 50 ms time-out: each such register is asked
// again once the line is quiet, and the save completes. Before, a read that timed out was
// never asked again and the save failed naming every 9th register.
TEST_F(BatchLineFaultTest, ASaveAgainstADriveThatIsSometimesSlowCompletes) {
    CommandRun run = saveWith([](SimulatedSerialLink& link) { link.setLateAnswers(9, 150); });
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(expectOnlyTheDrivesValues(), ids_.size() + 1);
}

// Drives that answer some reads 220 to 350 ms late, far past the 50 ms read time-out: each
// late answer is drained once the line falls quiet behind it, its register asked again, and
// the save completes with the drive's own values. Before, an answer in the last part of a
// drain's window was called a flood and ended the save, or the register was left out.
TEST_F(BatchLineFaultTest, ASaveAgainstLateAnswersCompletesWithTheDrivesValues) {
    const std::pair<int32_t, int32_t> cases[] = {{7, 220}, {8, 260}, {9, 300}, {9, 350}};
    for (const auto& [every, lateMs] : cases) {
        SCOPED_TRACE(testing::Message() << "every " << every << "th read " << lateMs << " ms late");
        ids_.clear();
        CommandRun run = saveWith([&](SimulatedSerialLink& link) { link.setLateAnswers(every, lateMs); }, 60);
        EXPECT_EQ(result(run), "OKAY") << run.out;
        EXPECT_EQ(expectOnlyTheDrivesValues(), ids_.size() + 1);
        EXPECT_EQ(run.out.find("without pause"), std::string::npos) << run.out;
        ::unlink(dir_.file("drive.incomplete.qrf").c_str());
    }
}

// Drives that answer every 3rd to 11th read 150 to 350 ms late, past the 50 ms time-out: a
// register whose read times out again after its first retry is asked again once its late
// answer came, as long as the drive keeps answering, and the save completes with the drive's
// own values. Before, a register whose first and third tries were both late was left out
// ("registers not read from the drive: 0x3f") and the old file kept.
TEST_F(BatchLineFaultTest, ASaveAgainstFrequentLateAnswersCompletes) {
    const std::pair<int32_t, int32_t> cases[] = {{3, 150}, {3, 350}, {5, 250}};
    for (const auto& [every, lateMs] : cases) {
        SCOPED_TRACE(testing::Message() << "every " << every << "th read " << lateMs << " ms late");
        ids_.clear();
        CommandRun run = saveWith([&](SimulatedSerialLink& link) { link.setLateAnswers(every, lateMs); }, 60);
        EXPECT_EQ(result(run), "OKAY") << run.out;
        EXPECT_EQ(expectOnlyTheDrivesValues(), ids_.size() + 1);
        ::unlink(dir_.file("drive.incomplete.qrf").c_str());
    }
}

// A register that the drive answers 400 ms late every time, each answer behind the one before:
// asked again while the drive keeps answering, up to the save's bound, then left out with the
// reason named; the old file stays. Before, the message did not say that the drive answered.
TEST_F(BatchLineFaultTest, ARegisterAlwaysAnsweredLateIsNamedAsAnsweredLate) {
    std::atomic<uint32_t> lateRegister{0};
    CommandRun run = saveWith(
        [&](SimulatedSerialLink& link) {
            lateRegister = uint32_t(ids_[3]);
            link.setRequestHook([&](uint32_t code, uint32_t value) {
                if (code == 0x3d) link_.setLateAnswers(value == lateRegister ? 1 : 0, 400);
                return std::vector<uint16_t>{};
            });
        },
        8);
    link_.setRequestHook(nullptr);
    EXPECT_EQ(result(run), stringPrintf("ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed "
                                        "drive.qrf, registers not read from the drive (the drive answered late): 0x%02x; "
                                        "drive.qrf kept as it was, the registers read are in drive.incomplete.qrf",
                                        unsigned(lateRegister.load())));
    EXPECT_EQ(dir_.read("drive.qrf"), "the saved file");
    expectOnlyTheDrivesValues();
}

// A drive that stops answering in the middle of a save: the save ends once the drive counts
// as silent, names it, keeps the old file and puts the registers read beside it. Before, every
// register was asked and asked again, for close to a minute.
TEST_F(BatchLineFaultTest, ASaveFromADriveThatFallsSilentEndsSoonNamingIt) {
    std::atomic<bool> silent{false};
    CommandRun run = saveWith([&](SimulatedSerialLink& link) {
        link.setRequestHook([&](uint32_t code, uint32_t value) {
            if (code == 0x3d && value == uint32_t(ids_[30]) && !silent.exchange(true)) link_.setSilent(true);
            return std::vector<uint16_t>{};
        });
    });
    link_.setRequestHook(nullptr);
    link_.setSilent(false);
    ASSERT_TRUE(silent.load());
    // Counted in requests, not in time: the silence ends the save before the registers after
    // the 30th have all been asked once (a busy machine only makes the time-outs fewer).
    const size_t left = ids_.size() - 30;
    EXPECT_LT(link_.unansweredRequests().size(), left);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(result(run).find("the drive does not answer"), std::string::npos) << result(run);
    EXPECT_EQ(dir_.read("drive.qrf"), "the saved file");
    RegisterMaps partial;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("drive.incomplete.qrf"), partial, nullptr), 0);
    EXPECT_GE(partial.values16.size(), 30U);
    expectOnlyTheDrivesValues();
}

// A line that starts sending without pause in the middle of a save: the save ends at the first
// read that finds it, with an ERROR naming the flood, and the old file stays. Before, every
// register was asked again and again, for minutes.
TEST_F(BatchLineFaultTest, ASaveOnALineThatStartsFloodingEndsAtOnceNamingIt) {
    const auto start = std::chrono::steady_clock::now();
    CommandRun run = saveWith([](SimulatedSerialLink& link) { link.setFloodAfter(0); });
    // Before, the save went on for minutes; a loaded machine stays far below this.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(result(run).find("COM1 sends without pause"), std::string::npos) << result(run);
    EXPECT_EQ(dir_.read("drive.qrf"), "the saved file");
}

TEST_F(BatchLineFaultTest, NoLineFaultPutsAWrongValueIntoAFile) {
    struct Case {
        const char* name;
        std::function<void(SimulatedSerialLink&)> fault;
        bool completes;
    };
    const Case cases[] = {
        {"every 3rd answer again 2 ms later", [](SimulatedSerialLink& l) { l.setRepeatAnswers(3, 2); }, true},
        {"every 4th answer again 30 ms later", [](SimulatedSerialLink& l) { l.setRepeatAnswers(4, 30); }, true},
        {"every 10th read 80 ms late", [](SimulatedSerialLink& l) { l.setLateAnswers(10, 80); }, true},
        // Later than the quiet wait before a retry: the retry may meet the drive still busy.
        {"every 7th read 400 ms late", [](SimulatedSerialLink& l) { l.setLateAnswers(7, 400); }, false},
        {"every 4th answer split by 10 ms", [](SimulatedSerialLink& l) { l.setSplitAnswers(4, 10); }, true},
        {"every 5th answer split by 120 ms", [](SimulatedSerialLink& l) { l.setSplitAnswers(5, 120); }, true},
        {"every 6th answer one byte short", [](SimulatedSerialLink& l) { l.setDroppedBytes(6); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ids_.clear();  // the same registers again, with the same values
        CommandRun run = saveWith(c.fault, 60);
        const bool saved = result(run) == "OKAY";
        if (c.completes) {
            EXPECT_TRUE(saved) << run.out;
        }
        if (!saved) {
            EXPECT_EQ(dir_.read("drive.qrf"), "the saved file") << run.out;
        }
        const size_t records = expectOnlyTheDrivesValues();
        if (saved) {
            EXPECT_EQ(records, ids_.size() + 1);
        }
        ::unlink(dir_.file("drive.incomplete.qrf").c_str());
    }
}

// SIGTERM during a batch load of 230 registers: the load stops before its next register, the
// run prints its ERROR and exits 1 at once. Before, every write of the load still went out.
TEST_F(BatchManyRegistersTest, ASignalEndsALoadBetweenTwoRegisters) {
    defineRegisters(230, 20);  // two writes of each register: some 9 s
    dir_.write("load.txt", textFile(0x77));
    const auto [child, out] = startMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "load.txt"});
    ASSERT_GE(child, 0);
    auto writesOfTheLoad = [this] {
        const std::vector<std::string> requests = link_.requests();
        return size_t(std::count_if(requests.begin(), requests.end(),
                                    [](const std::string& request) { return request.find("0077X") != std::string::npos; }));
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (writesOfTheLoad() < 20 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_GE(writesOfTheLoad(), 20U);
    const auto signalled = std::chrono::steady_clock::now();
    const size_t before = writesOfTheLoad();
    kill(child, SIGTERM);
    std::string output;
    const int status = finishMorvex(child, out, output);
    ASSERT_NE(status, -1);
    const auto ended = std::chrono::steady_clock::now();
    EXPECT_LT(ended - signalled, busymachine::kSlack) << output;
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // The one write on its way when the signal came, at most.
    EXPECT_LE(writesOfTheLoad(), before + 1);
    EXPECT_NE(output.find("\nERROR "), std::string::npos) << output;
    EXPECT_NE(output.find(" of 230 registers reached the drive before the load ended; the drive now holds part of it"),
              std::string::npos)
        << output;
}

// A close signal is named in the ERROR line whatever operation it ended: a sleep of the
// argument list, a command file, a load, a save, a register script's and a line script's
// sleep. Before, only a register script's SLEEP said "stopped by SIGTERM"; the others ended
// with "runArguments stopped", "runCommandFile stopped cmd.txt" or a load's count, and no
// word of the signal.
TEST_F(BatchManyRegistersTest, ASignalIsNamedWhateverOperationItEnds) {
    defineRegisters(230, 20);  // a load or a save of them takes some 5 s
    dir_.write("mark.qsf", "SETREGISTER 0x21 5\n");
    dir_.write("sleep.qsf", "SETREGISTER 0x21 5\nSLEEP 30000\nSETREGISTER 0x21 6\n");
    dir_.write("sleep.qvx", "write 0x21 5\nsleep 30000\nwrite 0x21 6\n");
    dir_.write("cmd.txt", "-runscript mark.qsf\n-sleepms 30000\n-let A 1\n");
    dir_.write("load.txt", textFile(0x77));
    struct Case {
        const char* kind;
        std::vector<std::string> options;  // after the port's opening
        const char* underWay;  // a part of the requests that show the operation under way...
        size_t count;          // ...and how many of them
        int signal;
        const char* ended;  // what the ERROR line says the signal ended
    };
    const Case cases[] = {
        {"a sleep of the arguments", {"-runscript", "mark.qsf", "-sleepms", "30000", "-let", "A", "1"}, "210005X", 1,
         SIGTERM, "ZolmarCommandLine::runArguments stopped by SIGTERM"},
        {"a command file", {"-commandfile", "cmd.txt"}, "210005X", 1, SIGINT,
         "ZolmarCommandLine::runCommandFile stopped by SIGINT: cmd.txt"},
        {"a load", {"-loadregisters", "load.txt"}, "0077X", 20, SIGTERM,
         " of 230 registers reached the drive before the load ended"},
        {"a save", {"-registersPortToMaps", "-registersMapsToFile", "saved.qrf"}, "3d00", 30, SIGINT,
         "ZolmarCommandLine::runArguments stopped by SIGINT"},
        {"a register script", {"-runscript", "sleep.qsf"}, "210005X", 1, SIGTERM,
         "commandLoadAndExecuteScript failed sleep.qsf"},
        {"a line script", {"-runscript", "sleep.qvx"}, "210005X", 1, SIGINT,
         "commandLoadAndExecuteScript failed sleep.qvx"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        link_.clearRequests();
        std::vector<std::string> arguments{"-portname", "COM1", "-openport"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const auto [child, out] = startMorvex(dir_, arguments);
        ASSERT_GE(child, 0);
        auto underWay = [&] {
            const std::vector<std::string> requests = link_.requests();
            return size_t(std::count_if(requests.begin(), requests.end(), [&](const std::string& request) {
                       return request.find(c.underWay) != std::string::npos;
                   })) >= c.count;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!underWay() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A sleep begins right after its marking write. No state shows it has begun; a signal
        // just before it is met before the sleep's line with the same ERROR line, so the pause
        // only makes the sleep itself the likely place the signal meets, and decides nothing.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const bool reached = underWay();
        const auto signalled = std::chrono::steady_clock::now();
        kill(child, c.signal);
        std::string output;
        const int status = finishMorvex(child, out, output);
        ASSERT_TRUE(reached) << output;
        ASSERT_NE(status, -1);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, busymachine::kSlack);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        // A transfer's progress marks may stand before it on its line.
        const size_t error = output.find("ERROR ", kEntering.size());
        ASSERT_NE(error, std::string::npos) << output;
        const std::string line = output.substr(error, output.find('\n', error) - error);
        EXPECT_NE(line.find(c.ended), std::string::npos) << line;
        EXPECT_NE(line.find(std::string("stopped by ") + (c.signal == SIGTERM ? "SIGTERM" : "SIGINT")),
                  std::string::npos)
            << line;
        EXPECT_EQ(output.find("getNextArg A"), std::string::npos) << output;
        EXPECT_NE(drive_.value(Regid(0x21)), 6U);
    }
}

// Text of a file shown on the console and in the log has its control characters written
// out: a script holding a terminal escape sequence cannot act on the user's terminal.
TEST_F(BatchModeTest, ControlCharactersOfFilesAreShownWrittenOut) {
    dir_.write("garbage.qvx", "\x1b]0;owned\x07\x1b[2J\rprint\n");
    dir_.write("cmd.txt", "-let X \x1b[31mred\n-nonsense\x1b[0m\n");
    CommandRun script = runMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", "garbage.qvx"});
    EXPECT_EQ(script.status, 1);
    EXPECT_NE(script.out.find("SCRIPT_UNKNOWN: \\x1b]0;owned\\x07\\x1b[2J\\x0dprint\n"), std::string::npos)
        << script.out;
    CommandRun commands = runMorvex(dir_, {"-commandfile", "cmd.txt"});
    EXPECT_EQ(result(commands), "ERROR ZolmarCommandLine::commandStep unknown: -nonsense\\x1b[0m");
    EXPECT_NE(commands.out.find("ZolmarCommandLine::runCommandFile, line:-let X \\x1b[31mred\n"), std::string::npos);
    for (const CommandRun* run : {&script, &commands}) EXPECT_EQ(run->out.find('\x1b'), std::string::npos) << run->out;
    const std::string log = dir_.read("batch.log");
    EXPECT_EQ(log.find('\x1b'), std::string::npos);
    EXPECT_NE(log.find("INFO  getLine: -let X \\x1b[31mred\n"), std::string::npos) << log;
}

// Action texts of page controls are checked as the description is read, so a mistyped one
// is in the log of a batch run too, where no page is ever built.
TEST_F(BatchModeTest, MistypedPageActionsAreLoggedWhenTheSettingsAreRead) {
    dir_.write("settings.txt", dir_.read("settings.txt") +
                                   "GUI=Belt\n"
                                   "GUIitem=button label=Stop action=bogus pos=10,10 size=80,20\n"
                                   "GUIitem=checkBox label=Run regid=0x20 action=\"evalVisible;alsoBogus=2\" pos=10,40\n"
                                   "GUIitem=button label=Fine action=\"evalVisible;sleepMs=1\" pos=10,70 size=80,20\n");
    CommandRun run = runMorvex(dir_, {"-verbose", "0"});
    EXPECT_EQ(result(run), "OKAY");
    const std::string log = dir_.read("batch.log");
    auto count = [&log](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("ERROR ActionItemThings::verifyAction(bogus) action not recognised"), 1u) << log;
    EXPECT_EQ(count("ERROR ActionItemThings::verifyAction(alsoBogus=2) action not recognised"), 1u) << log;
    EXPECT_EQ(count("ERROR ActionItemThings::verifyAction("), 2u) << log;
}

TEST_F(BatchModeTest, ADriveThatDoesNotAnswerIsNotOnline) {
    link_.setSilent(true);
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps"});
    EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::commandStep commandOpenPort failed COM1, COM fail read 0/1 "
                           "3d001bX, Timed out after reading 0 of 2 bytes");
    EXPECT_NE(dir_.read("batch.log").find("INFO  COM closed because err=MyFrame::InitPort !updateAll(true) "),
              std::string::npos);
}

TEST_F(BatchModeTest, BaudRateOptionAndPreference) {
    CommandRun given = runMorvex(dir_, {"-baudrate", "9600", "-portname", "COM1", "-openport"});
    EXPECT_EQ(result(given), "OKAY");
    EXPECT_NE(dir_.read("batch.log").find("Drive is online (COM1, 9600)."), std::string::npos);
    CommandRun preferred = runMorvex(dir_, {"-portname", "COM1", "-openport"});
    EXPECT_EQ(result(preferred), "OKAY");
    EXPECT_NE(dir_.read("batch.log").find("Drive is online (COM1, 115200)."), std::string::npos);
}

TEST_F(BatchModeTest, RegisterDefinitionFile) {
    dir_.write("defs.txt", "// extra definitions\nregid=0x2a name=\"Extra\" is32Bit=0 type=RW firmware=1-4095\nGUI=ignored\n");
    drive_.define(Regid(0x2a), 16, 0x55);
    CommandRun run = runMorvex(dir_, {"-regidDef", "defs.txt", "-portname", "COM1", "-openport",
                                      "-registersPortToMaps", "-registersMapsToFile", "d.qrf"});
    EXPECT_EQ(result(run), "OKAY") << run.out;
    EXPECT_NE(dir_.read("batch.log").find("INFO  register definitions read from defs.txt: 1\n"), std::string::npos);
    RegisterMaps maps;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("d.qrf"), maps, nullptr), 0);
    uint32_t value = 0;
    EXPECT_TRUE(maps.find(Regid(0x2a), value));  // the new definition joined the saved set
    EXPECT_EQ(value, 0x55U);
}

TEST_F(BatchModeTest, VersionGate) {
    dir_.write("settings.txt", "logFile=batch.log\nsoftwareVersion=3.3.68\n");
    CommandRun old = runMorvex(dir_, {"-closeport"});
    EXPECT_EQ(old.status, 1);
    EXPECT_EQ(old.out, " (Error) V3.03.67: This application is too old! The minimum version required is 3.3.68\n"
                       "ERROR V3.03.67: This application is too old! The minimum version required is 3.3.68\n");
    dir_.write("settings.txt", "logFile=batch.log\nsoftwareVersion=3.3.67\n");
    EXPECT_EQ(result(runMorvex(dir_, {"-closeport"})), "OKAY");
}

// The settings read leaves flushing to its end: its lines, and every line logged after it,
// must be in the file while the program still runs (here killed without any exit flush).
TEST_F(BatchModeTest, TheLogHoldsTheSettingsLinesAndLaterLinesWhileTheProgramRuns) {
    std::string settings = "logFile=batch.log\n";
    for (int i = 0; i < 300; ++i) settings += "COMWaitCommand=" + std::to_string(i) + "\n";
    dir_.write("settings.txt", settings);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (chdir(dir_.path().c_str()) != 0) _exit(127);
        freopen("/dev/null", "w", stdout);
        execl(programPath().c_str(), programPath().c_str(), "-sleepms", "30000", static_cast<char*>(nullptr));
        _exit(127);
    }
    auto logged = [&] {
        const std::string log = dir_.read("batch.log");
        return log.find("INFO  getLine: COMWaitCommand=299\n") != std::string::npos &&
               log.find(", after dumpRegidTable MyApp::__OnInit") != std::string::npos;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = logged();
    while (!found && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        found = logged();
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    EXPECT_TRUE(found) << dir_.read("batch.log");
}

// SIGTERM (a service manager's stop) and SIGINT (Ctrl-C) end a batch run as a close ends a
// command file: the sleep ends early, the options after it are not run, the run reports its
// stop and the program ends with status 1 after closing the port as usual.
TEST_F(BatchModeTest, ASignalEndsTheRunInOrder) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        const auto [child, out] = startMorvex(dir_, {"-sleepms", "30000", "-let", "A", "1"});
        ASSERT_GE(child, 0);
        // The run has begun (and the handlers stand) once the entering line came.
        std::string output;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        char c = 0;
        while (output.find("Entering command line mode") == std::string::npos &&
               std::chrono::steady_clock::now() < deadline && read(out, &c, 1) == 1)
            output += c;
        ASSERT_NE(output.find("Entering command line mode"), std::string::npos) << output;
        const auto signalled = std::chrono::steady_clock::now();
        kill(child, signal);
        const int status = finishMorvex(child, out, output);
        ASSERT_NE(status, -1);
        EXPECT_LT(std::chrono::steady_clock::now() - signalled, busymachine::kSlack);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_NE(output.find(std::string("\nERROR ZolmarCommandLine::runArguments stopped by ") +
                                  (signal == SIGTERM ? "SIGTERM" : "SIGINT") + "\n"),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("getNextArg A"), std::string::npos) << output;
    }
}

// A port that does not open says why: a device that sends without pause (a wrong device, a
// wrong baud rate) is named as such, a missing one with the system's text. Before, the run
// ended with "commandOpenPort failed COM1" and nothing more.
TEST_F(BatchModeTest, AFailedOpenNamesItsReason) {
    link_.setFloodAfter(0);
    ::setenv("MORVEX_COM2", "/nonexistent/tty", 1);
    struct Case {
        const char* port;
        const char* reason;  // the start of the reason
        const char* end;
    };
    const Case cases[] = {
        {"COM1", "COM1 sends without pause: ", " ms"},
        {"COM2", "COM fail open COM2. No such file or directory", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        const auto start = std::chrono::steady_clock::now();
        CommandRun run = runMorvex(dir_, {"-portname", c.port, "-openport", "-let", "A", "1"});
        // A flood that never ended the open would hold the run for good; far above a busy run.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
        const std::string expected =
            std::string("ERROR ZolmarCommandLine::commandStep commandOpenPort failed ") + c.port + ", " + c.reason;
        const std::string line = result(run);
        EXPECT_EQ(line.compare(0, expected.size(), expected), 0) << run.out;
        EXPECT_TRUE(line.ends_with(c.end)) << line;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.out.find("getNextArg A"), std::string::npos) << run.out;
    }
    ::unsetenv("MORVEX_COM2");
}

// SIGTERM while a register script sleeps: the run ends at once and its ERROR line says the
// signal stopped it. Before, it said only "commandLoadAndExecuteScript failed sleep.qsf,
// sleep.qsf".
TEST_F(BatchModeTest, ASignalDuringAScriptsSleepIsNamed) {
    dir_.write("sleep.qsf", "SETREGISTER 0x21 5\nSLEEP 30000\nSETREGISTER 0x21 6\n");
    const auto [child, out] = startMorvex(dir_, {"-portname", "COM1", "-openport", "-runscript", "sleep.qsf"});
    ASSERT_GE(child, 0);
    // The script sleeps once its first write arrived. No state shows the sleep has begun; a
    // signal just before it stops the script before that line with the same ERROR line, so the
    // pause only makes the sleep the likely place the signal meets, and decides nothing.
    ASSERT_TRUE(link_.waitForRequest("210005X", 30000));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto signalled = std::chrono::steady_clock::now();
    kill(child, SIGTERM);
    std::string output;
    const int status = finishMorvex(child, out, output);
    ASSERT_NE(status, -1);
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, busymachine::kSlack);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(output.find("\nERROR ZolmarCommandLine::commandStep commandLoadAndExecuteScript failed sleep.qsf, "
                          "stopped by SIGTERM\n"),
              std::string::npos)
        << output;
    EXPECT_NE(drive_.value(Regid(0x21)), 6U);
}

TEST_F(BatchModeTest, ASuccessfulRunPrintsOnlyTheEnteringLineItsOutputAndOkay) {
    CommandRun run = runMorvex(dir_, {"-verbose", "0", "-let", "A", "1"});
    EXPECT_EQ(run.out, kEntering + "ZolmarCommandLine::commandStep -verbose\nZolmarCommandLine::getNextArg 0\nOKAY\n");
    EXPECT_EQ(run.status, 0);
}

// The batch program starts without the toolkit: loading it and its desktop libraries took
// most of a short batch run. The loader lists what the program would load.
TEST(BatchProgramTest, LoadsNoToolkitLibrary) {
    const std::string listing = runCommand("LD_TRACE_LOADED_OBJECTS=1 '" + programPath() + "' 2>&1").out;
    ASSERT_NE(listing.find("libc.so"), std::string::npos) << listing;
    for (const char* library : {"libwx_", "libgtk", "libgdk", "libX11", "libglib"}) {
        EXPECT_EQ(listing.find(library), std::string::npos) << library << " in\n" << listing;
    }
}

// The register-table dumps of start-up appear only where a "temp" folder exists; without
// one nothing is written and nothing is reported.
TEST_F(BatchModeTest, RegisterTableDumpsOnlyIntoAnExistingTempFolder) {
    dir_.write("settings.txt", "logFile=batch.log\nregid=0x11 name=\"Spare\" is32Bit=1 isSigned=0 type=RO firmware=0-4095\n");
    const char* const dumps[] = {"regidTable.csv", "regidTable.txt", "regidTableOverride.csv", "regidTableOverride.txt"};

    EXPECT_EQ(result(runMorvex(dir_, {"-verbose", "0"})), "OKAY");
    std::string log = dir_.read("batch.log");
    EXPECT_EQ(log.find("ERROR"), std::string::npos) << log;
    EXPECT_EQ(log.find("regidTable"), std::string::npos) << log;
    size_t frame = log.find(", after new MyFrame(...) MyApp::__OnInit");
    size_t dumped = log.find(", after dumpRegidTable MyApp::__OnInit");
    ASSERT_NE(dumped, std::string::npos) << log;
    EXPECT_LT(frame, dumped);
    for (const char* name : dumps) EXPECT_EQ(readFileBytes(dir_.file(std::string("temp/") + name)), "") << name;

    ASSERT_EQ(::mkdir(dir_.file("temp").c_str(), 0755), 0);
    EXPECT_EQ(result(runMorvex(dir_, {"-verbose", "0"})), "OKAY");
    log = dir_.read("batch.log");
    size_t previous = 0;
    for (const char* name : dumps) {
        size_t opened = log.find(std::string("INFO  file open(temp\\") + name + ",w) succeeded");
        EXPECT_NE(opened, std::string::npos) << name << "\n" << log;
        EXPECT_LT(previous, opened) << name;  // in this order
        previous = opened;
    }
    EXPECT_LT(previous, log.find(", after dumpRegidTable MyApp::__OnInit"));
    std::string plain = readFileBytes(dir_.file("temp/regidTable.csv"));
    std::string override = readFileBytes(dir_.file("temp/regidTableOverride.csv"));
    EXPECT_EQ(plain.rfind("regid;is32Bit;isSigned;isHighLow;type\n0x01;0;0;-1;RW;??\n", 0), 0u) << plain;
    EXPECT_EQ(plain.find("0x11;"), std::string::npos);
    EXPECT_NE(override.find("\n0x10;0;1;-1;SP;??\n0x11;1;0;0;RO;mask\n0x12;0;1;-1;SP;??\n"), std::string::npos);
    EXPECT_NE(readFileBytes(dir_.file("temp/regidTableOverride.txt"))
                  .find("regid=0x11 name=? is32Bit=1 isSigned=0 isHighLow=0 type=RO promoteHighLow=mask\n"),
              std::string::npos);
    EXPECT_NE(readFileBytes(dir_.file("temp/regidTable.txt"))
                  .find("regid=0x10 name=? is32Bit=0 isSigned=1 isHighLow=-1 type=SP promoteHighLow=??\n"
                        "regid=0x12 "),
              std::string::npos);
}

// With "useRegidTable=0" the start-up dumps hold only what the settings define: the four
// whole files, byte for byte.
TEST_F(BatchModeTest, RegisterTableDumpsWithoutTheBuiltInTableAreTheDefinitions) {
    dir_.write("settings.txt", "logFile=batch.log\nuseRegidTable=0\n"
                               "regid=0x24 name=\"Gain\" is32Bit=1 isSigned=0 type=RW firmware=0-4095\n"
                               "regid=0x1b name=\"Firmware\" is32Bit=0 type=RE promoteHighLow=absolute firmware=0-4095\n");
    ASSERT_EQ(::mkdir(dir_.file("temp").c_str(), 0755), 0);
    EXPECT_EQ(result(runMorvex(dir_, {"-verbose", "0"})), "OKAY");

    EXPECT_EQ(readFileBytes(dir_.file("temp/regidTable.csv")), "regid;is32Bit;isSigned;isHighLow;type\n");
    EXPECT_EQ(readFileBytes(dir_.file("temp/regidTable.txt")), "");
    EXPECT_EQ(readFileBytes(dir_.file("temp/regidTableOverride.csv")),
              "regid;is32Bit;isSigned;isHighLow;type\n"
              "0x1b;0;1;0;RE;absolute\n"
              "0x24;1;0;0;RW;mask\n");
    EXPECT_EQ(readFileBytes(dir_.file("temp/regidTableOverride.txt")),
              "regid=0x1b name=? is32Bit=0 isSigned=1 isHighLow=0 type=RE promoteHighLow=absolute\n"
              "regid=0x24 name=? is32Bit=1 isSigned=0 isHighLow=0 type=RW promoteHighLow=mask\n");
}

// Settings without "regid=" lines: the built-in register table defines the drive, as it
// does for the main window.
class BatchModeBuiltInTableTest : public BatchModeTest {
protected:
    void SetUp() override {
        BatchModeTest::SetUp();
        defineBuiltInRegisters(drive_);
        drive_.define(Regid(0x1b), 16, 0x0123);
        dir_.write("settings.txt", "logFile=batch.log\nCOMWaitCommand=0\nCOMReadTimeout=1000\ndefaultBaudrate=115200\n");
    }

    // The table's registers that a saved set holds: ids up to 254 whose type passes the filter.
    static std::vector<ParaTabEntry> savedEntries() {
        std::vector<ParaTabEntry> saved;
        for (const ParaTabEntry& entry : builtInParaTab())
            if (entry.number < 255 && ZolmarLoadSave::saveFilter(entry.type, false, false, false)) saved.push_back(entry);
        return saved;
    }
};

TEST_F(BatchModeBuiltInTableTest, SavesAndLoadsTheRegistersOfTheBuiltInTable) {
    const std::vector<ParaTabEntry> saved = savedEntries();
    ASSERT_GT(saved.size(), 50U);
    CommandRun save = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-registersPortToMaps",
                                       "-fileversion", "1.1", "-registersMapsToFile", "saved.qrf", "-closeport"});
    ASSERT_EQ(result(save), "OKAY") << save.out;

    // The firmware at the opening, then one read request per saved register, each once.
    std::vector<std::string> expected = {"3d001bX"};
    for (const ParaTabEntry& entry : saved) expected.push_back(stringPrintf("3d%04xX", unsigned(entry.number)));
    EXPECT_EQ(link_.requests(), expected);

    RegisterMaps maps;
    double version = 0;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("saved.qrf"), maps, &version), 0);
    EXPECT_DOUBLE_EQ(version, 1.1);
    EXPECT_EQ(maps.values16.size() + maps.values32.size(), saved.size());
    for (const ParaTabEntry& entry : saved) {
        SCOPED_TRACE(entry.number);
        Regid regid(entry.number);
        if (entry.is32Bit) {
            ASSERT_EQ(maps.values32.count(regid), 1U);
            EXPECT_EQ(maps.values32[regid], builtInRegisterValue(entry.number, true));
        } else if (entry.number != 0x1b) {
            ASSERT_EQ(maps.values16.count(regid), 1U);
            EXPECT_EQ(maps.values16[regid], uint16_t(builtInRegisterValue(entry.number, false)));
        }
        EXPECT_EQ(maps.types[regid], entry.type);
    }

    // Loading the file back writes every read-write register of it, at its width, twice.
    for (const ParaTabEntry& entry : saved) drive_.write(Regid(entry.number), 0, entry.is32Bit ? 32 : 16);
    drive_.define(Regid(0x1b), 16, 0x0123);
    link_.clearRequests();
    CommandRun load = runMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "saved.qrf"});
    ASSERT_EQ(result(load), "OKAY") << load.out;
    const std::vector<std::string> requests = link_.requests();
    for (const ParaTabEntry& entry : saved) {
        SCOPED_TRACE(entry.number);
        if (entry.type != kRegisterTypeReadWrite) continue;
        // The firmware register holds the drive's firmware, saved and written back as it is.
        uint32_t value = entry.number == 0x1b ? 0x0123 : builtInRegisterValue(entry.number, entry.is32Bit);
        EXPECT_EQ(drive_.value(Regid(entry.number)), value);
        std::string write = entry.is32Bit ? stringPrintf("%02x%08xX", unsigned(entry.number), unsigned(value))
                                          : stringPrintf("%02x%04xX", unsigned(entry.number), unsigned(value));
        EXPECT_EQ(std::count(requests.begin(), requests.end(), write), 2) << write;
    }
}

TEST_F(BatchModeBuiltInTableTest, WithoutTheTableEveryRegisterIsMissingOnce) {
    dir_.write("settings.txt", "logFile=batch.log\nCOMReadTimeout=1000\nuseRegidTable=0\n");
    CommandRun save = runMorvex(dir_, {"-portname", "COM1", "-openport", "-registersPortToMaps", "-fileversion", "1.1",
                                       "-registersMapsToFile", "saved.qrf", "-closeport"});
    EXPECT_EQ(result(save), "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed saved.qrf"
                            ", no register to save, no file written")
        << save.out;
    EXPECT_EQ(link_.requests(), std::vector<std::string>{"3d001bX"});  // no register is known to be saved
    EXPECT_NE(::access(dir_.file("saved.qrf").c_str(), F_OK), 0);
    std::string log = dir_.read("batch.log");
    for (int id = 1; id < 255; ++id) {
        std::string line = stringPrintf("ERROR missing definiton for regid 0x%02x\n", unsigned(id));
        size_t first = log.find(line);
        ASSERT_NE(first, std::string::npos) << line;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line;
    }
    EXPECT_EQ(log.find("WARN  using para_tab"), std::string::npos);
}

// "defaultFirmware=" is the firmware of start-up: without a drive it chooses the definitions
// that a file-to-file copy writes into the type bytes.
TEST_F(BatchModeBuiltInTableTest, DefaultFirmwareChoosesTheDefinitionsOfAFileToFileCopy) {
    RegisterMaps maps;
    maps.set16(Regid(0x30), 0x1234);
    maps.set16(Regid(0x01), 0x0101);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("a.qrf"), maps, 1.0, nullptr), 0);
    const std::vector<ParaTabEntry>& table = builtInParaTab();
    auto table01 = std::find_if(table.begin(), table.end(), [](const ParaTabEntry& e) { return e.number == 0x01; });
    ASSERT_NE(table01, table.end());
    struct Case {
        const char* defaultFirmware;
        uint8_t type30;
    };
    const Case cases[] = {{"0x123", uint8_t(kRegisterTypeReadWrite)}, {"0x234", uint8_t(kRegisterTypeReadOnly)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.defaultFirmware);
        dir_.write("settings.txt", std::string("logFile=batch.log\ndefaultFirmware=") + c.defaultFirmware +
                                       "\nregid=0x30 is32Bit=0 type=RW firmware=1-511\n"
                                       "regid=0x30 is32Bit=0 type=RO firmware=512-4095\n");
        CommandRun run = runMorvex(dir_, {"-fileversion", "1.1", "-registersFileToMaps", "a.qrf",
                                          "-registersMapsToFile", "b.qrf"});
        ASSERT_EQ(result(run), "OKAY") << run.out;
        RegisterMaps copy;
        ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir_.file("b.qrf"), copy, nullptr), 0);
        EXPECT_EQ(copy.types[Regid(0x30)], c.type30);
        EXPECT_EQ(copy.types[Regid(0x01)], uint8_t(table01->type));  // no definition: the built-in table
        EXPECT_NE(dir_.read("batch.log").find("INFO  firmware version changed from 0 to " +
                                              std::to_string(std::strtol(c.defaultFirmware, nullptr, 0)) +
                                              ", defaultFirmware\n"),
                  std::string::npos);
    }
}

}  // namespace
