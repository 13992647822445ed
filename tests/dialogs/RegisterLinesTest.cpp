// Which registers the all-registers list holds and how a register becomes a line of the
// window or of the printout.

#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"
#include "dialogs/RegisterLines.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts(const std::vector<Regid>& regids) {
    std::vector<std::string> out;
    for (const Regid& regid : regids) out.push_back(regid.toString());
    return out;
}

Regid indexed(int32_t id, int32_t index) {
    Regid regid(id);
    regid.setIndexed(true);
    regid.setIndex(index);
    return regid;
}

TEST(RegisterLines, PrefixNamesTheRegisterColumn) {
    Regid low(0x05 | Regid::kLowHalf);
    const std::pair<Regid, const char*> cases[] = {
        {Regid(0x1b), "0x1b "}, {Regid(0x123), "0x123"}, {low, "0x1005"},
        {indexed(0x800, 0), "0x800"},  // index 0 is shown by the id
        {indexed(0x800, 5), "[  5]"},  {indexed(0x805, 127), "[127]"},
    };
    for (const auto& [regid, expected] : cases) EXPECT_EQ(registerLinePrefix(regid), expected) << regid.toString();
}

TEST(RegisterLines, ControlCharactersBecomeVisible) {
    EXPECT_EQ(escapeControlChars("a\nb\r\tc"), "a[LF]b[CR][TAB]c");
    EXPECT_EQ(escapeControlChars("plain"), "plain");
}

TEST(RegisterLines, AllRegistersListsPlainIdsThenDefinitionsInListOrder) {
    TestDefinitions definitions({"regid=0x805[0] array=4 show=3 type=RW firmware=0-4095",
                                 "regid=0x120 type=RO firmware=0-4095",
                                 "regid=0x130 type=RO firmware=2000-2100",  // another firmware
                                 "regid=0x20 type=RW firmware=0-4095",      // plain: listed once only
                                 "regid=0x810[7] type=RW firmware=0-4095",
                                 "regid=0x806[2] array=4 show=0 firmware=0-4095"},
                                false);
    const std::vector<Regid> regids = allRegistersRegids(100);
    ASSERT_EQ(regids.size(), 256U + 5U);
    EXPECT_EQ(regids[0], Regid(0));
    EXPECT_EQ(regids[255], Regid(0xff));
    EXPECT_EQ(texts({regids.begin() + 256, regids.end()}),
              (std::vector<std::string>{"0x805[0]", "0x805[1]", "0x805[2]", "0x120", "0x810[7]"}));
}

TEST(RegisterLines, ShownElementsStayInsideTheArrayAndTheIndexRange) {
    LogCapture log;
    MorvexSettingsReg definition;
    definition.regid = indexed(0x805, 0);
    definition.array = 4;
    definition.show = 9;  // a drive table entry is not bounded when read
    EXPECT_EQ(listedArrayElements(definition), 4);
    definition.regid = indexed(0x805, 126);
    definition.array = 10;
    definition.show = 10;
    EXPECT_EQ(listedArrayElements(definition), 2);  // indices 126 and 127
    EXPECT_NE(log.text().find("WARN  register list: 0x805[126] show=10 array=10 lists only 2 elements"),
              std::string::npos)
        << log.text();
    definition.show = 1;
    EXPECT_EQ(listedArrayElements(definition), 1);
    definition.show = -3;
    EXPECT_EQ(listedArrayElements(definition), 0);
}

TEST(RegisterLines, WriteOnlyRegistersGetNoLineAndUndefinedOnesDo) {
    TestDefinitions definitions({"regid=0x21 type=WO firmware=0-4095", "regid=0x22 type=RO isSigned=0 firmware=0-4095"},
                                false);
    ZolmarPort port;
    port.setFirmwareVersion(100, RegistersInfo::kSourceCreator);
    const std::vector<RegisterLine> lines = buildRegisterLines(port, {Regid(0x20), Regid(0x21), Regid(0x22)});
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].regid, Regid(0x20));
    EXPECT_EQ(lines[1].accessType, "RO");
    // Without a catalogue entry the comment column shows the key.
    EXPECT_EQ(lines[0].comment, "RegComment_0x20");
}

// A configuration without a catalogue comments its registers in its "translation=" lines, as
// their tool tips read them; a register without a text of its own is listed by the name its
// definition gives it.
TEST(RegisterLines, CommentsFromTheTranslationTableAndNamesFromTheDefinitions) {
    struct Table : UiTextSettings {
        const std::string* findTranslation(const std::string& text) const override {
            static const std::string comment = "Configuration bits";
            return text == "RegComment_0x5a" ? &comment : nullptr;
        }
    } table;
    setUiTextSettings(&table);
    TestDefinitions definitions({"regid=0x5a name=\"Config word\" type=RW firmware=0-4095",
                                 "regid=0x5b type=RW firmware=0-4095"},
                                false);
    TextCatalogue catalogue(std::map<std::string, std::string>{{"Text reg 0x5b", "Brake delay"}});
    setTranslationCatalogue(&catalogue);
    ZolmarPort port;
    port.setFirmwareVersion(100, RegistersInfo::kSourceCreator);
    const std::vector<RegisterLine> lines = buildRegisterLines(port, {Regid(0x5a), Regid(0x5b)});
    setTranslationCatalogue(nullptr);
    setUiTextSettings(nullptr);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].displayText, "Config word");
    EXPECT_EQ(lines[0].comment, "Configuration bits");
    EXPECT_EQ(lines[1].displayText, "Brake delay");
    EXPECT_EQ(lines[1].comment, "RegComment_0x5b");
}

TEST(RegisterLines, LineTextHoldsValuesByWidthAndSignedness) {
    TestDefinitions definitions({"regid=0x20 type=RW is32Bit=0 isSigned=1 firmware=0-4095",
                                 "regid=0x21 type=RO is32Bit=1 isSigned=0 firmware=0-4095"},
                                false);
    TextCatalogue catalogue({{"RegComment_0x20", "first\nsecond"}, {"Text reg 0x20", "Load"}});
    setTranslationCatalogue(&catalogue);
    ZolmarPort port;
    port.setFirmwareVersion(100, RegistersInfo::kSourceCreator);
    const std::vector<RegisterLine> lines = buildRegisterLines(port, {Regid(0x20), Regid(0x21)});
    setTranslationCatalogue(nullptr);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(registerLineText(lines[0], {}),
              "0x20 (RW): -          -           Load                 : first[LF]second");
    EXPECT_EQ(registerLineText(lines[0], registerValueTexts(port, Regid(0x20), -2, 0xfffe)),
              "0x20 (RW): 0xfffe     -2          Load                 : first[LF]second");
    EXPECT_EQ(registerLineText(lines[1], registerValueTexts(port, Regid(0x21), -1, 0xffffffffU)),
              "0x21 (RO): 0xffffffff 4294967295                       : RegComment_0x21");
}

TEST(RegisterLines, SelectionComesFromTheListFileInFileOrder) {
    TempDir dir;
    std::ofstream(dir.file("Reglist.txt")) << "# registers\n0x22\n0x20\n\n0x805[3]\n";
    EXPECT_EQ(texts(listFileRegids(dir.file("Reglist.txt"))),
              (std::vector<std::string>{"0x22", "0x20", "0x805[3]"}));
    EXPECT_TRUE(listFileRegids(dir.file("missing.txt")).empty());
}

TEST(RegisterLines, NamesAreCutAtCharactersAndPadded) {
    EXPECT_EQ(fitToCharacters("Speed", 13), "Speed        ");
    EXPECT_EQ(fitToCharacters("Geschwindigkeitsgrenze", 13), "Geschwindigke");
    // Thirteen characters of UTF-8 text, never half of one.
    EXPECT_EQ(fitToCharacters("Drehmomentüberwachung", 13), "Drehmomentübe");
    EXPECT_EQ(fitToCharacters("ÄÖÜ", 4), "ÄÖÜ ");
    // Not UTF-8 (Windows-1252): one byte a character.
    EXPECT_EQ(fitToCharacters("Gr\xf6\xdf" "e", 3), "Gr\xf6");
}

TEST(RegisterLines, PrintoutLinesTellOfflineFailedAndReadRegisters) {
    TestDefinitions definitions({"regid=0x20 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x21 type=RW is32Bit=1 isSigned=1 firmware=0-4095",
                                 "regid=0x22 type=WO is32Bit=0 firmware=0-4095"},
                                false);
    TextCatalogue catalogue({{"RegName_0x20", "Geschwindigkeitsgrenze"}, {"RegComment_0x20", "Limit"}});
    setTranslationCatalogue(&catalogue);
    // Register 0 is listed like any other, but no request ever asks it.
    const std::vector<Regid> regids{Regid(0x00), Regid(0x20), Regid(0x21), Regid(0x22)};
    {
        ZolmarPort offline;
        EXPECT_EQ(registerPrintoutLines(offline, regids),
                  (std::vector<std::string>{"0x00 (UK): offline", "0x20 (RW): offline", "0x21 (RW): offline"}));
    }
    SimulatedPort sim;
    sim.drive.define(Regid(0x1b), 16, 100);
    sim.drive.define(Regid(0x20), 16, 0x1234);
    sim.drive.define(Regid(0x21), 16, 0);  // two bytes where four are asked: the read fails
    ASSERT_TRUE(sim.open());
    sim.sent(1);  // the firmware read
    const std::vector<std::string> lines = registerPrintoutLines(sim.port, regids);
    setTranslationCatalogue(nullptr);
    // Before, register 0 printed "0x00 (RO): 0x0000     0", a value no drive had given.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "0x00 (UK): unable to read",
                         "0x20 (RW): 0x1234     4660                             (Geschwindigke) Limit",
                         "0x21 (RW): unable to read"}));
    EXPECT_EQ(sim.sent(3), (std::vector<std::string>{"3d0020X", "3d0021X", "3d0021X"})) << "register 0 is not asked";
}

// The printout's reads run as a job: its progress hears each register done (the write-only one
// too) and a stop ends the reading after the register it was told of, asking the drive no more.
TEST(RegisterLines, PrintoutLinesTellTheirProgressAndStopWhenAsked) {
    TestDefinitions definitions({"regid=0x20 type=RW is32Bit=0 isSigned=0 firmware=0-4095",
                                 "regid=0x22 type=WO is32Bit=0 firmware=0-4095",
                                 "regid=0x23 type=RW is32Bit=0 isSigned=0 firmware=0-4095"},
                                false);
    const std::vector<Regid> regids{Regid(0x20), Regid(0x22), Regid(0x23)};
    SimulatedPort sim;
    sim.drive.define(Regid(0x1b), 16, 100);
    sim.drive.define(Regid(0x20), 16, 1);
    sim.drive.define(Regid(0x23), 16, 3);
    ASSERT_TRUE(sim.open());
    sim.sent(1);  // the firmware read
    std::vector<std::pair<size_t, size_t>> heard;
    const auto all = registerPrintoutLines(sim.port, regids, [&](size_t done, size_t total) {
        heard.emplace_back(done, total);
        return true;
    });
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(heard, (std::vector<std::pair<size_t, size_t>>{{1, 3}, {2, 3}, {3, 3}}));
    const size_t requests = sim.sent(2).size();
    EXPECT_EQ(requests, 2u);

    const auto stopped = registerPrintoutLines(sim.port, regids, [](size_t done, size_t) { return done < 1; });
    ASSERT_EQ(stopped.size(), 1u);
    EXPECT_EQ(stopped[0].rfind("0x20 (RW): 0x0001", 0), 0u) << stopped[0];
    EXPECT_EQ(sim.sent(1).size(), 1u) << "0x23 was not asked";
}

// Answers out of step: a register asked gets its neighbour's answer, and only bytes found
// after it tell. Every value the printout shows is the register's own, proven by the line
// before it prints; a reading the line put in doubt is asked again, the last register's too,
// which no request of its own follows. (Read one by one without the proof, a register printed
// its neighbour's value, or "unable to read" where asking again would have read it.)
TEST(RegisterLines, PrintoutShowsOnlyReadingsTheLineProved) {
    auto valueOf = [](int32_t id) { return uint16_t(0x0100 + id * 0x101); };
    SimulatedPort sim;
    sim.drive.define(Regid(0x1b), 16, 100);
    std::vector<Regid> regids;
    for (int32_t id = 0x40; id < 0x48; ++id) {
        sim.drive.define(Regid(id), 16, valueOf(id));
        regids.emplace_back(id);
    }
    ASSERT_TRUE(sim.open());
    // The line's quiet before each request is what proves the reading before it: as the
    // program waits, and long enough that a busy machine has sent the bytes that tell.
    sim.port.setWaitCommand(50);
    sim.sent(1);  // the firmware read
    struct Case {
        const char* name;
        int32_t outOfStep;  // the register whose first read meets the fault
        bool ownAnswerLater;  // its own answer comes with the next request's, else right behind
    };
    const Case cases[] = {
        {"the neighbour's answer stands in, its own comes with the next request's", 0x44, true},
        {"the neighbour's answer again right ahead of its own", 0x44, false},
        {"the same for the last register", 0x47, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enum Fault { kNotYet, kOutOfStep, kOver };
        std::atomic<Fault> fault{kNotYet};  // the drive's thread asks the hook
        sim.link.setRequestHook([&](uint32_t code, uint32_t asked) {
            if (code != 0x3d) return std::vector<uint16_t>{};
            if (fault == kNotYet && int32_t(asked) == c.outOfStep) {
                fault = c.ownAnswerLater ? kOutOfStep : kOver;
                if (c.ownAnswerLater) return std::vector<uint16_t>{valueOf(c.outOfStep - 1)};
                return std::vector<uint16_t>{valueOf(c.outOfStep - 1), valueOf(c.outOfStep)};
            }
            if (fault == kOutOfStep) {
                fault = kOver;
                const uint16_t own = valueOf(c.outOfStep);
                sim.link.sendNow(std::string{char(own & 0xff), char(own >> 8)});
            }
            return std::vector<uint16_t>{};
        });
        const std::vector<std::string> lines = registerPrintoutLines(sim.port, regids);
        sim.link.setRequestHook(nullptr);
        ASSERT_EQ(fault.load(), kOver);
        ASSERT_EQ(lines.size(), regids.size());
        for (size_t i = 0; i < lines.size(); ++i)
            EXPECT_EQ(lines[i].substr(0, 17), stringPrintf("0x%02x (UK): 0x%04x", unsigned(regids[i].id()),
                                                           unsigned(valueOf(regids[i].id()))));
    }
}

// A drive that falls silent part-way through: the printout's reads end once it counts as
// silent instead of asking every register left for a read time-out each; those registers print
// "unable to read", and the silence is named.
TEST(RegisterLines, PrintoutReadsEndOnADriveThatFallsSilentAndNameIt) {
    SimulatedPort sim;
    sim.settings.readTimeout = 100;
    sim.drive.define(Regid(0x1b), 16, 100);
    std::vector<Regid> regids;
    for (int32_t id = 0x20; id < 0x20 + 200; ++id) {
        sim.drive.define(Regid(id), 16, uint32_t(id));
        regids.emplace_back(id);
    }
    ASSERT_TRUE(sim.open());
    sim.sent(1);  // the firmware read
    sim.link.setRequestHook([&](uint32_t code, uint32_t value) {
        if (code == 0x3d && value == 0x30) sim.link.setSilent(true);
        return std::vector<uint16_t>{};
    });
    std::string endedWhy;
    const std::vector<std::string> lines = registerPrintoutLines(sim.port, regids, {}, &endedWhy);
    sim.link.setRequestHook(nullptr);

    EXPECT_EQ(endedWhy.rfind("the drive does not answer: nothing received for ", 0), 0u) << endedWhy;
    ASSERT_EQ(lines.size(), regids.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const bool answered = i < 0x10;
        EXPECT_EQ(lines[i].find(stringPrintf("0x%04x", unsigned(0x20 + i))) != std::string::npos, answered) << lines[i];
        EXPECT_EQ(lines[i].ends_with("unable to read"), !answered) << lines[i];
    }
    // The silence was asked for about its two seconds' worth of reads, not once per register left.
    const std::vector<std::string> asked = sim.link.requests();
    const auto silent = std::find(asked.begin(), asked.end(), "3d0030X");
    ASSERT_NE(silent, asked.end());
    EXPECT_LT(size_t(asked.end() - silent), regids.size() / 2) << testing::PrintToString(asked);
}

}  // namespace
