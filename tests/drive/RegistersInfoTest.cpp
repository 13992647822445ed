/*
 * Tests the answers RegistersInfo gives about a register: width, sign, type, availability and how
 * a 16-bit write is widened. A definition matching the firmware version comes first, then the
 * built-in table, then fixed defaults (16-bit, signed, unknown type). The definition list and the
 * table are shared by the whole program, while the firmware version belongs to one RegistersInfo
 * object. The tests therefore add their definitions to the fixture's list, set the version on the
 * fixture's object and then ask; those that check reporting compare the log as well.
 */
#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const UnitsNameMap kNoUnitsLists;

class RegistersInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegistersInfo::setDefinitionList(&list);
        setParaTab(&builtInParaTab());
    }
    // The shared pointer holds the address of the fixture's own list, so it must be cleared here,
    // before the fixture and its list are destroyed.
    void TearDown() override {
        RegistersInfo::setDefinitionList(nullptr);
        setParaTab(nullptr);
    }
    void define(const std::vector<std::string>& lines) {
        for (const std::string& line : lines) list.addFromLine(line, kNoUnitsLists);
        // Drops what reading the lines may have logged, so that later comparisons hold only the
        // messages of the queries.
        log.take();
    }
    // The override travels inside the Regid and leaves the definition untouched. The cases below
    // show 16 and 32 taking effect and 24 being ignored.
    static Regid withWidth(int32_t id, int32_t width) {
        Regid regid(id);
        regid.setWidthOverride(width);
        return regid;
    }
    // In the cases below, 1 forces signed and 2 forces unsigned.
    static Regid withSign(int32_t id, int32_t sign) {
        Regid regid(id);
        regid.setSignOverride(sign);
        return regid;
    }

    LogCapture log;
    MorvexSettingsRegList list;
    RegistersInfo info;
};

TEST_F(RegistersInfoTest, WithoutDefinitionTheBuiltInTableAnswersAndReportsOnce) {
    // Version 0: nothing is cached and no definition matches.
    for (int repeat = 0; repeat < 3; ++repeat) {
        EXPECT_TRUE(info.is32Bit(Regid(0x07)));
        EXPECT_FALSE(info.isUnsigned(Regid(0x07)));
        EXPECT_EQ(info.registerType(Regid(0x07)), kRegisterTypeReadWrite);
        // 0x11 is not in the table: a 16-bit signed register of unknown type.
        EXPECT_FALSE(info.is32Bit(Regid(0x11)));
        EXPECT_FALSE(info.isUnsigned(Regid(0x11)));
        EXPECT_EQ(info.registerType(Regid(0x11)), kRegisterTypeUnknown);
    }
    // Nine queries for each register give one message each. It is a warning when the built-in
    // table could answer and an error when nothing knows the register.
    EXPECT_EQ(log.take(), "WARN  using para_tab for definiton of regid 0x07\n"
                          "ERROR missing definiton for regid 0x11\n");
    // A half asks for its whole register, which was reported already.
    EXPECT_TRUE(info.is32Bit(Regid(0x1007)));
    EXPECT_EQ(log.take(), "");
    // The built-in table answers for the whole register 0x40, and the message names that register,
    // not the half that was asked for.
    EXPECT_TRUE(info.isUnsigned(Regid(0x2040)));
    EXPECT_EQ(log.take(), "WARN  using para_tab for definiton of regid 0x40\n");
}

TEST_F(RegistersInfoTest, WithoutTheTableEveryRegisterIsMissing) {
    setParaTab(nullptr);
    EXPECT_FALSE(info.is32Bit(Regid(0x07)));
    EXPECT_EQ(info.registerType(Regid(0x07)), kRegisterTypeUnknown);
    // The built-in table lists 0x01 as unsigned; without it the signed default answers.
    EXPECT_FALSE(info.isUnsigned(Regid(0x01)));
    EXPECT_EQ(log.take(), "ERROR missing definiton for regid 0x07\n"
                          "ERROR missing definiton for regid 0x01\n");
}

TEST_F(RegistersInfoTest, DefinitionsForTheFirmwareWinOverTheTable) {
    define({"regid=0x07 is32Bit=0 isSigned=0 type=RO firmware=100-199",
            "regid=0x30 type=SP isSigned=0 firmware=1-999"});
    info.setFirmwareVersion(150, RegistersInfo::kSourceFromDrive);
    EXPECT_FALSE(info.is32Bit(Regid(0x07)));
    EXPECT_TRUE(info.isUnsigned(Regid(0x07)));
    EXPECT_EQ(info.registerType(Regid(0x07)), kRegisterTypeReadOnly);
    EXPECT_EQ(info.registerType(Regid(0x30)), kRegisterTypeSpecial);
    // No warning for 0x07 or 0x30, since the definitions answered and the table was not needed.
    EXPECT_EQ(log.take(), "");

    // One past the end of 100-199, so the definition no longer matches and 0x07 is 32-bit again,
    // as the table says.
    info.setFirmwareVersion(200, RegistersInfo::kSourceFromDrive);
    EXPECT_TRUE(info.is32Bit(Regid(0x07)));
    EXPECT_EQ(log.take(), "WARN  using para_tab for definiton of regid 0x07\n");
}

TEST_F(RegistersInfoTest, ALineWithoutFirmwareRangesFallsBackToTheTable) {
    define({"regid=0x07 is32Bit=0"});
    info.setFirmwareVersion(5, RegistersInfo::kSourceFromDrive);
    // The id is in the list, but a definition without ranges matches no version.
    EXPECT_EQ(info.findDefinition(Regid(0x07)), nullptr);
    EXPECT_TRUE(info.is32Bit(Regid(0x07)));
}

TEST_F(RegistersInfoTest, QueriesHonourOverridesHalvesAndIdZero) {
    define({"regid=0x7C is32Bit=0 isSigned=1 firmware=1-99",
            "regid=0x31 firmware=1-99 is32Bit=0 available=1",
            "regid=0x32 firmware=1-99 is32Bit=1 available=0"});
    info.setFirmwareVersion(5, RegistersInfo::kSourceFromDrive);
    // Halves are marked in the id: 0x1000 is the low half and 0x2000 the high half, so 0x207C is
    // the high half of 0x7C. A 16-bit register has no high half, which makes that half unavailable
    // even where the definition says available=1. Id 0 keeps the defaults and ignores a width
    // override.
    struct QueryCase {
        const char* what;
        Regid regid;
        bool is32Bit, isUnsigned, available;
    } cases[] = {
        {"plain", Regid(0x7C), false, false, true},
        {"low half finds its register", Regid(0x107C), false, false, true},
        {"high half of a 16-bit register", Regid(0x207C), false, false, false},
        {"width override 32", withWidth(0x7C, 32), true, false, true},
        {"width override 16", withWidth(0x07, 16), false, false, true},
        {"width override 24 is ignored", withWidth(0x7C, 24), false, false, true},
        {"sign override U", withSign(0x7C, 2), false, true, true},
        {"sign override S", withSign(0x40, 1), true, false, true},
        {"16-bit, available", Regid(0x31), false, false, true},
        {"high half of 16-bit, though available", Regid(0x2031), false, false, false},
        {"not available", Regid(0x32), true, false, false},
        {"id 0", Regid(0), false, false, true},
        {"width override on id 0", withWidth(0, 32), false, false, true},
    };
    for (const QueryCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(info.is32Bit(c.regid), c.is32Bit);
        EXPECT_EQ(info.isUnsigned(c.regid), c.isUnsigned);
        // The default passed is true, so a false answer must come from the definition or from the
        // missing high half.
        EXPECT_EQ(info.isAvailable(c.regid, true), c.available);
    }
    // Without a definition the caller's default answers.
    EXPECT_TRUE(info.isAvailable(Regid(0x60), true));
    EXPECT_FALSE(info.isAvailable(Regid(0x60), false));
}

TEST_F(RegistersInfoTest, PromotionWidensSixteenBitWritesByTheDefinitionsKind) {
    define({"regid=0x50 firmware=1-99 isHighLow=1 promoteHighLow=zerox",
            "regid=0x51 firmware=1-99 isHighLow=1 promoteHighLow=signx",
            "regid=0x52 firmware=1-99 isHighLow=1 promoteHighLow=duplicate",
            "regid=0x53 firmware=1-99 isHighLow=1 promoteHighLow=absolute",
            "regid=0x54 firmware=1-99 isHighLow=1 promoteHighLow=negate",
            "regid=0x55 firmware=1-99 isHighLow=1 promoteHighLow=mask",
            "regid=0x56 firmware=1-99 isHighLow=1 promoteHighLow=9",   // unknown name: stays mask
            "regid=0x57 firmware=1-99 isHighLow=0 promoteHighLow=negate",
            "regid=0x58 firmware=1-99 isHighLow=1 type=RO"});
    info.setFirmwareVersion(5, RegistersInfo::kSourceFromDrive);
    // The low 16 bits of the result are the value itself in each row; the kind of promotion
    // decides the high 16. For 0xFFFB, which is -5, "absolute" puts 5 on top and gives 0x0005FFFB;
    // for 5, "negate" puts -5 on top and gives 0xFFFB0005. The value 0x8000 is -32768, whose
    // opposite does not fit in 16 signed bits, so both kinds stop at 0x7FFF. "mask" adds nothing
    // and sets lowHalfOnly, which tells the caller to write the low half alone.
    struct PromotionCase {
        int32_t id;
        uint16_t value;
        uint32_t promoted;
        bool lowHalfOnly;
    } cases[] = {
        {0x50, 0x8001, 0x00008001, false}, {0x51, 0x8001, 0xFFFF8001, false}, {0x51, 0x7001, 0x00007001, false},
        {0x52, 0x1234, 0x12341234, false}, {0x53, 0xFFFB, 0x0005FFFB, false}, {0x53, 0x0005, 0x00050005, false},
        {0x53, 0x8000, 0x7FFF8000, false}, {0x54, 0x0005, 0xFFFB0005, false}, {0x54, 0x8000, 0x7FFF8000, false},
        {0x54, 0x0000, 0x00000000, false}, {0x55, 0x1234, 0x00001234, true},  {0x56, 0x1234, 0x00001234, true},
        // Not high/low, a half, or no definition: the value as it is.
        {0x57, 0xFFFF, 0x0000FFFF, false}, {0x1054, 0x0005, 0x00000005, false}, {0x2054, 0x0005, 0x5, false},
        {0x60, 0x8000, 0x00008000, false},
        // The default promotion kind is mask.
        {0x58, 0x0007, 0x00000007, true},
    };
    for (const PromotionCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " " << c.value);
        // Starts as the opposite of the expected answer, so a call that leaves it unset fails the
        // test.
        bool lowHalfOnly = !c.lowHalfOnly;
        EXPECT_EQ(info.promoteValue(Regid(c.id), c.value, lowHalfOnly), c.promoted);
        EXPECT_EQ(lowHalfOnly, c.lowHalfOnly);
    }
}

// A 16-bit register marked as having halves has nothing to widen into: answering "high
// low" for it sent the port's 16-bit write into writing its low half, which writes the
// whole register with a 16-bit write again, without end.
TEST_F(RegistersInfoTest, OnlyThirtyTwoBitRegistersArePromoted) {
    define({"regid=0x60 firmware=1-99 is32Bit=0 isHighLow=1 promoteHighLow=mask",
            "regid=0x61 firmware=1-99 is32Bit=0 isHighLow=1 promoteHighLow=negate",
            "regid=0x62 firmware=1-99 is32Bit=1 isHighLow=1 promoteHighLow=mask"});
    info.setFirmwareVersion(5, RegistersInfo::kSourceFromDrive);
    EXPECT_FALSE(info.isHighLow(Regid(0x60)));
    EXPECT_FALSE(info.isHighLow(Regid(0x61)));
    EXPECT_TRUE(info.isHighLow(Regid(0x62)));
    // The width override counts here, not just the defined width: forced to 32 bits, 0x60 has
    // halves, and forced to 16 bits, 0x62 has none.
    EXPECT_TRUE(info.isHighLow(withWidth(0x60, 32)));
    EXPECT_FALSE(info.isHighLow(withWidth(0x62, 16)));
    EXPECT_FALSE(info.isHighLow(Regid(0)));
    EXPECT_FALSE(info.isHighLow(Regid(0x07)));  // no definition

    // Starts true so that the first call has to clear it.
    bool lowHalfOnly = true;
    EXPECT_EQ(info.promoteValue(Regid(0x60), 0x8000, lowHalfOnly), 0x8000u);
    EXPECT_FALSE(lowHalfOnly);
    // Were the 16-bit register widened, "negate" would give 0xFFFB0005 as for 0x54 above.
    EXPECT_EQ(info.promoteValue(Regid(0x61), 0x0005, lowHalfOnly), 0x0005u);
    EXPECT_FALSE(lowHalfOnly);
    // The 32-bit register with "mask" returns the same number as a plain write would; only the
    // flag tells them apart.
    EXPECT_EQ(info.promoteValue(Regid(0x62), 0x0005, lowHalfOnly), 0x0005u);
    EXPECT_TRUE(lowHalfOnly);
}

TEST_F(RegistersInfoTest, WithoutAListNoRegisterHasADefinition) {
    define({"regid=0x07 is32Bit=0 firmware=1-99"});
    info.setFirmwareVersion(5, RegistersInfo::kSourceFromDrive);
    // Taken away after the version is set, when the definition for 0x07 already matches. The
    // queries below must therefore notice the missing list and not answer from a definition found
    // earlier; 32 bits is the table's answer, where the definition says 16.
    RegistersInfo::setDefinitionList(nullptr);
    EXPECT_EQ(info.findDefinition(Regid(0x07)), nullptr);
    EXPECT_TRUE(info.is32Bit(Regid(0x07)));
}

TEST_F(RegistersInfoTest, VersionDataStartAsCreatedAndCopy) {
    RegistersInfo created;
    EXPECT_EQ(created.firmwareVersion(), 0);
    EXPECT_EQ(created.rawVersionValue(), 0);
    EXPECT_STREQ(created.versionSource(), "creator");
    created.setFirmwareVersion(0x105, RegistersInfo::kSourceFromDrive);
    created.setRawVersionValue(0x2105);
    // The copy carries the version, the raw value and the source text. The two numbers are set
    // separately, and neither setter changes the other.
    RegistersInfo copy = created;
    EXPECT_EQ(copy.firmwareVersion(), 0x105);
    EXPECT_EQ(copy.rawVersionValue(), 0x2105);
    EXPECT_STREQ(copy.versionSource(), "from drive");
    EXPECT_EQ(registerDescriptionPlaceholder(Regid(0x20)), "Hello");
}

}  // namespace
