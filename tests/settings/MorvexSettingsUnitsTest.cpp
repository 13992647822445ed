/*
 * Checks how one "units=" settings line becomes a MorvexSettingsUnits, how findUnits picks an
 * entry from a table by name and system, and how compileUnitsConversions turns formula texts into
 * items of an ExpressionItemList. The constructor reads keys from left to right and reports
 * trouble through the log, so the parsing tests check fields and log lines together. Compiling is
 * a separate, later step: it stores item indices in the table entries, and these are evaluated
 * with the same list.
 */
#include "settings/MorvexSettingsUnits.h"

#include "core/ExpressionItemList.h"
#include "settings/PropertyTokenizer.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Ranges = std::vector<UnitsSystemRange>;

class MorvexSettingsUnitsTest : public ::testing::Test {
protected:
    // take() hands over the lines logged so far and empties the log, so each check sees only what
    // was logged since the one before.
    LogLines log;
};

TEST_F(MorvexSettingsUnitsTest, ReadsEveryKey) {
    MorvexSettingsUnits rpm("units=rpm text=rpm fromRaw= x*60/4096 toRaw= x*4096/60 decimals=1 system=-1");
    EXPECT_EQ(rpm.name, "rpm");
    EXPECT_EQ(rpm.text, "rpm");
    EXPECT_EQ(rpm.fromRaw, "x*60/4096");
    EXPECT_EQ(rpm.toRaw, "x*4096/60");
    EXPECT_EQ(rpm.decimals, 1);
    // The leading minus belongs to the number and is no range dash, so "-1" reads as the single
    // range -1 to -1.
    EXPECT_EQ(rpm.systems, (Ranges{{-1, -1}}));
    // The constructor keeps the formulas as text only; -1 means that no item has been compiled
    // yet.
    EXPECT_EQ(rpm.fromRawItem, -1);
    EXPECT_EQ(rpm.toRawItem, -1);
    EXPECT_TRUE(rpm.isSigned);

    MorvexSettingsUnits other(
        "  units=pct percent100=0x1000 isHex=2 oscidiv=4 inFieldText= % text=\"per cent\" system=1-3;7 system=9");
    EXPECT_EQ(other.name, "pct");
    EXPECT_EQ(other.percent100, 0x1000);
    EXPECT_EQ(other.isHex, 2);
    EXPECT_EQ(other.oscidiv, 4);
    EXPECT_EQ(other.inFieldText, "%");
    EXPECT_EQ(other.text, "per cent");
    EXPECT_EQ(other.systems, (Ranges{{1, 3}, {7, 7}, {9, 9}}));  // a second "system=" adds its ranges
    // 0.0 is what the field holds when a line gives no divisor.
    EXPECT_EQ(other.floatdivisor, 0.0);
    EXPECT_TRUE(log.take().empty());
}

// A divisor's number runs to the end of the line: what follows it is passed over, and the
// log names it (a definition whose "system=" is lost would otherwise vanish silently).
TEST_F(MorvexSettingsUnitsTest, DivisorEndsTheLine) {
    MorvexSettingsUnits mm("units=mm floatdivisor=10 decimals=1 system=1");
    EXPECT_EQ(mm.floatdivisor, 10.0);
    // "decimals=1" stands behind the divisor and is not read, so the field keeps its 0.
    EXPECT_EQ(mm.decimals, 0);
    EXPECT_TRUE(mm.systems.empty());
    // "divisor=" fills the same field as "floatdivisor="; the blanks around the number do not
    // matter.
    MorvexSettingsUnits um("units=um  divisor= 0.5   system=1");
    EXPECT_EQ(um.floatdivisor, 0.5);
    EXPECT_TRUE(um.systems.empty());
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"WARN  MorvexSettingsUnits::MorvexSettingsUnits(units=mm floatdivisor=10 "
                                        "decimals=1 system=1) reads nothing after floatdivisor= (decimals=1 system=1)",
                                        "WARN  MorvexSettingsUnits::MorvexSettingsUnits(units=um  divisor= 0.5   "
                                        "system=1) reads nothing after divisor= (system=1)"}));

    // Written last, the divisor loses nothing.
    MorvexSettingsUnits last("units=mm text=mm decimals=3 system=0 floatdivisor=1000  ");
    // Only blanks follow the number here, and they do not count as passed-over text, so no warning
    // is logged.
    EXPECT_EQ(last.floatdivisor, 1000.0);
    EXPECT_EQ(last.decimals, 3);
    EXPECT_EQ(last.systems, (Ranges{{0, 0}}));
    EXPECT_TRUE(log.take().empty());
}

TEST_F(MorvexSettingsUnitsTest, TextKeysAppend) {
    // The translator is shared by the whole program and can change appended text, so one left set
    // by another test could spoil "m/s".
    setUiTextTranslator(nullptr);
    MorvexSettingsUnits units("units=a text=m text+=/s");
    EXPECT_EQ(units.text, "m/s");
}

// An unrecognised key, or a key whose value does not read, stops the line with the log
// text; what was read before stays and the field of the bad key keeps its value.
TEST_F(MorvexSettingsUnitsTest, RejectedKeysAreLogged) {
    // `rest` is what the log must quote, from the bad key to the end of the line; `name` and
    // `decimals` are the fields as they stand when reading stops. Keys are case-sensitive
    // ("Units=") and need their "=" ("units").
    struct Case {
        const char* line;
        const char* rest;
        const char* name;
        int32_t decimals;
    } cases[] = {
        {"units=a bogus=1 decimals=3", "bogus=1 decimals=3", "a", 0},
        {"units=a decimals=3  Units=b", "Units=b", "a", 3},
        {"units=a decimals=x text=y", "decimals=x text=y", "a", 0},
        {"units=a system=1-x", "system=1-x", "a", 0},
        {"units=a system=;", "system=;", "a", 0},
        {"units=a floatdivisor=ten", "floatdivisor=ten", "a", 0},
        {"decimals=2 units", "units", "", 2},
    };
    for (const Case& c : cases) {
        MorvexSettingsUnits units(c.line);
        EXPECT_EQ(units.name, c.name) << c.line;
        EXPECT_EQ(units.decimals, c.decimals) << c.line;
        // A range list counts only as a whole: of "system=1-x" not even the 1 is kept.
        EXPECT_TRUE(units.systems.empty()) << c.line;
        EXPECT_EQ(units.floatdivisor, 0.0) << c.line;
        EXPECT_EQ(log.take(), std::vector<std::string>{std::string("ERROR MorvexSettingsUnits::MorvexSettingsUnits(") +
                                                       c.line + ") did not recognise (" + c.rest + ")"})
            << c.line;
    }
}

// A system matches when it lies within one of the ranges, ends included, or when a range contains
// -1, which matches every system. In "-3--2" the second dash separates the bounds -3 and -2, so -1
// stays outside; "5-2" runs backwards and holds nothing. Without "system=" no system matches.
TEST_F(MorvexSettingsUnitsTest, SystemRanges) {
    struct Case {
        const char* system;
        std::vector<int32_t> holds;
        std::vector<int32_t> holdsNot;
    } cases[] = {
        {"system=1-3;7", {1, 2, 3, 7}, {0, 4, 6, 8, -1}},
        {"system=-1", {-1, 0, 5, 2147483647, -2147483647 - 1}, {}},
        {"system=-3--1", {-3, 0, 100}, {}},  // a range spanning -1 holds for every system
        {"system=-3--2", {-3, -2}, {-1, 0}},
        {"system=5-2", {}, {2, 3, 5}},
        {"system=0", {0}, {1, -1}},
        {"", {}, {0, 1, -1}},
    };
    for (const Case& c : cases) {
        MorvexSettingsUnits units(std::string("units=u ") + c.system);
        for (int32_t s : c.holds) EXPECT_TRUE(units.holdsForSystem(s)) << c.system << " " << s;
        for (int32_t s : c.holdsNot) EXPECT_FALSE(units.holdsForSystem(s)) << c.system << " " << s;
    }
}

TEST_F(MorvexSettingsUnitsTest, SelectionByNameAndSystem) {
    std::vector<MorvexSettingsUnits> table{
        MorvexSettingsUnits("units=speed text=none"),
        MorvexSettingsUnits("units=speed text=rpm system=1"),
        MorvexSettingsUnits("units=speed text=rps system=1;2"),
        MorvexSettingsUnits("units=speed text=any system=-1"),
    };
    // System 1 fits the rpm, rps and any entries, and the earliest in the table wins, so a
    // catch-all "system=-1" belongs behind the specific ones. The "none" entry comes first but has
    // no system and is passed over.
    EXPECT_EQ(findUnits(table, "speed", 1)->text, "rpm");
    EXPECT_EQ(findUnits(table, "speed", 2)->text, "rps");
    EXPECT_EQ(findUnits(table, "speed", 3)->text, "any");
    EXPECT_EQ(findUnits(table, "Speed", 1), nullptr);
    // "none" occurs as a text in the table, not as a name; only names are compared.
    EXPECT_EQ(findUnits(table, "none", 1), nullptr);
    std::vector<MorvexSettingsUnits> withoutSystem{MorvexSettingsUnits("units=a")};
    EXPECT_EQ(findUnits(withoutSystem, "a", 0), nullptr);
}

TEST_F(MorvexSettingsUnitsTest, CompiledConversionsRunBothWays) {
    std::vector<MorvexSettingsUnits> table{
        MorvexSettingsUnits("units=rpm text=rpm fromRaw= x*60/4096 toRaw= x*4096/60 decimals=1 system=-1"),
        MorvexSettingsUnits("units=mm floatdivisor=10"),
        MorvexSettingsUnits("units=bad fromRaw=x) toRaw=x/2"),
    };
    ExpressionItemList list;
    // Writes the indices into the entries of `table` itself, which is why the checks below read
    // them from there.
    compileUnitsConversions(table, list);

    const MorvexSettingsUnits& rpm = table[0];
    // Stops the test here on a failed compile, since -1 must not go on to evaluateDouble as an
    // index.
    ASSERT_GE(rpm.fromRawItem, 0);
    ASSERT_GE(rpm.toRawItem, 0);
    // 4096 * 60 / 4096 = 60, and the next line takes 60 back to 4096.
    EXPECT_DOUBLE_EQ(list.evaluateDouble(rpm.fromRawItem, 4096, false), 60.0);
    EXPECT_DOUBLE_EQ(list.evaluateDouble(rpm.toRawItem, 60, false), 4096.0);
    EXPECT_DOUBLE_EQ(list.evaluateDouble(rpm.fromRawItem, 2048, false), 30.0);
    EXPECT_DOUBLE_EQ(list.evaluateDouble(rpm.toRawItem, 30, false), 2048.0);

    EXPECT_EQ(table[1].fromRawItem, -1);  // nothing to compile
    EXPECT_EQ(table[1].toRawItem, -1);
    EXPECT_EQ(table[2].fromRawItem, -1);  // does not parse
    // The two directions compile independently: the broken fromRaw leaves toRaw usable, and 9 / 2
    // gives 4.5, not a whole 4.
    EXPECT_GE(table[2].toRawItem, 0);
    EXPECT_DOUBLE_EQ(list.evaluateDouble(table[2].toRawItem, 9, false), 4.5);
}

TEST_F(MorvexSettingsUnitsTest, SourceTextsNameTheUnits) {
    std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits("units=rpm fromRaw=x*2 toRaw=x/2 system=-1")};
    ExpressionItemList list;
    compileUnitsConversions(table, list);
    // The first source text of an item names the units entry and the field its formula came from.
    EXPECT_EQ(list.getItemInfo(table[0].fromRawItem).texts.at(0), "units rpm, fromRaw");
    EXPECT_EQ(list.getItemInfo(table[0].toRawItem).texts.at(0), "units rpm, toRaw");
}

TEST_F(MorvexSettingsUnitsTest, OnlyTheFirst999AreCompiled) {
    std::vector<MorvexSettingsUnits> table(1000, MorvexSettingsUnits("units=u fromRaw=x+1"));
    ExpressionItemList list;
    compileUnitsConversions(table, list);
    // Index 998 is the 999th entry and the last one compiled; index 999 keeps the -1 it was
    // constructed with.
    EXPECT_GE(table[998].fromRawItem, 0);
    EXPECT_EQ(table[999].fromRawItem, -1);
}

}  // namespace
