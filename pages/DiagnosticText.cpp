/*
 * Builds the multi-line diagnostic text about the port, the selected page element, the
 * translations and the state machines. Port data is first copied into a PortDiagnostics, and the
 * text is then made from that copy. DiagnosticStatistics keeps the previous counts between calls
 * and turns them into rates at intervals of at least a second, so its text can be asked for more
 * often than the rates change. The free functions format single counters and timings and hold no
 * state of their own.
 */
#include "pages/DiagnosticText.h"

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "scripting/ScriptVocabulary.h"
#include "scripting/StateMachineManager.h"
#include "settings/MorvexSettingsGUIElement.h"

#include <chrono>
#include <cstring>
#include <thread>
#include <time.h>

namespace {

// The cast cuts off the fraction: 0.25 s gives 250000, and anything below one microsecond gives 0.
long microseconds(double seconds) { return long(seconds * 1000000.0); }

// The steady clock does not jump when the system time is changed. Its starting point is arbitrary,
// so only differences between two readings mean anything.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Stops at the first zero byte or at the buffer's end, so a completely filled buffer without a
// terminator is not read past.
std::string boundedText(const char* text, size_t size) { return std::string(text, strnlen(text, size)); }

}  // namespace

// Subtracting as unsigned keeps the difference right when the counter wraps: from 2147483647 to
// -2147483648 is a delta of 1. With 0 seconds the count is still stored as the new baseline, but
// the rate is 0.
void CounterRate::update(int32_t count, double seconds) {
    delta = int32_t(uint32_t(count) - uint32_t(lastCount));
    lastCount = count;
    rate = seconds > 0.0 ? double(delta) / seconds : 0.0;
}

std::string counterText(const std::string& label, const RateCounter& counter) {
    return stringPrintf("%s%d %.2f/s", label.c_str(), counter.count(), counter.rate().rate);
}

// Without samples the fields print as zeros, in the same width, and the statistic's min, max and
// mean are not looked at.
std::string timingStatsText(const std::string& label, const RunningStatistic& statistic) {
    if (statistic.count <= 0) return stringPrintf("%s%06ld %06ld %06ld %06ld", label.c_str(), 0L, 0L, 0L, 0L);
    return stringPrintf("%s%06ld %06ld %06ld %06ld", label.c_str(), microseconds(statistic.last),
                        microseconds(statistic.min), microseconds(statistic.max), microseconds(statistic.mean));
}

// The leading figure is the mean wait plus the mean transfer, each counted only if it has samples:
// 0.25 s and 0.5 s print as 750000 us. The n beside it counts transfers alone, and the rate loses
// its fraction.
std::string accessStatsText(const std::string& label, const TimingRecord& record, double rate) {
    double mean = 0.0;
    if (record.wait.count > 0) mean += record.wait.mean;
    if (record.duration.count > 0) mean += record.duration.mean;
    return stringPrintf("%s%06ld us, n=%05ld %03d/s", label.c_str(), microseconds(mean), long(record.duration.count),
                        int(rate)) +
           timingStatsText("   access:", record.wait) + timingStatsText("   transfer:", record.duration);
}

// The position in the vector is printed as the requested sleep in milliseconds, so the caller must
// pass the results in order from 0 ms. An element 1 of 0.0015 s prints as "1=1.5".
std::string timerTestReport(uint32_t minimumMs, const std::vector<double>& elapsedSeconds) {
    std::string text = stringPrintf(
        "Info: Sleep(), supported minimum timer resolution=%u (ms), current timer resolution is unknown\n  test ",
        minimumMs);
    for (size_t i = 0; i < elapsedSeconds.size(); ++i)
        text += stringPrintf("  %d=%.1lf", int(i), elapsedSeconds[i] * 1000.0);
    return text;
}

// Blocks the calling thread for at least 210 ms, the sum of the sleeps from 0 to 20 ms.
std::string runTimerTest() {
    std::vector<double> elapsed;
    for (int i = 0; i <= 20; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::milliseconds(i));
        elapsed.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    // The clock's resolution in whole milliseconds, at least 1 (a nanosecond clock has no
    // coarser period to report).
    timespec resolution{};
    uint32_t minimumMs = 1;
    if (clock_getres(CLOCK_MONOTONIC, &resolution) == 0) {
        const double ms = double(resolution.tv_sec) * 1000.0 + double(resolution.tv_nsec) / 1000000.0;
        if (ms > 1.0) minimumMs = uint32_t(ms);
    }
    return timerTestReport(minimumMs, elapsed);
}

PortDiagnostics readPortDiagnostics(ZolmarPort& port) {
    PortDiagnostics out;
    // Nothing here waits for the drive: the texts, the counters and the statistics are the
    // port's copies with small locks of their own, and the lock's registry is read under its
    // guard word alone.
    out.firstError = port.errorText();
    out.firstInfo = port.infoText();
    out.cacheThreads = port.cacheThreads(&out.cacheHits);
    out.lockThreads = port.driveLock().countThread();
    out.mutexText = port.driveLock().debugThread();
    // Taken once, so that the messages and the transport counters below come from one copy and not
    // from several successive reads.
    const MinimumZolmarPortData data = port.transportData();
    // The sizeof bound depends on command and reply being arrays; for a pointer it would be the
    // size of the pointer.
    out.lastWritten = boundedText(data.command, sizeof data.command);
    out.lastRead = boundedText(data.reply, sizeof data.reply);
    out.flushedBytes = data.flushedTotal;
    out.failedReads = data.failedReads;
    out.failedRegid = data.firstFailedRegid.toString();
    out.failedIs32 = data.firstFailedIs32;
    out.writeTotal = data.writesCompleted;
    out.readTotal = data.readsCompleted;
    out.writeBytes = data.bytesWritten;
    // The transport counts reply words; each carries two bytes of the register's value.
    out.readBytes = int32_t(uint32_t(data.wordsRead) * 2U);
    out.statistics = port.statistics();
    return out;
}

// An empty function selects the steady clock. A clock passed in must count in seconds, as the
// one-second limit and the rates are worked out from its differences.
DiagnosticStatistics::DiagnosticStatistics(std::function<double()> clock)
    : clock_(clock ? std::move(clock) : std::function<double()>(monotonicSeconds)) {}

// Calls at 10.0, 10.4 and 11.5 s show the rule: the first sets the baselines, the second changes
// nothing, and the third divides by 1.5 s, so a count that went from 100 to 130 gives 20 per
// second.
void DiagnosticStatistics::updateRates(const Counters& counters, const PortDiagnostics& port) {
    const double now = clock_();
    double seconds = 0.0;
    if (!started_) {
        // The stopwatch starts with the first text: the port's totals show what was counted
        // so far, and every rate shows 0 until a second has passed.
        started_ = true;
    } else {
        seconds = now - lastUpdate_;
        if (seconds < 1.0) return;
    }
    // Set only after the early return. If calls that come too soon moved it as well, frequent
    // calls would keep the interval below one second and the rates would never be renewed.
    lastUpdate_ = now;
    writeTotal_.update(port.writeTotal, seconds);
    readTotal_.update(port.readTotal, seconds);
    writeBytes_.update(port.writeBytes, seconds);
    readBytes_.update(port.readBytes, seconds);
    totalBytes_.update(int32_t(uint32_t(port.writeBytes) + uint32_t(port.readBytes)), seconds);
    const PortStatistics& s = port.statistics;
    read16_.update(s.read16.duration.count, seconds);
    write16_.update(s.write16.duration.count, seconds);
    read32_.update(s.read32.duration.count, seconds);
    write32_.update(s.write32.duration.count, seconds);
    blockRead_.update(s.blockRead.duration.count, seconds);
    watchedRead_.update(s.watchedRead.duration.count, seconds);
    watchedWrite_.update(s.watchedWrite.duration.count, seconds);
    // On the first call there is no interval to divide by, so the callers' counters are left
    // alone. From then on they are updated in step with the port's rates; an absent counter is
    // null.
    if (seconds <= 0.0) return;
    for (RateCounter* counter : {counters.updateAll, counters.updateReadOnly, counters.updateTick})
        if (counter != nullptr) counter->updateRate(seconds);
}

std::string DiagnosticStatistics::elementBlock(const MorvexSettingsGUIElement* element) {
    if (heading_.empty()) heading_ = TranslateString("Item:");
    // The flag is needed beside the pointer comparison because null is a valid element: without it
    // a first call with null would look already cached. The element's source texts and indexes are
    // read again only when the pointer changes.
    if (!elementCached_ || cached_.element != element) {
        elementCached_ = true;
        cached_ = ElementDiagnostics{};
        cached_.element = element;
        if (element != nullptr) {
            cached_.location = "  " + element->sourceLocation(true, true, true, true);
            cached_.line = "  " + element->printLine();
            cached_.condition = element->conditionExpression.index;
            cached_.visible = element->visible.index;
            cached_.enable = element->enable.index;
        }
    }
    ExpressionItemList& global = getGlobalExpressionItemList();
    // A negative index stands for no expression and prints as empty. The item texts are fetched on
    // every call, so they follow the current values although the indexes are cached.
    auto item = [&global](int32_t index) { return index < 0 ? std::string() : global.itemText(index); };
    return heading_ + "\n" + cached_.location + "\n" + cached_.line + "\n" + "  condition  " +
           item(cached_.condition) + "\n" + "  expression " + item(cached_.expression) + "\n" + "  visible    " +
           item(cached_.visible) + "\n" + "  enable     " + item(cached_.enable) + "\n";
}

std::string DiagnosticStatistics::text(const std::string& timerText, const Counters& counters,
                                       const PortDiagnostics& port, const MorvexSettingsGUIElement* element,
                                       StateMachineList* machines) {
    // Has to come first, as the lines below print the stored counts and rates. Between two updates
    // the stored totals stand still, while values taken straight from the port copy, such as the
    // failed reads, are already new.
    updateRates(counters, port);
    std::string out = timerText + "\n\n";
    // Takes the place of a missing counter so that the line keeps its layout; it is never updated
    // here.
    static RateCounter none;
    out += counterText("updateAll=", counters.updateAll ? *counters.updateAll : none);
    out += counterText("  updateReadOnly=", counters.updateReadOnly ? *counters.updateReadOnly : none);
    out += counterText("  updateTick=", counters.updateTick ? *counters.updateTick : none);
    out += "\n\n";

    // Drops the fraction, so 19.9 per second shows as 19 and a rate below one shows as 0.
    auto perSecond = [](const CounterRate& rate) { return stringPrintf("%d", int(rate.rate)); };
    auto whole = [](int32_t value) { return stringPrintf("%d", value); };
    out += "COM: 1st error=" + port.firstError + "  info=" + port.firstInfo + "  threads=" + whole(port.lockThreads) +
           "\n";
    out += "  write total=" + whole(writeTotal_.lastCount) + "    per sec=" + perSecond(writeTotal_) +
           "    msg=" + port.lastWritten + "\n";
    out += "  read total =" + whole(readTotal_.lastCount) + "    per sec=" + perSecond(readTotal_) +
           "    msg=" + port.lastRead + "    cache " +
           stringPrintf("threads=%d hits=%d", port.cacheThreads, port.cacheHits) + "\n";
    out += "  read flush bytes=" + whole(port.flushedBytes) + "    failed count=" + whole(port.failedReads) +
           "    failed regid=" + port.failedRegid + "    failed 32bit=" + (port.failedIs32 ? "true" : "false") + "\n";
    out += "  write bytes=" + whole(writeBytes_.lastCount) + "    per sec=" + perSecond(writeBytes_) + "\n";
    out += "  read bytes =" + whole(readBytes_.lastCount) + "    per sec=" + perSecond(readBytes_) + "\n";
    out += "  total bytes=" + whole(totalBytes_.lastCount) + "    per sec=" + perSecond(totalBytes_) + "\n";
    out += "  access mutex " + port.mutexText + "\n";
    const PortStatistics& s = port.statistics;
    out += accessStatsText("  read16Reg  ", s.read16, read16_.rate) + "\n";
    out += accessStatsText("  write16Reg ", s.write16, write16_.rate) + "\n";
    out += accessStatsText("  read32Reg  ", s.read32, read32_.rate) + "\n";
    out += accessStatsText("  write32Reg ", s.write32, write32_.rate) + "\n";
    out += accessStatsText("  readMulti  ", s.blockRead, blockRead_.rate) + "\n";
    out += accessStatsText("  readStepG  ", s.watchedRead, watchedRead_.rate) + "\n";
    out += accessStatsText("  writeStepG ", s.watchedWrite, watchedWrite_.rate) + "\n\n";

    out += elementBlock(element) + "\n";

    TranslationCounters& translations = translationCounters();
    // The counters are loaded one after the other, so counting that goes on meanwhile can make the
    // total differ from hit plus miss.
    out += stringPrintf("\n\nTranslateString: hit=%d miss=%d total=%d", int32_t(translations.hits.load()),
                        int32_t(translations.misses.load()), int32_t(translations.total.load()));

    out += "\n\nStateMachines:";
    if (machines != nullptr) {
        for (size_t i = 0; i < machines->size(); ++i) {
            StateMachineInfo info;
            // A machine that gives no information is left out but keeps its index, so the printed
            // numbers can have gaps.
            if (!machines->getInfo(int32_t(i), info, true, false)) continue;
            out += std::string(kSeparator) + "\n" + stringPrintf("%d", int(i)) + ":" + info.machineName +
                   ", uniqueId=" + stringPrintf("%d", info.uniqueId) + ", debug=" + ScriptVocabulary::debugControlName(info.debugValue) +
                   "\n" + info.statusReport;
        }
        // Closes the list after the last report, as inside the loop a separator is written only in
        // front of each machine.
        if (machines->size() > 0) out += kSeparator;
    }
    return out;
}

// Created on the first call and shared by its callers, who therefore also share the one-second
// interval, the baselines and the cached element.
DiagnosticStatistics& diagnosticStatistics() {
    static DiagnosticStatistics statistics;
    return statistics;
}
