#include "drive/ZolmarLoadSave.h"
#include "drive/RegistersInfo.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"

#include <fstream>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

std::string text(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The 48-byte identifier field: a 32-character maker line, the version text and a zero.
std::string identifier(const std::string& version, const std::string& maker = "Zolmar Antriebssteuerungen GmbH ") {
    return maker + version + std::string(1, '\0');
}

const std::string kV10 = identifier("Drive data V1.0");
const std::string kV11 = identifier("Drive data V1.1");

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

std::vector<std::string> filesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (dirent* entry = readdir(dir))
            if (entry->d_name[0] != '.') names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

class ZolmarLoadSaveFiles : public ::testing::Test {
protected:
    int load(const std::string& bytes, double* version = nullptr) {
        dir.write("data.qrf", bytes);
        return ZolmarLoadSave::registersFromFileToMaps(dir.file("data.qrf"), maps, version);
    }

    TempDir dir;
    RegisterMaps maps;
};

TEST_F(ZolmarLoadSaveFiles, ReadsVersion10RecordsBigEndian) {
    double version = 0;
    // 0x36 = 0x1234 (16 bits), 0x90 = 0x00010002 (32 bits), 0x805[3] (code 0x8305) = 7.
    Bytes records = {0x00, 0x36, 0x00, 0x02, 0x12, 0x34, 0x00, 0x90, 0x00, 0x04, 0x00,
                     0x01, 0x00, 0x02, 0x83, 0x05, 0x00, 0x02, 0x00, 0x07};
    ASSERT_EQ(load(kV10 + text(records), &version), 0);
    EXPECT_DOUBLE_EQ(version, 1.0);
    ASSERT_EQ(maps.values16.size(), 2u);
    EXPECT_EQ(maps.values16.at(Regid(0x36)), 0x1234);
    EXPECT_EQ(maps.values16.at(indexed(0x805, 3)), 7);
    EXPECT_EQ(maps.values32.at(Regid(0x90)), 0x10002u);
    EXPECT_TRUE(maps.types.empty());
}

TEST_F(ZolmarLoadSaveFiles, ReadsVersion11WithAnyMakerLineAndTypeBytes) {
    double version = 0;
    Bytes records = {0x00, 0x36, 0x00, 0x02, 0xff, 0xfe, 0x03, 0x00, 0x90, 0x00, 0x04, 0x80, 0x00, 0x00, 0x01, 0x01};
    ASSERT_EQ(load(identifier("Drive data V1.1", "Any maker line of 32 characters.") + text(records), &version), 0);
    EXPECT_DOUBLE_EQ(version, 1.1);
    EXPECT_EQ(maps.values16.at(Regid(0x36)), 0xfffe);
    EXPECT_EQ(maps.values32.at(Regid(0x90)), 0x80000001u);
    EXPECT_EQ(maps.types.at(Regid(0x36)), 3);
    EXPECT_EQ(maps.types.at(Regid(0x90)), 1);
}

TEST_F(ZolmarLoadSaveFiles, FirstValueOfARegisterWins) {
    Bytes records = {0x00, 0x36, 0x00, 0x02, 0x00, 0x01, 0x00, 0x36, 0x00, 0x02, 0x00, 0x02};
    ASSERT_EQ(load(kV10 + text(records)), 0);
    EXPECT_EQ(maps.values16.at(Regid(0x36)), 1);
}

// A saved V1.1 file of 176 16-bit read-write records (registers 1 to 176, value 0x0100 + id),
// as the writers make it.
std::string savedVersion11File() {
    std::string file = kV11;
    for (uint8_t id = 1; id <= 176; ++id) file += text({0x00, id, 0x00, 0x02, 0x01, id, 0x03});
    return file;
}

// A damaged file is refused whole: nothing of it reaches the maps, and the problem names the
// file and where the damage is.
TEST_F(ZolmarLoadSaveFiles, DamagedFilesAreRefusedWholeNamingWhere) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        std::string problem;  // after "<file>, "
    };
    const std::string one = text({0x00, 0x36, 0x00, 0x02, 0x12, 0x34});
    std::string lengthThree = savedVersion11File();
    lengthThree[48 + 3] = 0x03;  // the first record claims a length of 3
    std::string badType = savedVersion11File();
    badType[48 + 7 * 5 + 6] = 0x09;  // the sixth record's type byte
    const Case cases[] = {
        {"empty file", "", 2, "offset 0: header shorter than 48 bytes"},
        {"short header", kV10.substr(0, 47), 2, "offset 0: header shorter than 48 bytes"},
        {"other version", identifier("Drive data V1.2") + one, 3, "offset 0: identifier not recognised"},
        {"identifier too short", "Zolmar Drive data V1.0" + std::string(26, '\0') + one, 3,
         "offset 0: identifier not recognised"},
        {"half a code at the end", kV10 + one + text({0x00}), 4, "offset 54: record cut short by the end of the file"},
        {"length cut", kV10 + one + text({0x00, 0x37, 0x00}), 4, "offset 54: record cut short by the end of the file"},
        {"value cut", kV10 + one + text({0x00, 0x37, 0x00, 0x04, 0x01, 0x02}), 4,
         "offset 54: record cut short by the end of the file"},
        {"type byte missing", kV11 + text({0x00, 0x36, 0x00, 0x02, 0x12, 0x34}), 4,
         "offset 48: record cut short by the end of the file"},
        {"truncated saved file", savedVersion11File().substr(0, 48 + 7 * 100 + 4), 4,
         "offset 748: record cut short by the end of the file"},
        {"bad type byte", badType, 5, "offset 83: type byte 0x09 is no access type"},
        {"length 3 in a saved file", lengthThree, 5, "offset 48: value length 3, not 2 or 4"},
        {"length 1024 running past the end", kV10 + one + text({0x00, 0x37, 0x04, 0x00, 1}), 5,
         "offset 54: value length 1024, not 2 or 4"},
        // Other lengths are of file versions not read here, even where the rest would check out.
        {"length 3 with the rest in step", kV10 + text({0x00, 0x37, 0x00, 0x03, 1, 2, 3}) + one, 5,
         "offset 48: value length 3, not 2 or 4"},
        {"length 8 in version 1.1", kV11 + text({0x00, 0x37, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 7, 8, 0x03}), 5,
         "offset 48: value length 8, not 2 or 4"},
        {"length 0", kV10 + text({0x00, 0x37, 0x00, 0x00}) + one, 5, "offset 48: value length 0, not 2 or 4"},
        {"register code 0", kV10 + one + text({0x00, 0x00, 0x00, 0x02, 0x00, 0x05}), 5,
         "offset 54: register code 0x0000 is no register"},
        {"half of register 0", kV10 + text({0x10, 0x00, 0x00, 0x02, 0x00, 0x05}), 5,
         "offset 48: register code 0x1000 is no register"},
        {"plain id past 0x3ff", kV10 + text({0x04, 0x00, 0x00, 0x02, 0x00, 0x05}), 5,
         "offset 48: register code 0x0400: id must be in range 0x000..0x3ff"},
        {"header and nothing", kV10, 5, "offset 48: no register record after the header"},
        {"version 1.1 header and nothing", kV11, 5, "offset 48: no register record after the header"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        maps.values16[Regid(0x99)] = 1;  // a load starts from empty maps
        std::string problem;
        dir.write("data.qrf", c.bytes);
        EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("data.qrf"), maps, nullptr, &problem), c.code);
        EXPECT_TRUE(maps.empty());
        // The message names the file; for a length of 3 it names the cause, not the record
        // where the misreading showed.
        EXPECT_EQ(problem.rfind(dir.file("data.qrf") + ", " + c.problem, 0), 0U) << problem;
    }
}

TEST_F(ZolmarLoadSaveFiles, FilesThatCannotBeReadNameTheReason) {
    ASSERT_EQ(::mkdir(dir.file("folder.qrf").c_str(), 0700), 0);
    struct Case {
        std::string file;
        std::string problem;
    } cases[] = {{dir.file("missing.qrf"), dir.file("missing.qrf") + ": No such file or directory"},
                 {dir.file("folder.qrf"), dir.file("folder.qrf") + ": is a folder"},
                 {"/dev/zero", "/dev/zero: is not a regular file"}};
    for (const Case& c : cases) {
        std::string problem;
        EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(c.file, maps, nullptr, &problem), 1);
        EXPECT_EQ(problem, c.problem);
    }
}

TEST_F(ZolmarLoadSaveFiles, WritesRegisters1To254Once) {
    maps.values16[Regid(0x36)] = 0x1234;
    maps.values32[Regid(0x36)] = 0x55555555;  // in both maps: written once, as 16 bits
    maps.values32[Regid(0x90)] = 0x10002;
    maps.values16[Regid(0xff)] = 1;           // register 255 is never written
    maps.values16[indexed(0x805, 3)] = 7;     // only plain registers are
    maps.values16[Regid(0x00)] = 9;           // nor the "no register" id, which a reader refuses
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("out.qrf"), maps, 1.0, nullptr), 0);
    Bytes records = {0x00, 0x36, 0x00, 0x02, 0x12, 0x34, 0x00, 0x90, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02};
    EXPECT_EQ(dir.read("out.qrf"), kV10 + text(records));
}

TEST_F(ZolmarLoadSaveFiles, Version11TypeBytesComeFromTheMapsElseTheDefinitions) {
    TestDefinitions definitions({"regid=0x36 is32Bit=0 type=SP firmware=0-4095",
                                 "regid=0x90 is32Bit=1 type=RO firmware=0-4095"},
                                false);
    RegistersInfo info;
    maps.values16[Regid(0x36)] = 0x1234;
    maps.values32[Regid(0x90)] = 0x10002;
    maps.types[Regid(0x90)] = 3;
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("out.qrf"), maps, 1.1, &info), 0);
    Bytes records = {0x00, 0x36, 0x00, 0x02, 0x12, 0x34, 0x05, 0x00, 0x90, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02, 0x03};
    EXPECT_EQ(dir.read("out.qrf"), kV11 + text(records));
    // Without definitions to ask, a register without type byte cannot be written.
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("other.qrf"), maps, 1.1, nullptr), 5);
}

TEST_F(ZolmarLoadSaveFiles, WrittenFilesReadBackTheSame) {
    RegistersInfo info;
    maps.values16[Regid(0x01)] = 0xffff;
    maps.values32[Regid(0x07)] = 0xfedcba98;
    for (double version : {1.0, 1.1}) {
        ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("round.qrf"), maps, version, &info), 0);
        RegisterMaps back;
        double read = 0;
        ASSERT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("round.qrf"), back, &read), 0);
        EXPECT_DOUBLE_EQ(read, version);
        EXPECT_EQ(back.values16, maps.values16);
        EXPECT_EQ(back.values32, maps.values32);
    }
}

TEST_F(ZolmarLoadSaveFiles, AReplacedFileIsWrittenBesideAndRenamedOver) {
    dir.write("kept.qrf", "the earlier file");
    maps.values16[Regid(0x36)] = 1;
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("kept.qrf"), maps, 1.0, nullptr), 0);
    EXPECT_EQ(dir.read("kept.qrf").substr(0, 48), kV10);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"kept.qrf"});  // no temporary file left

    // A save that cannot complete leaves the earlier file as it was and says so.
    ASSERT_EQ(::mkdir(dir.file("folder.qrf").c_str(), 0700), 0);
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("folder.qrf"), maps, 1.0, nullptr), -1);
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("no/such/folder.qrf"), maps, 1.0, nullptr), -1);
    std::set<std::string> left;
    for (const std::string& name : filesIn(dir.path())) left.insert(name);
    EXPECT_EQ(left, (std::set<std::string>{"kept.qrf", "folder.qrf"}));
}

// A set with registers the drive did not answer never takes the chosen name: it goes beside
// it, whether or not a file stood there. An empty set writes nothing.
TEST_F(ZolmarLoadSaveFiles, AnIncompleteSetNeverReplacesAFile) {
    dir.write("kept.qrf", "the earlier file");
    maps.values16[Regid(0x36)] = 1;
    maps.unread = {Regid(0x37)};
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("kept.qrf"), maps, 1.0, nullptr),
              ZolmarLoadSave::kSaveBeside);
    EXPECT_EQ(dir.read("kept.qrf"), "the earlier file");
    EXPECT_EQ(dir.read("kept.incomplete.qrf").substr(0, 48), kV10);
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("new.qrf"), maps, 1.0, nullptr),
              ZolmarLoadSave::kSavePartly);
    EXPECT_FALSE(std::ifstream(dir.file("new.qrf")).good());
    EXPECT_EQ(dir.read("new.incomplete.qrf").size(), 48U + 6U);

    RegisterMaps empty;
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("kept.qrf"), empty, 1.0, nullptr),
              ZolmarLoadSave::kSaveNothingToWrite);
    EXPECT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("none.qrf"), empty, 1.0, nullptr),
              ZolmarLoadSave::kSaveNothingToWrite);
    std::set<std::string> left;
    for (const std::string& name : filesIn(dir.path())) left.insert(name);
    EXPECT_EQ(left, (std::set<std::string>{"kept.qrf", "kept.incomplete.qrf", "new.incomplete.qrf"}));
    EXPECT_EQ(dir.read("kept.qrf"), "the earlier file");

    const std::pair<std::string, std::string> names[] = {{"a/b.qrf", "a/b.incomplete.qrf"},
                                                         {"a.b/c", "a.b/c.incomplete"},
                                                         {"x.txt", "x.incomplete.txt"},
                                                         {"dir/.hidden", "dir/.hidden.incomplete"}};
    for (const auto& [name, incomplete] : names) EXPECT_EQ(ZolmarLoadSave::incompleteFileName(name), incomplete);
}

TEST_F(ZolmarLoadSaveFiles, ReadsTheTextForm) {
    double version = 0;
    std::string file =
        "identifier=drive DATA v1.1\r\n"
        "regid=\"0x36\" value=0x1234 size=2 type=RW isSigned=1 isHighLow=0\r\n"
        "\r\n"
        "regid=\"0x90\" value=65538 size=4 type=RO isSigned=0 isHighLow=0\n"
        "regid=\"0x37\" value=0x2345 size=2 type=?? unknown=words\n"
        "regid=\"0x805[3]\" value=7 size=2\n"
        " \t\n"                                       // blank lines are passed over
        "regid=\"0x36\" value=0x9999 size=2\n";      // the first value wins
    ASSERT_EQ(load(file, &version), 0);
    EXPECT_DOUBLE_EQ(version, 1.1);
    EXPECT_EQ(maps.values16.size(), 3u);
    EXPECT_EQ(maps.values16.at(Regid(0x36)), 0x1234);
    EXPECT_EQ(maps.values16.at(Regid(0x37)), 0x2345);
    EXPECT_EQ(maps.values16.at(indexed(0x805, 3)), 7);
    EXPECT_EQ(maps.values32.size(), 1u);
    EXPECT_EQ(maps.values32.at(Regid(0x90)), 65538u);

    version = 0;
    ASSERT_EQ(load("identifier=something else\nregid=\"0x36\" value=1 size=2\n", &version), 0);
    EXPECT_DOUBLE_EQ(version, 0);  // not set for an unknown identifier
    EXPECT_EQ(maps.values16.at(Regid(0x36)), 1);

    // Without "identifier=" on the first line the file is read as a binary one.
    EXPECT_EQ(load("regid=\"0x36\" value=1 size=2\nidentifier=Drive data V1.0\n"), 3);

    // A line that is no whole register line refuses the file.
    struct Bad {
        std::string line;
        std::string problem;
    } bad[] = {
        {"regid=\"0x38\" value=1 size=3", "line 3: size=3, not 2 or 4"},
        {"regid=\"0x39\" size=2", "line 3: not a register line with regid=, value= and size="},
        {"\x1b[2J", "line 3: \"\x1b[2J\" is no name=value word"},
        // Numbers must read whole and fit: no prefix of a number is taken for the number.
        {"regid=\"0x19\" value=12abc size=2", "line 3: value=12abc is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=1.5 size=2", "line 3: value=1.5 is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=0x size=2", "line 3: value=0x is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=-1 size=2", "line 3: value=-1 is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=0x12345 size=2", "line 3: value=0x12345 does not fit size=2"},
        {"regid=\"0x19\" value=99999999999 size=4", "line 3: value=99999999999 is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=0x100000001 size=4", "line 3: value=0x100000001 is no 32-bit unsigned number"},
        {"regid=\"0x19\" value=5 size=2x", "line 3: size=2x, not 2 or 4"},
        {"regid=\"0x19\" value=5 size=", "line 3: size=, not 2 or 4"},
        {"regid=\"0x19x\" value=5 size=2", "line 3: regid=\"0x19x\": scanned beyond"},
        {"regid=\"zork\" value=5 size=2", "line 3: regid=\"zork\": id expected at start"},
        {"regid=\"0x100000019\" value=5 size=2", "line 3: regid=\"0x100000019\": number out of range"},
        {"regid=\"0x00\" value=5 size=2", "line 3: regid=\"0x00\": register 0 is no register"},
        {"regid=\"0x800\" value=5 size=2", "line 3: regid=\"0x800\": id must be in range 0x000..0x3ff"},
        // A line cut short: in a word, in a quote, in a value.
        {"regid=\"0x19\" value=0x1234 size=2 type=RW isSigned=1 isHigh",
         "line 3: \"isHigh\" is no name=value word"},
        {"regid=\"0x19\" value=0x1234 size=2 type=R", "line 3: type=R is no access type"},
        {"regid=\"0x19\" value=0x1234 size=2 type=RW isSigned=", "line 3: isSigned=, not 0 or 1"},
        {"regid=\"0x1", "line 3: regid= has no closing quote"},
        {"regid=\"0x19\" value=1 value=2 size=2", "line 3: value= stands twice"},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.line);
        std::string problem;
        // The bad line is the file's last, cut without its line end.
        dir.write("data.txt", "identifier=Drive data V1.0\nregid=\"0x36\" value=1 size=2\n" + b.line);
        EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("data.txt"), maps, nullptr, &problem), 5);
        EXPECT_TRUE(maps.empty());
        EXPECT_EQ(problem, dir.file("data.txt") + ", " + b.problem);
    }
    // An identifier with no register line after it loads nothing, which is no load.
    std::string problem;
    dir.write("data.txt", "identifier=Drive data V1.0\n\n");
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("data.txt"), maps, nullptr, &problem), 5);
    EXPECT_EQ(problem, dir.file("data.txt") + ", line 3: no register line after the identifier");
}

// A half register carries 16 bits whatever its record's length: both lengths and both
// forms read into the 16-bit values, and a value wider than 16 bits refuses the file. No
// definitions are asked: a half is 16 bits on every drive.
TEST_F(ZolmarLoadSaveFiles, HalfRegisterRecordsCarry16BitsWhateverTheirLength) {
    Regid high(0x31 | Regid::kHighHalf), low(0x31 | Regid::kLowHalf);
    struct Case {
        std::string file;
        Regid regid;
        std::string problem;  // empty: read as 0x1234
    } cases[] = {
        {kV10 + text({0x20, 0x31, 0x00, 0x02, 0x12, 0x34}), high, ""},
        {kV10 + text({0x20, 0x31, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34}), high, ""},
        {kV10 + text({0x10, 0x31, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34}), low, ""},
        {"identifier=Drive data V1.0\nregid=\"0x31 H\" value=0x1234 size=4\n", high, ""},
        {"identifier=Drive data V1.0\nregid=\"0x31 L\" value=0x1234 size=2\n", low, ""},
        {kV10 + text({0x20, 0x31, 0x00, 0x04, 0x00, 0x01, 0x00, 0x00}), high,
         "offset 48: value 0x10000 does not fit register 0x31 H of 16 bits"},
        {kV10 + text({0x10, 0x31, 0x00, 0x04, 0xff, 0xff, 0xff, 0xff}), low,
         "offset 48: value 0xffffffff does not fit register 0x31 L of 16 bits"},
        {"identifier=Drive data V1.0\nregid=\"0x31 L\" value=0x12345 size=4\n", low,
         "line 2: value 0x12345 does not fit register 0x31 L of 16 bits"},
        // Flagged as both halves, a record names no one half: refused in either form and
        // length, whatever width the drive keeps the register in.
        {kV10 + text({0x30, 0x05, 0x00, 0x02, 0x12, 0x34}), low,
         "offset 48: register 0x05 is flagged as both its low and its high half"},
        {kV10 + text({0x30, 0x31, 0x00, 0x04, 0x00, 0x00, 0x12, 0x34}), low,
         "offset 48: register 0x31 is flagged as both its low and its high half"},
        {"identifier=Drive data V1.0\nregid=\"0x05 L H\" value=0x1234 size=2\n", low,
         "line 2: register 0x05 is flagged as both its low and its high half"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.substr(c.file.size() > 48 && c.file[0] == 'Z' ? 48 : 0));
        std::string problem;
        const int result = ZolmarLoadSave::registersFromBytesToMaps(c.file, maps, nullptr, &problem);
        if (!c.problem.empty()) {
            EXPECT_EQ(result, 5);
            EXPECT_EQ(problem, c.problem);
            EXPECT_TRUE(maps.empty());
            continue;
        }
        ASSERT_EQ(result, 0) << problem;
        EXPECT_TRUE(maps.values32.empty());
        EXPECT_EQ(maps.values16, (std::map<Regid, uint16_t, RegidCodeOrder>{{c.regid, 0x1234}}));
    }
}

// Whether a 4-byte value fits its register is the connected drive's to say, at the
// transfer: a register of 16 bits takes 0 to 0xffff, or a negative number's sign extension
// when signed; registers the transfer does not write are not asked.
TEST_F(ZolmarLoadSaveFiles, FourByteValuesMustFitTheDrivesRegisterWidth) {
    TestDefinitions definitions({"regid=0x19 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                 "regid=0x1a is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                 "regid=0x1c is32Bit=0 isSigned=0 type=RO firmware=0-4095",
                                 "regid=0x90 is32Bit=1 type=RW firmware=0-4095"},
                                false);
    RegistersInfo drive;
    struct Case {
        uint32_t regid;
        uint32_t value;
        std::string problem;
    } cases[] = {
        {0x19, 0x12345678, "value 0x12345678 does not fit register 0x19 of 16 bits"},
        {0x19, 0xffff, ""},
        {0x19, 0xffff8000, ""},
        {0x19, 0xffff7fff, "value 0xffff7fff does not fit register 0x19 of 16 bits"},
        {0x1a, 0xffff8000, "value 0xffff8000 does not fit register 0x1a of 16 bits"},
        {0x1c, 0x12345678, ""},
        {0x90, 0x12345678, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        RegisterMaps set;
        set.values16.emplace(Regid(0x1a), 0xffff);
        set.values32.emplace(Regid(c.regid), c.value);
        EXPECT_EQ(ZolmarLoadSave::valuesProblem(drive, set), c.problem);
        // The file itself reads whatever the register's width.
        const std::string file = kV10 + text({0x00, uint8_t(c.regid), 0x00, 0x04, uint8_t(c.value >> 24),
                                              uint8_t(c.value >> 16), uint8_t(c.value >> 8), uint8_t(c.value)});
        EXPECT_EQ(ZolmarLoadSave::registersFromBytesToMaps(file, maps, nullptr), 0);
        // Read from a file, the refusal names the record's place in it.
        EXPECT_EQ(ZolmarLoadSave::valuesProblem(drive, maps), c.problem.empty() ? "" : "offset 48: " + c.problem);
    }
    ASSERT_EQ(ZolmarLoadSave::registersFromBytesToMaps("identifier=Drive data V1.0\nregid=\"0x1a\" value=5 size=2\n"
                                                       "regid=\"0x19\" value=0x12345678 size=4\n",
                                                       maps, nullptr),
              0);
    EXPECT_EQ(ZolmarLoadSave::valuesProblem(drive, maps), "line 3: value 0x12345678 does not fit register 0x19 of 16 bits");
}

// No register file is larger than every register once; a larger one is not read at all.
TEST_F(ZolmarLoadSaveFiles, AFileLargerThanAnyRegisterFileIsRefusedUnread) {
    // A valid header before a hole of 1 GiB: were it read, the test would take seconds and a
    // gigabyte; one byte past the limit is refused the same.
    dir.write("big.qrf", savedVersion11File());
    std::filesystem::resize_file(dir.file("big.qrf"), uint64_t(1) << 30);
    std::string problem;
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("big.qrf"), maps, nullptr, &problem), 1);
    EXPECT_EQ(problem, dir.file("big.qrf") + ": larger than " + std::to_string(ZolmarLoadSave::kLargestFileSize) +
                           " bytes");
    std::filesystem::resize_file(dir.file("big.qrf"), ZolmarLoadSave::kLargestFileSize + 1);
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("big.qrf"), maps, nullptr, &problem), 1);
    EXPECT_EQ(problem, dir.file("big.qrf") + ": larger than " + std::to_string(ZolmarLoadSave::kLargestFileSize) +
                           " bytes");
    EXPECT_TRUE(maps.empty());
}

TEST_F(ZolmarLoadSaveFiles, IdentifierAndMakerLine) {
    int32_t format = 0;
    std::string id;
    ASSERT_TRUE(ZolmarLoadSave::getVersionInfo(1.1, format, id));
    EXPECT_EQ(format, 2);
    EXPECT_EQ(id, "Zolmar Antriebssteuerungen GmbH Drive data V1.1");
    ASSERT_TRUE(ZolmarLoadSave::getVersionInfo(2.0, format, id));
    EXPECT_EQ(format, 1);
    EXPECT_EQ(id, "Zolmar Antriebssteuerungen GmbH Drive data V1.0");

    ZolmarLoadSave::setMakerLine("Short");
    ASSERT_TRUE(ZolmarLoadSave::getVersionInfo(1.0, format, id));
    EXPECT_EQ(id, "Short                           Drive data V1.0");
    ZolmarLoadSave::setMakerLine("A maker line that is far longer than thirty-two characters");
    ASSERT_TRUE(ZolmarLoadSave::getVersionInfo(1.0, format, id));
    EXPECT_EQ(id, "A maker line that is far longer Drive data V1.0");
    // Files with the replaced line are still read.
    maps.values16[Regid(0x36)] = 5;
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("x.qrf"), maps, 1.0, nullptr), 0);
    ZolmarLoadSave::setMakerLine("");
    RegisterMaps back;
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("x.qrf"), back, nullptr), 0);
    EXPECT_EQ(back.values16.at(Regid(0x36)), 5);
}

TEST(RegisterMapsTest, StoreRulesKeyOnTheWholeRegister) {
    RegisterMaps maps;
    maps.values32[Regid(0x05)] = 1;
    maps.set16(Regid(0x05 | Regid::kLowHalf), 2);  // held as 32 bits: dropped
    maps.set16(Regid(0x20 | Regid::kHighHalf), 3);
    maps.set16(Regid(0x20), 4);                     // replaced
    maps.set32(Regid(0x20), 5);                     // held as 16 bits: dropped
    maps.set32(indexed(0x805, 3), 6);               // an element keeps its index
    EXPECT_EQ(maps.values32, (std::map<Regid, uint32_t, RegidCodeOrder>{{Regid(0x05), 1}, {indexed(0x805, 3), 6}}));
    EXPECT_EQ(maps.values16, (std::map<Regid, uint16_t, RegidCodeOrder>{{Regid(0x20), 4}}));
    uint32_t value = 0;
    EXPECT_TRUE(maps.find(Regid(0x20 | Regid::kLowHalf), value));
    EXPECT_EQ(value, 4u);
    EXPECT_FALSE(maps.find(indexed(0x805, 4), value));
}

TEST(ZolmarLoadSaveProgress, PrintsTheWidthOnceWithOneNewline) {
    static std::string printed;
    printed.clear();
    ZolmarLoadSave::setProgressOutput([](const std::string& text) { printed += text; });
    ZolmarLoadSave::Progress progress;
    for (int i = 0; i < 10; ++i) ZolmarLoadSave::progressStep(progress, 20, 7, 'R');
    EXPECT_EQ(printed, std::string(20, 'R') + "\n");

    printed.clear();
    ZolmarLoadSave::Progress none;
    ZolmarLoadSave::progressStep(none, 0, 7, 'R');
    ZolmarLoadSave::progressStep(none, 20, 0, 'R');
    EXPECT_EQ(printed, "");

    // Mixed characters: each step prints up to its share of the width.
    printed.clear();
    ZolmarLoadSave::Progress mixed;
    for (char ch : {'1', '1', '2', '3', '3', '4'}) ZolmarLoadSave::progressStep(mixed, 12, 6, ch);
    EXPECT_EQ(printed, "111122333344\n");
    ZolmarLoadSave::setProgressOutput(nullptr);
}

TEST(ZolmarLoadSaveSelection, SaveFilter) {
    struct Case {
        int32_t type;
        bool none, ro, sp, uk;
    };
    const Case cases[] = {
        {3, true, true, true, true},     // RW always
        {7, true, true, true, true},     // RE always
        {1, false, true, false, false},  // RO with withRO
        {5, false, false, true, false},  // SP with withSP
        {0, false, false, false, true},  // UK with withUK
        {2, false, false, false, false}, // WO never
        {4, false, false, false, false}, // FN never
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(ZolmarLoadSave::saveFilter(c.type, false, false, false), c.none);
        EXPECT_EQ(ZolmarLoadSave::saveFilter(c.type, true, false, false), c.ro);
        EXPECT_EQ(ZolmarLoadSave::saveFilter(c.type, false, true, false), c.sp);
        EXPECT_EQ(ZolmarLoadSave::saveFilter(c.type, false, false, true), c.uk);
    }
}

TEST(ZolmarLoadSaveSelection, CollectsPlainRegistersThenArraysAndExtendedOnes) {
    TestDefinitions definitions({"regid=0x01 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x02 is32Bit=0 type=RO firmware=0-4095",
                                 "regid=0xff is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x123 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x124 is32Bit=0 type=RW firmware=5-9",  // other firmware
                                 "regid=0x125 is32Bit=0 type=FN firmware=0-4095",
                                 "regid=0x805[2] array=3 is32Bit=0 type=RW firmware=0-4095",
                                 "regid=0x806[4] is32Bit=1 type=SP firmware=0-4095"},
                                false);
    RegistersInfo info;  // firmware 0
    std::vector<Regid> regids;
    ZolmarLoadSave::collectRegisterList(info, regids, false, false, false);
    std::vector<std::string> texts;
    for (const Regid& regid : regids) texts.push_back(regid.toString());
    EXPECT_EQ(texts, (std::vector<std::string>{"0x01", "0xff", "0x123", "0x805[2]", "0x805[3]", "0x805[4]"}));

    ZolmarLoadSave::collectRegisterList(info, regids, true, true, true);
    texts.clear();
    for (const Regid& regid : regids) texts.push_back(regid.toString());
    // Register 0 is never collected; registers without definition are UK.
    EXPECT_EQ(texts.front(), "0x01");
    EXPECT_EQ(regids.size(), 255u + 1u + 3u + 1u);
    EXPECT_EQ(texts.back(), "0x806[4]");

    ZolmarLoadSave::selectRegisters(info, regids, false, false, false);
    texts.clear();
    for (const Regid& regid : regids) texts.push_back(regid.toString());
    EXPECT_EQ(texts, (std::vector<std::string>{"0x01"}));  // 0 to 254 only
}

}  // namespace
