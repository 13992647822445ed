// The drive's own register table, read through register 0x3d over the pseudo-terminal from a
// drive that answers the probe, the description and the entry chunks. Reading it replaces
// only what an earlier drive gave; the "regid=" definitions of the settings stay.
#include "shell/DriveRegisterTable.h"

#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// A drive with a table of `entries` entries served `step` (at most 255) at a time; entry i describes
// register 0x100 + i, 32 bits wide and read-write for odd i.
struct TableDrive {
    int32_t entries = 3;
    int32_t step = 2;
    int32_t version = 0;
    std::atomic<int> probes{0};
    std::atomic<int> chunkRequests{0};

    std::vector<uint16_t> answer(uint32_t code, uint32_t value) {
        if (code != 0x3d) return {};
        if (value == 0x003d) return {0x4242};
        if (value == 0x013d) {
            // The second probe word first, then the description.
            if (probes++ == 0) return {0x5aa5};
            return {uint16_t(version), uint16_t(entries), uint16_t(step)};
        }
        if ((value & 0xffff) != 0x023d) return {};
        ++chunkRequests;
        int32_t first = int32_t(value >> 16);
        std::vector<uint16_t> words;
        for (int32_t i = first; i < first + step && i < entries; ++i) {
            bool odd = i % 2 == 1;
            uint16_t flags = uint16_t((odd ? 1 : 0) | (odd ? 3 : 1) << 3);
            words.insert(words.end(), {uint16_t(0x100 + i), flags, uint16_t(i == 2 ? 4 | 2 << 8 : 0), 0});
        }
        return words;
    }
};

class DriveRegisterTableTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(link_.error(), "");
        drive_.define(Regid(0x1b), 16, 0x0456);
        link_.setRequestHook([this](uint32_t code, uint32_t value) { return table_.answer(code, value); });
        list_.add("regid=0x20 is32Bit=0 type=RO firmware=0-4095");
        // A loaded machine may answer a chunk of 250 entries late; a late reply is no failure here.
        settings_.readTimeout = 500;
        port_.setComSettings(&settings_);
        port_.open(link_.deviceName(), 9600);
        ASSERT_TRUE(port_.isOpen());
        MorvexSettingsReg old;
        old.regid = Regid(0x99);
        list_.list().appendToDriveTable(old);
    }

    TestDefinitions list_{{}, false};
    SimulatedDrive drive_;
    SimulatedSerialLink link_{drive_};
    TableDrive table_;
    ComSettings settings_;
    ZolmarPort port_;
    LogCapture log_;
};

TEST_F(DriveRegisterTableTest, TheTableReplacesOnlyTheDriveTableDefinitions) {
    ASSERT_TRUE(readRegidTableFromDrive(port_, list_.list(), true)) << log_.text();
    const std::vector<MorvexSettingsReg>& table = list_.list().driveTable();
    ASSERT_EQ(table.size(), 3U);
    EXPECT_EQ(table_.chunkRequests.load(), 2);
    EXPECT_EQ(table[0].regid.id(), 0x100);
    EXPECT_FALSE(table[0].is32Bit);
    EXPECT_EQ(table[0].type, 1);
    EXPECT_TRUE(table[1].is32Bit);
    EXPECT_EQ(table[1].type, 3);
    EXPECT_EQ(table[2].array, 4);
    EXPECT_EQ(table[2].save, 2);
    EXPECT_TRUE(table[2].regid.isIndexed());
    ASSERT_EQ(list_.list().definitions().size(), 1U);  // the user's "regid=" line stays
    EXPECT_EQ(list_.list().definitions()[0].regid.id(), 0x20);
}

TEST_F(DriveRegisterTableTest, DisabledEmptiesTheDriveTableAndAsksNothing) {
    link_.clearRequests();
    EXPECT_TRUE(readRegidTableFromDrive(port_, list_.list(), false));
    EXPECT_TRUE(list_.list().driveTable().empty());
    EXPECT_EQ(list_.list().definitions().size(), 1U);
    EXPECT_TRUE(link_.requests().empty());
}

TEST_F(DriveRegisterTableTest, DescriptionLimits) {
    struct Case {
        int32_t entries, step, version;
        bool ok;
        size_t read;
        int chunks;
        const char* logged;
    } cases[] = {
        {2000, 250, 0, true, 2000, 8, nullptr},
        {2001, 10, 0, false, 0, 0, "ERROR MyFrame::readRegidTableFromDrive (tableEntryN>2000)\n"},
        {3, 0, 0, false, 0, 0, "ERROR MyFrame::readRegidTableFromDrive (tableEntryStep==0)\n"},
        {3, 1, 1, false, 0, 0, "ERROR MyFrame::readRegidTableFromDrive (tableDescription.version!=0)\n"},
        {0, 1, 0, true, 0, 0, nullptr},
        {5, 200, 0, true, 5, 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.entries) + "/" + std::to_string(c.step));
        table_.entries = c.entries;
        table_.step = c.step;
        table_.version = c.version;
        table_.probes = 0;
        table_.chunkRequests = 0;
        log_.take();
        EXPECT_EQ(readRegidTableFromDrive(port_, list_.list(), true), c.ok);
        EXPECT_EQ(list_.list().driveTable().size(), c.read);
        EXPECT_EQ(table_.chunkRequests.load(), c.chunks);
        if (c.logged) {
            EXPECT_NE(log_.text().find(c.logged), std::string::npos) << log_.text();
        }
    }
}

TEST_F(DriveRegisterTableTest, ADriveWithoutTableIsNoError) {
    link_.setRequestHook(nullptr);
    drive_.define(Regid(0x3d), 16, 0x1234);
    EXPECT_TRUE(readRegidTableFromDrive(port_, list_.list(), true));
    EXPECT_TRUE(list_.list().driveTable().empty());
}

}  // namespace
