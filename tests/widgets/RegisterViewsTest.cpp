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

namespace {

// Fields that show their own registers: each lacks a proven value until it shows one, and again
// after a disconnect. A cycle asks at most its share of them, those whose read is on its way
// not again, and the next cycle goes on with the others, so that every one is asked again
// however many the line keeps unread; the registers named are those asked again and still
// unread. A reading of an earlier connect proves nothing, and a field that goes leaves.
TEST_F(RegisterViewsTest, FieldsWithoutAProvenValueAreAskedAgainInTurnsUntilTheyShowOne) {
    RegisterViews& views = registerViews();
    struct Field {
        Regid regid;
        int asked = 0;
        RegisterViews::Shown shown;
    };
    std::vector<Field> fields(5);
    for (size_t i = 0; i < fields.size(); ++i) {
        Field& field = fields[i];
        field.regid = Regid(int32_t(0x30 + i));
        field.shown = views.showRegisters([&field] { return std::vector<Regid>{field.regid}; },
                                          [&field] { ++field.asked; });
    }
    auto asked = [&] {
        std::vector<int> counts;
        for (const Field& field : fields) counts.push_back(field.asked);
        return counts;
    };
    EXPECT_TRUE(views.unread().empty()) << "nobody was asked again yet";

    views.askUnread(2);
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 0, 0, 0}));
    EXPECT_EQ(views.unread(), (std::vector<Regid>{Regid(0x30), Regid(0x31)}));
    // Reads on their way are not asked twice: the next cycle goes on with the others.
    views.askUnread(2);
    EXPECT_EQ(asked(), (std::vector<int>{1, 1, 1, 1, 0}));

    // 0x30's read gave its value; 0x31's was dropped by the line.
    fields[0].shown.proven(views.epoch());
    fields[0].shown.answered();
    fields[1].shown.answered();
    views.askUnread(2);
    EXPECT_EQ(asked(), (std::vector<int>{1, 2, 1, 1, 1}));
    EXPECT_EQ(views.unread(), (std::vector<Regid>{Regid(0x31), Regid(0x32), Regid(0x33), Regid(0x34)}));

    // A reading taken before a disconnect proves nothing after it; every field is unread again.
    const uint64_t before = views.epoch();
    views.forgetAll();
    for (Field& field : fields) field.shown.proven(before);
    EXPECT_TRUE(views.unread().empty()) << "not asked again since the disconnect";
    views.askUnread(10);
    EXPECT_EQ(asked(), (std::vector<int>{2, 3, 2, 2, 2}));

    // A field that goes is asked no more and named no more.
    fields[4].shown = RegisterViews::Shown();
    for (Field& field : fields) field.shown.answered();
    views.askUnread(10);
    EXPECT_EQ(asked(), (std::vector<int>{3, 4, 3, 3, 2}));
    EXPECT_EQ(views.unread().size(), 4u);
    for (Field& field : fields) field.shown.proven(views.epoch());
    EXPECT_TRUE(views.unread().empty());
}

}  // namespace
