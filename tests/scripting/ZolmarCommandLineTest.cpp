/*
 * Checks how a command line and nested command files are turned into port, script and register
 * operations, without a drive. A subclass overrides the operations, notes each call as a line of
 * text and succeeds or fails as its flags say, while the base class under test parses the options
 * and keeps the settings, variables, register set and error text. A test hands its arguments to
 * run(), then compares the recorded calls and the exact error. Command files are real files in a
 * temporary folder, because path handling and nesting depend on them.
 */
#include "scripting/ZolmarCommandLine.h"

#include "core/NumberText.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Records every operation as a line and answers as told.
class FakeCommandLine : public ZolmarCommandLine {
public:
    std::vector<std::string> calls;
    std::string output;
    // These flags choose which operations fail. They can be changed between two runs of one
    // object, since resetting the run settings does not touch them.
    bool openOk = true;
    bool scriptOk = true;
    bool fileOk = true;
    bool readOk = true;
    // The firmware test places its bounds just around this value, so changing it means changing
    // those cases too.
    uint16_t firmware = 0x0123;

    bool commandOpenPort(const std::string& name) override { return note("open " + name, openOk); }
    bool commandClosePort() override { return note("close", true); }
    bool commandReadRegister(Regid regid, uint16_t& value) override {
        // On a failed read the caller's variable stays untouched, so the code under test cannot
        // pass by using a value that was never read.
        if (readOk) value = firmware;
        return note("read " + regid.toString(), readOk);
    }
    bool commandLoadAndExecuteScript(const std::string& path) override { return note("script " + path, scriptOk); }
    bool commandRegistersFileToMaps(const std::string& path, RegisterMaps& maps) override {
        // This leaves one 16-bit register in a fresh set, which is why a later write is recorded
        // as "mapsToPort 1". It also gives the set the version that the firmware check looks for.
        maps.set16(Regid(0x1b), 0x0120);
        return note("fileToMaps " + path, fileOk);
    }
    bool commandRegistersMapsToPort(RegisterMaps& maps) override {
        return note("mapsToPort " + std::to_string(maps.values16.size()), true);
    }
    // Registers the drive does not answer: the set holds the others and names these.
    std::vector<Regid> unanswered;
    // An incomplete read still fills the set and lists the missing registers in it, and reports
    // failure as well. The code under test can therefore go on and name them later.
    bool commandRegistersPortToMaps(RegisterMaps& maps) override {
        maps.set16(Regid(0x20), 1);
        maps.unread = unanswered;
        return note("portToMaps", unanswered.empty());
    }
    bool commandRegistersWriteMapsToFrom(const std::string& path, RegisterMaps&, double version) override {
        // The number prints as 1.100000, and three characters of it give the "1.1" the tests
        // compare with.
        return note("mapsToFile " + path + " " + std::to_string(version).substr(0, 3), fileOk);
    }
    bool commandSleep(int32_t ms) override { return note("sleep " + std::to_string(ms), true); }
    bool commandReadRegidDefFile(const std::string& name) override { return note("regidDef " + name, fileOk); }
    void commandFileOutput(const std::string& text) override { output += text; }

    // The program name goes in front because argument parsing starts after it. Only pointers are
    // passed on, so the texts must stay alive until the call returns.
    bool run(std::vector<const char*> arguments) {
        arguments.insert(arguments.begin(), "morvex");
        return runArguments(int(arguments.size()), arguments.data());
    }

private:
    bool note(const std::string& call, bool result) {
        // The call is noted before the result is returned, so a failed operation appears in the
        // list too.
        calls.push_back(call);
        return result;
    }
};

const std::string kStep = "ZolmarCommandLine::commandStep ";

TEST(ZolmarCommandLine, VariablesKeepTheirFirstValueAndUnknownOnesStayAsWritten) {
    FakeCommandLine cl;
    // The second -let for A is accepted without an error but changes nothing, so "@A" becomes 1.
    // Without any -let, the name stays as it was typed, with its @ sign.
    EXPECT_TRUE(cl.run({"-let", "A", "1", "-let", "A", "2", "-portname", "@A", "-openport"}));
    EXPECT_EQ(cl.portName(), "1");
    EXPECT_EQ(cl.calls, std::vector<std::string>{"open 1"});

    FakeCommandLine other;
    EXPECT_TRUE(other.run({"-portname", "@B"}));
    EXPECT_EQ(other.portName(), "@B");
}

TEST(ZolmarCommandLine, OptionsIgnoreCaseAndNumbersReadWhole) {
    FakeCommandLine cl;
    // The number forms of both script kinds: a sign, or "0x"/"0X" and hexadecimal digits.
    EXPECT_TRUE(cl.run({"-FileVersion", "1.1", "-FIRMWAREMIN", "+256", "-firmwareMax", "0X2a", "-baudrate",
                        "0x1c200", "-verbose", "-3", "-sleepms", "7"}));
    EXPECT_DOUBLE_EQ(cl.fileVersion(), 1.1);
    EXPECT_EQ(cl.firmwareMin(), 256);
    EXPECT_EQ(cl.firmwareMax(), 42);
    // The hexadecimal 0x1c200 is 65536 + 49664 = 115200, a rate the baud rate check accepts.
    EXPECT_EQ(cl.baudRate(), 115200);
    EXPECT_EQ(cl.verboseLevel(), -3);
    EXPECT_EQ(cl.calls, std::vector<std::string>{"sleep 7"});
}

// A number that does not read whole would pass as 0 or as its first digits: the run ends
// with the option named, and nothing of the option is done.
TEST(ZolmarCommandLine, NumbersThatDoNotReadWholeEndTheRun) {
    const std::vector<std::vector<const char*>> cases = {
        {"-baudrate", "abc"},      {"-sleepms", "abc"},         {"-Verbose", ""},
        {"-firmwareMin", "0x"},    {"-firmwareMax", "42abc"},   {"-baudrate", "99999999999"},
        {"-sleepms", "-"},         {"-firmwareMin", "2147483648"},
        // Blanks are no part of a number, and times, bounds and rates are never negative.
        {"-baudrate", " 42 "},     {"-baudrate", "-5"},         {"-baudrate", "0"},
        {"-sleepms", "-5"},        {"-firmwareMin", "-1"},      {"-firmwareMax", "-2147483648"},
        {"-verbose", " 3"},
    };
    for (const auto& arguments : cases) {
        FakeCommandLine cl;
        EXPECT_FALSE(cl.run(arguments));
        // The option is named as it was typed, so "-Verbose" keeps its capital letter.
        EXPECT_EQ(cl.errorText(), kStep + "bad number for " + arguments[0] + ": " + arguments[1]);
        EXPECT_TRUE(cl.calls.empty());
        EXPECT_EQ(cl.baudRate(), 0);
        EXPECT_EQ(cl.firmwareMin(), 0);
        EXPECT_EQ(cl.firmwareMax(), 0);
        // 100 is the level before any option sets it. The other settings start at 0, so a refused
        // number leaves each of them as it began.
        EXPECT_EQ(cl.verboseLevel(), 100);
    }
    FakeCommandLine lowest;
    EXPECT_TRUE(lowest.run({"-verbose", "-2147483648", "-sleepms", "0", "-firmwareMin", "0"}));
    // The verbose level alone takes negative numbers, down to the lowest 32-bit value. Zero is
    // allowed for times and bounds but refused as a baud rate.
    EXPECT_EQ(lowest.verboseLevel(), INT32_MIN);
    EXPECT_EQ(lowest.calls, std::vector<std::string>{"sleep 0"});
}

// A read with registers missing fails the run, at the save that follows it (which names
// them) or else at the end of the run.
// A number the serial line cannot run at is refused at its option, not later as a port
// that does not open.
TEST(ZolmarCommandLine, ABaudRateTheLineCannotTakeIsRefusedAtItsOption) {
    for (const char* rate : {"+5", "9601", "0x10"}) {
        FakeCommandLine cl;
        EXPECT_FALSE(cl.run({"-baudrate", rate, "-portname", "COM1", "-openport"})) << rate;
        int64_t number = 0;
        // The message shows the number and not the typed text: "0x10" is reported as 16 and "+5"
        // as 5. Parsing it here gives the expected text and proves that the input is a well-formed
        // number, so it is the rate that was refused.
        ASSERT_TRUE(parseWholeNumber(rate, NumberForm::DecimalOrHexadecimal, 0, INT32_MAX, number));
        EXPECT_EQ(cl.errorText(), kStep + "bad baud rate for -baudrate: " + std::to_string(number)) << rate;
        EXPECT_TRUE(cl.calls.empty()) << rate;
        EXPECT_EQ(cl.baudRate(), 0);
    }
    FakeCommandLine fast;
    EXPECT_TRUE(fast.run({"-baudrate", "+115200"}));
    EXPECT_EQ(fast.baudRate(), 115200);
}

TEST(ZolmarCommandLine, ARegisterSetReadWithRegistersMissingFailsTheRun) {
    FakeCommandLine saved;
    saved.unanswered = {Regid(0x23), Regid(0x25)};
    EXPECT_FALSE(saved.run({"-registersPortToMaps", "-fileversion", "1.1", "-registersMapsToFile", "x.qrf"}));
    // The failed read does not stop the run at once: the save is still called, and the missing
    // registers are reported after it.
    EXPECT_EQ(saved.calls, (std::vector<std::string>{"portToMaps", "mapsToFile x.qrf 1.1"}));
    EXPECT_EQ(saved.errorText(), kStep + "commandRegistersPortToMaps failed registers not read from the drive: 0x23, 0x25");
    // This clears the error and settings so the object can run again. The unanswered registers
    // belong to the fake and stay in force.
    saved.resetRunSettings();
    saved.fileOk = false;  // the save refused the incomplete set: its own text says why
    EXPECT_FALSE(saved.run({"-registersPortToMaps", "-registersMapsToFile", "x.qrf"}));
    EXPECT_EQ(saved.errorText(), kStep + "commandRegistersWriteMapsToFrom failed x.qrf");

    FakeCommandLine unsaved;
    unsaved.unanswered = {Regid(0x23), Regid(0x25)};
    EXPECT_FALSE(unsaved.run({"-registersPortToMaps", "-registersFileToMaps", "a.qrf"}));
    // Without a save the run goes on to the next option and fails at its end. Loading a register
    // file afterwards does not cancel the earlier failure.
    EXPECT_EQ(unsaved.calls, (std::vector<std::string>{"portToMaps", "fileToMaps a.qrf"}));
    EXPECT_EQ(unsaved.errorText(),
              kStep + "commandRegistersPortToMaps failed registers not read from the drive: 0x23, 0x25");
}

TEST(ZolmarCommandLine, ErrorTexts) {
    struct Case {
        std::vector<const char*> arguments;
        std::string error;
    };
    // An empty argument is an unknown option when another follows it; as the last one it is
    // ignored, which a later test shows. The last case sets a bound but loads no registers, so
    // there is no version to compare.
    const std::vector<Case> cases = {
        {{"-fileversion", "2"}, kStep + "bad fileversion, allowed 1.0 or 1.1, 2"},
        {{"-portname"}, "ZolmarCommandLine::getNextArg parameter expected after -portname"},
        {{"-bogus"}, kStep + "unknown: -bogus"},
        {{"", "-closeport"}, kStep + "unknown: "},
        {{"-registersMapsToFile"}, "ZolmarCommandLine::getNextArg parameter expected after -registersMapsToFile"},
        {{"-commandfile", "/nonexistent/c.txt"}, "ZolmarCommandLine::runCommandFile file not found: /nonexistent/c.txt (No such file or directory)"},
        {{"-commandfile", "/"}, "ZolmarCommandLine::runCommandFile not a readable file: / (is a folder)"},
        {{"-commandfile", "/dev/null"}, "ZolmarCommandLine::runCommandFile not a readable file: /dev/null (is not a regular file)"},
        {{"-firmwareMin", "5", "-registersMapsToPort"},
         "ZolmarCommandLine::testFirmwareVersion no version in registers file maps, maps"},
    };
    for (const Case& c : cases) {
        FakeCommandLine cl;
        EXPECT_FALSE(cl.run(c.arguments));
        EXPECT_EQ(cl.errorText(), c.error);
    }
}

TEST(ZolmarCommandLine, FailingOperationsNameTheirFiles) {
    FakeCommandLine cl;
    cl.openOk = false;
    EXPECT_FALSE(cl.run({"-portname", "COM3", "-openport", "-closeport"}));
    EXPECT_EQ(cl.errorText(), kStep + "commandOpenPort failed COM3");
    // The failed open is recorded, the close after it is not.
    EXPECT_EQ(cl.calls, std::vector<std::string>{"open COM3"});  // nothing after the first error

    FakeCommandLine script;
    script.scriptOk = false;
    EXPECT_FALSE(script.run({"-runscript", "a.qsf"}));
    EXPECT_EQ(script.errorText(), kStep + "commandLoadAndExecuteScript failed a.qsf");

    FakeCommandLine file;
    file.fileOk = false;
    EXPECT_FALSE(file.run({"-regidDef", "defs.txt"}));
    EXPECT_EQ(file.errorText(), kStep + "commandReadRegidDefFile failed defs.txt");
}

TEST(ZolmarCommandLine, CommentsEndTheListAndEmptyLastArgumentIsIgnored) {
    FakeCommandLine cl;
    EXPECT_TRUE(cl.run({"-openport", "#", "comment", "-closeport"}));
    // The port name was never set, so the open is recorded with an empty name.
    EXPECT_EQ(cl.calls, std::vector<std::string>{"open "});
    FakeCommandLine slashes;
    EXPECT_TRUE(slashes.run({"-closeport", "//", "-openport"}));
    EXPECT_EQ(slashes.calls, std::vector<std::string>{"close"});
    FakeCommandLine empty;
    EXPECT_TRUE(empty.run({"-closeport", ""}));
    FakeCommandLine nothing;
    // Without any arguments the run answers false but leaves the error text empty, so a caller
    // cannot rely on the text alone to tell why.
    EXPECT_FALSE(nothing.run({}));
    EXPECT_EQ(nothing.errorText(), "");
    FakeCommandLine letHash;
    EXPECT_TRUE(letHash.run({"-let", "X", "#1"}));
    // A value that begins with # is kept as the parameter of -let and does not start a comment.
    EXPECT_EQ(letHash.variables().at("X"), "#1");
}

TEST(ZolmarCommandLine, NullArguments) {
    FakeCommandLine cl;
    // A null in the place of an option and one in the place of a parameter give different texts;
    // the second names the option that was waiting for its value.
    const char* arguments[] = {"morvex", nullptr};
    EXPECT_FALSE(cl.runArguments(2, arguments));
    EXPECT_EQ(cl.errorText(), kStep + "argv[i]==NULL");
    FakeCommandLine parameter;
    const char* withNull[] = {"morvex", "-portname", nullptr};
    EXPECT_FALSE(parameter.runArguments(3, withNull));
    EXPECT_EQ(parameter.errorText(), "ZolmarCommandLine::getNextArg parameter is NULL after -portname");
    FakeCommandLine noArray;
    int index = 0;
    // The step is called directly, with a count of 1 but no array, to reach the check for the
    // array itself.
    EXPECT_FALSE(noArray.commandStep(1, nullptr, index));
    EXPECT_EQ(noArray.errorText(), kStep + "argv==NULL");
}

TEST(ZolmarCommandLine, FirmwareBounds) {
    struct Case {
        int32_t min, max;
        bool readOk;
        std::string problem;
    };
    // The fake drive reports 0x0123, so 0x124 is one above it and 0x122 one below. In the second
    // case the file's 0x0120 is under the bound as well, but the text names the drive.
    const std::vector<Case> cases = {
        {0x100, 0x200, true, ""},
        {0x124, 0, true, "drive too low f.qrf, f.qrf"},
        {0, 0x122, true, "drive too high f.qrf, f.qrf"},
        {0x100, 0, false, "unable to read version from drive f.qrf, f.qrf"},
    };
    for (const Case& c : cases) {
        FakeCommandLine cl;
        cl.readOk = c.readOk;
        std::string min = std::to_string(c.min), max = std::to_string(c.max);
        bool ok = cl.run({"-firmwareMin", min.c_str(), "-firmwareMax", max.c_str(), "-loadregisters", "f.qrf"});
        EXPECT_EQ(ok, c.problem.empty());
        if (c.problem.empty()) {
            EXPECT_EQ(cl.calls.back(), "mapsToPort 1");
        } else {
            EXPECT_EQ(cl.errorText(), "ZolmarCommandLine::testFirmwareVersion " + c.problem);
            EXPECT_NE(cl.calls.back(), "mapsToPort 1");  // nothing written outside the bounds
        }
        // The version line is printed in each case, also when the bounds refuse the write or the
        // drive could not be read.
        EXPECT_NE(cl.output.find("ZolmarCommandLine::testFirmwareVersion drive="), std::string::npos);
    }
    FakeCommandLine noBounds;
    EXPECT_TRUE(noBounds.run({"-registersMapsToPort"}));
    EXPECT_EQ(noBounds.calls, std::vector<std::string>{"mapsToPort 0"});  // 0x1B not read
}

TEST(ZolmarCommandLine, VerboseLevelsChooseTheOutput) {
    FakeCommandLine quiet;
    quiet.run({"-verbose", "0", "-let", "A", "1"});
    // The two lines are still printed because the level changes only once its parameter has been
    // read. From then on level 0 is silent, and -let leaves no trace.
    EXPECT_EQ(quiet.output,
              "ZolmarCommandLine::commandStep -verbose\nZolmarCommandLine::getNextArg 0\n");
    FakeCommandLine steps;
    steps.run({"-verbose", "20", "-let", "A", "1", "-portname", "@A"});
    // Level 20 keeps the line for each option but drops the one for looking up "@A".
    EXPECT_EQ(steps.output.find("lookup"), std::string::npos);
    EXPECT_NE(steps.output.find("ZolmarCommandLine::commandStep -portname\n"), std::string::npos);
}

TEST(ZolmarCommandLine, SplitsCommandFileLines) {
    using V = std::vector<std::string>;
    EXPECT_EQ(splitCommandLine("  -let\tA  1 "), (V{"-let", "A", "1"}));
    // Quotes may open in the middle of an argument; they protect the blank and are then removed.
    EXPECT_EQ(splitCommandLine("a\"b c\"d"), (V{"ab cd"}));
    // An empty quoted argument at the end is lost, while an empty line still gives one empty
    // argument and not an empty list.
    EXPECT_EQ(splitCommandLine("-let A \"\""), (V{"-let", "A"}));
    EXPECT_EQ(splitCommandLine(""), (V{""}));
    EXPECT_EQ(splitCommandLine(" \"\" "), (V{""}));
    // A quote that is never closed runs to the end of the line and is not an error.
    EXPECT_EQ(splitCommandLine("x \"open to the end"), (V{"x", "open to the end"}));
}

TEST(ZolmarCommandLine, CommandFilesNestRelativeToTheirFolder) {
    TempDir dir(true);
    std::string sub = dir.file("sub");
    ASSERT_EQ(0, system(("mkdir -p " + sub).c_str()));
    dir.write("sub/a.txt", "# a comment line\n-commandfile b.txt // trailing comment\n-let Y \"two words\"\n");
    // An editor's byte-order mark is no part of the first option.
    dir.write("sub/b.txt", "\xEF\xBB\xBF-let X 1\r\n\r\n-runscript s.qsf\n");
    FakeCommandLine cl;
    EXPECT_TRUE(cl.run({"-commandfile", "sub/a.txt"}));
    // The names inside a command file count from that file's folder: b.txt is found in sub, and
    // its script gets the same folder in front.
    EXPECT_EQ(cl.calls, std::vector<std::string>{"script sub/s.qsf"});
    EXPECT_EQ(cl.variables().at("X"), "1");
    EXPECT_EQ(cl.variables().at("Y"), "two words");
    // Folder and depth must be back at their start values after the nested files, or later
    // relative names would be looked up in the wrong place.
    EXPECT_EQ(cl.baseFolder(), "");
    EXPECT_EQ(cl.commandFileDepth(), 0);
}

TEST(ZolmarCommandLine, NestingLimitAndErrorsStopEveryLevel) {
    TempDir dir(true);
    // Each file first calls the next one and then sleeps for its own number of milliseconds; the
    // twelfth only sleeps. Starting at c1 reaches a twelfth level, which is refused, while
    // starting at c2 stays at eleven.
    for (int i = 1; i <= 12; ++i) {
        dir.write("c" + std::to_string(i) + ".txt",
                  i < 12 ? "-commandfile " + dir.file("c" + std::to_string(i + 1) + ".txt") + "\n-sleepms " +
                               std::to_string(i) + "\n"
                         : "-sleepms 12\n");
    }
    FakeCommandLine cl;
    EXPECT_FALSE(cl.run({"-commandfile", "c1.txt", "-sleepms", "99"}));
    EXPECT_EQ(cl.errorText(), "ZolmarCommandLine::runCommandFile nesting too deep " + dir.file("c12.txt"));
    EXPECT_TRUE(cl.calls.empty());  // the error stopped every file and the argument list

    FakeCommandLine eleven;
    EXPECT_TRUE(eleven.run({"-commandfile", "c2.txt"}));
    // A nested file runs to its end before its caller goes on, so the deepest sleep, 12, comes
    // first and 2 comes last: eleven calls.
    EXPECT_EQ(eleven.calls.front(), "sleep 12");
    EXPECT_EQ(eleven.calls.size(), 11U);
}

TEST(ZolmarCommandLine, LongCommandFileLinesAreReadWhole) {
    TempDir dir(true);
    // A line cut at a fixed buffer size would show as a shorter name in the recorded call, or as
    // an unknown option made of the rest.
    std::string name(600, 'n');
    dir.write("c.txt", "-portname " + name + "\n-openport\n");
    FakeCommandLine cl;
    EXPECT_TRUE(cl.run({"-commandfile", "c.txt"}));
    EXPECT_EQ(cl.calls, std::vector<std::string>{"open " + name});
}

TEST(ZolmarCommandLine, MakeFullPath) {
    TempDir dir(true);
    // Only the first name is relative and gets the folder of the command file. A leading slash, a
    // drive letter with a colon and a leading backslash each leave the name as written.
    dir.write("p.txt", "-runscript rel.qsf\n-runscript /abs.qsf\n-runscript C:x.qsf\n-runscript \\w.qsf\n");
    FakeCommandLine cl;
    std::string commandFile = dir.file("p.txt");
    EXPECT_TRUE(cl.run({"-commandfile", commandFile.c_str()}));
    EXPECT_EQ(cl.calls, (std::vector<std::string>{"script " + dir.path() + "/rel.qsf", "script /abs.qsf",
                                                  "script C:x.qsf", "script \\w.qsf"}));
}

TEST(ZolmarCommandLine, ResetKeepsVariablesAndRegisterSet) {
    FakeCommandLine cl;
    // The unknown option at the end makes the run fail on purpose, so the reset has an error to
    // clear. The fake's register file has put one register into the set by then.
    cl.run({"-let", "A", "1", "-portname", "x", "-registersFileToMaps", "f", "-bogus"});
    cl.resetRunSettings();
    EXPECT_EQ(cl.errorText(), "");
    EXPECT_EQ(cl.portName(), "");
    EXPECT_EQ(cl.variables().size(), 1U);
    EXPECT_FALSE(cl.registerSet().empty());
}

}  // namespace
