#include "widgets/RegisterValueFormat.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "drive/RegistersInfo.h"
#include "settings/MorvexSettingsUnits.h"
#include "tests/support/TestDefinitions.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

namespace {

struct Box {
    std::string message, caption;
    int32_t style;
};
std::vector<Box> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t style) {
    boxes.push_back({message, caption, style});
    return kMessageOk;
}

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x05 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
    "regid=0x06 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
};

class ValueFormat : public ::testing::Test {
protected:
    void SetUp() override {
        boxes.clear();
        setMessageFunction(recordBox);
    }
    void TearDown() override { setMessageFunction(nullptr); }

    // A units definition with its conversions compiled into the global list, as start-up does.
    MorvexSettingsUnits units(const std::string& line) {
        std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits(line)};
        compileUnitsConversions(table, getGlobalExpressionItemList());
        return table[0];
    }

    TestDefinitions definitions{kDefinitions, false};
    RegistersInfo info;
};

const std::string kBadEntry = "Falsche Eingabe (keine Nummer)!";

// ---- formatting ----

struct FormatCase {
    int32_t id;
    int32_t kind;
    const char* percent100;
    const char* floatdivisor;
    const char* decimals;
    int32_t value;  // raw value as the port gives it: 16-bit registers come as their word
    const char* shown;
};

TEST_F(ValueFormat, ShowsRawValuesInEveryKindWidthAndSignedness) {
    const FormatCase cases[] = {
        // decimal: signedness from the register definition, width from the register
        {0x05, 0, "", "", "", -1, "-1"},
        {0x06, 0, "", "", "", -1, "4294967295"},
        {0x05, 0, "", "", "", INT32_MIN, "-2147483648"},
        {0x05, 0, "", "", "", INT32_MAX, "2147483647"},
        {0x06, 0, "", "", "", INT32_MIN, "2147483648"},
        {0x20, 0, "", "", "", -32768, "-32768"},
        // hexadecimal kinds print the unsigned raw value, negative ones as their bits
        {0x21, 1, "", "", "", 255, "ff"},
        {0x21, 2, "", "", "", 255, "0xff"},
        {0x21, 3, "", "", "", 255, "0x00ff"},
        {0x05, 3, "", "", "", 255, "0x000000ff"},
        {0x05, 1, "", "", "", -2, "fffffffe"},
        {0x05, 2, "", "", "", -2, "0xfffffffe"},
        {0x05, 3, "", "", "", INT32_MIN, "0x80000000"},
        // divisor with decimals, percentage
        {0x05, 0, "", "10", "1", 123, "12.3"},
        {0x05, 0, "", "10", "1", -123, "-12.3"},
        {0x05, 0, "", "1000", "3", 1, "0.001"},
        {0x05, 0, "", "4", "0", 6, "2"},  // 1.5 printed with no decimals
        {0x05, 0, "", "2,5", "2", 5, "2.00"},
        {0x06, 0, "", "10", "1", -1, "429496729.5"},  // unsigned register divides the unsigned value
        {0x05, 0, "4096", "", "", 2048, "50"},
        {0x05, 0, "4096", "", "", -2048, "-50"},
        {0x05, 0, "200", "", "", 1, "1"},  // 0.5 % rounds half away from zero
        {0x05, 0, "200", "", "", -1, "-1"},
    };
    for (const FormatCase& c : cases) {
        RegisterValueFormat format(&info, Regid(c.id), c.percent100, c.floatdivisor, c.decimals, c.kind);
        uint32_t raw = info.is32Bit(Regid(c.id)) ? uint32_t(c.value) : uint32_t(c.value) & 0xffffu;
        EXPECT_EQ(format.format(c.value, raw, nullptr), c.shown)
            << "regid " << c.id << " kind " << c.kind << " value " << c.value;
    }
}

TEST_F(ValueFormat, SignednessOverrideAndHalvesAndNoRegisterInfo) {
    // The override wins over the definition.
    RegisterValueFormat asUnsigned(&info, Regid(0x05), "", "", "", 0, uint8_t(0));
    EXPECT_EQ(asUnsigned.format(-1, 0xffffffffu, nullptr), "4294967295");
    RegisterValueFormat asSigned(&info, Regid(0x06), "", "", "", 0, uint8_t(1));
    EXPECT_EQ(asSigned.format(-1, 0xffffffffu, nullptr), "-1");
    // A half of a 32-bit register is 16 bits wide for the hexadecimal kinds.
    RegisterValueFormat half(&info, Regid(0x05 | Regid::kLowHalf), "", "", "", 3);
    EXPECT_EQ(half.format(255, 255, nullptr), "0x00ff");
    // Without register information: signed and 16 bits.
    RegisterValueFormat bare(nullptr, Regid(0x05), "", "", "", 3);
    EXPECT_EQ(bare.format(255, 255, nullptr), "0x00ff");
    RegisterValueFormat bareDecimal(nullptr, Regid(0x05), "", "", "", 0);
    EXPECT_EQ(bareDecimal.format(-1, 0xffffffffu, nullptr), "-1");
}

TEST_F(ValueFormat, GivenDoubleIsShownWithTheFieldsDecimals) {
    RegisterValueFormat twoDecimals(&info, Regid(0x05), "", "", "2", 0);
    EXPECT_EQ(twoDecimals.format(7, 7, nullptr, 1.234), "1.23");
    // Without decimals the raw value stands.
    RegisterValueFormat noDecimals(&info, Regid(0x05), "", "", "", 0);
    EXPECT_EQ(noDecimals.format(7, 7, nullptr, 1.234), "7");
    // A divisor divides the given double.
    RegisterValueFormat divided(&info, Regid(0x05), "", "10", "1", 0);
    EXPECT_EQ(divided.format(7, 7, nullptr, 55.0), "5.5");
}

TEST_F(ValueFormat, UnitsDefinitionWinsOverTheFieldsScaling) {
    RegisterValueFormat field(&info, Regid(0x05), "", "100", "0", 0);
    MorvexSettingsUnits rpm = units("units=rpm text=rpm fromRaw=x*0.5 toRaw=x*2 decimals=2 system=-1");
    EXPECT_EQ(field.format(5, 5, &rpm), "2.50");  // the units' two decimals, not the field's divisor
    // Without decimals of its own the converted value goes on through the field's plain
    // formatting.
    RegisterValueFormat plainField(&info, Regid(0x05), "", "", "", 0);
    MorvexSettingsUnits whole = units("units=w text=W fromRaw=x*0.5 system=-1");
    EXPECT_EQ(plainField.format(5, 5, &whole), "3");  // 2.5 rounded half away from zero
    EXPECT_EQ(plainField.format(-5, 0xfffffffbu, &whole), "-3");
    EXPECT_EQ(field.format(1000, 1000, &whole), "5");  // 500, then the field's divisor 100
    whole.isSigned = false;
    EXPECT_EQ(plainField.format(-2, 0xfffffffeu, &whole), "2147483647");  // x is the unsigned value
    // A divisor or percentage of the units replaces the field's.
    MorvexSettingsUnits scaled = units("units=v text=V decimals=3 system=-1 divisor=1000");
    EXPECT_EQ(field.format(1500, 1500, &scaled), "1.500");
    MorvexSettingsUnits percent = units("units=p text=% system=-1 percent100=4096");
    EXPECT_EQ(field.format(1024, 1024, &percent), "25");
    // A hexadecimal units definition applies to a decimal field only.
    MorvexSettingsUnits hex = units("units=h text=h isHex=2 system=-1");
    RegisterValueFormat plain(&info, Regid(0x05), "", "", "", 0);
    EXPECT_EQ(plain.format(255, 255, &hex), "0xff");
}

TEST_F(ValueFormat, ScalingFollowsSharedVariablesAndExpressions) {
    ExpressionItemList& list = getGlobalExpressionItemList();
    list.setDouble("valueFormatTestDivisor", 4.0);
    RegisterValueFormat format(&info, Regid(0x05), "", "valueFormatTestDivisor", "valueFormatTestDecimals", 0);
    int32_t decimals = -1;
    ASSERT_NE(list.getNumber("valueFormatTestDecimals", decimals), nullptr);  // created with 0
    EXPECT_EQ(decimals, 0);
    EXPECT_EQ(format.format(10, 10, nullptr), "2");  // 2.5 with no decimals
    list.setNumber("valueFormatTestDecimals", 2);
    EXPECT_EQ(format.format(10, 10, nullptr), "2.50");
    list.setDouble("valueFormatTestDivisor", 8.0);
    EXPECT_EQ(format.format(10, 10, nullptr), "1.25");

    RegisterValueFormat expression(&info, Regid(0x05), "", "valueFormatTestDivisor*2", "1", 0);
    EXPECT_EQ(expression.format(32, 32, nullptr), "2.0");
}

// ---- entry ----

struct ParseCase {
    int32_t id;
    int32_t kind;
    const char* percent100;
    const char* floatdivisor;
    const char* text;
    std::optional<int32_t> raw;  // none: refused with the bad-entry text
};

TEST_F(ValueFormat, ReadsEnteredTextsAsThirtyTwoBitNumbers) {
    const ParseCase cases[] = {
        {0x05, 0, "", "", "123", 123},
        {0x05, 0, "", "", "-123", -123},
        {0x05, 0, "", "", " 42 ", 42},
        {0x05, 0, "", "", "0x10", 16},        // prefix selects hexadecimal in a decimal field
        {0x05, 0, "", "", " 0x10", 16},       // blanks before the prefix are removed first
        {0x05, 2, "", "", "10", 16},          // hexadecimal field
        {0x05, 2, "", "", "0z10", 10},        // "0z" selects decimal in a hexadecimal field
        {0x05, 2, "", "", "0Z10", 10},
        {0x05, 1, "", "", "ffffffff", -1},
        {0x05, 0, "", "", "-2147483648", INT32_MIN},
        {0x05, 0, "", "", "4294967295", -1},  // the unsigned range keeps its bits
        {0x05, 0, "", "", "2147483648", INT32_MIN},
        {0x05, 0, "", "", "4294967296", std::nullopt},   // beyond 32 bits: never cut and written
        {0x05, 0, "", "", "99999999999", std::nullopt},
        {0x05, 0, "", "", "-2147483649", std::nullopt},
        {0x05, 1, "", "", "100000000", std::nullopt},
        {0x05, 0, "", "", "12abc", std::nullopt},
        {0x05, 0, "", "", "", std::nullopt},
        {0x05, 0, "", "", "0x", std::nullopt},
        {0x05, 0, "", "", "1.5", std::nullopt},          // no divisor: whole numbers only
        // divisor: the product cut toward zero
        {0x05, 0, "", "10", "12.3", 123},
        {0x05, 0, "", "10", "12,3", 123},
        {0x05, 0, "", "100", "2.3", 229},               // 229.99999999999997
        {0x05, 0, "", "10", "-0.05", 0},
        {0x05, 0, "", "10", "abc", std::nullopt},
        {0x05, 0, "", "1000", "4294967.295", -1},
        {0x05, 0, "", "1000", "4294967.296", std::nullopt},  // range-checked before it becomes an integer
        {0x05, 0, "", "1000", "1e300", std::nullopt},
        // percentage of percent100
        {0x05, 0, "4096", "", "50", 2048},
        {0x05, 0, "4096", "", "-50", -2048},
        {0x05, 0, "1000000", "", "2000000", std::nullopt},  // 2e10 does not fit 32 bits
    };
    for (const ParseCase& c : cases) {
        boxes.clear();
        RegisterValueFormat format(&info, Regid(c.id), c.percent100, c.floatdivisor, "1", c.kind);
        int32_t out = 777;
        bool read = format.parse(c.text, out, "P: ", nullptr, nullptr);
        if (c.raw) {
            EXPECT_TRUE(read) << c.text;
            EXPECT_EQ(out, *c.raw) << c.text;
            EXPECT_TRUE(boxes.empty()) << c.text;
        } else {
            EXPECT_FALSE(read) << c.text;
            EXPECT_EQ(out, 777) << c.text;  // nothing to write
            ASSERT_EQ(boxes.size(), 1u) << c.text;
            EXPECT_EQ(boxes[0].message, "P: " + kBadEntry);
            EXPECT_EQ(boxes[0].caption, "Error");
            EXPECT_EQ(boxes[0].style, 0x210);
        }
    }
}

TEST_F(ValueFormat, LimitsRefuseWithTheLimitScaledLikeTheField) {
    RegisterMinMax limits;
    limits.readText("5: -200 : 1000\n");
    limits.readText("5 : -200 1000\n");
    ASSERT_EQ(limits.maximum.count(5), 1u) << "limits file format";
    struct LimitCase {
        const char* floatdivisor;
        const char* decimals;
        const char* text;
        bool accepted;
        int32_t out;
        const char* message;
    } cases[] = {
        {"", "", "1000", true, 1000, ""},
        {"", "", "1001", false, 1001, "Zahl zu gross, max. 1000!"},
        {"", "", "-201", false, -201, "Zahl zu klein, min. -200!"},
        {"10", "1", "150.0", false, 1500, "Zahl zu gross, max. 100.0!"},
        {"10", "0", "150", false, 1500, "Zahl zu gross, max. 100!"},
        {"10", "1", "-20.1", false, -201, "Zahl zu klein, min. -20.0!"},
        {"10", "1", "100.0", true, 1000, ""},
    };
    for (const LimitCase& c : cases) {
        boxes.clear();
        RegisterValueFormat format(&info, Regid(0x05), "", c.floatdivisor, c.decimals, 0);
        int32_t out = 0;
        EXPECT_EQ(format.parse(c.text, out, "", &limits, nullptr), c.accepted) << c.text;
        EXPECT_EQ(out, c.out) << c.text;  // the value read stays after a limit error
        if (c.accepted) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u) << c.text;
            EXPECT_EQ(boxes[0].message, c.message);
            EXPECT_EQ(boxes[0].style, 0x210);
        }
    }
}

TEST_F(ValueFormat, UnitsEntryConvertsWithoutLimits) {
    RegisterMinMax limits;
    limits.maximum[5] = 10;
    RegisterValueFormat field(&info, Regid(0x05), "", "", "", 0);
    MorvexSettingsUnits rpm = units("units=rpm2 text=rpm fromRaw=x/2 toRaw=x*2 system=-1");
    int32_t out = 0;
    EXPECT_TRUE(field.parse("2,25", out, "", &limits, &rpm));
    EXPECT_EQ(out, 5);  // 4.5 rounded half away from zero; the limit does not apply
    EXPECT_FALSE(field.parse("3000000000", out, "", &limits, &rpm));  // 6e9 refused, not cut
    EXPECT_FALSE(field.parse("x", out, "", &limits, &rpm));
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].message, kBadEntry);
    EXPECT_EQ(out, 5);

    MorvexSettingsUnits scaled = units("units=v2 text=V decimals=3 system=-1 divisor=1000");
    EXPECT_TRUE(field.parse("1.5", out, "", &limits, &scaled));
    EXPECT_EQ(out, 1500);
}

TEST_F(ValueFormat, HoldersTakeNumbersVariablesAndExpressions) {
    ImmmediateOrVariableInt number;
    EXPECT_FALSE(number.init(" \t"));
    EXPECT_TRUE(number.init(" 0x10 "));
    EXPECT_EQ(number.get(), 16);
    EXPECT_TRUE(number.init("TRUE"));
    EXPECT_EQ(number.get(), 1);
    EXPECT_TRUE(number.init("-7"));
    EXPECT_EQ(number.get(), -7);

    ExpressionItemList& list = getGlobalExpressionItemList();
    ImmmediateOrVariableInt variable;
    EXPECT_TRUE(variable.init("holderTestSpeedMax"));
    int32_t created = -1;
    ASSERT_NE(list.getNumber("holderTestSpeedMax", created), nullptr);
    EXPECT_EQ(created, 0);
    list.setNumber("holderTestSpeedMax", 40);
    EXPECT_EQ(variable.get(), 40);
    variable.set(12);
    list.getNumber("holderTestSpeedMax", created);
    EXPECT_EQ(created, 12);

    ImmmediateOrVariableInt expression;
    EXPECT_TRUE(expression.init("holderTestSpeedMax*2"));
    EXPECT_NE(expression.expressionIndex(), -1);
    EXPECT_EQ(expression.get(), 24);

    ImmmediateOrVariableDouble fraction;
    EXPECT_TRUE(fraction.init("2,5"));
    EXPECT_DOUBLE_EQ(fraction.get(), 2.5);
}

}  // namespace
