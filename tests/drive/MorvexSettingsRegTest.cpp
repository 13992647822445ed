/*
 * Checks how one definition line becomes a register definition, and the helpers for units, display
 * formats and type names that go with it. A line is interpreted into a new record, whose dump is
 * compared with the expected text while the captured log shows which problems were reported. Bad
 * input doesn't stop a test: a rejected value leaves the default in place, and an array value out
 * of range is clamped. The units tests also install a check for known unit names, which is shared
 * state and has to be removed again afterwards.
 */
#include "core/TextFunctions.h"
#include "drive/MorvexSettingsReg.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

const UnitsNameMap kNoUnitsLists;

// Drops whatever interpret returns; the tests judge the record and the log instead.
MorvexSettingsReg read(const std::string& line, const UnitsNameMap& unitsNames = kNoUnitsLists) {
    MorvexSettingsReg definition;
    definition.interpret(line, unitsNames);
    return definition;
}

// The dump of an unnamed definition whose other fields keep their defaults.
std::string defaultDump(const char* regidText, const char* tail = "") {
    // Fields such as array, save, show and decimals are dumped only when set, so they are missing
    // here. A caller adds them through the tail, which must start with its own space.
    std::string text("regid=");
    text += regidText;
    text += " name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 format=\"\" type=RW firmware= promoteHighLow=mask";
    text += tail;
    return text;
}

// The log is compared in full, so an empty one means that the line must be read without any
// message.
struct LineCase {
    const char* line;
    std::string dump;
    std::string log;
};

TEST(MorvexSettingsRegInterpret, LinesGiveTheirDefinitionAndLogLines) {
    // The upper limit of array depends on the start index, as indices end at 127: 128 entries from
    // [0], 127 from [1]. The limit of save and show is the array value after clamping, so save=9
    // with array=4 becomes 4, and show=1 after array=-2 becomes 0. Values of 0 are then left out
    // of the dump.
    const LineCase cases[] = {
        // Only a regid: every other field keeps its default.
        {"regid=0x20", defaultDump("0x20"), ""},
        {"regid=0x21 type=ROe", "regid=0x21 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 format=\"\" "
                                "type=RE firmware= promoteHighLow=mask", ""},
        {"regid=0x21 type=roe", "regid=0x21 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 format=\"\" "
                                "type=RE firmware= promoteHighLow=mask", ""},
        {"regid=0x21 type=9", "regid=0x21 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 format=\"\" "
                              "type=?? firmware= promoteHighLow=mask", ""},
        {"regid=0x21 type=XY", defaultDump("0x21"),
         "ERROR MorvexSettingsReg::interpret(regid=0x21 type=XY), type=UK RO WO RW FN SP RE ROe expected, "
         "type= parsed (XY)\n"},
        {"regid=0x22 firmware=100-199;250", "regid=0x22 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 "
                                            "format=\"\" type=RW firmware=100-199;250-250 promoteHighLow=mask", ""},
        {"regid=0x22 firmware=300-200", "regid=0x22 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 "
                                        "format=\"\" type=RW firmware=300-200 promoteHighLow=mask",
         "WARN  MorvexSettingsReg::interpret(regid=0x22 firmware=300-200) has invalid firmware_versions\n"},
        {"regid=0x22 firmware=1-5;x;-3 firmware=7", "regid=0x22 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 "
                                                    "available=1 format=\"\" type=RW firmware=1-5;-3--3;7-7 "
                                                    "promoteHighLow=mask", ""},
        {"regid=0x24 name=\"Motor speed\" isSigned=0 is32Bit=false available=0 format=!ip! isHighLow=1 "
         "promoteHighLow=Negate decimals=2 floatdivisor=10 osciunits=rpm deviceid=3-4",
         "regid=0x24 name=\"Motor speed\" isSigned=0 is32Bit=0 isHighLow=1 available=0 format=\"!ip!\" type=RW "
         "firmware= promoteHighLow=negate deviceid=3-4 floatdivisor=10 decimals=2 osciunits=rpm", ""},
        {"regid=0x25 nachkommastellen=3 type=FN", "regid=0x25 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 "
                                                  "available=1 format=\"\" type=FN firmware= promoteHighLow=mask "
                                                  "decimals=3", ""},
        // A comment ends the line; nothing after it is read.
        {"regid=0x26 // type=RO", defaultDump("0x26"), ""},
        {"regid=0x26 \t", defaultDump("0x26"), ""},
        // Keys after tabs are read; "units=" does not stand for "unitsLow=".
        {"regid=0x26\ttype=RO \t isSigned=0", "regid=0x26 name=\"\" isSigned=0 is32Bit=1 isHighLow=0 available=1 "
                                               "format=\"\" type=RO firmware= promoteHighLow=mask", ""},
        {"regid=0x26 unitsLow=", defaultDump("0x26"), ""},
        // An unknown key stops reading; the rest of the line is named.
        {"regid=0x27 bogus=1 type=RO", defaultDump("0x27"),
         "ERROR MorvexSettingsReg::interpret(regid=0x27 bogus=1 type=RO) did not recognise (bogus=1 type=RO)\n"},
        {"regid=0x29 promoteHighLow=sideways", defaultDump("0x29"),
         "ERROR MorvexSettingsReg::interpret(regid=0x29 promoteHighLow=sideways), promoteHighLow=ZEROX SIGNX "
         "DUPLICATE ABSOLUTE NEGATE MASK expected, promoteHighLow= parsed (sideways)\n"},
        {"regid=0x2A promoteHighLow=DUPLICATE type=wo", "regid=0x2a name=\"\" isSigned=1 is32Bit=1 isHighLow=0 "
                                                        "available=1 format=\"\" type=WO firmware= "
                                                        "promoteHighLow=duplicate", ""},
        // Arrays: a plain regid becomes indexed; values out of range are clamped and logged.
        {"regid=0x805[0] array=200", defaultDump("0x805[0]", " array=128"),
         "MorvexSettingsReg::interpret(regid=0x805[0] array=200) value out of range:  array=200 range=0..128\n"},
        {"regid=0x805[2] array=4 save=9 show=2", defaultDump("0x805[2]", " array=4 save=4 show=2"),
         "MorvexSettingsReg::interpret(regid=0x805[2] array=4 save=9 show=2) value out of range:  save=9 "
         "range=0..4\n"},
        {"regid=0x805[1] array=-2 show=1", defaultDump("0x805[1]"),
         "MorvexSettingsReg::interpret(regid=0x805[1] array=-2 show=1) value out of range:  array=-2 "
         "range=0..127\n"
         "MorvexSettingsReg::interpret(regid=0x805[1] array=-2 show=1) value out of range:  show=1 range=0..0\n"},
    };
    LogCapture log;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        // Has to run before the log is taken, since reading the line is what produces the
        // messages.
        EXPECT_EQ(read(c.line).dumpText(), c.dump);
        EXPECT_EQ(log.take(), c.log);
    }
}

TEST(MorvexSettingsRegInterpret, TheLineEndsAtItsFirstZeroByte) {
    LogCapture log;
    // The length of 30 is needed to keep the zero byte and the text behind it; without it the
    // string would end at RO. The dump still has isSigned=1, so the rest was not read.
    const std::string line("regid=0x28 type=RO\0 isSigned=0", 30);
    EXPECT_EQ(read(line).dumpText(), "regid=0x28 name=\"\" isSigned=1 is32Bit=1 isHighLow=0 available=1 format=\"\" "
                                     "type=RO firmware= promoteHighLow=mask");
    EXPECT_EQ(log.take(), "");
}

// The array limit is the last index covered: index + array - 1, so [2] with array=4 gives 5. With
// array=130 the count is cut to 126, and 2 + 126 - 1 is 127. Without an array the limit is the
// index itself, as for [7]. The plain id 0x23 becomes indexed from 0.
TEST(MorvexSettingsRegInterpret, ArraysSetTheIndexAndArrayLimit) {
    struct ArrayCase {
        const char* line;
        int32_t index, arrayLimit, array;
    } cases[] = {
        {"regid=0x23 array=4", 0, 3, 4},
        {"regid=0x805[2] array=4", 2, 5, 4},
        {"regid=0x805[2] array=130", 2, 127, 126},
        {"regid=0x805[7]", 7, 7, 0},
    };
    // Captures the out-of-range message of the array=130 line, whose text is not compared here.
    LogCapture log;
    for (const ArrayCase& c : cases) {
        SCOPED_TRACE(c.line);
        MorvexSettingsReg definition = read(c.line);
        EXPECT_TRUE(definition.regid.isIndexed());
        EXPECT_EQ(definition.regid.index(), c.index);
        EXPECT_EQ(definition.regid.arrayLimit(), c.arrayLimit);
        EXPECT_EQ(definition.array, c.array);
    }
}

TEST(MorvexSettingsRegInterpret, AnOnlyRegidLineKeepsTheDefaultsOfANewRecord) {
    MorvexSettingsReg definition = read("regid=0x1b");
    EXPECT_EQ(definition.regid.id(), 0x1b);
    EXPECT_TRUE(definition.isSigned);
    EXPECT_TRUE(definition.is32Bit);
    EXPECT_TRUE(definition.available);
    EXPECT_EQ(definition.type, kRegisterTypeReadWrite);
    EXPECT_EQ(definition.promoteHighLow, kPromoteMask);
    EXPECT_TRUE(definition.firmware.empty());
    // The shared default record must dump like a line that sets nothing, with regid 0x00.
    EXPECT_EQ(defaultRegisterDefinition().dumpText(), defaultDump("0x00"));
}

// The settings store's units table stands in as a fixed set of names.
bool knownUnits(const std::string& name) {
    // Built at the first call and kept for later ones.
    static const std::set<std::string> names = {"rpm", "rps", "accel", "mm", "A", "mA"};
    return names.count(name) > 0;
}

// The check for known names is set outside the definitions, so it would outlast the test. TearDown
// sets it back to null to keep these names from reaching other tests.
class UnitsTest : public ::testing::Test {
protected:
    void SetUp() override { setUnitsDefinitionCheck(knownUnits); }
    void TearDown() override { setUnitsDefinitionCheck(nullptr); }
    LogCapture log;
};

// A list may name other lists: motion gives speed,accel, and speed gives rpm,rps, so motion,mm
// ends as rpm,rps,accel,mm with the order kept.
TEST_F(UnitsTest, UnitsListNamesExpandThroughTheMapToTenLevels) {
    UnitsNameMap lists = {{"motion", "speed,accel"}, {"speed", "rpm,rps"}};
    // A chain a0 -> a1 -> ... -> a12.
    for (int i = 0; i < 12; ++i) lists[stringPrintf("a%d", i)] = stringPrintf("a%d", i + 1);

    MorvexSettingsReg definition = read("regid=0x30 units=motion,mm unitsLow=speed unitsHigh=\"A,mA\"", lists);
    EXPECT_EQ(definition.units.units(), "rpm,rps,accel,mm");
    EXPECT_EQ(definition.units.unitsLow(), "rpm,rps");
    EXPECT_EQ(definition.units.unitsHigh(), "A,mA");
    EXPECT_EQ(log.take(), "");

    // The chain a0 -> a1 -> ... stops expanding after ten replacements.
    definition = read("regid=0x31 units=a0", lists);
    EXPECT_EQ(definition.units.units(), "a10");
}

// The whole, low and high lists are checked separately, and a half without its own list uses the
// whole one. With only units= set, furlong is reported three times; once unitsLow=rpm is given,
// only the whole and high lists still contain it, which makes two.
TEST_F(UnitsTest, MissingUnitNamesAreReportedForEveryListThatUsesThem) {
    MorvexSettingsReg definition = read("regid=0x32 units=rpm,furlong");
    std::string dump = definition.dumpText();
    std::string line = "ERROR MorvexSettingsReg::prepareUnits(" + dump + ") did not find units called (furlong)\n";
    // No half lists: the whole-register list stands for the low and the high half too.
    EXPECT_EQ(log.take(), line + line + line);
    // Reading the line has already run this check and logged its errors. A direct call returns
    // false and may log again, so the log is emptied before the next case.
    EXPECT_FALSE(definition.prepareUnits());
    log.take();

    definition = read("regid=0x33 units=furlong unitsLow=rpm");
    line = "ERROR MorvexSettingsReg::prepareUnits(" + definition.dumpText() + ") did not find units called (furlong)\n";
    EXPECT_EQ(log.take(), line + line);

    definition = read("regid=0x34 units=rpm unitsHigh=mm");
    EXPECT_TRUE(definition.prepareUnits());
    EXPECT_EQ(log.take(), "");
}

// In these regids 0x1000 marks the low half and 0x2000 the high half. The list is chosen before
// the position is looked up: 0x1010 at 1 gives the default name, not rps, because the low list has
// only one entry. Positions outside the list, -1 included, give the default name too.
TEST(UnitsSelection, RegidHalvesChooseTheirListWhenItIsGiven) {
    UnitsSelection units;
    units.setUnits("rpm,rps");
    units.setUnitsLow("mA");
    units.setDefaultName("none");
    struct NameCase {
        int32_t regidValue;
        int32_t i;
        const char* name;
    } cases[] = {
        {0x10, 0, "rpm"}, {0x10, 1, "rps"}, {0x10, 2, "none"}, {0x10, -1, "none"},
        {0x1010, 0, "mA"}, {0x1010, 1, "none"},
        {0x2010, 1, "rps"},  // no high-half list: the whole-register list
        {0x3010, 0, "mA"},   // both flags: the low half wins
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.regidValue);
        EXPECT_EQ(units.unitName(Regid(c.regidValue), c.i), c.name);
    }
    // An empty text splits into one empty name.
    UnitsSelection empty;
    // Position 0 exists and is empty, so the default name appears only from position 1.
    empty.setDefaultName("x");
    EXPECT_EQ(empty.unitName(Regid(0x10), 0), "");
    EXPECT_EQ(empty.unitName(Regid(0x10), 1), "x");
}

// In a splitnum pattern the letters n take the digits, filled with zeros from the left: 1234 in
// six places gives 001.234. 1234567 needs seven, so every place shows a question mark. Without any
// n the whole format text comes back. An empty format prints the value as unsigned decimal, and a
// text that is not special, such as an unclosed !ip, is returned as it stands.
TEST(SpecialValueFormat, FormatsAsTheDisplayExpects) {
    struct FormatCase {
        const char* format;
        uint32_t value;
        const char* text;
        bool special;
    } cases[] = {
        {"", 1234, "1234", false},
        {"", 0xffffffff, "4294967295", false},
        {"!ip!", 0xC0A80001, "192.168.0.1", true},
        {"!splitnum:nnn.nnn!", 1234, "001.234", true},
        {"!splitnum:nnn.nnn!", 1234567, "???.???", true},
        {"!splitnum:V n.nn", 105, "V 1.05", true},
        {"!splitnum:abc", 5, "!splitnum:abc", true},
        {"!splitnum:nn!-nn", 12, "12-??", true},  // letters after the first group have no digits
        {"Firmware", 5, "Firmware", false},
        {"!ip", 5, "!ip", false},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(formatSpecialValue(c.format, c.value), c.text);
        EXPECT_EQ(isSpecialValueFormat(c.format), c.special);
    }
}

// The position in each table is the numeric code, so reordering the codes breaks this test. Codes
// 6 and 8 have no type name although 7 has one, and codes outside the range give question marks
// instead of failing.
TEST(RegisterVocabulary, NamesOfAccessTypesAndPromotionKinds) {
    const char* types[] = {"UK", "RO", "WO", "RW", "FN", "SP", "??", "RE", "??"};
    for (int32_t code = 0; code < 9; ++code) EXPECT_EQ(registerTypeName(code), types[code]) << code;
    EXPECT_EQ(registerTypeName(-1), "??");
    // These are the lower-case names that dumps use, while the parser also accepts them in
    // capitals.
    const char* kinds[] = {"zerox", "signx", "duplicate", "absolute", "negate", "mask", "???"};
    for (int32_t code = 0; code < 7; ++code) EXPECT_EQ(promotionName(code), kinds[code]) << code;
}

// The line sets array, save and show within their limits, so the values compared are the ones
// written and not clamped ones.
TEST(MorvexSettingsRegInterpret, CopiesKeepEveryField) {
    LogCapture log;
    MorvexSettingsReg original = read("regid=0x805[1] name=n array=3 save=2 show=1 firmware=1-2 units=rpm type=SP");
    MorvexSettingsReg copy = original;
    EXPECT_EQ(copy.dumpText(), original.dumpText());
    EXPECT_EQ(copy.regid, original.regid);
    // Looks the unit up through the copy's own regid and list, in addition to the comparison of
    // the dumps.
    EXPECT_EQ(copy.units.unitName(copy.regid, 0), "rpm");
    // The copy is given up here, so the moved record is compared with the original, which is still
    // intact.
    MorvexSettingsReg moved = std::move(copy);
    EXPECT_EQ(moved.dumpText(), original.dumpText());
}

}  // namespace
