// Register files through the main window's commands against the simulated drive: save the
// drive and load it back (the exact writes the drive receives), import an old drive file,
// show a file without a drive, and the failures: malformed or missing files change nothing in
// the drive, a failed save leaves the old file whole, a save with failed reads names what is
// missing. Dialog filters match either letter case.
#include "core/TextFunctions.h"
#include "drive/DriveValueFile.h"
#include "settings/FileStringInfo.h"
#include "tests/shell/ConnectionFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <thread>

namespace {

using RegisterFileCommandsTest = ConnectionFixture;

// The write requests among the drive's requests (a read request is a write of 0x3d).
std::vector<std::string> writeRequests(const std::vector<std::string>& requests) {
    std::vector<std::string> writes;
    for (const std::string& request : requests)
        if (request.compare(0, 2, "3d") != 0) writes.push_back(request);
    return writes;
}

// A save of all registers and whether it read every one; without a drive worker it has
// ended when doSaveFile returns.
bool saveNow(RegisterFileCommands& files, const std::string& path, bool remember, bool setTitle) {
    std::optional<bool> complete;
    files.doSaveFile(path, remember, setTitle, true, [&complete](bool all) { complete = all; });
    EXPECT_TRUE(complete.has_value());
    return complete.value_or(false);
}

std::string littleEndian32(uint32_t value) {
    std::string bytes;
    for (int shift = 0; shift < 32; shift += 8) bytes += char((value >> shift) & 0xff);
    return bytes;
}

TEST_F(RegisterFileCommandsTest, SavingTheDriveAndLoadingItBackWritesEveryReadWriteRegisterTwice) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    window_.answer = dir.file("drive.qrf");
    files.saveRegisterFile(true);
    EXPECT_EQ(window_.title, "drive.qrf");
    EXPECT_EQ(preferences.values["RegisterDataFilename"], "drive.qrf");
    EXPECT_EQ(control_->lastRegisterFile(), dir.file("drive.qrf"));
    EXPECT_EQ(window_.dialogs.back().wildcard, "Register File (*.qrf)|*.qrf;*.QRF");
    EXPECT_EQ(window_.dialogs.back().kind, FileDialogRequest::Kind::Save);
    RegisterMaps saved;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("drive.qrf"), saved, nullptr), 0);

    std::vector<std::string> expected;
    for (const auto& [regid, value] : saved.values16)
        if (session_->port().registerType(regid) == kRegisterTypeReadWrite)
            expected.push_back(stringPrintf("%02x%04xX", unsigned(regid.id()), unsigned(value)));
    for (const auto& [regid, value] : saved.values32)
        if (session_->port().registerType(regid) == kRegisterTypeReadWrite)
            expected.push_back(stringPrintf("%02x%08xX", unsigned(regid.id()), unsigned(value)));
    ASSERT_FALSE(expected.empty());
    std::vector<std::string> twice = expected;
    twice.insert(twice.end(), expected.begin(), expected.end());

    drive_.write(Regid(0x01), 0x7777, 16);
    link_.clearRequests();
    files.loadRegisterFile();
    EXPECT_EQ(writeRequests(link_.requests()), twice);
    EXPECT_EQ(drive_.value(Regid(0x01)), saved.values16[Regid(0x01)]);
    // A load names the file alone in the window title; the title text stays the save's.
    EXPECT_EQ(window_.windowTitle, "drive.qrf");
    EXPECT_EQ(window_.title, "drive.qrf");
    EXPECT_EQ(control_->registerFileLoads(), 1);
    EXPECT_EQ(control_->registerFileSaves(), 1);
    EXPECT_EQ(session_->connectionState(), DriveSession::kOnline);
}

TEST_F(RegisterFileCommandsTest, AnOldDriveFileIsImported) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    std::string bytes = littleEndian32(1);
    for (int32_t reg = 0; reg < kDriveValueCount; ++reg) bytes += littleEndian32(reg == 0x01 ? 0x1234 : 0);
    dir.write("old.qvd", bytes);
    window_.answer = dir.file("old.qvd");
    files.importDriveFile();
    EXPECT_EQ(drive_.value(Regid(0x01)), 0x1234U);
    EXPECT_EQ(drive_.value(Regid(0x20)), 0x1111U);  // read-only registers are never written
    EXPECT_EQ(window_.title, "old.qvd");
    EXPECT_EQ(window_.dialogs.back().wildcard, "Drive Files (*.qvd)|*.qvd;*.QVD");
    EXPECT_EQ(preferences.values.count("RegisterDataFilename"), 0U);  // an import is not remembered
}

TEST_F(RegisterFileCommandsTest, MalformedOrMissingFilesChangeNothingInTheDrive) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("short.qrf", "Drive data V1.0");
    dir.write("garbage.qrf", std::string(200, '\x7f'));
    // A saved file of the drive's read-write register 0x01, then damaged: the first record
    // claims a length of 3; cut short; a type byte that is no access type.
    std::string saved = std::string("Zolmar Antriebssteuerungen GmbH Drive data V1.1") + '\0';
    for (int i = 0; i < 40; ++i) saved += std::string{0, 1, 0, 2, 0x12, char(i), 3};
    std::string lengthThree = saved, badType = saved;
    lengthThree[51] = 3;
    badType[48 + 7 * 9 + 6] = 0x06;
    dir.write("length3.qrf", lengthThree);
    dir.write("cut.qrf", saved.substr(0, saved.size() - 1));
    dir.write("type.qrf", badType);
    dir.write("short.qvd", littleEndian32(1) + littleEndian32(5));
    dir.write("version0.qvd", std::string(1028, '\0'));
    struct Case {
        const char* file;
        bool import;
        const char* message;
    };
    for (const Case& c : {Case{"length3.qrf", false, "Error loading file!\n%s, offset 48: value length 3, not 2 or 4"},
                          Case{"cut.qrf", false, "Error loading file!\n%s, offset 321: record cut short"},
                          Case{"type.qrf", false, "Error loading file!\n%s, offset 111: type byte 0x06 is no access type"},
                          Case{"short.qrf", false, "Error loading file!"}, Case{"garbage.qrf", false, "Error loading file!"},
                          Case{"missing.qrf", false, "Error loading file!"}, Case{"short.qvd", true, "Error importing file!"},
                          Case{"version0.qvd", true, "Error importing file!"}}) {
        SCOPED_TRACE(c.file);
        link_.clearRequests();
        log_.take();
        window_.answer = dir.file(c.file);
        window_.title = "before";
        if (c.import)
            files.importDriveFile();
        else
            files.loadRegisterFile();
        EXPECT_TRUE(writeRequests(link_.requests()).empty());
        std::string message = c.message;
        if (size_t at = message.find("%s"); at != std::string::npos) message.replace(at, 2, dir.file(c.file));
        EXPECT_NE(log_.text().find(std::string("(Error) ") + message), std::string::npos) << log_.text();
        EXPECT_EQ(window_.title, "");
        EXPECT_EQ(session_->connectionState(), DriveSession::kOnline);  // the full refresh still ran
    }
}

// Load registers and View File take a file only when every number of it reads whole and fits,
// and there is something in it: otherwise the message names the file and line or offset, and
// the drive receives nothing. (0x01 is a read-write 16-bit register of the drive here.)
TEST_F(RegisterFileCommandsTest, NumbersThatDoNotReadWholeRefuseTheFileInLoadAndView) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    // Each case's good line holds a value the drive does not have yet.
    int next = 0x0a00;
    auto goodLine = [&next] { return stringPrintf("regid=\"0x01\" value=0x%04x size=2\n", unsigned(++next)); };
    const std::string identifier = "identifier=Drive data V1.0\n";
    const std::string header = std::string("Zolmar Antriebssteuerungen GmbH Drive data V1.0") + '\0';
    struct Case {
        std::string bytes;
        std::string problem;  // after the file name
    } cases[] = {
        {identifier + goodLine() + "regid=\"0x01\" value=12abc size=2", ", line 3: value=12abc is no 32-bit unsigned number"},
        {identifier + goodLine() + "regid=\"0x01\" value=1.5 size=2", ", line 3: value=1.5 is no 32-bit unsigned number"},
        {identifier + goodLine() + "regid=\"0x01\" value=0x size=2", ", line 3: value=0x is no 32-bit unsigned number"},
        {identifier + goodLine() + "regid=\"0x01\" value=0x12345 size=2", ", line 3: value=0x12345 does not fit size=2"},
        {identifier + goodLine() + "regid=\"0x01\" value=99999999999 size=4", ", line 3: value=99999999999 is no 32-bit unsigned number"},
        // The connected drive keeps 0x01 in 16 bits: refused before the first write.
        {identifier + goodLine() + "regid=\"0x01\" value=0x12345678 size=4", ": line 3: value 0x12345678 does not fit register 0x01 of 16 bits"},
        // A half carries 16 bits whatever its size: refused by the reader itself.
        {identifier + goodLine() + "regid=\"0x01 H\" value=0x12345 size=4", ", line 3: value 0x12345 does not fit register 0x01 H of 16 bits"},
        {header + std::string{0x10, 1, 0, 4, 0, 1, 0, 0}, ", offset 48: value 0x10000 does not fit register 0x01 L of 16 bits"},
        {identifier + goodLine() + "regid=\"0x01\" value=5 size=2x", ", line 3: size=2x, not 2 or 4"},
        {identifier + goodLine() + "regid=\"0x01x\" value=5 size=2", ", line 3: regid=\"0x01x\": scanned beyond"},
        {identifier + goodLine() + "regid=\"zork\" value=5 size=2", ", line 3: regid=\"zork\": id expected at start"},
        {identifier + goodLine() + "regid=\"0x01\" value=0x0abc si", ", line 3: \"si\" is no name=value word"},
        {header, ", offset 48: no register record after the header"},
        {header + std::string{0, 1, 0, 0, 0, 1, 0, 2, 0, 5}, ", offset 48: value length 0, not 2 or 4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        dir.write("bad.qrf", c.bytes);
        link_.clearRequests();
        log_.take();
        window_.answer = dir.file("bad.qrf");
        files.loadRegisterFile();
        EXPECT_EQ(writeRequests(link_.requests()), std::vector<std::string>{});
        EXPECT_NE(log_.text().find("(Error) Error loading file!\n" + dir.file("bad.qrf") + c.problem), std::string::npos)
            << log_.text();
    }
    // A file shown takes the connection's place, so the views come after every load.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        // File view has no drive to ask for widths: a value of 4 bytes shows as it is. A
        // half's 16 bits need no drive, and the view refuses what Load refuses.
        if (c.problem.find("does not fit register 0x01 of") != std::string::npos) continue;
        dir.write("bad.qrf", c.bytes);
        log_.take();
        EXPECT_FALSE(files.viewRegisterFile(dir.file("bad.qrf")));
        EXPECT_NE(log_.text().find("(Error) Error loading registers!\n" + dir.file("bad.qrf") + c.problem),
                  std::string::npos)
            << log_.text();
    }
}

// A FIFO chosen as a file would make the reader wait for a writer for good: Load, Import and
// View refuse it at once with a box that names it and says why, and nothing reaches the drive.
// (A wait here ends with the test's time limit.)
TEST_F(RegisterFileCommandsTest, AFifoChosenAsAFileIsRefusedAtOnce) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_EQ(::mkfifo(dir.file("f.qrf").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(dir.file("f.qvd").c_str(), 0600), 0);
    const struct {
        const char* file;
        void (RegisterFileCommands::*command)();
        const char* message;
    } cases[] = {
        {"f.qrf", &RegisterFileCommands::loadRegisterFile, "Error loading file!"},
        {"f.qvd", &RegisterFileCommands::importDriveFile, "Error importing file!"},
        {"f.qrf", &RegisterFileCommands::viewRegisterFileDialog, "Error loading registers!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        link_.clearRequests();
        log_.take();
        window_.answer = dir.file(c.file);
        (files.*c.command)();
        const std::string expected =
            std::string("(Error) ") + c.message + "\n" + dir.file(c.file) + ": is not a regular file";
        EXPECT_NE(log_.text().find(expected), std::string::npos) << log_.text();
        EXPECT_TRUE(writeRequests(link_.requests()).empty());
    }
}

TEST_F(RegisterFileCommandsTest, FileViewShowsTheFileWithoutADrive) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    RegisterMaps maps;
    maps.set16(Regid(0x1b), 0x0456);
    maps.set16(Regid(0x20), 0x0abc);
    maps.set16(Regid(0x01), 0x0101);
    maps.set32(Regid(0xf8), kAxisName);
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("view.qrf"), maps, 1.0, nullptr), 0);
    window_.answer = dir.file("view.qrf");
    files.viewRegisterFileDialog();
    queue_.drain();
    EXPECT_TRUE(link_.requests().empty());
    EXPECT_EQ(window_.status[0], "File is shown.");
    EXPECT_EQ(window_.title, "view.qrf");
    EXPECT_EQ(window_.checkedConnection, ShellWindowSide::kMenuViewFile);
    EXPECT_TRUE(window_.blinking);
    EXPECT_EQ(page(Kind::Home).value(0x20), 0x0abcU);
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);

    // Saving while the file is shown saves the shown values, not the drive's.
    EXPECT_TRUE(saveNow(files, dir.file("copy.qrf"), false, false));
    RegisterMaps copy;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("copy.qrf"), copy, nullptr), 0);
    EXPECT_EQ(copy.values16[Regid(0x01)], 0x0101);
    EXPECT_TRUE(link_.requests().empty());

    dir.write("bad.qrf", "nonsense");
    EXPECT_FALSE(files.viewRegisterFile(dir.file("bad.qrf")));
    EXPECT_NE(log_.text().find("(Error) Error loading registers!\n" + dir.file("bad.qrf") +
                               ", offset 0: header shorter than 48 bytes"),
              std::string::npos);
}

// "View File..." is a check item: the toolkit checks it on the click that opens the dialog.
// A dialog cancelled, or a file that does not load, leaves the connection as it was, and the
// menu must say so again.
TEST_F(RegisterFileCommandsTest, AViewThatShowsNothingLeavesTheConnectionsItemChecked) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    dir.write("bad.qrf", "nonsense");
    struct Case {
        bool online;
        std::string answer;  // empty: cancelled
        int32_t checked;
    };
    const Case cases[] = {
        {false, "", ShellWindowSide::kMenuOffline},
        {false, dir.file("bad.qrf"), ShellWindowSide::kMenuOffline},
        {true, "", ShellWindowSide::kMenuCom1},
        {true, dir.file("bad.qrf"), ShellWindowSide::kMenuCom1},
    };
    for (const Case& c : cases) {
        if (c.online && session_->connectionState() != DriveSession::kOnline) connect();
        window_.answer = c.answer;
        window_.checkedConnection = ShellWindowSide::kMenuViewFile;  // the click's own check mark
        files.viewRegisterFileDialog();
        queue_.drain();
        EXPECT_EQ(window_.checkedConnection, c.checked) << c.online << " " << c.answer;
        EXPECT_EQ(session_->connectionState(), c.online ? DriveSession::kOnline : DriveSession::kOffline);
    }
}

// The line goes while a load writes: the box says how many registers of which file reached
// the drive, and that the drive now holds part of it. Before, it said "Error loading file!"
// alone, as for a file refused whole.
TEST_F(RegisterFileCommandsTest, ALoadCutShortSaysHowMuchOfTheFileReachedTheDrive) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
    ASSERT_TRUE(saveNow(files, dir.file("drive.qrf"), false, false));
    RegisterMaps saved;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("drive.qrf"), saved, nullptr), 0);
    size_t writable = 0;
    for (const auto& [regid, value] : saved.values16)
        writable += session_->port().registerType(regid) == kRegisterTypeReadWrite ? 1 : 0;
    for (const auto& [regid, value] : saved.values32)
        writable += session_->port().registerType(regid) == kRegisterTypeReadWrite ? 1 : 0;
    ASSERT_GT(writable, 4U);

    session_->port().setWaitCommand(20);  // writes paced as a drive takes them
    link_.clearRequests();
    log_.take();
    // The line goes once three registers of the load have arrived; the next write fails.
    std::thread lineGoes([this] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (writeRequests(link_.requests()).size() < 3 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        link_.hangUp();
    });
    window_.answer = dir.file("drive.qrf");
    files.loadRegisterFile();
    lineGoes.join();
    const size_t arrived = writeRequests(link_.requests()).size();
    const std::string logged = log_.text();
    const std::string box = "(Error) Error loading file!\n";
    const size_t at = logged.find(box);
    ASSERT_NE(at, std::string::npos) << logged;
    size_t reached = 0;
    char file[512] = {};
    ASSERT_EQ(std::sscanf(logged.c_str() + at + box.size(), "%zu of %*u registers of %511s", &reached, file), 2)
        << logged;
    // What the drive received, or one more whose bytes were on the line as it went.
    EXPECT_GE(reached, arrived);
    EXPECT_LE(reached, arrived + 1);
    EXPECT_NE(logged.find(stringPrintf(" of %zu registers of %s reached the drive before the load ended; the drive "
                                       "now holds part of it",
                                       writable, dir.file("drive.qrf").c_str())),
              std::string::npos)
        << logged;
    EXPECT_EQ(window_.title, "");
}

TEST_F(RegisterFileCommandsTest, ASaveWithFailedReadsNamesTheMissingRegisters) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    // 32-bit registers that answer one word only fail their reads; whatever register fails
    // first, the registers read go beside the chosen name, which no file took before.
    struct Case {
        std::set<uint32_t> failing;
        uint32_t kept;
        const char* names;
    } cases[] = {{{0x07, 0x09}, 0x08, "0x07, 0x09"}, {{0x08}, 0x09, "0x08"}};
    int32_t saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names);
        log_.take();
        const std::string part = dir.file("part" + std::to_string(saves++) + ".qrf");
        link_.setRequestHook([&c](uint32_t code, uint32_t value) {
            return code == 0x3d && c.failing.count(value) ? std::vector<uint16_t>{0x1234} : std::vector<uint16_t>{};
        });
        EXPECT_FALSE(saveNow(files, part, false, false));
        link_.setRequestHook(nullptr);
        // A partial set at the chosen name would later load as a whole one.
        EXPECT_FALSE(std::ifstream(part).good());
        const std::string beside = ZolmarLoadSave::incompleteFileName(part);
        RegisterMaps saved;
        ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(beside, saved, nullptr), 0);
        for (uint32_t reg : c.failing)
            EXPECT_EQ(saved.values16.count(Regid(reg)) + saved.values32.count(Regid(reg)), 0U);
        EXPECT_EQ(saved.values16.count(Regid(c.kept)) + saved.values32.count(Regid(c.kept)), 1U);
        std::string first = stringPrintf("0x%02x", *c.failing.begin());
        std::string logged = log_.text();
        EXPECT_NE(logged.find("WARN doSaveFile: Error reading register " + first + " from the Drive!"),
                  std::string::npos) << logged;
        EXPECT_NE(logged.find("message box (Error) Error reading register " + first + " from the Drive!\n"
                              "Registers not read: " + c.names + "\nThe registers read were saved in: " + beside),
                  std::string::npos)
            << logged;
        EXPECT_EQ(logged.find("The old file was kept"), std::string::npos) << logged;
        EXPECT_EQ(logged.find("Error saving file!"), std::string::npos);
        EXPECT_EQ(control_->registerFileSaves(), 0);
    }
}

// A drive gone silent: the save runs on a worker while the window keeps answering (the
// refresh cycle's user-interface phases run meanwhile); the silence or the cycle's failures,
// whichever comes first, end the transfer, the cycle's failures take the drive offline, and as
// nothing was read the old file stays whole.
TEST_F(RegisterFileCommandsTest, ASaveFromASilentDriveKeepsTheOldFileAndTheWindowAnswering) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
    dir.write("keep.qrf", "the old file");
    link_.setSilent(true);
    int phasesBefore = window_.uiPhases;
    // The drive status bar reads a register too, so its cycle fails as well.
    for (PageSlot& slot : slots_)
        if (slot.kind == Kind::StatusBar) slot.registers = {0x22};
    control_->setShownPages(shown());
    window_.onTransferWait = [this] { queue_.drain(); };
    control_->startRefreshThreads();
    EXPECT_FALSE(saveNow(files, dir.file("keep.qrf"), true, true));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (session_->connectionState() != DriveSession::kOffline && std::chrono::steady_clock::now() < deadline) {
        queue_.drain();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    control_->stopRefreshThreads();
    link_.setSilent(false);
    EXPECT_EQ(window_.transferTitles, std::vector<std::string>{"Save Register File"});
    EXPECT_GT(window_.uiPhases, phasesBefore);
    EXPECT_EQ(session_->connectionState(), DriveSession::kOffline);
    EXPECT_EQ(dir.read("keep.qrf"), "the old file");
    // The box says why, with the file it names.
    EXPECT_NE(log_.text().find("(Error) Error saving file!\n" + dir.file("keep.qrf") +
                               ": no register could be read from the drive"),
              std::string::npos) << log_.text();
    EXPECT_EQ(control_->registerFileSaves(), 0);
    EXPECT_EQ(window_.wrongThread, "");
}

// The drive goes silent in the middle of a save over a complete file: the refresh cycle gives
// the drive up, which ends the transfer; the complete file stays byte for byte, the registers
// read go beside it, and the box names what is missing and both files.
TEST_F(RegisterFileCommandsTest, ADriveSilentInTheMiddleOfASaveKeepsTheOldFileAndSavesBesideIt) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect(kSilentDriveReadTimeoutMs));
    files.doSaveFile(dir.file("drive.qrf"), false, false, true);
    const std::string complete = dir.read("drive.qrf");
    ASSERT_GT(complete.size(), ZolmarLoadSave::kIdentifierSize);
    log_.take();
    link_.setRequestHook([this](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x08) link_.setSilent(true);
        return std::vector<uint16_t>{};
    });
    for (PageSlot& slot : slots_)
        if (slot.kind == Kind::StatusBar) slot.registers = {0x22};
    control_->setShownPages(shown());
    window_.onTransferWait = [this] { queue_.drain(); };
    control_->startRefreshThreads();
    EXPECT_FALSE(saveNow(files, dir.file("drive.qrf"), true, true));
    control_->stopRefreshThreads();
    link_.setRequestHook(nullptr);
    link_.setSilent(false);
    EXPECT_EQ(dir.read("drive.qrf"), complete);
    RegisterMaps beside;
    ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("drive.incomplete.qrf"), beside, nullptr), 0);
    EXPECT_EQ(beside.values16.count(Regid(0x01)) + beside.values32.count(Regid(0x01)), 1U);
    EXPECT_EQ(beside.values16.count(Regid(0x08)) + beside.values32.count(Regid(0x08)), 0U);
    const std::string logged = log_.text();
    // The box names the silence when it ended the save (before the refresh cycle gave the
    // connection up).
    const size_t box = logged.find("message box (Error) Error reading register 0x08 from the Drive!\n");
    ASSERT_NE(box, std::string::npos) << logged;
    const size_t missing = logged.find("Registers not read: 0x08, ", box);
    ASSERT_NE(missing, std::string::npos) << logged;
    const std::string why = logged.substr(box, missing - box);
    if (why.find("\n") + 1 < why.size()) {
        EXPECT_NE(why.find("\nthe drive does not answer: "), std::string::npos) << why;
    }
    EXPECT_NE(logged.find("\nThe old file was kept: " + dir.file("drive.qrf") +
                          "\nThe registers read were saved in: " + dir.file("drive.incomplete.qrf")),
              std::string::npos) << logged;
    EXPECT_EQ(control_->registerFileSaves(), 1);  // the first save only
    EXPECT_EQ(window_.wrongThread, "");
}

TEST_F(RegisterFileCommandsTest, AFailedSaveLeavesTheOldFileWhole) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    dir.write("keep.qrf", "the old file");
    // The new file is written beside the old one first; make that impossible.
    ASSERT_EQ(::mkdir((dir.file("keep.qrf") + ".tmp" + std::to_string(::getpid())).c_str(), 0700), 0);
    EXPECT_FALSE(saveNow(files, dir.file("keep.qrf"), true, true));
    EXPECT_EQ(dir.read("keep.qrf"), "the old file");
    EXPECT_NE(log_.text().find("(Error) Error saving file!\n" + dir.file("keep.qrf") + ": " + std::strerror(EEXIST)),
              std::string::npos) << log_.text();
    EXPECT_EQ(control_->registerFileSaves(), 0);
}

TEST_F(RegisterFileCommandsTest, TemplatesLoadAndSaveWithoutADialog) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    files.saveFileString("registers=" + dir.file("t.qrf"), true);
    EXPECT_EQ(window_.title, dir.file("t.qrf"));
    drive_.write(Regid(0x01), 0x5555, 16);
    files.loadFileString("registers=" + dir.file("t.qrf"));
    EXPECT_TRUE(drainUntil([&] { return drive_.value(Regid(0x01)) != 0x5555U; }));  // writes get no answer
    EXPECT_TRUE(window_.dialogs.empty());
    EXPECT_EQ(window_.windowTitle, dir.file("t.qrf"));
    files.loadFileString("registers=" + dir.file("none.qrf"));
    EXPECT_NE(log_.text().find("(Error) Error loading file! (" + dir.file("none.qrf") + ")"), std::string::npos);
    EXPECT_EQ(window_.title, "");
}

// Oscilloscope file hooks that note each call in `calls`.
OscilloscopeFileHooks recordingOscilloscopeFiles(std::vector<std::string>& calls) {
    OscilloscopeFileHooks hooks;
    hooks.load = [&calls](const std::string& path) { return calls.push_back("load " + path), true; };
    hooks.save = [&calls](const std::string& path) { return calls.push_back("save " + path), true; };
    hooks.loadDialog = [&calls] { return calls.push_back("load dialog"), true; };
    hooks.saveDialog = [&calls] { return calls.push_back("save dialog"), true; };
    return hooks;
}

TEST_F(RegisterFileCommandsTest, OscilloItemsGoToTheOscilloscopeInTheirOrder) {
    TempDir dir;
    RegisterFileCommands files(*control_, window_);
    std::vector<std::string> calls;
    const OscilloscopeFileHooks hooks = recordingOscilloscopeFiles(calls);
    // Without the hooks (no oscilloscope page) the items are left alone.
    files.loadFileString("oscillo=" + dir.file("a.qof"));
    EXPECT_TRUE(calls.empty());
    files.setOscilloscopeFiles(hooks);
    files.loadFileString("oscillo=dialog oscillo=" + dir.file("a.qof"));
    files.saveFileString("oscillo=" + dir.file("b.qof") + " oscillo=dialog", true);
    EXPECT_EQ(calls, (std::vector<std::string>{"load dialog", "load " + dir.file("a.qof"), "save " + dir.file("b.qof"),
                                               "save dialog"}));
    EXPECT_TRUE(window_.dialogs.empty());  // no register-file dialog on the way
}

TEST_F(RegisterFileCommandsTest, AnotherThreadsFileDialogIsShownOnTheWindowsThread) {
    FileDialogRequest request;
    request.message = "Pick";
    request.wildcard = "Scripts (*.qsf)|*.qsf|All Files (*.*)|*.*";
    window_.answer = "/tmp/x.qsf";
    std::thread worker([&] { control_->postFileDialogRequest(request); });
    worker.join();
    EXPECT_TRUE(window_.dialogs.empty());
    queue_.drain();
    ASSERT_TRUE(request.answered);
    EXPECT_TRUE(request.accepted);
    EXPECT_EQ(request.chosenPath, "/tmp/x.qsf");
    EXPECT_EQ(window_.dialogs.at(0).wildcard, "Scripts (*.qsf)|*.qsf;*.QSF|All Files (*)|*");
    EXPECT_EQ(window_.wrongThread, "");
}

TEST(FileDialogWildcard, EveryPatternInBothCasesAndAllFilesAsStar) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Register File (*.qrf)|*.qrf", "Register File (*.qrf)|*.qrf;*.QRF"},
        {"Command File (*.cmd)|*.qsf|All Files (*.*)|*.*", "Command File (*.cmd)|*.qsf;*.QSF|All Files (*)|*"},
        {"Mixed|*.Qrf;*.txt", "Mixed|*.qrf;*.QRF;*.txt;*.TXT"},
        {"Upper|*.QVD", "Upper|*.qvd;*.QVD"},
    };
    for (const Case& c : cases) EXPECT_EQ(fileDialogWildcard(c.in), c.out) << c.in;
}

}  // namespace

namespace {

// The template "dialog" asks the user in any letter case; it never names a file.
TEST_F(RegisterFileCommandsTest, TheDialogTemplateAsksInAnyLetterCase) {
    RegisterFileCommands files(*control_, window_);
    std::vector<std::string> calls;
    const OscilloscopeFileHooks hooks = recordingOscilloscopeFiles(calls);
    files.setOscilloscopeFiles(hooks);
    struct Case {
        const char* text;
        bool save;
        FileDialogRequest::Kind dialog;
        const char* oscilloscope;
    } cases[] = {
        {"registers=Dialog", false, FileDialogRequest::Kind::Open, nullptr},
        {"registers=DIALOG", true, FileDialogRequest::Kind::Save, nullptr},
        {"registers=dialog", true, FileDialogRequest::Kind::Save, nullptr},
        {"oscillo=DiaLog", false, FileDialogRequest::Kind::Open, "load dialog"},
        {"oscillo=DIALOG", true, FileDialogRequest::Kind::Save, "save dialog"},
    };
    for (const Case& c : cases) {
        window_.dialogs.clear();
        calls.clear();
        if (c.save) files.saveFileString(c.text, true);
        else files.loadFileString(c.text);
        if (c.oscilloscope != nullptr) {
            EXPECT_EQ(calls, std::vector<std::string>{c.oscilloscope}) << c.text;
            EXPECT_TRUE(window_.dialogs.empty()) << c.text;
        } else {
            ASSERT_EQ(window_.dialogs.size(), 1u) << c.text;  // cancelled: nothing more happens
            EXPECT_EQ(window_.dialogs.back().kind, c.dialog) << c.text;
        }
    }
    EXPECT_EQ(log_.text().find("Error loading file!"), std::string::npos) << log_.text();
    EXPECT_EQ(log_.text().find("Error saving file!"), std::string::npos) << log_.text();
}

}  // namespace

namespace {

// A register file loaded or saved by a template is the one the next template's
// "%registers...%" parts name; a load that fails leaves the name as it was.
TEST_F(RegisterFileCommandsTest, ATemplatesFileIsTheRegisterFileTheNextTemplateNames) {
    TempDir dir;
    MemoryPreferences preferences;
    RegisterFileCommands files(*control_, window_);
    ASSERT_NO_FATAL_FAILURE(connect());
    setFileStringVariable("registers", "");
    files.saveFileString("registers=" + dir.file("set1.qrf"), true);
    EXPECT_EQ(getFileStringVariable("registers"), dir.file("set1.qrf"));
    files.saveFileString("registers=%registers.path\\%%registers.name%_copy.%registers.ext%", true);
    EXPECT_EQ(window_.title, dir.file("set1_copy.qrf"));
    EXPECT_EQ(getFileStringVariable("registers"), dir.file("set1_copy.qrf"));
    files.loadFileString("registers=" + dir.file("set1.qrf"));
    EXPECT_TRUE(drainUntil([&] { return getFileStringVariable("registers") == dir.file("set1.qrf"); }));
    files.loadFileString("registers=" + dir.file("none.qrf"));
    EXPECT_TRUE(drainUntil([&] { return log_.text().find("Error loading file!") != std::string::npos; }));
    EXPECT_EQ(getFileStringVariable("registers"), dir.file("set1.qrf"));
}

}  // namespace
