// The one rule by which a register control's reading reaches its display: shown only when the
// control still shows the registers read and none of them was written or doubted since the
// read started; and the binding's hand-over from a worker to the window thread under it.

#include "widgets/RegisterBinding.h"

#include "widgets/UiHandOff.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace {

RegidList twoRegisters(int32_t first, int32_t second) {
    RegidList list = regidList(Regid(first));
    list.append(Regid(second));
    return list;
}

TEST(RegisterBinding, AReadingIsShownOnlyWhileItIsCurrentForTheRegistersShown) {
    struct Case {
        const char* what;
        RegidList read;
        RegidList shown;     // what the control shows when the reading lands
        Regid writtenAfter;  // regid 0: nothing written after the start
        Regid writtenBefore;
        bool doubtedAfter;
        bool shownOnScreen;
    };
    const Case cases[] = {
        {"nothing happened", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0), Regid(0), false, true},
        {"its register written after the start", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0x20),
         Regid(0), false, false},
        {"its high half written", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0x2020), Regid(0), false,
         false},
        {"another register written", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0x21), Regid(0), false,
         true},
        {"its register written before the start", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0),
         Regid(0x20), false, true},
        {"the control shows another register now", regidList(Regid(0x20)), regidList(Regid(0x21)), Regid(0),
         Regid(0), false, false},
        {"the reading was doubted", regidList(Regid(0x20)), regidList(Regid(0x20)), Regid(0), Regid(0), true, false},
        {"the second of two registers written", twoRegisters(0x20, 0x22), twoRegisters(0x20, 0x22), Regid(0x22),
         Regid(0), false, false},
        {"a field of two now shows one", twoRegisters(0x20, 0x22), regidList(Regid(0x20)), Regid(0), Regid(0), false,
         false},
    };
    for (const Case& c : cases) {
        RegisterWriteGenerations writes;
        if (c.writtenBefore.id() != 0) writes.written(c.writtenBefore);
        const ReadingStamp stamp = ReadingStamp::start(c.read, writes);
        if (c.writtenAfter.id() != 0) writes.written(c.writtenAfter);
        if (c.doubtedAfter) writes.doubted(c.read.at(0));
        bool shown = false;
        EXPECT_EQ(showIfCurrent(stamp, c.shown, [&] { shown = true; }), c.shownOnScreen) << c.what;
        EXPECT_EQ(shown, c.shownOnScreen) << c.what;
        EXPECT_EQ(stamp.doubted(), c.doubtedAfter) << c.what;
    }
}

// A worker reads through a control's binding; what it read lands on the window thread and
// shows unless the register was written between the read and the landing.
TEST(RegisterBinding, AWorkersReadingLandsOnTheWindowThreadUnlessAWriteCameBetween) {
    struct Case {
        const char* what;
        std::optional<int> read;  // none: the read failed
        bool writtenBeforeLanding;
        std::optional<int> shown;
    };
    const Case cases[] = {
        {"a current reading", 7, false, 7},
        {"overtaken by a write", 7, true, std::nullopt},
        {"a failed read", std::nullopt, false, std::nullopt},
    };
    UiWorkQueue queue;
    setUiWorkSink(&queue);
    const Regid regid(0x7A31);
    for (const Case& c : cases) {
        UiHandOff handOff;
        const RegisterBinding binding(handOff, [&] { return regidList(regid); });
        std::optional<int> shown;
        bool answered = false;
        std::thread worker([&] { answered = binding.readAndShow([&] { return c.read; }, [&](int v) { shown = v; }); });
        worker.join();
        EXPECT_EQ(answered, c.read.has_value()) << c.what;
        EXPECT_EQ(shown, std::nullopt) << c.what << ": shown on the worker";
        if (c.writtenBeforeLanding) registerWriteGenerations().written(regid);
        queue.drain();
        EXPECT_EQ(shown, c.shown) << c.what;
    }
    setUiWorkSink(nullptr);
}

}  // namespace
