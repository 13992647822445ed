/*
 * Checks the CSV export of captured channels by writing real files into a temporary folder and
 * comparing their whole text. The captured values form one flat list that the export splits into
 * rows, one value per column, with an optional time column in front. Decimal mark, separator and
 * extra variant files follow from CsvSettings and the locale's mark, which callers pass in as an
 * argument. The last test also compares each column with the readout text made from the same
 * inputs.
 */
#include "scope/OscilloCsvExport.h"

#include "core/MessageFunction.h"
#include "drive/MorvexSettingsReg.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <clocale>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Shared by all tests of the fixture, so SetUp empties it before each one.
std::vector<std::string> shownMessages;
int32_t recordMessage(const std::string& text, const std::string&, int32_t) {
    shownMessages.push_back(text);
    return kMessageOk;
}

class OscilloCsvExportTest : public ::testing::Test {
protected:
    // With divisor 10 and one decimal, a raw 1234 is written as 123.4 when units are asked for.
    OscilloCsvExportTest() {
        tenths_.floatdivisor = "10";
        tenths_.decimals = "1";
    }
    void SetUp() override {
        shownMessages.clear();
        // The function replaced here is kept and put back in TearDown, so the recorder does not
        // stay installed for tests outside this fixture.
        previous_ = setMessageFunction(recordMessage);
    }
    void TearDown() override { setMessageFunction(previous_); }

    // Three captured channels and ten values: the first in tenths when units are asked for.
    CsvExportData threeChannels(bool withUnits) {
        // The first column points at the fixture's tenths_, so the data returned must not be used
        // after the fixture is gone. The other two columns have empty inputs and come out as whole
        // numbers even with units on.
        CsvExportData data;
        ScopeValueInputs scaled;
        scaled.definition = &tenths_;
        data.columns = {{"N actual", Regid(0x30), scaled}, {"I actual", Regid(0x31), {}}, {"Pos", Regid(0x32), {}}};
        data.values = {1234, -5, 6, 1235, -6, 7, 1236, -7, 8, 99};
        data.withUnits = withUnits;
        data.microsPerDivision = 1000;
        data.xstep = 2.0f;
        return data;
    }

    MorvexSettingsReg tenths_;
    TempDir dir_;
    LogCapture log_;
    MessageFunction previous_ = nullptr;
};

// Ten values over three columns make three full rows. The tenth value, 99, would start a fourth
// row that is not complete, so it is left out.
TEST_F(OscilloCsvExportTest, RowsPerInstantAndTheLeftoverValueIsNotWritten) {
    const std::string path = dir_.file("a.csv");
    ASSERT_TRUE(exportCsvFiles(path, threeChannels(false), CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("a.csv"),
              "N actual;I actual;Pos\n"
              "1234;-5;6\n"
              "1235;-6;7\n"
              "1236;-7;8\n");
}

TEST_F(OscilloCsvExportTest, TimeColumnStepsBySampleInterval) {
    CsvExportData data = threeChannels(true);
    data.timestampTitle = "t [s]";
    ASSERT_TRUE(exportCsvFiles(dir_.file("t.csv"), data, CsvSettings{}, "."));
    // One instant is 2/100 of a 1 ms division: 20 us.
    EXPECT_EQ(dir_.read("t.csv"),
              "t [s];N actual;I actual;Pos\n"
              "0.000000;123.4;-5;6\n"
              "0.000020;123.5;-6;7\n"
              "0.000040;123.6;-7;8\n");
    // The same file is exported a second time, so the header read back also shows that the earlier
    // text was replaced.
    data.microsPerDivision = 0;  // no time base: no time column
    ASSERT_TRUE(exportCsvFiles(dir_.file("t.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("t.csv").substr(0, 9), "N actual;");
}

// The separator is settled for each file on its own. Where the decimal mark is a comma, a comma
// separator becomes a semicolon; in mode "L." with a comma locale the main file therefore changes
// to semicolons, while its point variant keeps commas. In the "l+" rows the comma variant is
// written whichever mark the locale has.
TEST_F(OscilloCsvExportTest, DecimalModesAndVariantFiles) {
    struct Case {
        const char* separator;
        const char* decimal;
        const char* localeMark;
        const char* main;
        const char* pointFile;  // null: emptied (or never there)
        const char* commaFile;
    } cases[] = {
        {",", ".", ".", "t,N actual,I actual,Pos\n0.000000,123.4,-5,6\n", nullptr, nullptr},
        {",", ",", ".", "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n", nullptr, nullptr},
        {";", ".,", ".", "t;N actual;I actual;Pos\n0.000000;123.4;-5;6\n", nullptr,
         "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n"},
        {";", "x", ".", "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n",
         "t;N actual;I actual;Pos\n0.000000;123.4;-5;6\n", nullptr},
        {",", "l", ",", "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n", nullptr, nullptr},
        {",", "L.", ",", "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n", "t,N actual,I actual,Pos\n0.000000,123.4,-5,6\n",
         nullptr},
        {";", "l+", ",", "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n", nullptr,
         "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n"},
        {";", "l+", ".", "t;N actual;I actual;Pos\n0.000000;123.4;-5;6\n", nullptr,
         "t;N actual;I actual;Pos\n0,000000;123,4;-5;6\n"},
    };
    for (const auto& c : cases) {
        // Variant files of an earlier export: each must end up written or emptied.
        dir_.write("m_decimal_point.csv", "old");
        dir_.write("m_decimal_comma.csv", "old");
        CsvExportData data = threeChannels(true);
        // Three values are one instant, so each expected text is a header and a single row at time
        // 0.
        data.values.resize(3);
        data.timestampTitle = "t";
        const CsvSettings settings{c.separator, c.decimal, "t"};
        ASSERT_TRUE(exportCsvFiles(dir_.file("m.csv"), data, settings, c.localeMark)) << c.decimal;
        EXPECT_EQ(dir_.read("m.csv"), c.main) << c.decimal;
        // An unwanted variant must read as empty, not as "old": a stale file beside the new export
        // would pass for part of it.
        EXPECT_EQ(dir_.read("m_decimal_point.csv"), c.pointFile ? c.pointFile : "") << c.decimal;
        EXPECT_EQ(dir_.read("m_decimal_comma.csv"), c.commaFile ? c.commaFile : "") << c.decimal;
    }
}

// The values have no decimals here, but the time column does. With a comma separator 0,000000
// would split into two cells, so the semicolon is needed even for raw integers.
TEST_F(OscilloCsvExportTest, RawIntegersUnderACommaModeKeepTheTimeColumnReadable) {
    CsvExportData data = threeChannels(false);
    data.values.resize(3);
    data.timestampTitle = "t";
    ASSERT_TRUE(exportCsvFiles(dir_.file("r.csv"), data, CsvSettings{",", ",", "t"}, "."));
    EXPECT_EQ(dir_.read("r.csv"), "t;N actual;I actual;Pos\n0,000000;1234;-5;6\n");
}

TEST_F(OscilloCsvExportTest, LocaleModeUnderTheGermanLocale) {
    CsvExportData data = threeChannels(true);
    data.values.resize(3);
    // The German locale must be installed on the machine running this; for an unknown locale the
    // mark falls back to a point and the expected text would not match.
    ASSERT_TRUE(exportCsvFiles(dir_.file("de.csv"), data, CsvSettings{",", "l", ""}, csvLocaleDecimalMark("de_DE.utf8")));
    EXPECT_EQ(dir_.read("de.csv"), "N actual;I actual;Pos\n123,4;-5;6\n");
    // Asking for the mark must not leave the process in that locale, or number formatting
    // elsewhere would start to write commas.
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

// A name holding the separator is put in quotes and its own quotes are doubled: I; "actual"
// becomes "I; ""actual""". The names beside it stay unquoted.
TEST_F(OscilloCsvExportTest, NamesHoldingTheSeparatorAreQuoted) {
    CsvExportData data = threeChannels(false);
    data.values.resize(3);
    data.columns[1].name = "I; \"actual\"";
    ASSERT_TRUE(exportCsvFiles(dir_.file("q.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("q.csv"), "N actual;\"I; \"\"actual\"\"\";Pos\n1234;-5;6\n");
}

// An export without columns still succeeds and empties the file, so no rows of the earlier export
// remain under that name.
TEST_F(OscilloCsvExportTest, NoCapturedChannelsGiveAnEmptyFile) {
    dir_.write("e.csv", "an earlier export");
    ASSERT_TRUE(exportCsvFiles(dir_.file("e.csv"), CsvExportData{}, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("e.csv"), "");
    EXPECT_FALSE(std::ifstream(dir_.file("e_decimal_point.csv")).good());  // emptied only when it exists
}

TEST_F(OscilloCsvExportTest, AFileThatCannotBeCreatedIsReported) {
    // The folder does not exist, so creating the file fails, and the system's reason is expected
    // in brackets after the message. Only the first box is compared.
    const std::string path = dir_.file("no-folder/x.csv");
    EXPECT_FALSE(exportCsvFiles(path, threeChannels(false), CsvSettings{}, "."));
    ASSERT_FALSE(shownMessages.empty());
    EXPECT_EQ(shownMessages[0], "Unable to open file '" + path + "' for writing! (No such file or directory)");
}

TEST(OscilloCsvLocale, MarkComesFromTheUsersLocaleWhileNumbersStayC) {
    EXPECT_EQ(csvLocaleDecimalMark("C"), ".");
    EXPECT_EQ(csvLocaleDecimalMark("de_DE.utf8"), ",");
    EXPECT_EQ(csvLocaleDecimalMark("no_such_locale"), ".");
    const char* previous = std::getenv("LC_ALL");
    // Copied because setenv may invalidate the pointer that getenv returned; after this line,
    // previous only tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    // LC_ALL outranks the other locale variables, so setting it alone decides the user's locale.
    setenv("LC_ALL", "de_DE.utf8", 1);
    EXPECT_EQ(csvLocaleDecimalMark(), ",");
    // A variable that was absent is removed, not set to an empty text, so later tests find the
    // environment as it was.
    if (previous) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");

    // The suffix goes before the extension, or at the end when there is none. The dot in the
    // folder name a.b must not be taken for the start of an extension.
    EXPECT_EQ(csvVariantPath("/a.b/x.csv", "_decimal_point"), "/a.b/x_decimal_point.csv");
    EXPECT_EQ(csvVariantPath("/a.b/x", "_decimal_comma"), "/a.b/x_decimal_comma");
}

}  // namespace

namespace {

// A channel as the page has it: its source's definition, the units name chosen on its units
// button, and the first value captured; the text the readout shows with Units ticked.
struct UnitsChannel {
    const char* name;
    MorvexSettingsReg definition;
    int32_t unitsIndex;
    int32_t value;
    const char* shown;
};

// Builds a definition from just the texts a case needs. A divisor brings one decimal with it;
// without one, the decimals text stays empty.
MorvexSettingsReg sourceWith(const std::string& units, const std::string& osciunits = "",
                             const std::string& floatdivisor = "") {
    MorvexSettingsReg definition;
    definition.units.setUnits(units);
    definition.osciunits = osciunits;
    definition.floatdivisor = floatdivisor;
    definition.decimals = floatdivisor.empty() ? "" : "1";
    return definition;
}

}  // namespace

// With Units ticked every column carries what the readout of its channel shows: the units
// of a units definition as well as the drive's speed and current scaling and a divisor.
TEST_F(OscilloCsvExportTest, UnitsTickedWriteEachChannelAsItsReadoutShowsIt) {
    // The same raw 3156 shows in two units: 3156 / 5145 gives 0.61 with two decimals, and 3156 /
    // 5.145 gives 613 with none. The channel's units index picks between them.
    const std::vector<MorvexSettingsUnits> table{MorvexSettingsUnits("units=A text=A decimals=2 system=-1 divisor=5145"),
                                                 MorvexSettingsUnits("units=degC text=degC decimals=1 system=-1 divisor=10"),
                                                 MorvexSettingsUnits("units=mA text=mA system=-1 divisor=5.145 decimals=0")};
    const ScopeDriveScaling scaling{3000, 100, 2000};
    const std::vector<UnitsChannel> channels = {
        {"Motor current", sourceWith("A,mA"), 0, 3156, "0.61"},
        {"Motor current mA", sourceWith("A,mA"), 1, 3156, "613"},
        {"Motor temp.", sourceWith("degC"), 0, 368, "36.8"},
        {"N actual", sourceWith("", "speed"), 0, 16384, "1500"},
        {"I actual", sourceWith("", "current"), 0, 1000, "14.14"},
        {"Tenths", sourceWith("", "", "10"), 0, 1234, "123.4"},
        {"Raw", sourceWith(""), 0, -7, "-7"},
    };
    CsvExportData data;
    std::string header, raw, shown;
    for (const UnitsChannel& c : channels) {
        const Regid regid(0x40 + int32_t(data.columns.size()));
        // Takes the addresses of c.definition and table. Both live until the end of the test, past
        // both exports; a loop over copies of the channels would leave the address dangling.
        data.columns.push_back(
            {c.name, regid, channelValueInputs(&c.definition, regid, c.unitsIndex, -1, nullptr, scaling, &table)});
        data.values.push_back(c.value);
        // The readout's own text of the channel, from the same inputs.
        EXPECT_EQ(valueText(regid, c.value, true, false, data.columns.back().inputs), c.shown) << c.name;
        // The column has already been added, so the sizes are equal at the last channel, which
        // ends the line instead of adding a separator.
        const std::string separator = data.columns.size() < channels.size() ? ";" : "\n";
        header += c.name + separator;
        raw += std::to_string(c.value) + separator;
        shown += c.shown + separator;
    }
    data.withUnits = true;
    ASSERT_TRUE(exportCsvFiles(dir_.file("units.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("units.csv"), header + shown);
    // The columns keep their units inputs, so this run shows that the flag alone decides between
    // scaled and raw text.
    data.withUnits = false;  // unticked: every column raw
    ASSERT_TRUE(exportCsvFiles(dir_.file("raw.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("raw.csv"), header + raw);
}
