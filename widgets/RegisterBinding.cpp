/*
 * Stamps readings and checks them before display; registers are compared by position, so the same
 * ones in another order count as changed.
 */
#include "widgets/RegisterBinding.h"

ReadingStamp ReadingStamp::start(const RegidList& regids, const RegisterWriteGenerations& writes) {
    return {regids, StampedReading::start(writes)};
}

bool readingStillCurrent(const ReadingStamp& stamp, const RegidList& shown) {
    if (stamp.regids.size() != shown.size()) return false;
    for (size_t i = 0; i < shown.size(); ++i)
        if (!(stamp.regids.at(i) == shown.at(i))) return false;
    return stamp.since.current(stamp.regids);
}
