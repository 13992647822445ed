#include "drive/ZolmarLoadSave.h"
#include "drive/RegistersInfo.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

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

TEST_F(ZolmarLoadSaveFiles, BadFilesGiveTheirCodesAndKeepWhatWasRead) {
    struct Case {
        const char* what;
        std::string bytes;
        int code;
        size_t kept;
    };
    const std::string one = text({0x00, 0x36, 0x00, 0x02, 0x12, 0x34});
    const Case cases[] = {
        {"empty file", "", 2, 0},
        {"short header", kV10.substr(0, 47), 2, 0},
        {"other version", identifier("Drive data V1.2") + one, 3, 0},
        {"identifier too short", "Zolmar Drive data V1.0" + std::string(26, '\0') + one, 3, 0},
        {"no records", kV10, 0, 0},
        {"half a code at the end", kV10 + one + text({0x00}), 0, 1},
        {"length missing", kV10 + one + text({0x00, 0x37}), 4, 1},
        {"length cut", kV10 + one + text({0x00, 0x37, 0x00}), 4, 1},
        {"value cut", kV10 + one + text({0x00, 0x37, 0x00, 0x04, 0x01, 0x02}), 4, 1},
        {"type byte missing", kV11 + text({0x00, 0x36, 0x00, 0x02, 0x12, 0x34}), 4, 1},
        // A length the writers never produce is passed over.
        {"odd length", kV10 + text({0x00, 0x37, 0x00, 0x03, 1, 2, 3}) + one, 0, 1},
        {"odd length cut", kV10 + one + text({0x00, 0x37, 0x01, 0x00, 1}), 4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        maps.values16[Regid(0x99)] = 1;  // a load starts from empty maps
        EXPECT_EQ(load(c.bytes), c.code);
        EXPECT_EQ(maps.values16.size() + maps.values32.size(), c.kept);
    }
    EXPECT_EQ(ZolmarLoadSave::registersFromFileToMaps(dir.file("missing.qrf"), maps, nullptr), 1);
}

TEST_F(ZolmarLoadSaveFiles, WritesRegisters0To254Once) {
    maps.values16[Regid(0x36)] = 0x1234;
    maps.values32[Regid(0x36)] = 0x55555555;  // in both maps: written once, as 16 bits
    maps.values32[Regid(0x90)] = 0x10002;
    maps.values16[Regid(0xff)] = 1;           // register 255 is never written
    maps.values16[indexed(0x805, 3)] = 7;     // only plain registers are
    maps.values16[Regid(0x00)] = 9;
    ASSERT_EQ(ZolmarLoadSave::registersFromMapsToFile(dir.file("out.qrf"), maps, 1.0, nullptr), 0);
    Bytes records = {0x00, 0x00, 0x00, 0x02, 0x00, 0x09, 0x00, 0x36, 0x00, 0x02, 0x12, 0x34,
                     0x00, 0x90, 0x00, 0x04, 0x00, 0x01, 0x00, 0x02};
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

TEST_F(ZolmarLoadSaveFiles, ReadsTheTextForm) {
    double version = 0;
    std::string file =
        "identifier=drive DATA v1.1\r\n"
        "regid=\"0x36\" value=0x1234 size=2 type=RW isSigned=1 isHighLow=0\r\n"
        "\r\n"
        "regid=\"0x90\" value=65538 size=4 type=RO isSigned=0 isHighLow=0\n"
        "regid=\"0x37\" value=0x12345 size=2\n"      // the low 16 bits
        "regid=\"0x805[3]\" value=7 size=2\n"
        "regid=\"0x38\" value=1 size=3\n"            // other sizes are skipped
        "regid=\"0x39\" size=2\n"                    // so are incomplete lines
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
