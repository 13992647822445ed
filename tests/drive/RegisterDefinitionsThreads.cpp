#include "drive/MorvexSettingsRegList.h"
#include "drive/ParaTab.h"
#include "drive/RegistersInfo.h"
#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace {

// The refresh workers and the user-interface thread ask the same list at once, some at
// firmware versions that make the list build its lookup table while others read it.
TEST(RegisterDefinitionsThreads, ConcurrentQueriesSeeCompleteLookupTables) {
    LogCapture log;
    MorvexSettingsRegList list;
    // Register r is 32 bits wide exactly for the versions of range r % 4.
    for (int32_t id = 1; id < 0x100; ++id) {
        int32_t from = 1 + (id % 4) * 10;
        list.addFromLine("regid=" + std::to_string(id) + " is32Bit=1 firmware=" + std::to_string(from) + "-" +
                             std::to_string(from + 9),
                         {});
        list.addFromLine("regid=" + std::to_string(id) + " is32Bit=0 firmware=1-40", {});
    }
    RegistersInfo::setDefinitionList(&list);
    setParaTab(&builtInParaTab());

    // Version 0 (no drive yet) matches no range: the built-in table answers.
    std::vector<bool> builtIn32(0x100);
    for (int32_t id = 1; id < 0x100; ++id) builtIn32[size_t(id)] = paraTabLookup(Regid(id), false, false)->is32Bit;

    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t, &wrong, &builtIn32] {
            RegistersInfo info;
            for (int round = 0; round < 200; ++round) {
                int32_t version = (round * 7 + t * 13) % 41;
                info.setFirmwareVersion(version, RegistersInfo::kSourceFromDrive);
                for (int32_t id = 1; id < 0x100; ++id) {
                    bool expected = version == 0 ? bool(builtIn32[size_t(id)]) : (version - 1) / 10 == id % 4;
                    if (info.is32Bit(Regid(id)) != expected) ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    RegistersInfo::setDefinitionList(nullptr);
    setParaTab(nullptr);
}

}  // namespace
