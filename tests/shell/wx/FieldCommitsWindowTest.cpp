// Field commits while the drive is kept busy as an EEPROM store keeps it (2 s, the drive to
// itself): Enter, a focus loss and a wheel step return at once, the field shows what was
// typed until the read-back comes, the write goes out after the store, in the order asked,
// and the fields of the register follow. A refused entry is told at once; a field whose write
// is pending commits nothing on a focus loss and keeps text typed meanwhile; a window closed
// meanwhile still sends it.

#include "core/TextFunctions.h"
#include "drive/ZolmarPort.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr guitest::Deadline kAfterTheStore{10000};

class FieldCommitsWindowTest : public SimulatedComWindowTest {
protected:
    FieldCommitsWindowTest()
        : SimulatedComWindowTest({"regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x33 is32Bit=1 isSigned=0 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x31), 16, 100);
        drive.define(Regid(0x32), 16, 200);
        drive.define(Regid(0x33), 32, 0x20204241);  // "AB  "
        // Every Enter counts as typed long after the focus came (no 0.25 s focus rule here).
        EditableRegisterField::setClock([this] { return clock_ += 1.0; });
        describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28",
                  "GUIitem=editWrite regid=0x32 pos=150,80 size=80,28",
                  "GUIitem=editWrite regid=0x33 format=ASCII pos=150,120 size=80,28",
                  "GUIitem=editRead regid=0x31 pos=150,160 size=80,28"});
        open();
        ASSERT_NO_FATAL_FAILURE(connect());
        first = control<EditableRegisterField>(0);
        second = control<EditableRegisterField>(1);
        characters = control<EditableRegisterField>(2);
        follower = control<ReadOnlyText>(3);
        ASSERT_TRUE(first && second && characters && follower);
        ASSERT_TRUE(guitest::waitUntil([&] {
            return first->controlText() == "100" && second->controlText() == "200" &&
                   characters->controlText() == "AB  " && follower->shownText() == "100";
        })) << first->controlText() << " " << second->controlText() << " " << characters->controlText();
    }
    void TearDown() override {
        SimulatedComWindowTest::TearDown();
        EditableRegisterField::setClock(nullptr);
    }
    MorvexSettingsGUIPage* page() { return dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page); }
    template <typename Control>
    Control* control(size_t element) {
        MorvexSettingsGUIPage* described = page();
        return described == nullptr
                   ? nullptr
                   : dynamic_cast<Control*>(described->page().description.elements.at(element)->widget.value);
    }
    // Gives the field the focus as a click does, and waits until it has it.
    void focus(EditableRegisterField* field) {
        guitest::clickOn(field);
        ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == field; }));
    }
    // The user types `text` into the focused field (replacing what it shows) and presses Enter.
    void enter(EditableRegisterField* field, const std::string& text) {
        field->ChangeValue(wxString::FromUTF8(text));
        guitest::pressKey(WXK_RETURN);
    }
    // One wheel notch up over the page, with the field selected.
    void wheelUp() {
        wxMouseEvent wheel(wxEVT_MOUSEWHEEL);
        wheel.m_wheelRotation = 120;
        wheel.m_wheelDelta = 120;
        wheel.SetEventObject(page());
        page()->GetEventHandler()->ProcessEvent(wheel);
    }
    // The writes to registers 0x31 and 0x32 in the order they came over the line.
    std::vector<std::string> fieldWrites() {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.size() == 7 && (request.rfind("31", 0) == 0 || request.rfind("32", 0) == 0))
                writes.push_back(request);
        return writes;
    }

    EditableRegisterField* first = nullptr;
    EditableRegisterField* second = nullptr;
    EditableRegisterField* characters = nullptr;
    ReadOnlyText* follower = nullptr;

private:
    double clock_ = 0.0;
};

// Each way a field commits, during a store: the event returns at once with the typed text in
// the field, the drive gets the value after the store, the field shows the read-back and the
// read-only field of the register follows.
TEST_F(FieldCommitsWindowTest, ACommitDuringAStoreReturnsAtOnceAndGoesOutAfterIt) {
    struct Commit {
        std::string name;
        EditableRegisterField* field;
        std::function<void()> act;
        std::string shownMeanwhile;
        Regid regid;
        uint32_t driveValue;
        std::string readBack;
    };
    const std::vector<Commit> commits = {
        {"Enter in a number field", first, [&] { enter(first, "123"); }, "123", Regid(0x31), 123, "123"},
        {"Enter in a character field", characters, [&] { enter(characters, "xy"); }, "xy", Regid(0x33), 0x20207978,
         "xy  "},
        {"a wheel step", first, [&] { wheelUp(); }, "124", Regid(0x31), 124, "124"},
        {"a focus loss", first, [&] {
             first->ChangeValue("77");
             guitest::clickOn(second);
         },
         "77", Regid(0x31), 77, "77"},
    };
    for (const Commit& commit : commits) {
        SCOPED_TRACE(commit.name);
        ASSERT_NO_FATAL_FAILURE(focus(commit.field));
        const uint32_t before = drive.value(commit.regid);
        ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
        commit.act();
        EXPECT_TRUE(driveStillHeld());  // the commit returned without waiting for the store
        EXPECT_TRUE(guitest::waitUntil([&] { return commit.field->editor().writing(); }));
        EXPECT_EQ(commit.field->controlText(), commit.shownMeanwhile);
        EXPECT_EQ(drive.value(commit.regid), before);
        releaseDrive();

        ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(commit.regid) == commit.driveValue; }, kAfterTheStore))
            << std::hex << drive.value(commit.regid);
        EXPECT_TRUE(guitest::waitUntil([&] {
            return !commit.field->editor().writing() && commit.field->controlText() == commit.readBack;
        })) << commit.field->controlText();
        if (commit.regid == Regid(0x31))
            EXPECT_TRUE(guitest::waitUntil([&] { return follower->shownText() == commit.readBack; }))
                << follower->shownText();
    }
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// Quick commits of two fields during one store go out in the order asked; a wheel step on a
// pending write steps the value being written; leaving a field whose write is pending writes
// it no second time.
TEST_F(FieldCommitsWindowTest, QuickCommitsDuringAStoreGoOutInOrderAndOnce) {
    ASSERT_NO_FATAL_FAILURE(focus(first));
    link.clearRequests();
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    enter(first, "11");
    // The focus leaves the first field while its write waits.
    focus(second);
    enter(second, "22");
    focus(first);
    enter(first, "12");
    wheelUp();
    EXPECT_TRUE(driveStillHeld());  // four commits, none waiting for the store
    EXPECT_EQ(first->controlText(), "13");
    saveFramePicture("field-commits-pending.png");
    releaseDrive();

    ASSERT_TRUE(guitest::waitUntil([&] { return fieldWrites().size() >= 4; }, kAfterTheStore)) << fieldWrites().size();
    ASSERT_TRUE(guitest::waitUntil([&] { return !first->editor().writing() && !second->editor().writing(); }));
    EXPECT_EQ(fieldWrites(), (std::vector<std::string>{"31000bX", "320016X", "31000cX", "31000dX"}));
    EXPECT_EQ(drive.value(Regid(0x31)), 13u);
    EXPECT_EQ(first->controlText(), "13");
    EXPECT_EQ(second->controlText(), "22");
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// Typing on while the write waits: the read-back does not overwrite the new text, the other
// fields of the register show what was written, and the new text is still a change to commit.
TEST_F(FieldCommitsWindowTest, TextTypedWhileTheWriteWaitsStays) {
    ASSERT_NO_FATAL_FAILURE(focus(first));
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    enter(first, "40");
    EXPECT_TRUE(driveStillHeld());
    first->ChangeValue("41");
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil([&] { return follower->shownText() == "40"; }, kAfterTheStore))
        << follower->shownText();
    ASSERT_TRUE(guitest::waitUntil([&] { return !first->editor().writing(); }));
    EXPECT_EQ(drive.value(Regid(0x31)), 40u);
    EXPECT_EQ(first->controlText(), "41");
    EXPECT_EQ(first->editor().lastShownText(), "40");
    EXPECT_TRUE(first->editor().commitOnFocusLoss(first->controlText()));
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// An entry the field refuses is told at once, before the store ends; afterwards the field
// shows what the drive holds and has the focus.
TEST_F(FieldCommitsWindowTest, ARefusedEntryIsToldAtOnceAndTheFieldShowsTheDrivesValue) {
    ASSERT_NO_FATAL_FAILURE(focus(first));
    link.clearRequests();
    ASSERT_NO_FATAL_FAILURE(holdDriveUntilReleased());
    enter(first, "abc");
    EXPECT_TRUE(driveStillHeld());
    EXPECT_EQ(shownBoxes().size(), 1u);
    // Elsewhere meanwhile: the failed write gives the focus back.
    guitest::clickOn(second);
    releaseDrive();
    ASSERT_TRUE(guitest::waitUntil([&] { return first->controlText() == "100"; }, kAfterTheStore))
        << first->controlText();
    EXPECT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == first; }));
    EXPECT_EQ(drive.value(Regid(0x31)), 100u);
    EXPECT_TRUE(fieldWrites().empty()) << fieldWrites().front();
}

// The window closed while a field's write waits behind a store: the write still goes out
// and nothing touches the gone field.
TEST_F(FieldCommitsWindowTest, AWindowClosedWhileAWriteWaitsStillSendsIt) {
    ASSERT_NO_FATAL_FAILURE(focus(first));
    ASSERT_NO_FATAL_FAILURE(holdDriveLikeAStore(800));
    enter(first, "55");
    closeWindow();
    EXPECT_EQ(drive.value(Regid(0x31)), 55u);
}

}  // namespace
