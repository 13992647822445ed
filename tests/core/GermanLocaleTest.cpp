// A user's locale must not change a number the program reads or writes: with the whole
// process in the German locale (decimal comma), as a window toolkit may set it, every
// number path still uses the decimal point. The locale comes from ./scripts/deps.
#include "core/Expression.h"
#include "core/ExpressionItemList.h"
#include "core/KeyValueExtractor.h"
#include "core/LogFile.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace {

class GermanLocaleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
            << "the locale de_DE.UTF-8 is missing: ./scripts/deps generates it";
        // Proof that the locale is in effect: the C library itself now writes a comma.
        char probe[16];
        std::snprintf(probe, sizeof probe, "%.1f", 1.5);
        ASSERT_STREQ(probe, "1,5");
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_F(GermanLocaleTest, FormattedNumbersKeepTheDecimalPoint) {
    EXPECT_EQ(stringPrintf("%.3f %g %e", 1.5, 0.25, 1000.0), "1.500 0.25 1.000000e+03");
    // Asked for by name, the German conventions are used for real.
    EXPECT_EQ(stringPrintf("!LOCALE=de_DE!%.2f", 1.5), "1,50");
    EXPECT_EQ(stringPrintf("!LOCALE=de_DE.UTF-8!%.2f", 1.5), "1,50");
    char text[400];
    formatDouble(text, 2.5, false, '.');
    EXPECT_STREQ(text, "2.5");
}

TEST_F(GermanLocaleTest, ScannedNumbersReadPointAndComma) {
    const std::pair<const char*, double> cases[] = {{"2.5", 2.5}, {"2,5", 2.5}, {"-0.125", -0.125}, {"1e3", 1000}};
    for (const auto& [text, value] : cases) EXPECT_DOUBLE_EQ(scanDouble(text), value) << text;
    KeyValueExtractor extractor;
    double value = 0;
    ASSERT_TRUE(extractor.extractDouble("gain=0.75", "gain=", value));
    EXPECT_DOUBLE_EQ(value, 0.75);
}

TEST_F(GermanLocaleTest, ExpressionsComputeAndPrintWithThePoint) {
    Expression expression;
    ASSERT_TRUE(expression.set("1.5 * 3"));
    EXPECT_DOUBLE_EQ(expression.evaluateDouble(), 4.5);
    EXPECT_EQ(expression.resultText().find(','), std::string::npos) << expression.resultText();

    ExpressionItemList list;
    list.setDouble("ratio", 0.5);
    double ratio = 0;
    list.getDouble("ratio", ratio);
    EXPECT_DOUBLE_EQ(ratio, 0.5);
}

TEST_F(GermanLocaleTest, LogLinesKeepTheDecimalPoint) {
    LogCapture capture;
    logPrintf("INFO  value=%.2f\n", 2.5);
    logTime(1.25, ", mark");
    EXPECT_EQ(capture.text(), "INFO  value=2.50\nINFO  time=1.250000, mark\n");
}

}  // namespace
