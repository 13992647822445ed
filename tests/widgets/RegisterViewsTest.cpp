// The register views: a proven reading becomes the register's value unless a write came since
// its read started or the drive was connected again; a value that stays the same tells nobody;
// the controls that depend on a register are told of each change, have it applied first, and
// count as shown only once every register they depend on has a value.

#include "widgets/RegisterViews.h"

#include "drive/RegisterWriteGenerations.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class RegisterViewsTest : public ::testing::Test {
protected:
    void SetUp() override { registerViews().forgetAll(); }
    void TearDown() override { registerViews().forgetAll(); }

    // A reading of `regid` started now, against the test's own ledger of writes.
    ReadingStamp startRead(const Regid& regid) { return ReadingStamp::start(regidList(regid), writes); }

    RegisterWriteGenerations writes;
};

TEST_F(RegisterViewsTest, AReadingIsTheValueUnlessAWriteOrAReconnectCameSinceItStarted) {
    RegisterViews& views = registerViews();
    const Regid divisor(0x7C);
    EXPECT_FALSE(views.number(divisor));

    const ReadingStamp beforeWrite = startRead(divisor);
    writes.written(divisor);
    EXPECT_FALSE(views.prove(divisor, 1, beforeWrite, views.epoch())) << "the write's notice brings a later value";
    EXPECT_FALSE(views.number(divisor));

    const uint64_t earlier = views.epoch();
    const ReadingStamp beforeReconnect = startRead(divisor);
    views.forgetAll();
    EXPECT_FALSE(views.prove(divisor, 2, beforeReconnect, earlier)) << "another connect, maybe another drive";

    EXPECT_TRUE(views.prove(divisor, 1000, startRead(divisor), views.epoch()));
    EXPECT_EQ(views.number(divisor), 1000);
    // Its halves are shown from the whole register's value.
    EXPECT_EQ(views.number(Regid(0x7C | Regid::kLowHalf)), 1000);
    views.forgetAll();
    EXPECT_FALSE(views.number(divisor));
}

TEST_F(RegisterViewsTest, ADependentControlHasTheValueAppliedAndIsToldOfEachChangeOnly) {
    RegisterViews& views = registerViews();
    std::vector<int32_t> applied;
    int changes = 0;
    {
        RegisterDependencies dependencies;
        dependencies.dependOn(Regid(0xCE), [&](int32_t scale) { applied.push_back(scale); }, [&] { ++changes; });
        dependencies.dependOn(Regid(0x7C), {}, [&] { ++changes; });
        EXPECT_FALSE(dependencies.proven());
        EXPECT_EQ(dependencies.missing().size(), 2u);

        views.prove(Regid(0xCE), 3000, startRead(Regid(0xCE)), views.epoch());
        views.prove(Regid(0xCE), 3000, startRead(Regid(0xCE)), views.epoch());  // the same value again
        EXPECT_EQ(applied, std::vector<int32_t>{3000});
        EXPECT_EQ(changes, 1);
        EXPECT_FALSE(dependencies.proven()) << "0x7C has no value yet";

        views.prove(Regid(0x7C), 1000, startRead(Regid(0x7C)), views.epoch());
        EXPECT_TRUE(dependencies.proven());
        views.prove(Regid(0xCE), 6000, startRead(Regid(0xCE)), views.epoch());
        EXPECT_EQ(applied, (std::vector<int32_t>{3000, 6000}));
        EXPECT_EQ(changes, 3);
    }
    // A control that has gone is told nothing.
    views.prove(Regid(0xCE), 1500, startRead(Regid(0xCE)), views.epoch());
    EXPECT_EQ(changes, 3);
}

}  // namespace
