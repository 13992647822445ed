/*
 * Register values go out and come back here through the widgets' read and write functions, against
 * a simulated drive that holds the registers. A write parses the entry, limits or refuses it,
 * sends the value and reads the register back, and the text shown comes from that read-back. The
 * tests compare the requests the drive received, the text shown and the message boxes, which a
 * recorder collects instead of opening them. Each sim.sent call takes requests out of the record,
 * so a test that leaves some behind would upset its next comparison. Bit selection and the
 * Windows-1252 conversion are tested first, without a port.
 */
#include "widgets/WidgetRegisterIO.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "drive/RegisterMinMax.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

// One recorded message box. The tests mostly compare the message, because it tells who changed a
// value: the program's limit or the drive.
struct Box {
    std::string message, caption;
    int32_t style;
};
// Shared by all tests and outliving each of them, so SetUp empties it and loops over several
// entries clear it before each one.
std::vector<Box> boxes;
// Answers OK at once, so a write that reports something goes on without a user.
int32_t recordBox(const std::string& message, const std::string& caption, int32_t style) {
    boxes.push_back({message, caption, style});
    return kMessageOk;
}

// A run is given by its first bit and its count, a list by the bits it names, the first named
// being the highest bit of the value. Run (4, 3) covers mask 0x70: 0x5A is 0101 1010, whose bits 6
// to 4 are 101, so 5. Inserting 2 clears these bits, leaving 0x0A, and adds 0x20, which gives
// 0x2A.
TEST(BitSelectionTest, ExtractsAndInsertsRunsAndBitLists) {
    const BitField run(4, 3, false);
    EXPECT_EQ(extractBits(run, 0x5A), 5u);
    EXPECT_EQ(insertBits(run, 2, 0x5A), 0x2Au);
    EXPECT_EQ(insertBits(run, 2, 0), 0x20u);
    EXPECT_EQ(insertBits(run, 0xffffffffu, 0), 0x70u);

    const BitField list("3,0", false);
    EXPECT_EQ(extractBits(list, 0b1001), 3u);
    EXPECT_EQ(extractBits(list, 0b0001), 1u);
    EXPECT_EQ(insertBits(list, 2, 0b0001), 0b1000u);  // bit 3 set, bit 0 cleared
    EXPECT_EQ(insertBits(list, 0xffffffffu, 0), 0b1001u);

    // The placeholder takes up a place in the value but none in the register. Bits 5 and 1 set
    // read as 1, 0, 1, and on inserting 0b111 the middle 1 is dropped.
    const BitField placeholder("5,-1,1", false);
    EXPECT_EQ(extractBits(placeholder, 0b100010), 0b101u);  // the placeholder reads 0
    EXPECT_EQ(insertBits(placeholder, 0b111, 0), 0b100010u);

    // A range down past bit 0 ends there; a bit beyond 31 reads 0 and stays out of the mask.
    const BitField downward("5--3", false);
    EXPECT_EQ(downward.bitNums, (std::vector<int32_t>{5, 4, 3, 2, 1, 0}));
    EXPECT_EQ(downward.mask, 0x3fu);
    const BitField beyond("40", false);
    EXPECT_EQ(beyond.mask, 0u);
    EXPECT_EQ(extractBits(beyond, 0xffffffffu), 0u);
    EXPECT_EQ(BitField("31-33", false).mask, 0x80000000u);

    // The top bit of the selection is its sign: 1110 is 14, and 14 - 16 gives -2, while 0110 stays
    // 6. Extraction itself leaves the bits unsigned; only bitsToValue applies the sign.
    const BitField signedRun(0, 4, true);
    EXPECT_EQ(bitsToValue(signedRun, extractBits(signedRun, 0b1110)), -2);
    EXPECT_EQ(bitsToValue(signedRun, extractBits(signedRun, 0b0110)), 6);
    // The full width is an edge case of its own, because shifting a 32-bit value by 32 is
    // undefined in C++.
    EXPECT_EQ(extractBits(BitField(0, 32, false), 0xdeadbeef), 0xdeadbeefu);
    EXPECT_FALSE(selectsBits(BitField()));
}

TEST(Windows1252Test, CharactersWithAByteAndRefusedOnes) {
    std::string bytes, bad;
    EXPECT_TRUE(utf8ToWindows1252("A\xc3\xa9\xe2\x82\xac", bytes));  // A, é, €
    EXPECT_EQ(bytes, "A\xe9\x80");
    EXPECT_EQ(windows1252ToUtf8(bytes), "A\xc3\xa9\xe2\x82\xac");
    // On refusal the last argument receives the whole UTF-8 character, both bytes of it, so that a
    // message can show it.
    EXPECT_FALSE(utf8ToWindows1252("a\xc4\x89", bytes, &bad));  // ĉ has no byte
    EXPECT_EQ(bad, "\xc4\x89");
    EXPECT_FALSE(utf8ToWindows1252("\xe9", bytes, &bad));  // not UTF-8
    // Bytes without a character keep their control code point and come back unchanged.
    EXPECT_TRUE(utf8ToWindows1252(windows1252ToUtf8("\x81\x9d"), bytes));
    EXPECT_EQ(bytes, "\x81\x9d");
}

// The four registers pair both widths with both signs: 0x05 is signed and 0x06 unsigned with 32
// bits, 0x20 signed and 0x21 unsigned with 16. The expected limits and signs in the tests below
// rest on this.
const std::initializer_list<std::string> kDefinitions = {
    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
    "regid=0x06 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
};

// Each test gets a new drive and port, as GoogleTest builds the fixture anew for each one. The
// message function is global, so it is set before and reset after the test.
class RegisterIO : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp keeps the test body from running, so no test works on a
        // simulation that did not start. TearDown still runs.
        ASSERT_EQ(sim.link.error(), "");
        boxes.clear();
        setMessageFunction(recordBox);
        // The widths must agree with kDefinitions, since the number of hex digits in a write
        // request follows from them.
        sim.drive.define(Regid(0x05), 32, 0);
        sim.drive.define(Regid(0x06), 32, 0);
        sim.drive.define(Regid(0x20), 16, 0);
        sim.drive.define(Regid(0x21), 16, 0);
        ASSERT_TRUE(sim.open());
    }
    void TearDown() override { setMessageFunction(nullptr); }

    // A field for a single register, without format, bits or limits. The tests add these as
    // pointers to their own locals, which have to live as long as the field is used. Id 0 stands
    // for no register.
    FieldRegisters one(int32_t id) {
        FieldRegisters field;
        field.regids.assign(Regid(id));
        return field;
    }

    // Declared before the simulation, so the definitions exist before it is built and are
    // destroyed after it.
    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
};

TEST_F(RegisterIO, BitFieldReadsItsBitsAndWritesOnlyThem) {
    sim.drive.write(Regid(0x20), 0x5A, 16);
    const BitField bits(4, 3, false);
    FieldRegisters field = one(0x20);
    field.bits = &bits;
    std::string text;
    ASSERT_TRUE(readRegisterText(sim.port, Regid(0x20), field, text));
    EXPECT_EQ(text, "5");
    // Takes the read's request out, so that the next comparison starts with those of the write.
    sim.sent(1);

    std::string shown;
    ASSERT_TRUE(writeRegisterText(sim.port, field, "", "2", shown));
    // Read-modify-write of bits 4..6, then the read-back.
    EXPECT_EQ(sim.sent(3), (Requests{"3d0020X", "20002aX", "3d0020X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 0x2Au);
    EXPECT_EQ(shown, "2");
    EXPECT_TRUE(boxes.empty());

    // A value beyond the three bits is cut to their range and reported as the program's cut.
    ASSERT_TRUE(writeRegisterText(sim.port, field, "", "9", shown));
    // The value is limited before it is shifted: 7 in bits 4 to 6 is 0x70, and the low digit A of
    // the former 0x2A stays, which gives 0x7A. Shifting 9 unlimited would reach bit 7, outside the
    // field.
    EXPECT_EQ(sim.sent(3), (Requests{"3d0020X", "20007aX", "3d0020X"}));
    EXPECT_EQ(shown, "7");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Value limited to the register's range (9 -> 7)! id=0x20");
    EXPECT_EQ(boxes[0].caption, "Warning");
}

TEST_F(RegisterIO, BitListAndSignedBitsReadAndWrite) {
    const BitField list("3,0", false);
    FieldRegisters field = one(0x21);
    field.bits = &list;
    sim.drive.write(Regid(0x21), 0xF1, 16);
    std::string shown;
    ASSERT_TRUE(writeRegisterText(sim.port, field, "", "2", shown));
    // The 2 is binary 10, so bit 3 is set and bit 0 cleared: 0xF1 becomes 0xF8, and the bits
    // outside the list stay as they were.
    EXPECT_EQ(sim.sent(3), (Requests{"3d0021X", "2100f8X", "3d0021X"}));
    EXPECT_EQ(shown, "2");

    const BitField signedBits(0, 4, true);
    field.bits = &signedBits;
    sim.drive.write(Regid(0x21), 0x0E, 16);
    int32_t value = 0;
    uint32_t raw = 0;
    ASSERT_TRUE(readRegisterBits(sim.port, Regid(0x21), value, raw, true, &signedBits));
    // Both views of the same four bits: the value carries the sign, the raw number does not.
    EXPECT_EQ(value, -2);
    EXPECT_EQ(raw, 14u);
    ASSERT_TRUE(readRegisterText(sim.port, Regid(0x21), field, shown));
    EXPECT_EQ(shown, "-2");
}

TEST_F(RegisterIO, OneRegisterWritesTheParsedValueAndReadsItBack) {
    // The factor 10 turns -12.3 into -123, which is ffffff85 in 32 bits. The read-back is divided
    // again, so the text shown is the one entered.
    RegisterValueFormat format(&sim.port, Regid(0x05), "", "10", "1", 0);
    FieldRegisters field = one(0x05);
    field.format = &format;
    std::string shown;
    ASSERT_TRUE(writeRegisterText(sim.port, field, "", "-12.3", shown));
    EXPECT_EQ(sim.sent(2), (Requests{"05ffffff85X", "3d0005X"}));
    EXPECT_EQ(shown, "-12.3");

    // An unsigned 16-bit register keeps 0..65535: the entry is cut and the user told.
    RegisterValueFormat word(&sim.port, Regid(0x21), "", "", "", 0);
    FieldRegisters wordField = one(0x21);
    wordField.format = &word;
    ASSERT_TRUE(writeRegisterText(sim.port, wordField, "", "70000", shown));
    EXPECT_EQ(sim.sent(2), (Requests{"21ffffX", "3d0021X"}));
    EXPECT_EQ(shown, "65535");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Value limited to the register's range (70000 -> 65535)! id=0x21");
}

// A 32-bit field limits an entry beyond its register's range as a 16-bit field does: the
// number entered is compared, not its 32-bit pattern (2147483648 is not -2147483648, -1 is
// not 4294967295).
TEST_F(RegisterIO, ThirtyTwoBitEntriesAreLimitedToTheRegistersRange) {
    struct Case {
        int32_t id;
        const char* entered;
        const char* request;  // null: refused, nothing sent
        const char* shown;
        const char* box;
    } cases[] = {
        {0x05, "2147483647", "057fffffffX", "2147483647", ""},
        {0x05, "-2147483648", "0580000000X", "-2147483648", ""},
        {0x05, "2147483648", "057fffffffX", "2147483647",
         "Value limited to the register's range (2147483648 -> 2147483647)! id=0x05"},
        {0x05, "4294967295", "057fffffffX", "2147483647",
         "Value limited to the register's range (4294967295 -> 2147483647)! id=0x05"},
        {0x05, "0xffffffff", "05ffffffffX", "-1", ""},  // a hexadecimal pattern of the 32 bits
        // Past both 32-bit ranges: limited as well, never "no number".
        {0x05, "-2147483649", "0580000000X", "-2147483648",
         "Value limited to the register's range (-2147483649 -> -2147483648)! id=0x05"},
        {0x05, "99999999999", "057fffffffX", "2147483647",
         "Value limited to the register's range (99999999999 -> 2147483647)! id=0x05"},
        {0x05, "-99999999999999999999999", "0580000000X", "-2147483648",
         "Value limited to the register's range (-99999999999999999999999 -> -2147483648)! id=0x05"},
        {0x06, "0", "0600000000X", "0", ""},
        {0x06, "4294967295", "06ffffffffX", "4294967295", ""},
        {0x06, "-1", "0600000000X", "0", "Value limited to the register's range (-1 -> 0)! id=0x06"},
        {0x06, "-2147483648", "0600000000X", "0", "Value limited to the register's range (-2147483648 -> 0)! id=0x06"},
        {0x06, "4294967296", "06ffffffffX", "4294967295",
         "Value limited to the register's range (4294967296 -> 4294967295)! id=0x06"},
        {0x06, "-99999999999", "0600000000X", "0", "Value limited to the register's range (-99999999999 -> 0)! id=0x06"},
        {0x06, "12abc", nullptr, "", "Falsche Eingabe (keine Nummer)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        boxes.clear();
        // The format is bound to one register, so every case builds its own.
        RegisterValueFormat format(&sim.port, Regid(c.id), "", "", "", kKindDecimal);
        FieldRegisters field = one(c.id);
        field.format = &format;
        std::string shown;
        EXPECT_EQ(writeRegisterText(sim.port, field, "", c.entered, shown), c.request != nullptr);
        if (c.request != nullptr) {
            EXPECT_EQ(sim.sent(2), (Requests{c.request, stringPrintf("3d%04xX", c.id)}));
        } else {
            // Waits for a request that must not come, as a refused entry may not even cause a
            // read.
            EXPECT_FALSE(sim.link.waitForRequests(1, 50));
        }
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(boxes.empty() ? std::string() : boxes[0].message, c.box);
    }
}

// A hexadecimal field writes back the pattern it shows, also on a signed register; a value
// the register cannot hold is the program's cut, a value the drive keeps otherwise the drive's.
TEST_F(RegisterIO, HexadecimalEntriesAreBitPatternsAndCutsAreNamedForWhoMadeThem) {
    // The register is signed, so ffff is -1 and lies above 7fff only as a pattern. Hexadecimal
    // entries are therefore measured by width: 1ffff needs 17 bits and is cut to ffff.
    RegisterValueFormat hex(&sim.port, Regid(0x20), "", "", "", kKindHex);
    FieldRegisters field = one(0x20);
    field.format = &hex;
    std::string shown;
    struct Case {
        const char* entered;
        const char* request;
        const char* shown;
        const char* box;
    } cases[] = {
        {"ffff", "20ffffX", "ffff", ""},
        {"8000", "208000X", "8000", ""},
        {"0x7fff", "207fffX", "7fff", ""},
        // Wider than the register: cut to its width, not to its largest positive number.
        {"1ffff", "20ffffX", "ffff", "Value limited to the register's range (1ffff -> ffff)! id=0x20"},
        {"0x12345", "20ffffX", "ffff", "Value limited to the register's range (0x12345 -> ffff)! id=0x20"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entered);
        boxes.clear();
        ASSERT_TRUE(writeRegisterText(sim.port, field, "", c.entered, shown));
        EXPECT_EQ(sim.sent(2), (Requests{c.request, "3d0020X"}));
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(boxes.empty() ? std::string() : boxes[0].message, c.box);
    }
    // The drive keeping another value is the drive's change.
    sim.link.setRequestHook([](uint32_t code, uint32_t) {
        return code == 0x3d ? std::vector<uint16_t>{0x0001} : std::vector<uint16_t>{};
    });
    boxes.clear();
    ASSERT_TRUE(writeRegisterText(sim.port, field, "", "ffff", shown));
    sim.link.setRequestHook(nullptr);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].message, "Value changed by the Drive (ffff -> 1)! id=0x20");
}

// With field limits set, an entry above the maximum is refused, not cut: 99999999999 is limited to
// the register's range in a field without them, but sends nothing here. The shown text stays as it
// was.
TEST_F(RegisterIO, RefusedEntriesSendNothing) {
    RegisterMinMax limits;
    limits.maximum[0x05] = 100;
    RegisterValueFormat format(&sim.port, Regid(0x05), "", "", "", 0);
    FieldRegisters field = one(0x05);
    field.format = &format;
    field.limits = &limits;
    std::string shown = "old";
    for (const char* entry : {"101", "12abc", "99999999999", ""}) {
        boxes.clear();
        EXPECT_FALSE(writeRegisterText(sim.port, field, "Speed: ", entry, shown)) << entry;
        ASSERT_EQ(boxes.size(), 1u) << entry;
        // A search that may only match at position 0, so the field's label must begin the message.
        EXPECT_EQ(boxes[0].message.rfind("Speed: ", 0), 0u);
    }
    EXPECT_EQ(boxes[0].message, "Speed: Falsche Eingabe (keine Nummer)!");
    EXPECT_EQ(sim.sent(0), Requests{});
    EXPECT_EQ(shown, "old");
}

// Each conversion of the format text belongs to the register at the same place in the list. All
// registers are written first and then all are read back, in list order.
TEST_F(RegisterIO, SeveralRegistersThroughOneFormatText) {
    sim.drive.write(Regid(0x20), 0xffff, 16);
    sim.drive.write(Regid(0x06), 0xffffffff, 32);
    std::optional<FieldFormatText> format = FieldFormatText::read("%d / %u");
    ASSERT_TRUE(format);
    FieldRegisters field;
    field.regids.assign(Regid(0x20));
    field.regids.append(Regid(0x06));
    field.formatText = &*format;
    std::string text;
    ASSERT_TRUE(readRegistersText(sim.port, field, text));
    EXPECT_EQ(text, "-1 / 4294967295");  // "d" takes the signed value, "u" the unsigned one
    sim.sent(2);

    std::string shown;
    ASSERT_TRUE(writeRegistersText(sim.port, field, "", "5 / 7", shown));
    EXPECT_EQ(sim.sent(4), (Requests{"200005X", "0600000007X", "3d0020X", "3d0006X"}));
    EXPECT_EQ(shown, "5 / 7");
    EXPECT_TRUE(boxes.empty());

    // The drive's text differs from the typed one: both are shown.
    ASSERT_TRUE(writeRegistersText(sim.port, field, "", "  6 /  8", shown));
    sim.sent(4);
    ASSERT_EQ(boxes.size(), 1u);
    // The comparison is between texts, so differing blanks alone cause the message although both
    // numbers were kept. It names the first register of the list.
    EXPECT_EQ(boxes[0].message, "Value changed by the Drive (  6 /  8 -> 6 / 8)! id=0x20");

    // Too few numbers, or one beyond 32 bits: nothing is written.
    boxes.clear();
    // The second entry begins with a valid number and still writes nothing: all numbers are parsed
    // before the first request goes out.
    for (const char* entry : {"5", "5 / x", "5 / 4294967296"}) {
        EXPECT_FALSE(writeRegistersText(sim.port, field, "", entry, shown)) << entry;
    }
    EXPECT_EQ(sim.sent(0), Requests{});
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[2].message, "Falsche Eingabe (keine Nummer)!");
}

// The first character sits in the lowest byte: "AB" is 41 and 42 and goes out as 4241. A 16-bit
// register holds two characters, a 32-bit one four.
TEST_F(RegisterIO, CharacterRegistersHoldWindows1252Bytes) {
    std::string shown;
    ASSERT_TRUE(writeRegisterChars(sim.port, Regid(0x20), "AB", shown));
    EXPECT_EQ(sim.sent(2), (Requests{"204241X", "3d0020X"}));
    EXPECT_EQ(shown, "AB");

    // Padded with blanks; é is one byte of the code page, not its two UTF-8 bytes.
    ASSERT_TRUE(writeRegisterChars(sim.port, Regid(0x20), "\xc3\xa9", shown));
    EXPECT_EQ(sim.sent(2), (Requests{"2020e9X", "3d0020X"}));
    // The blank that filled the register comes back with the read-back and is not trimmed.
    EXPECT_EQ(shown, "\xc3\xa9 ");
    ASSERT_TRUE(writeRegisterChars(sim.port, Regid(0x05), "\xe2\x82\xac" "xyz", shown));
    EXPECT_EQ(sim.sent(2), (Requests{"057a797880X", "3d0005X"}));
    EXPECT_EQ(shown, "\xe2\x82\xac" "xyz");
    EXPECT_TRUE(boxes.empty());

    // Too many characters, or one without a byte: refused, nothing sent.
    EXPECT_FALSE(writeRegisterChars(sim.port, Regid(0x20), "ABC", shown));
    EXPECT_FALSE(writeRegisterChars(sim.port, Regid(0x20), "\xc4\x89", shown));
    EXPECT_EQ(sim.sent(0), Requests{});
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].message, "Zuviele Zeichen (max 2)!");
    EXPECT_EQ(boxes[1].message, "Zeichen nicht erlaubt: \xc4\x89");
    EXPECT_EQ(boxes[1].caption, "Error");

    // Reading stops at a zero byte.
    sim.drive.write(Regid(0x05), 0x00004241, 32);
    ASSERT_TRUE(readRegisterChars(sim.port, Regid(0x05), shown));
    EXPECT_EQ(shown, "AB");
}

// A field without a register counts as done: the calls succeed, send nothing and leave the text
// alone. A closed port is a failure instead.
TEST_F(RegisterIO, NoRegisterAndClosedPort) {
    std::string text = "kept";
    EXPECT_TRUE(readRegisterText(sim.port, Regid(0), one(0), text));
    EXPECT_TRUE(writeRegisterText(sim.port, one(0), "", "5", text));
    EXPECT_TRUE(writeRegisterChars(sim.port, Regid(0), "x", text));
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(sim.sent(0), Requests{});
    sim.port.close();
    EXPECT_FALSE(writeRegisterBits(sim.port, 1, Regid(0x20), nullptr));
}

}  // namespace
