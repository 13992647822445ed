// The batch mode against files that are not what they seem: a FIFO, a device, a socket or a
// folder where a file is read or saved, settings whose include is missing, a save through a
// symbolic link, and text bytes that a terminal would act on. The built morvex program runs
// in a temporary folder against the simulated drive on a pseudo-terminal; every run must end
// at once with its ERROR line and leave the drive and the odd file untouched.
#include "core/FileUtil.h"
#include "drive/RegisterMaps.h"
#include "drive/ZolmarLoadSave.h"
#include "tests/support/CommandRun.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

// Arguments are quoted for the shell with single quotes. A run that hangs is killed (at last
// by SIGKILL, should it hang in a call a signal does not end): it then has no result line and
// fails its test rather than blocking the suite. That deadline is what shows a file that was
// waited on or read whole (a FIFO waits for ever, the gigabyte took a minute): far above a
// sanitized run on a busy machine, which takes a few seconds at most.
CommandRun runMorvex(const TempDir& dir, const std::vector<std::string>& arguments) {
    std::string command = "cd '" + dir.path() + "' && timeout -k 5 20 '" + std::string(MORVEX_PROGRAM) + "'";
    for (const std::string& argument : arguments) command += " '" + argument + "'";
    return runCommand(command + " 2>/dev/null </dev/null");
}

const std::string kEntering = "\nEntering command line mode, AttachConsole=0, freopen=0\n";

// The run's ERROR line, or "OKAY".
std::string result(const CommandRun& run) {
    if (run.out.compare(0, kEntering.size(), kEntering) != 0) return "no entering line: " + run.out;
    size_t error = run.out.find("\nERROR ");
    if (error != std::string::npos) return run.out.substr(error + 1, run.out.find('\n', error + 1) - error - 1);
    if (run.out.size() >= 5 && run.out.compare(run.out.size() - 5, 5, "OKAY\n") == 0) return "OKAY";
    return "no result: " + run.out;
}

// What kind of node stands at the path (0 when none).
mode_t nodeType(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 ? (status.st_mode & S_IFMT) : 0;
}

// A listening-less socket node at the path; false when none could be made.
bool makeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return ::close(fd), false;
    path.copy(address.sun_path, path.size());
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return made;
}

// Whether the text is UTF-8 without an escape and without a C1 control (U+0080 to U+009F),
// decoded here on its own.
bool safeForTerminal(const std::string& text) {
    for (size_t at = 0; at < text.size();) {
        const unsigned char first = (unsigned char)text[at];
        if (first == 0x1b) return false;
        if (first < 0x80) {
            ++at;
            continue;
        }
        const size_t length = first >= 0xf0 ? 4 : first >= 0xe0 ? 3 : first >= 0xc2 ? 2 : 0;
        if (length == 0 || first > 0xf4 || at + length > text.size()) return false;
        uint32_t code = first & (0x7f >> length);
        for (size_t i = 1; i < length; ++i) {
            const unsigned char next = (unsigned char)text[at + i];
            if ((next & 0xc0) != 0x80) return false;
            code = code << 6 | (next & 0x3f);
        }
        if (code < 0xa0) return false;
        at += length;
    }
    return true;
}

class BatchOddFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link_.error(), "");
        drive_.define(Regid(0x1b), 16, 0x0123);
        for (int id = 0x20; id < 0x28; ++id) drive_.define(Regid(id), 16, uint32_t(id * 3));
        ::setenv("MORVEX_COM1", link_.deviceName().c_str(), 1);
        dir_.write("settings.txt", kSettings);
        RegisterMaps maps;
        maps.set16(Regid(0x20), 7);
        maps.set16(Regid(0x24), 9);
        ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir_.file("good.qrf"), maps, 1.0, nullptr), 0);
    }
    void TearDown() override { ::unsetenv("MORVEX_COM1"); }

    // The drive always answers here: the read time-out leaves a busy machine's late answer in
    // time (these runs are about files, not about a drive that is slow).
    static constexpr const char* kSettings =
        "logFile=batch.log\nCOMReadTimeout=2000\ndefaultBaudrate=115200\nuseRegidTable=0\n"
        "regid=0x1b name=\"Firmware\" is32Bit=0 type=RE firmware=1-4095\n"
        "regid=0x20 name=\"Limit\" is32Bit=0 type=RW firmware=1-4095\n"
        "regid=0x24 name=\"Gain\" is32Bit=0 type=RW firmware=1-4095\n";

    SimulatedDrive drive_;
    SimulatedSerialLink link_{drive_};
    TempDir dir_;
};

// Opening a FIFO for reading waits for a writer that never comes: each reader must refuse it
// before it opens it, with an ERROR naming it, and nothing reaches the drive.
TEST_F(BatchOddFilesTest, AFifoWhereAFileIsReadIsAnErrorAtOnce) {
    struct Case {
        const char* fifo;
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string step = "ERROR ZolmarCommandLine::commandStep ";
    const std::vector<Case> cases = {
        {"f.txt", {"-commandfile", "f.txt"},
         "ERROR ZolmarCommandLine::runCommandFile not a readable file: f.txt (is not a regular file)"},
        {"f.qsf", {"-portname", "COM1", "-openport", "-runscript", "f.qsf"},
         step + "commandLoadAndExecuteScript failed f.qsf, is not a regular file"},
        {"f.qvx", {"-portname", "COM1", "-openport", "-runscript", "f.qvx"},
         step + "commandLoadAndExecuteScript failed f.qvx, ZOLMARSCRIPT_FILE_NOTFOUND (is not a regular file)"},
        {"f.qrf", {"-portname", "COM1", "-openport", "-loadregisters", "f.qrf"},
         step + "commandRegistersFileToMaps failed f.qrf, is not a regular file"},
        {"inc.txt", {"-portname", "COM1", "-openport", "-loadregisters", "good.qrf"},
         "ERROR settings.txt line 8: include inc.txt not read: is not a regular file"},
    };
    dir_.write("settings.txt", std::string(kSettings) + "include=inc.txt\n");
    dir_.write("inc.txt", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fifo);
        ::unlink(dir_.file(c.fifo).c_str());
        ASSERT_EQ(::mkfifo(dir_.file(c.fifo).c_str(), 0600), 0);
        CommandRun run = runMorvex(dir_, c.arguments);
        EXPECT_EQ(result(run), c.error);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(nodeType(dir_.file(c.fifo)), mode_t(S_IFIFO));
        ::unlink(dir_.file(c.fifo).c_str());
    }
    for (const std::string& request : link_.requests()) EXPECT_EQ(request.compare(0, 2, "3d"), 0) << request;
}

// A file over its reader's bound is refused at once, naming the file and the bound: a
// gigabyte named by mistake (sparse here, so it costs no disk) neither fills the memory nor
// holds the run, and nothing reaches the drive.
TEST_F(BatchOddFilesTest, AFileOverItsBoundIsRefusedAtOnce) {
    struct Case {
        const char* big;  // made a gigabyte
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::string bound = "larger than " + std::to_string(kMaxTextFileBytes) + " bytes";
    const std::string step = "ERROR ZolmarCommandLine::commandStep ";
    const std::vector<Case> cases = {
        {"c.txt", {"-commandfile", "c.txt"},
         "ERROR ZolmarCommandLine::runCommandFile not a readable file: c.txt (" + bound + ")"},
        {"r.qsf", {"-portname", "COM1", "-openport", "-runscript", "r.qsf"},
         step + "commandLoadAndExecuteScript failed r.qsf, " + bound},
        {"l.qvx", {"-portname", "COM1", "-openport", "-runscript", "l.qvx"},
         step + "commandLoadAndExecuteScript failed l.qvx, ZOLMARSCRIPT_FILE_NOTFOUND (" + bound + ")"},
        {"d.txt", {"-regidDef", "d.txt"}, step + "commandReadRegidDefFile failed d.txt, " + bound},
        {"inc.txt", {"-portname", "COM1", "-openport"}, "ERROR settings.txt line 8: include inc.txt not read: " + bound},
        {"settings.txt", {"-portname", "COM1", "-openport"}, "ERROR settings.txt not read: " + bound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.big);
        dir_.write("settings.txt", std::string(kSettings) + "include=<optional>inc.txt\n");
        dir_.write(c.big, "");
        std::filesystem::resize_file(dir_.file(c.big), uint64_t(1) << 30);
        CommandRun run = runMorvex(dir_, c.arguments);
        EXPECT_EQ(result(run), c.error);
        EXPECT_EQ(run.status, 1);
        ::unlink(dir_.file(c.big).c_str());
    }
    // The largest of the runs stayed small: nothing of the gigabytes was read into memory.
    struct rusage children {};
    ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
    EXPECT_LT(children.ru_maxrss, 100L * 1024);  // in kilobytes
    for (const std::string& request : link_.requests()) EXPECT_EQ(request.compare(0, 2, "3d"), 0) << request;
}

// Opening a FIFO for writing waits for a reader that never comes: the log and a line script's
// data file refuse it without waiting, naming it, and the FIFO stays.
TEST_F(BatchOddFilesTest, AFifoWhereAFileIsWrittenIsAnErrorAtOnce) {
    ASSERT_EQ(::mkfifo(dir_.file("out.fifo").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir_.file("fifo.log").c_str(), 0600), 0);
    dir_.write("settings.txt", std::string(kSettings) + "logFile=fifo.log\n");
    CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport"});
    EXPECT_EQ(result(run), "ERROR log file fifo.log not opened: is not a regular file");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(link_.requests().empty());

    dir_.write("settings.txt", kSettings);
    for (const char* mode : {"w", "a", "w+", "a+"}) {
        SCOPED_TRACE(mode);
        dir_.write("w.qvx", std::string("fopen h out.fifo ") + mode + "\nmsg went on\n");
        run = runMorvex(dir_, {"-verbose", "0", "-portname", "COM1", "-openport", "-runscript", "w.qvx"});
        EXPECT_NE(run.out.find(std::string("FILE ERROR on handle 0: not open out.fifo ") + mode), std::string::npos)
            << run.out;
        // The script goes on with the handle -1, as it may test it.
        EXPECT_NE(run.out.find("went on"), std::string::npos) << run.out;
        EXPECT_EQ(result(run), "OKAY");
    }
    EXPECT_EQ(nodeType(dir_.file("out.fifo")), mode_t(S_IFIFO));
    EXPECT_EQ(nodeType(dir_.file("fifo.log")), mode_t(S_IFIFO));
}

// Settings read in part would load a register file with wrong widths: a missing include ends
// the run before the port is opened.
TEST_F(BatchOddFilesTest, SettingsThatCannotBeReadWholeEndTheRunBeforeAnyDriveCommand) {
    struct Case {
        std::string settingsLine;  // appended to the settings
        bool settingsIsFolder;
        std::string error;         // empty: the run goes on
    };
    const std::vector<Case> cases = {
        {"include=registers.txt\n", false,
         "ERROR settings.txt line 8: include registers.txt not read: No such file or directory"},
        {"include=sub\n", false, "ERROR settings.txt line 8: include sub not read: is a folder"},
        {"include=<optional>registers.txt\n", false, ""},
        {"", true, "ERROR settings.txt not read: is a folder"},
    };
    ASSERT_EQ(::mkdir(dir_.file("sub").c_str(), 0700), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settingsLine);
        if (c.settingsIsFolder) {
            ::unlink(dir_.file("settings.txt").c_str());
            ASSERT_EQ(::mkdir(dir_.file("settings.txt").c_str(), 0700), 0);
        } else {
            dir_.write("settings.txt", kSettings + c.settingsLine);
        }
        const size_t before = link_.requests().size();
        CommandRun run = runMorvex(dir_, {"-portname", "COM1", "-openport", "-loadregisters", "good.qrf", "-closeport"});
        if (c.error.empty()) {
            EXPECT_EQ(result(run), "OKAY") << run.out;
            EXPECT_GT(link_.requests().size(), before);
            continue;
        }
        EXPECT_EQ(result(run), c.error) << run.out;
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(link_.requests().size(), before);
        EXPECT_EQ(run.out.find("OKAY"), std::string::npos);
    }
}

// A save replaces the file a name stands for, never a node of another kind, and never adds a
// file beside a device; a link stays a link and a private file stays private.
TEST_F(BatchOddFilesTest, ASaveWritesOnlyRegularFiles) {
    ASSERT_EQ(::mkdir(dir_.file("sub").c_str(), 0700), 0);
    dir_.write("target.qrf", "old");
    ASSERT_EQ(::symlink("target.qrf", dir_.file("link.qrf").c_str()), 0);
    dir_.write("private.qrf", "old");
    ASSERT_EQ(::chmod(dir_.file("private.qrf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir_.file("fifo.qrf").c_str(), 0600), 0);
    // A device node of its own (the null device's numbers) in the private folder: as root a
    // save to it would have replaced the node.
    const bool device = ::mknod(dir_.file("sub/dev.qrf").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    ASSERT_TRUE(makeSocket(dir_.file("sock.qrf")));

    const std::string good = dir_.read("good.qrf");
    const std::string failed = "ERROR ZolmarCommandLine::commandStep commandRegistersWriteMapsToFrom failed ";
    struct Case {
        std::string name;
        mode_t type;        // of the node afterwards
        std::string error;  // empty: saved
    };
    std::vector<Case> cases = {
        {"link.qrf", S_IFLNK, ""},
        {"private.qrf", S_IFREG, ""},
        {"fifo.qrf", S_IFIFO, failed + "fifo.qrf, the file could not be written: is not a regular file"},
        {"sock.qrf", S_IFSOCK, failed + "sock.qrf, the file could not be written: is not a regular file"},
        {"sub", S_IFDIR, failed + "sub, the file could not be written: is a folder"},
    };
    if (device)
        cases.push_back({"sub/dev.qrf", S_IFCHR,
                         failed + "sub/dev.qrf, the file could not be written: is not a regular file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CommandRun run = runMorvex(dir_, {"-registersFileToMaps", "good.qrf", "-registersMapsToFile", c.name});
        EXPECT_EQ(result(run), c.error.empty() ? "OKAY" : c.error);
        EXPECT_EQ(nodeType(dir_.file(c.name)), c.type);
    }
    EXPECT_EQ(dir_.read("target.qrf"), good);
    EXPECT_EQ(dir_.read("private.qrf"), good);
    struct stat status {};
    ASSERT_EQ(::stat(dir_.file("private.qrf").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    // Nothing was left beside the refused nodes.
    std::string listing = runCommand("cd '" + dir_.path() + "' && ls -A . sub").out;
    EXPECT_EQ(listing.find(".tmp"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("incomplete"), std::string::npos) << listing;
}

// A save that could read only part of the registers goes beside a regular file it must not
// replace; beside a device it is refused, so that no file lands in the device's folder.
TEST(IncompleteSave, GoesBesideRegularFilesOnly) {
    TempDir dir;
    RegisterMaps maps;
    maps.set16(Regid(0x20), 1);
    maps.unread.push_back(Regid(0x21));
    dir.write("old.qrf", "old");
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("old.qrf"), maps, 1.0, nullptr),
              ZolmarLoadSave::kSaveBeside);
    EXPECT_EQ(dir.read("old.qrf"), "old");
    EXPECT_NE(dir.read("old.incomplete.qrf"), "");

    ASSERT_EQ(::mkdir(dir.file("dev").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo(dir.file("dev/full").c_str(), 0600), 0);
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("dev/full"), maps, 1.0, nullptr),
              ZolmarLoadSave::kSaveFileError);
    EXPECT_EQ(ZolmarLoadSave::saveFailureText(ZolmarLoadSave::kSaveFileError), "is not a regular file");
    EXPECT_EQ(runCommand("ls -A '" + dir.file("dev") + "'").out, "full\n");
}

// Errors name the file once and say why.
TEST_F(BatchOddFilesTest, ErrorsSayWhy) {
    ASSERT_EQ(::mkdir(dir_.file("folder").c_str(), 0700), 0);
    const std::string step = "ERROR ZolmarCommandLine::commandStep ";
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    const std::vector<Case> cases = {
        {{"-commandfile", "missing.txt"},
         "ERROR ZolmarCommandLine::runCommandFile file not found: missing.txt (No such file or directory)"},
        {{"-commandfile", "folder"}, "ERROR ZolmarCommandLine::runCommandFile not a readable file: folder (is a folder)"},
        {{"-registersFileToMaps", "missing.qrf"},
         step + "commandRegistersFileToMaps failed missing.qrf, No such file or directory"},
        {{"-registersPortToMaps"}, step + "commandRegistersPortToMaps failed the drive is offline"},
        {{"-registersFileToMaps", "good.qrf", "-registersMapsToFile", "nofolder/x.qrf"},
         step + "commandRegistersWriteMapsToFrom failed nofolder/x.qrf, the file could not be "
                "written: No such file or directory"},
        {{"-registersFileToMaps", "good.qrf", "-registersMapsToFile", "/dev/full"},
         step + "commandRegistersWriteMapsToFrom failed /dev/full, the file could not be written: is not "
                "a regular file"},
    };
    for (const Case& c : cases) {
        CommandRun run = runMorvex(dir_, c.arguments);
        EXPECT_EQ(result(run), c.error);
        EXPECT_EQ(run.status, 1) << c.error;
    }
    EXPECT_EQ(nodeType("/dev/full.incomplete"), mode_t(0));
}

// A command file's bytes reach the console as UTF-8 with their control characters written
// out: an 8-bit control introducer (0x9b) or an escape must not act on the terminal.
TEST_F(BatchOddFilesTest, FileTextReachesTheConsoleAsUtf8WithoutControls) {
    struct Case {
        std::string word;      // an unknown option in a command file
        std::string expected;  // as the ERROR line shows it
    };
    const std::vector<Case> cases = {
        {"-x\x9b" "31m", "-x\xe2\x80\xba" "31m"},     // Windows-1252: a single right angle quote
        {"-x\xc2\x9b" "31m", "-x\\x9b31m"},          // the UTF-8 C1 control itself
        {"-x\x1b[31m", "-x\\x1b[31m"},
        {"-x\x81", "-x\\x81"},                       // no character in Windows-1252
        {"-gr\xc3\xbc\xc3\x9f", "-gr\xc3\xbc\xc3\x9f"},  // UTF-8 stays as it is
        {"-gr\xfc\xdf", "-gr\xc3\xbc\xc3\x9f"},          // Windows-1252 becomes UTF-8
    };
    for (const Case& c : cases) {
        dir_.write("c.txt", c.word + "\n");
        CommandRun run = runMorvex(dir_, {"-verbose", "0", "-commandfile", "c.txt"});
        EXPECT_EQ(result(run), "ERROR ZolmarCommandLine::commandStep unknown: " + c.expected);
        EXPECT_TRUE(safeForTerminal(run.out)) << run.out;
        EXPECT_TRUE(safeForTerminal(dir_.read("batch.log")));
    }
}

}  // namespace
