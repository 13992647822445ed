// Register operands against the simulated drive on a pseudo-terminal (exact request bytes,
// 16 and 32 bits, signedness, failures), the drive statements' checks, and register sets.

#include "scripting/StateMachineTermRegid.h"

#include "core/MessageFunction.h"
#include "drive/ComSettings.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineTermExpression.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermRegisters.h"
#include "scripting/StateMachineTermVariable.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedDrive.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TestStateMachineExtern.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

using Requests = std::vector<std::string>;

// Stands in for the message box and answers at once with a fixed number, so that no test waits for
// a user.
int32_t noBox(const std::string&, const std::string&, int32_t) { return 4; }

class RegisterTerms : public ::testing::Test {
protected:
    void SetUp() override {
        variables.setLogging(false);
        setMessageFunction(noBox);
        settings.readTimeout = 300;  // the drive always answers; only a loaded machine is slow
        // The port is given the address of settings, which is therefore declared before port and
        // outlives it.
        port.setComSettings(&settings);
        port.setWaitCommand(0);
        // The widths must agree with is32Bit in the definitions below. Register 0x805 is left out
        // here because no test gets as far as asking the drive for it.
        drive.define(Regid(0x05), 32, 0);
        drive.define(Regid(0x06), 32, 0);
        drive.define(Regid(0x1b), 16, 0x2105);
        drive.define(Regid(0x20), 16, 0);
        drive.define(Regid(0x21), 16, 0);
        services.definitions = &definitions.list();
    }
    void TearDown() override {
        port.close();
        // The message function is set for the whole program, not for one fixture, so it is taken
        // back before other tests run.
        setMessageFunction(nullptr);
    }
    void openPort() {
        // An assertion inside a helper leaves just the helper, so after a failed open the calling
        // test carries on and fails at its own checks.
        ASSERT_EQ(port.open(link.deviceName(), 115200), 0) << port.errorText();
        // Drops whatever opening the port has sent, so that the tests compare their own requests
        // alone.
        link.clearRequests();
    }
    Requests sent(size_t count) {
        return link.takeRequests(count);
    }
    // Makes an operand without an index term from a literal, the way a script writes a fixed
    // register.
    StateMachineTermRegid constant(const char* text) {
        return StateMachineTermRegid("", terms.makeImmediate(QuotedString(text)), nullptr);
    }

    LogCapture log;
    TestStateMachineExtern services;
    TestDefinitions definitions{{
                                    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0x06 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                    "regid=0x1b is32Bit=0 isSigned=0 type=RO firmware=0-4095",
                                    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                    "regid=0x805[0] array=8 is32Bit=0 type=RW firmware=0-4095",
                                },
                                true};
    SimulatedDrive drive;
    // Built on drive, so it must be declared after it; the port is declared later still and is
    // gone before the link is.
    SimulatedSerialLink link{drive};
    ComSettings settings;
    ZolmarPort port;
    ExpressionItemList variables;
    StateMachineTermList terms;
};

TEST_F(RegisterTerms, AConstantFixesTheRegisterOnce) {
    StateMachineTermRegid fixed = constant("0x1A");
    // A null id term is the sign of a fixed register: the text was read once by the constructor,
    // and the refresh() below has nothing to consult.
    EXPECT_EQ(fixed.idTerm(), nullptr);
    EXPECT_EQ(fixed.regid().id(), 0x1a);
    EXPECT_FALSE(fixed.regid().cacheAllowed());
    EXPECT_EQ(fixed.describe(), "0x1a");
    fixed.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(fixed.regid().id(), 0x1a);

    // A "#define"d variable is fixed too; a plain one is consulted at every refresh.
    auto* defined = terms.append(std::make_unique<StateMachineTermVariable>("d", variables));
    // The text and the defined mark must both be set before the operand is built, because the
    // constructor decides there whether the register is fixed and reads it at once.
    defined->value().setText("0x12 L");
    defined->setDefined(true);
    StateMachineTermRegid fromDefine("", defined, nullptr);
    // The "L" in the text is kept as a flag inside the id, next to the register number 0x12.
    EXPECT_EQ(fromDefine.regid().id(), 0x12 | Regid::kLowHalf);

    auto* r = terms.append(std::make_unique<StateMachineTermVariable>("r", variables));
    // Here the index comes from the text itself: "0x81[3]" gives id 0x81 and index 3 although the
    // operand has no index term.
    r->setText(nullptr, &variables, "0x81[3]");
    StateMachineTermRegid operand("", r, nullptr);
    EXPECT_NE(operand.idTerm(), nullptr);
    operand.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(operand.regid().id(), 0x81);
    EXPECT_TRUE(operand.regid().isIndexed());
    EXPECT_EQ(operand.regid().index(), 3);
    // Finding the prefix at position 0 is a "starts with" check. The part between the prefix and
    // the value is deliberately left open by the two checks.
    EXPECT_EQ(operand.describe().rfind("/term:r/var:", 0), 0u);
    EXPECT_NE(operand.describe().find(":0x81[3]"), std::string::npos);
}

TEST_F(RegisterTerms, AnIndexTermSelectsTheElement) {
    auto* r = terms.append(std::make_unique<StateMachineTermVariable>("r", variables));
    auto* i = terms.append(std::make_unique<StateMachineTermVariable>("i", variables));
    r->setNumber(nullptr, &variables, 0x805, "");
    i->setNumber(nullptr, &variables, 3, "");
    StateMachineTermRegid operand("", r, i);
    operand.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(operand.regid().id(), 0x805);
    EXPECT_TRUE(operand.regid().isIndexed());
    EXPECT_EQ(operand.regid().index(), 3);
    // Fractions are cut off, not rounded: 4.9 selects element 4. The new number counts only after
    // the next refresh().
    i->setNumber(nullptr, &variables, 4.9, "");
    operand.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(operand.regid().index(), 4);
    EXPECT_EQ(operand.describe().rfind("/term:r/var:", 0), 0u);
    EXPECT_NE(operand.describe().find("/index:i/var:"), std::string::npos);

    // A constant with an index term: fixed as an indexed register, the index follows.
    StateMachineTermRegid element("", terms.makeImmediate(QuotedString("0x805")), i);
    element.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(element.regid().toString(), "0x805[4]");

    // Huge or missing index numbers saturate instead of overflowing.
    i->setNumber(nullptr, &variables, 1e12, "");
    element.refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(element.regid().index(), 2147483647);
}

TEST_F(RegisterTerms, DriveStatementsCheckRegisterAndPort) {
    struct Case {
        const char* id;  // null: no register term
        bool portGiven;
        bool open;
        const char* error;
    };
    // Rows with 0x20 that fail do so because of the port, and the remaining failures have an open
    // port and a bad or absent register. The last row passes.
    const Case cases[] = {
        {"0x20", false, false, "drive.read: port is not defined"},
        {"0", true, true, "drive.read: regid is invalid 0x00"},
        {nullptr, true, true, "drive.read: regid is invalid null"},
        {"0x20", true, false, "drive.read: port is not open"},
        // A text that does not read whole as a register names no register at all.
        {"\"0x20x\"", true, true, "drive.read: regid is invalid 0x20x (scanned beyond)"},
        {"\"12abc\"", true, true, "drive.read: regid is invalid 12abc (scanned beyond)"},
        {"0x20", true, true, ""},
    };
    for (const Case& c : cases) {
        // The port follows the row's open flag, so the rows may stand in any order; it is opened
        // only when closed.
        if (c.open && !port.isOpen()) openPort();
        if (!c.open) port.close();
        std::unique_ptr<StateMachineTermRegid> term;
        // Rows without an id leave the pointer null, like a statement in which no register was
        // given.
        if (c.id) term = std::make_unique<StateMachineTermRegid>("", terms.makeImmediate(QuotedString(c.id)), nullptr);
        std::string firstError;
        // No refresh() comes before this call: the check itself brings the operand up to date. The
        // true says that a register is required.
        bool ok = checkPortAndRegid(c.portGiven ? &port : nullptr, term.get(), nullptr, &variables, "drive.read", true,
                                    firstError);
        EXPECT_EQ(ok, std::string(c.error).empty()) << c.error;
        EXPECT_EQ(firstError, c.error);
    }
    // A variable's text is read whole at every refresh: a good text after a bad one reads again.
    auto* r = terms.append(std::make_unique<StateMachineTermVariable>("r", variables));
    // The text starts with a good register, 0x21, but the rest makes it invalid as a whole; the
    // part that could be read must not be used.
    r->setText(nullptr, &variables, "0x21 junk");
    StateMachineTermRegid operand("", r, nullptr);
    std::string refused;
    EXPECT_FALSE(checkRegid(&operand, nullptr, &variables, "drive.write", true, refused));
    EXPECT_EQ(refused, "drive.write: regid is invalid 0x21 junk (scanned beyond)");
    r->setText(nullptr, &variables, "0x21");
    // An error already present is never replaced, so the old one has to be cleared for a new one
    // to show.
    refused.clear();
    EXPECT_TRUE(checkRegid(&operand, nullptr, &variables, "drive.write", true, refused)) << refused;
    EXPECT_EQ(operand.regid().id(), 0x21);

    std::string firstError = "earlier";
    EXPECT_FALSE(checkRegid(nullptr, nullptr, &variables, "pages.read", true, firstError));
    EXPECT_EQ(firstError, "earlier");  // the first error stays
    // With the register marked as not required, a null operand is accepted.
    EXPECT_TRUE(checkRegid(nullptr, nullptr, &variables, "registers.fromDrive", false, firstError));
}

TEST_F(RegisterTerms, ReadsGiveTheReadingOfTheRegistersSignedness) {
    openPort();
    // These values are put straight into the simulated drive, not sent through the port, and so
    // leave no requests behind.
    drive.write(Regid(0x20), 0xfffb, 16);
    drive.write(Regid(0x21), 0xfffb, 16);
    drive.write(Regid(0x05), 0xfffffffe, 32);
    drive.write(Regid(0x06), 0xfffffffe, 32);
    struct Case {
        const char* id;
        double expected;
        const char* request;
    };
    // The same bits read differently by definition: 0xfffb is 65531 for the unsigned 0x21 and
    // 65531 - 65536 = -5 for the signed 0x20. In the same way 0xfffffffe is 4294967294 or -2. The
    // request carries the id as four hex digits and does not depend on width or sign.
    const Case cases[] = {
        {"0x20", -5, "3d0020X"},
        {"0x21", 65531, "3d0021X"},
        {"0x05", -2, "3d0005X"},
        {"0x06", 4294967294.0, "3d0006X"},
        {"0x21 S", -5, "3d0021X"},  // the operand's own override wins
    };
    // Script reads bypass the read cache: a second read asks the drive again.
    ASSERT_TRUE(port.readCacheCycle(true));
    auto* r = terms.append(std::make_unique<StateMachineTermVariable>("r", variables));
    StateMachineTermRegid term("", r, nullptr);
    for (const Case& c : cases) {
        r->setText(nullptr, &variables, c.id);
        // One operand serves all the cases, so it must be refreshed after each new text;
        // readFromDrive() works with the register found by the last refresh.
        term.refresh(nullptr, &variables, 0, "");
        double number = 0;
        ASSERT_TRUE(term.readFromDrive(port, number)) << c.id;
        EXPECT_EQ(number, c.expected) << c.id;
        ASSERT_TRUE(term.readFromDrive(port, number)) << c.id;
        // Two reads must give exactly two equal requests. Taking them also empties the record for
        // the next case.
        EXPECT_EQ(sent(2), (Requests{c.request, c.request})) << c.id;
    }
    port.readCacheCycle(false);
}

TEST_F(RegisterTerms, WritesSendTheTruncatedWord) {
    openPort();
    struct Case {
        const char* id;
        double value;
        uint32_t word;
        const char* request;
    };
    // Fractions are cut towards zero, so -2.7 becomes -2, or 0xfffffffe, even for the unsigned
    // 0x06. 1e12 is held at 0xffffffff rather than wrapped to its low bits. For the 16-bit 0x20,
    // -5.9 gives the word 0xfffffffb, but only its low half, fffb, is sent. Requests hold the id
    // in two digits, then eight or four for the value.
    const Case cases[] = {
        {"0x05", -1, 0xffffffffu, "05ffffffffX"},
        {"0x05", 2.7, 2u, "0500000002X"},
        {"0x06", -2.7, 0xfffffffeu, "06fffffffeX"},
        {"0x06", 1e12, 0xffffffffu, "06ffffffffX"},
        {"0x20", -5.9, 0xfffffffbu, "20fffbX"},
        {"0x21", 65535, 0xffffu, "21ffffX"},
    };
    for (const Case& c : cases) {
        // A constant needs no refresh() before it is written, as its register is fixed when it is
        // built.
        StateMachineTermRegid term = constant(c.id);
        uint32_t word = 0;
        ASSERT_TRUE(term.writeToDrive(port, c.value, word)) << c.id;
        EXPECT_EQ(word, c.word) << c.id;
        EXPECT_EQ(sent(1), Requests{c.request}) << c.id;
    }
    EXPECT_EQ(drive.value(Regid(0x20)), 0xfffbu);
}

TEST_F(RegisterTerms, FailuresLeaveTheNumberAndTouchNothingOutOfRange) {
    openPort();
    // A recognisable start value: a failed read must leave the caller's number as it was.
    double number = 123;
    // An index beyond the register range is refused before the port is asked.
    auto* index = terms.makeImmediate(QuotedString("70000"));
    StateMachineTermRegid outside("", terms.makeImmediate(QuotedString("0x805")), index);
    outside.refresh(nullptr, &variables, 0, "");
    EXPECT_FALSE(outside.readFromDrive(port, number));
    EXPECT_NE(outside.error(), "");
    uint32_t word = 0;
    EXPECT_FALSE(outside.writeToDrive(port, 1, word));
    // Neither the read nor the write may have sent a byte.
    EXPECT_EQ(sent(0), Requests{});

    // A drive that does not answer makes the read fail, once it was asked again as every read
    // of the program is.
    link.setSilent(true);
    StateMachineTermRegid silent = constant("0x20");
    EXPECT_FALSE(silent.readFromDrive(port, number));
    EXPECT_EQ(number, 123.0);
    // One failed read leaves two equal requests: the first attempt and its single repeat.
    EXPECT_EQ(sent(2), (Requests{"3d0020X", "3d0020X"}));
}

// Uses the variables and definitions of the base fixture but leaves the port closed; the sets are
// filled by hand.
class RegisterSets : public RegisterTerms {
protected:
    // Reads the script variable that shares the set's name, which is where scripts see its status.
    std::string boundText(const std::string& name) {
        std::string text;
        variables.getString(name, text);
        return text;
    }
    // A word list with one name selects a field of the set's current row, so a row must have been
    // chosen by find() or setRow() before.
    double field(StateMachineTermRegisters& set, const char* name) {
        StateMachineWordList words{name};
        return set.getNumber(&words, &variables, 0, "");
    }
    double setField(StateMachineTermRegisters& set, const char* name, double x) {
        StateMachineWordList words{name};
        return set.setNumber(&words, &variables, x, "");
    }
};

TEST_F(RegisterSets, ALoadSetsFirmwareStatusAndIndex) {
    // The set is owned by terms and tied to the text variable "m", so status changes appear there
    // as well.
    auto* set = terms.addWithTextVariable(std::make_unique<StateMachineTermRegisters>("m"), variables);
    EXPECT_EQ(set->info().firmwareVersion(), 0);
    EXPECT_STREQ(set->info().versionSource(), "creator");
    // The maps are filled before onFrom() is called, because that call takes the firmware from
    // register 0x1b: the raw 0x2123 gives version 0x123, without its top digit.
    set->maps().set16(Regid(0x1b), 0x2123);
    set->maps().set16(Regid(0x20), 0xfffb);
    set->maps().set32(Regid(0x06), 70000);
    EXPECT_TRUE(set->onFrom("fromDrive", true));
    EXPECT_EQ(set->info().firmwareVersion(), 0x123);
    EXPECT_EQ(set->info().rawVersionValue(), 0x2123);
    EXPECT_EQ(set->status(), "fromDrive");
    EXPECT_EQ(boundText("m"), "fromDrive");
    const RegisterDefinitionIndex& index = set->definitionIndex();
    ASSERT_TRUE(index.isValid());
    EXPECT_EQ(index.firmware, 0x123);
    // An entry is the position in the definition list, counted from 0: 0x20 is the fourth
    // definition, hence 3. Ids without a definition hold -1.
    EXPECT_EQ(index.entries[0x20], 3);
    EXPECT_EQ(index.entries[0x22], -1);
    EXPECT_EQ(index.count, 5);  // 0x805 is beyond the 512 slots

    // The find statement fills the row from the maps and the definitions.
    EXPECT_TRUE(set->find("ID", 0x20));
    EXPECT_EQ(field(*set, "id"), 0x20);
    EXPECT_EQ(field(*set, "Size"), 2);
    // The value is the raw word, 0xfffb, although the row says it is signed; the sign is not
    // applied here.
    EXPECT_EQ(field(*set, "value"), 0xfffb);
    EXPECT_EQ(field(*set, "isSigned"), 1);
    EXPECT_EQ(field(*set, "type"), 3);
    EXPECT_TRUE(set->find("id", 0x06));
    EXPECT_EQ(field(*set, "size"), 4);
    EXPECT_EQ(field(*set, "isSigned"), 0);
    // Register 0x30 is neither in the maps nor in the definitions, so no row is found.
    EXPECT_FALSE(set->find("id", 0x30));
    EXPECT_FALSE(set->find("size", 0x20));

    // A failed load leaves an empty set with firmware 0.
    EXPECT_FALSE(set->onFrom("x.qrf", false));
    EXPECT_EQ(set->status(), "FAILED x.qrf");
    EXPECT_EQ(boundText("m"), "FAILED x.qrf");
    EXPECT_TRUE(set->maps().empty());
    EXPECT_EQ(set->info().firmwareVersion(), 0);
    EXPECT_STREQ(set->info().versionSource(), "reset");
    EXPECT_FALSE(set->definitionIndex().isValid());
    EXPECT_EQ(set->getText(nullptr, &variables, 0), "FAILED x.qrf");
    // Refreshing must not lose the status text.
    set->refresh(nullptr, &variables, 0, "");
    EXPECT_EQ(set->getText(nullptr, &variables, 1), "FAILED x.qrf");
}

TEST_F(RegisterSets, RowFieldsAreReadAndWrittenByName) {
    StateMachineTermRegisters set("m");
    // Both registers have to be in the maps beforehand, since writing a row's value changes
    // existing entries and adds none.
    set.maps().set16(Regid(0x20), 0);
    set.maps().set32(Regid(0x06), 0);
    set.onFrom("ok", true);
    // The row names the register that the value field writes to, and its size selects the map: 2
    // for the 16-bit values, 4 for the 32-bit ones.
    set.setRow(0x20, 2, 0, 3, true, false);
    // The call returns the number it was given, 70000, while the map keeps 70000 - 65536 = 4464.
    EXPECT_EQ(setField(set, "value", 70000), 70000.0);
    EXPECT_EQ(set.maps().values16.at(Regid(0x20)), 4464);  // the low 16 bits
    EXPECT_EQ(field(set, "ID"), 0x20);
    set.setRow(0x06, 4, 0, 3, false, false);
    setField(set, "VALUE", -1);
    // -1 is stored as all 32 bits set, although the row is unsigned.
    EXPECT_EQ(set.maps().values32.at(Regid(0x06)), 0xffffffffu);
    // A register the set does not hold is not added.
    set.setRow(0x30, 2, 0, 3, true, false);
    setField(set, "value", 5);
    EXPECT_EQ(set.maps().values16.count(Regid(0x30)), 0u);

    // Unknown fields: reads give 0 and the status, writes change nothing.
    EXPECT_EQ(field(set, "colour"), 0.0);
    EXPECT_EQ(set.value().text(), "ok");
    EXPECT_EQ(setField(set, "colour", 4), 4.0);
    // Without a word list no field is named: reading gives 0, and writing hands back the number it
    // was given.
    EXPECT_EQ(set.getNumber(nullptr, &variables, 0, ""), 0.0);
    EXPECT_EQ(set.setNumber(nullptr, &variables, 8, ""), 8.0);
}

}  // namespace
