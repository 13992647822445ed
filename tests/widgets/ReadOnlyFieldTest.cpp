/*
 * Runs read-only fields, a bit switch and write notices against a simulated drive. A field test
 * puts raw bits into a drive register, then refreshes the field in two steps: read fetches a
 * Reading through the port, and display turns that Reading into text. The fixture supplies the
 * register definitions, which decide width, sign and default format, and opens the port before a
 * test body starts. Field texts come from a value format, a format text, a value list or a
 * condition expression.
 */
#include "widgets/BitSwitch.h"
#include "widgets/FieldEditor.h"
#include "widgets/ReadOnlyField.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;
using Reading = ReadOnlyField::Reading;

// 0x20 and 0x21 are both 16 bits wide and differ in sign, so the same raw 0xffff reads as -1 from
// one and 65535 from the other.
const std::initializer_list<std::string> kDefinitions = {
    "regid=0x05 is32Bit=1 isSigned=1 type=RO firmware=0-4095",
    "regid=0x06 is32Bit=1 isSigned=0 type=RO format=!ip! firmware=0-4095",
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
};

// The definitions are declared before the simulated drive, so they exist before it is built and
// are destroyed after it.
class ReadOnly : public ::testing::Test {
protected:
    // The widths repeat is32Bit of the definitions: 32 bits for 0x05 and 0x06, 16 for 0x20 and
    // 0x21. A failed ASSERT here keeps the test body from running.
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        sim.drive.define(Regid(0x05), 32, 0);
        sim.drive.define(Regid(0x06), 32, 0);
        sim.drive.define(Regid(0x20), 16, 0);
        sim.drive.define(Regid(0x21), 16, 0);
        ASSERT_TRUE(sim.open());
    }
    // Fills only the register list. A test that needs a format sets the pointer itself and
    // declares the format before the field, so that it outlives the field.
    FieldRegisters registers(std::initializer_list<int32_t> ids) {
        FieldRegisters field;
        bool first = true;
        for (int32_t id : ids) {
            if (first) field.regids.assign(Regid(id));
            else field.regids.append(Regid(id));
            first = false;
        }
        return field;
    }
    // Both halves, as the worker and the user-interface thread run them.
    std::string refresh(ReadOnlyField& field) {
        // An empty optional means there was nothing to read, which is not the same as a Reading of
        // kind kFailed. EXPECT does not stop the function, hence the check before the dereference.
        std::optional<Reading> reading = field.read(sim.port);
        EXPECT_TRUE(reading);
        return reading ? field.display(*reading, sim.port) : "";
    }

    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
};

TEST_F(ReadOnly, ShowsTheValueFormatsTextAndFollowsTheDrive) {
    RegisterValueFormat format(&sim.port, Regid(0x05), "", "10", "1", 0);
    FieldRegisters regs = registers({0x05});
    regs.format = &format;
    ReadOnlyField field(regs, "");
    // The cast stores -25 as the bits 0xFFFFFFE7; the signed definition of 0x05 turns them back
    // into -25, shown as -2.5.
    sim.drive.write(Regid(0x05), uint32_t(-25), 32);
    EXPECT_EQ(refresh(field), "-2.5");
    sim.drive.write(Regid(0x05), 30, 32);
    EXPECT_EQ(refresh(field), "3.0");  // a value changed in the drive shows at the next refresh
    sim.link.setSilent(true);
    // A drive that does not answer still yields a Reading, and its kind carries the failure.
    std::optional<Reading> failed = field.read(sim.port);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->kind, Reading::kFailed);
}

TEST_F(ReadOnly, DisplayFormatsAndSeveralRegisters) {
    ReadOnlyField ip(registers({0x06}), "");
    // One byte for each part, highest first: C0 is 192, A8 is 168, then 0 and 1.
    sim.drive.write(Regid(0x06), 0xC0A80001u, 32);
    EXPECT_EQ(refresh(ip), "192.168.0.1");  // the definition's "!ip!"

    std::optional<FieldFormatText> text = FieldFormatText::read("%d|%u");
    FieldRegisters regs = registers({0x20, 0x21});
    regs.formatText = &*text;
    ReadOnlyField several(regs, "%d|%u");
    sim.drive.write(Regid(0x20), 0xffff, 16);
    sim.drive.write(Regid(0x21), 0xffff, 16);
    EXPECT_EQ(refresh(several), "-1|65535");

    // Regid 0 stands for no register. Such a field, like a killed one, returns no Reading at all
    // instead of a failed one.
    ReadOnlyField unbound(registers({0}), "");
    EXPECT_FALSE(unbound.read(sim.port));
    ReadOnlyField killed(registers({0x20}), "");
    killed.kill();
    EXPECT_FALSE(killed.read(sim.port));
}

// A value text of one register: a "#" list gives each value its own text (a value without
// one is marked, an empty text stays empty); any other text formats the value.
TEST_F(ReadOnly, ValueListsAndValueFormats) {
    struct Case {
        std::string valueText;
        uint32_t raw;  // register 0x20 is 16 bits, signed
        std::string shown;
    };
    // List items count from 0, so Off is 0 and On is 1, while ":5:" gives Fault the number 5. A
    // value without an item appears as "<value>!" with the register's sign, so 0xffff gives
    // "<-1>!". In "#Idle##Run" item 1 is the empty text between the two signs.
    const Case cases[] = {
        {"#Off#On#:5:Fault", 0, "Off"},
        {"#Off#On#:5:Fault", 1, "On"},
        {"#Off#On#:5:Fault", 5, "Fault"},
        {"#Off#On#:5:Fault", 2, "<2>!"},  // ":5:" numbers its own item only
        {"#Off#On#:5:Fault", 7, "<7>!"},
        {"#Off#On#:5:Fault", 0xffff, "<-1>!"},
        {"#Idle##Run", 1, ""},
        {"0x%04X", 0xffff, "0xFFFF"},  // hexadecimal conversions take the unsigned value
        {"%d rpm", 0xfffe, "-2 rpm"},
        {"Level ", 3, "Level 3"},  // no conversion: the value follows the text
    };
    for (const Case& c : cases) {
        ReadOnlyField field(registers({0x20}), c.valueText);
        sim.drive.write(Regid(0x20), c.raw, 16);
        EXPECT_EQ(refresh(field), c.shown) << c.valueText << " " << c.raw;
    }
}

// The expression sees the register value as x. 25/10 leaves a fraction, so the Reading is of kind
// kValueText and carries the double 2.5; 20/10 is whole and comes back as a plain kValue.
TEST_F(ReadOnly, ConditionExpressionWithAFractionShowsTheDouble) {
    const int32_t item = getGlobalExpressionItemList().addStatementWithSource("x/10", "test, editRead");
    ASSERT_NE(item, -1);
    ReadOnlyField field(registers({0x20}), "", item);
    sim.drive.write(Regid(0x20), 25, 16);
    std::optional<Reading> reading = field.read(sim.port);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->kind, Reading::kValueText);
    EXPECT_DOUBLE_EQ(reading->number, 2.5);
    RegisterValueFormat oneDecimal(&sim.port, Regid(0x20), "", "", "1", 0);
    FieldRegisters regs = registers({0x20});
    regs.format = &oneDecimal;
    ReadOnlyField shown(regs, "", item);
    EXPECT_EQ(refresh(shown), "2.5");
    sim.drive.write(Regid(0x20), 20, 16);
    reading = field.read(sim.port);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->kind, Reading::kValue);
    EXPECT_EQ(field.display(*reading, sim.port), "2");
}

TEST_F(ReadOnly, BitSwitchWritesItsBitAlone) {
    sim.drive.write(Regid(0x21), 0x00f0, 16);
    BitSwitch bit(Regid(0x21), 2, false);
    EXPECT_EQ(bit.read(sim.port), false);
    EXPECT_TRUE(bit.leftButtonLit(false));  // polarity 0: the left button stands for 0
    // The right button stands for the opposite of the left one, so with polarity 0 it sets the
    // bit.
    const bool state = bit.stateForButton(false);  // the right button
    EXPECT_TRUE(state);
    sim.sent(1);
    ASSERT_TRUE(bit.write(sim.port, state));
    // The second request carries 00f4, which is the old 0x00f0 with bit 2 (0x04) set and the other
    // bits unchanged.
    EXPECT_EQ(sim.sent(2), (Requests{"3d0021X", "2100f4X"}));
    EXPECT_EQ(bit.read(sim.port), true);
    EXPECT_FALSE(bit.leftButtonLit(true));
    EXPECT_FALSE(BitSwitch(Regid(0), 1, false).write(sim.port, true));
}

TEST_F(ReadOnly, NoticesOfOtherWritersAndScripts) {
    // Only the address of this variable matters: it identifies the writer, and the notice hands it
    // back.
    int writer = 0;
    std::optional<RegisterWrittenNotice> notice = noticeOfWrite(Regid(0x21), &writer);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->writerWidget, &writer);
    EXPECT_FALSE(noticeOfWrite(Regid(0), &writer));
    // A script's write gives a notice only while the port is open, so the same call is repeated
    // after close.
    EXPECT_TRUE(noticeOfScriptWrite(Regid(0x21), sim.port));
    sim.port.close();
    EXPECT_FALSE(noticeOfScriptWrite(Regid(0x21), sim.port));
}

}  // namespace
