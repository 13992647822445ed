#pragma once
// The Diagnosis page's statistics text: refresh counters with their rates, the drive port's
// communication figures, the element under the mouse pointer, the translation counters and
// the state machines. The text is built here from plain records, so that it is tested without
// a window or a drive; the page gathers the records (pages/wx/NBpageDiagnose).
//
// Counters are incremented by the refresh threads and read by the user-interface thread, so
// the count is atomic; the rest of a counter (last count, delta, rate) belongs to the thread
// that builds the text.

#include "drive/ZolmarPort.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class MorvexSettingsGUIElement;
class StateMachineList;

// The rate of a counter that someone else counts: delta since the last update, per second.
struct CounterRate {
    int32_t lastCount = 0;
    int32_t delta = 0;
    double rate = 0.0;
    // delta := count - last count (32-bit wrap kept), last count := count, rate := delta / seconds.
    void update(int32_t count, double seconds);
};

class RateCounter {
public:
    void increment() { count_.fetch_add(1, std::memory_order_relaxed); }
    int32_t count() const { return count_.load(std::memory_order_relaxed); }
    void updateRate(double seconds) { rate_.update(count(), seconds); }
    const CounterRate& rate() const { return rate_; }

private:
    std::atomic<int32_t> count_{0};
    CounterRate rate_;
};

// "%s%d %.2f/s": the label, the live count and the last rate.
std::string counterText(const std::string& label, const RateCounter& counter);
// "%s%06ld %06ld %06ld %06ld": last, minimum, maximum and mean in whole microseconds; all 0
// without a sample.
std::string timingStatsText(const std::string& label, const RunningStatistic& statistic);
// "%s%06ld us, n=%05ld %03d/s" with the mean wait plus the mean duration in microseconds (each
// only with samples), the count and the rate, then the wait ("   access:") and the duration
// ("   transfer:") statistics.
std::string accessStatsText(const std::string& label, const TimingRecord& record, double rate);
// The timer test's report: the platform's minimum timer resolution in milliseconds and the
// seconds each sleep of i milliseconds (i = 0, 1, ...) took.
std::string timerTestReport(uint32_t minimumMs, const std::vector<double>& elapsedSeconds);
// Runs the sleeps of 0 to 20 ms and reports them with the monotonic clock's resolution.
std::string runTimerTest();
// What the text shows of the port, read under the port's locks (readPortDiagnostics).
struct PortDiagnostics {
    std::string firstError, firstInfo;
    int32_t lockThreads = 0;
    std::string mutexText;
    std::string lastWritten, lastRead;
    int32_t cacheThreads = 0, cacheHits = 0;
    int32_t flushedBytes = 0, failedReads = 0;
    std::string failedRegid;
    bool failedIs32 = false;
    int32_t writeTotal = 0, readTotal = 0, writeBytes = 0, readBytes = 0;
    PortStatistics statistics;
};
PortDiagnostics readPortDiagnostics(ZolmarPort& port);

// The element block's cached description of one element.
struct ElementDiagnostics {
    const MorvexSettingsGUIElement* element = nullptr;
    std::string location, line;
    int32_t condition = -1, expression = -1, visible = -1, enable = -1;
};

// The process-wide state of the statistics text: the stopwatch of the rate update, the rates of
// the port counters and the cached element. One instance lives for the program
// (diagnosticStatistics()); tests make their own with their own clock.
class DiagnosticStatistics {
public:
    // `clock` gives seconds; none: the program's monotonic clock.
    explicit DiagnosticStatistics(std::function<double()> clock = {});

    struct Counters {
        RateCounter* updateAll = nullptr;
        RateCounter* updateReadOnly = nullptr;
        RateCounter* updateTick = nullptr;
    };
    // The whole text. `port` is read each call (its rates once a second); `machines` may be none.
    std::string text(const std::string& timerText, const Counters& counters, const PortDiagnostics& port,
                     const MorvexSettingsGUIElement* element, StateMachineList* machines);

    static constexpr const char* kSeparator = "\n- - - - - - - - - - - - - - - - - - - -";

private:
    void updateRates(const Counters& counters, const PortDiagnostics& port);
    std::string elementBlock(const MorvexSettingsGUIElement* element);

    std::function<double()> clock_;
    bool started_ = false;
    double lastUpdate_ = 0.0;
    // The totals and rates shown: the counts captured by the last rate update.
    CounterRate writeTotal_, readTotal_, writeBytes_, readBytes_, totalBytes_;
    CounterRate read16_, write16_, read32_, write32_, blockRead_, watchedRead_, watchedWrite_;
    std::string heading_;
    bool elementCached_ = false;
    ElementDiagnostics cached_;
};
DiagnosticStatistics& diagnosticStatistics();
