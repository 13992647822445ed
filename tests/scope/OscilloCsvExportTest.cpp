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

std::vector<std::string> shownMessages;
int32_t recordMessage(const std::string& text, const std::string&, int32_t) {
    shownMessages.push_back(text);
    return kMessageOk;
}

class OscilloCsvExportTest : public ::testing::Test {
protected:
    OscilloCsvExportTest() {
        tenths_.floatdivisor = "10";
        tenths_.decimals = "1";
    }
    void SetUp() override {
        shownMessages.clear();
        previous_ = setMessageFunction(recordMessage);
    }
    void TearDown() override { setMessageFunction(previous_); }

    // Three captured channels and ten values: the first in tenths when units are asked for.
    CsvExportData threeChannels(bool withUnits) {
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
    data.microsPerDivision = 0;  // no time base: no time column
    ASSERT_TRUE(exportCsvFiles(dir_.file("t.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("t.csv").substr(0, 9), "N actual;");
}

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
        data.values.resize(3);
        data.timestampTitle = "t";
        const CsvSettings settings{c.separator, c.decimal, "t"};
        ASSERT_TRUE(exportCsvFiles(dir_.file("m.csv"), data, settings, c.localeMark)) << c.decimal;
        EXPECT_EQ(dir_.read("m.csv"), c.main) << c.decimal;
        EXPECT_EQ(dir_.read("m_decimal_point.csv"), c.pointFile ? c.pointFile : "") << c.decimal;
        EXPECT_EQ(dir_.read("m_decimal_comma.csv"), c.commaFile ? c.commaFile : "") << c.decimal;
    }
}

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
    ASSERT_TRUE(exportCsvFiles(dir_.file("de.csv"), data, CsvSettings{",", "l", ""}, csvLocaleDecimalMark("de_DE.utf8")));
    EXPECT_EQ(dir_.read("de.csv"), "N actual;I actual;Pos\n123,4;-5;6\n");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");
}

TEST_F(OscilloCsvExportTest, NamesHoldingTheSeparatorAreQuoted) {
    CsvExportData data = threeChannels(false);
    data.values.resize(3);
    data.columns[1].name = "I; \"actual\"";
    ASSERT_TRUE(exportCsvFiles(dir_.file("q.csv"), data, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("q.csv"), "N actual;\"I; \"\"actual\"\"\";Pos\n1234;-5;6\n");
}

TEST_F(OscilloCsvExportTest, NoCapturedChannelsGiveAnEmptyFile) {
    dir_.write("e.csv", "an earlier export");
    ASSERT_TRUE(exportCsvFiles(dir_.file("e.csv"), CsvExportData{}, CsvSettings{}, "."));
    EXPECT_EQ(dir_.read("e.csv"), "");
    EXPECT_FALSE(std::ifstream(dir_.file("e_decimal_point.csv")).good());  // emptied only when it exists
}

TEST_F(OscilloCsvExportTest, AFileThatCannotBeCreatedIsReported) {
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
    const std::string saved = previous ? previous : "";
    setenv("LC_ALL", "de_DE.utf8", 1);
    EXPECT_EQ(csvLocaleDecimalMark(), ",");
    if (previous) setenv("LC_ALL", saved.c_str(), 1);
    else unsetenv("LC_ALL");
    EXPECT_STREQ(std::localeconv()->decimal_point, ".");

    EXPECT_EQ(csvVariantPath("/a.b/x.csv", "_decimal_point"), "/a.b/x_decimal_point.csv");
    EXPECT_EQ(csvVariantPath("/a.b/x", "_decimal_comma"), "/a.b/x_decimal_comma");
}

}  // namespace
