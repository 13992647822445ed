// The Diagnosis page's statistics text without a window: the formatters, the rates that
// appear only once a second has passed, the element block and the machine listing.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "pages/DiagnosticText.h"
#include "scripting/StateMachineManager.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/MachineTestFixture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds a sample set from values in seconds. The arguments come in the order the formatters print
// them: last, min, max, mean. The count goes last because it decides whether the other four are
// shown at all.
RunningStatistic statistic(double last, double min, double max, double mean, int32_t count) {
    RunningStatistic s;
    s.last = last, s.min = min, s.max = max, s.mean = mean, s.count = count;
    return s;
}

// Cuts out the text from the first `from` up to, but not including, the next `to`. If `to` never
// follows, the count passed to substr is huge and is clamped, so the rest of the text comes back.
// A missing `from` yields a marker naming it, which then shows up in the failed comparison.
std::string section(const std::string& text, const std::string& from, const std::string& to) {
    const size_t start = text.find(from);
    if (start == std::string::npos) return "<missing " + from + ">";
    return text.substr(start, text.find(to, start) - start);
}

TEST(DiagnosticText, Formatters) {
    RateCounter counter;
    for (int i = 0; i < 7; ++i) counter.increment();
    EXPECT_EQ(counterText("updateAll=", counter), "updateAll=7 0.00/s");
    // The argument is the seconds since the previous update, not a clock reading: 7 counts over 2
    // s give 3.50. The next update sees only the one new count, and 1 / 0.5 s gives 2.00.
    counter.updateRate(2.0);
    EXPECT_EQ(counterText("  updateTick=", counter), "  updateTick=7 3.50/s");
    counter.increment();
    counter.updateRate(0.5);
    EXPECT_EQ(counter.rate().delta, 1);
    EXPECT_EQ(counterText("x=", counter), "x=8 2.00/s");

    // Seconds become whole microseconds padded to six digits, with the fraction cut off: 0.0000015
    // s is 1.5 us and prints as 000001.
    EXPECT_EQ(timingStatsText("   access:", statistic(0.000123, 0.0000015, 0.25, 0.0021, 3)),
              "   access:000123 000001 250000 002100");
    // No sample: all four are 0 whatever the fields hold.
    EXPECT_EQ(timingStatsText("t:", statistic(1, 1, 1, 1, 0)), "t:000000 000000 000000 000000");

    TimingRecord record;
    record.wait = statistic(0.00001, 0.00001, 0.00002, 0.0000155, 4);
    record.duration = statistic(0.002, 0.001, 0.003, 0.002, 42);
    // The leading figure adds the two means, 2000 us of transfer and 15.5 us of wait, and prints
    // 002015. The n comes from the duration's count (42, not the wait's 4), and the rate 12.9 is
    // cut to 012.
    EXPECT_EQ(accessStatsText("  read16Reg  ", record, 12.9),
              "  read16Reg  002015 us, n=00042 012/s   access:000010 000010 000020 000015"
              "   transfer:002000 001000 003000 002000");
    record.wait.count = 0;  // a mean without samples does not count
    EXPECT_EQ(accessStatsText("a", record, 0).substr(0, 10), "a002000 us");

    // The measured sleeps are passed in seconds and printed in milliseconds with one decimal, so
    // 0.01562 becomes 15.6.
    EXPECT_EQ(timerTestReport(16, {0.0, 0.00104, 0.01562}),
              "Info: Sleep(), supported minimum timer resolution=16 (ms), current timer resolution is unknown\n"
              "  test   0=0.0  1=1.0  2=15.6");
}

// The delta must be taken modulo 2^32. From 2147483600 it is 48 steps to 2^31, and 0x80000010 lies
// 16 further, which makes 64; a plain signed difference would be hugely negative.
TEST(DiagnosticText, CounterRateKeepsThe32BitWrap) {
    CounterRate rate;
    rate.update(2147483600, 1.0);
    rate.update(int32_t(0x80000010u), 1.0);  // the counter wrapped past its top
    EXPECT_EQ(rate.delta, 64);
    EXPECT_DOUBLE_EQ(rate.rate, 64.0);
}

// Really sleeps, so only the parts that don't depend on the machine are checked: the heading up to
// its value, and entries numbered 0 to 20.
TEST(DiagnosticText, TimerTestSleepsTwentyOneTimes) {
    const std::string text = runTimerTest();
    EXPECT_EQ(text.rfind("Info: Sleep(), supported minimum timer resolution=", 0), 0U);
    EXPECT_NE(text.find("  20="), std::string::npos);
    EXPECT_EQ(text.find("  21="), std::string::npos);
}

// Every call of text() goes through the same statistics object, so a call made after a full second
// updates the rates and moves the base for the calls that follow.
class StatisticsText : public MachineTest {
protected:
    std::string text(const MorvexSettingsGUIElement* element = nullptr, StateMachineList* machines = nullptr) {
        return statistics.text("TIMER", {&updateAll, &updateReadOnly, &updateTick}, port, element, machines);
    }
    double now = 100.0;
    // Reads the test's own clock, which moves only when a test adds to `now`. `now` is declared
    // first so that it is already set when this member is constructed.
    DiagnosticStatistics statistics{[this] { return now; }};
    RateCounter updateAll, updateReadOnly, updateTick;
    PortDiagnostics port;
};

// The Info window asks for the text once: the port's totals show what was counted so far at
// once, the rates once a second has passed.
TEST_F(StatisticsText, TotalsShowAtOnceAndRatesAfterASecond) {
    port.writeTotal = 10;
    port.readTotal = 30;
    port.writeBytes = 70;
    port.readBytes = 60;
    port.failedReads = 2;
    port.failedRegid = "0x20";
    port.lastWritten = "be8005X";
    port.statistics.read16.duration = statistic(0.001, 0.001, 0.001, 0.001, 30);
    for (int i = 0; i < 3; ++i) updateTick.increment();

    const std::string first = text();
    // Searching backwards from position 0 can match only at the start, so this is a "begins with"
    // test.
    EXPECT_EQ(first.rfind("TIMER\n\nupdateAll=0 0.00/s  updateReadOnly=0 0.00/s  updateTick=3 0.00/s\n\nCOM: 1st error=", 0), 0U)
        << first;
    EXPECT_EQ(section(first, "  write total", "\n"), "  write total=10    per sec=0    msg=be8005X");
    EXPECT_EQ(section(first, "  read total", "    msg"), "  read total =30    per sec=0");
    // The failed-read values are live.
    EXPECT_EQ(section(first, "  read flush", "\n"),
              "  read flush bytes=0    failed count=2    failed regid=0x20    failed 32bit=false");
    EXPECT_EQ(section(first, "  total bytes", "\n"), "  total bytes=130    per sec=0");

    port.writeTotal = 20;
    port.readTotal = 60;
    port.writeBytes = 140;
    port.readBytes = 120;
    port.statistics.read16.duration = statistic(0.001, 0.001, 0.001, 0.001, 60);
    // Only half a second has passed, so the text still shows 10 although the port has already
    // counted 20.
    now += 0.5;
    EXPECT_EQ(section(text(), "  write total", "\n"), "  write total=10    per sec=0    msg=be8005X");
    now += 1.5;  // two seconds since the stopwatch started
    const std::string later = text();
    EXPECT_EQ(section(later, "updateAll", "\n"), "updateAll=0 0.00/s  updateReadOnly=0 0.00/s  updateTick=3 1.50/s");
    // The first text set the base for the port totals: (20 - 10) / 2 s is 5, not 20 / 2. The tick
    // counter above has no such base, so its 3 counts from before the first text still give 1.50.
    EXPECT_EQ(section(later, "  write total", "\n"), "  write total=20    per sec=5    msg=be8005X");
    EXPECT_EQ(section(later, "  read total", "    msg"), "  read total =60    per sec=15");
    EXPECT_EQ(section(later, "  total bytes", "\n"), "  total bytes=260    per sec=65");
    EXPECT_EQ(section(later, "  read16Reg", "   access"), "  read16Reg  001000 us, n=00060 015/s");
    // Between updates the shown totals stay those of the last update.
    port.writeTotal = 500;
    now += 0.2;
    EXPECT_EQ(section(text(), "  write total", "\n"), "  write total=20    per sec=5    msg=be8005X");
}

TEST_F(StatisticsText, ElementBlockAndMachines) {
    const std::string none = text();
    EXPECT_EQ(section(none, "Item:", "\n\n\nTranslateString"),
              "Item:\n\n\n  condition  \n  expression \n  visible    \n  enable     \n");

    MorvexSettingsGUIElement element;
    element.kind = kKindButton;
    element.label = "Go";
    element.sourceFile = "page.txt";
    element.sourceLine = 12;
    // The element holds only an index into the global expression list, so the expected line below
    // asks that list for the item's text.
    element.visible.index = getGlobalExpressionItemList().addStatementWithSource("1", "test");
    const std::string shown = text(&element);
    const std::string block = section(shown, "Item:", "\n\n\nTranslateString");
    EXPECT_NE(block.find("\n  " + element.sourceLocation(true, true, true, true) + "\n"), std::string::npos) << block;
    EXPECT_NE(block.find("\n  visible    " + getGlobalExpressionItemList().itemText(element.visible.index) + "\n"),
              std::string::npos)
        << block;
    EXPECT_NE(shown.find("\n\nTranslateString: hit="), std::string::npos);

    StateMachineList machines;
    script("pump.sm", "state init\na = a + 1\nend state\n");
    ASSERT_TRUE(machines.runCommand("add pump " + dir.file("pump.sm")));
    ASSERT_TRUE(machines.setDebugValue(0, 1));
    const std::string listed = text(nullptr, &machines);
    const std::string separator = DiagnosticStatistics::kSeparator;
    const std::string expected = "\n\nStateMachines:" + separator + "\n0:pump, uniqueId=" +
                                 std::to_string(machines.at(0)->uniqueId()) + ", debug=stopped\n";
    EXPECT_NE(listed.find(expected), std::string::npos) << listed.substr(listed.find("StateMachines"));
    EXPECT_EQ(listed.substr(listed.size() - separator.size()), separator);
    // The heading is 16 characters long. Without a machine list the text ends right there, with no
    // separator after it.
    EXPECT_EQ(text(nullptr, nullptr).substr(text().size() - 16), "\n\nStateMachines:");
}

}  // namespace
