// The main window against the simulated drive: writes that no field made (a button's
// "readFromDrive=", a script's register write, the work the window runs on threads of its
// own) make every shown field of the register follow them, on the user-interface thread; the
// shared variables the window publishes and reads back take effect (a page shown only while
// "driveOnline==1", "readAllFromDrive" set by a script).

#include "core/GlobalExpressionLists.h"
#include "scripting/StateMachineShell.h"
#include "settings/MorvexSettings.h"
#include "shell/DriveSession.h"
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/ActionLanguage.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace {

class RegisterNoticeWindowTest : public SimulatedComWindowTest {
protected:
    RegisterNoticeWindowTest()
        : SimulatedComWindowTest({"regid=0x30 is32Bit=0 isSigned=1 type=RO firmware=0-4095",
                                  "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x30), 16, 1500);
        drive.define(Regid(0x31), 16, 1000);
        ActionItem::resetUrlGuard();
    }

    MorvexSettingsGUIPage* page(size_t record) {
        return dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(record).page);
    }
    template <typename Control>
    Control* control(size_t record, size_t element) {
        return dynamic_cast<Control*>(page(record)->page().description.elements.at(element)->widget.value);
    }
    // A described page with one write field of 0x31, connected: the field shows the drive's
    // 1000, read once after connecting and never by the cycle.
    void openOneWriteField(EditableRegisterField*& field) {
        describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28"});
        open();
        ASSERT_NO_FATAL_FAILURE(connect());
        field = control<EditableRegisterField>(0, 0);
        ASSERT_NE(field, nullptr);
        ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "1000"; })) << field->controlText();
    }
    bool inNotebook(const std::string& name) {
        for (size_t i = 0; i < frame->pageRecords().size(); ++i)
            if (frame->pageRecords()[i].name == name) return frame->notebookPositions()[i] >= 0;
        return false;
    }
};

// Two write fields of 0x31 are read once after connecting and never by the cycle: only a
// notice brings a change of the drive into them. A button's "readFromDrive=0x31" and a
// script's write (reported from the script's own thread) each do.
TEST_F(RegisterNoticeWindowTest, AButtonsReadFromDriveAndAScriptWriteMakeEveryFieldOfTheRegisterReadIt) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28",
              "GUIitem=editWrite regid=0x31 pos=150,80 size=80,28",
              "GUIitem=button label=Reread action=\"readFromDrive=0x31\" pos=150,120 size=120,34"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* first = control<EditableRegisterField>(0, 0);
    auto* second = control<EditableRegisterField>(0, 1);
    auto* button = control<ButtonWidget>(0, 2);
    ASSERT_TRUE(first && second && button);
    ASSERT_TRUE(guitest::waitUntil([&] { return second->controlText() == "1000"; })) << second->controlText();

    drive.write(Regid(0x31), 1234, 16);
    guitest::clickOn(button);
    EXPECT_TRUE(guitest::waitUntil([&] { return first->controlText() == "1234" && second->controlText() == "1234"; }))
        << first->controlText() << " " << second->controlText();

    drive.write(Regid(0x31), 777, 16);
    std::thread script([] { stateMachineShell().notifyRegisterWritten(Regid(0x31)); });
    script.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return first->controlText() == "777" && second->controlText() == "777"; }))
        << first->controlText() << " " << second->controlText();
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

class LongWorkNoticeWindowTest;

// Work that the window runs on a thread of its own and that writes 1234 into register 0x31
// without a control of its own to tell the pages.
struct LongWork {
    const char* name;
    std::function<void(LongWorkNoticeWindowTest&)> start;
};
std::ostream& operator<<(std::ostream& out, const LongWork& work) { return out << work.name; }

class LongWorkNoticeWindowTest : public RegisterNoticeWindowTest, public testing::WithParamInterface<LongWork> {
public:
    // The cases of the table below start the work.
    using DriveWindowTest::loadFileAction;
    using DriveWindowTest::runCommandFile;
    using DriveWindowTest::runMachine;
    using DriveWindowTest::runScript;

    // A register set of one record: 0x31 = 1234.
    std::string registerFile() {
        dir.write("set.qrf", "identifier=Drive data V1.0\nregid=\"0x31\" value=1234 size=2\n");
        return dir.file("set.qrf");
    }
};

// A plain write field is read once after connecting, and then only on a notice: it shows
// what the work wrote, within moments. A script's write shows while the script still sleeps
// (the full refresh at its end would come far too late); a register file that a "loadFile="
// action or a command file loads has no full refresh after it.
TEST_P(LongWorkNoticeWindowTest, APlainWriteFieldShowsWhatTheWorkWrote) {
    EditableRegisterField* field = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOneWriteField(field));

    ASSERT_NO_FATAL_FAILURE(GetParam().start(*this));
    ASSERT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(0x31)) == 1234u; })) << drive.value(Regid(0x31));
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "1234"; }, guitest::Deadline(8000)))
        << field->controlText();
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

INSTANTIATE_TEST_SUITE_P(
    Works, LongWorkNoticeWindowTest,
    testing::Values(
        LongWork{"RegisterScript",
                 [](LongWorkNoticeWindowTest& test) {
                     test.runScript("write.qsf", "SETREGISTER 0x31 1234\nSLEEP 60000\n");
                 }},
        LongWork{"RegisterScriptAndOr",
                 [](LongWorkNoticeWindowTest& test) {
                     test.runScript("write.qsf", "ANDREGISTER 0x31 0x0\nORREGISTER 0x31 0x4d2\nSLEEP 60000\n");
                 }},
        LongWork{"LineScript",
                 [](LongWorkNoticeWindowTest& test) { test.runScript("write.qvx", "write 0x31 1234\nsleep 60000\n"); }},
        LongWork{"CommandFile",
                 [](LongWorkNoticeWindowTest& test) { test.runCommandFile("-loadregisters " + test.registerFile() + "\n"); }},
        LongWork{"MachineRegisterSetToDrive",
                 [](LongWorkNoticeWindowTest& test) {
                     test.runMachine("  r = registers.fromFile '" + test.registerFile() + "'\n  r.toDrive\n");
                 }},
        LongWork{"LoadFileAction", [](LongWorkNoticeWindowTest& test) { test.loadFileAction(test.registerFile()); }}),
    [](const testing::TestParamInfo<LongWork>& info) { return std::string(info.param.name); });

// A script writes the register of a field the user is typing into: the other field follows,
// the typed text stays until the user commits it.
TEST_F(RegisterNoticeWindowTest, AFieldBeingTypedIntoKeepsItsTextWhileAScriptWritesItsRegister) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28",
              "GUIitem=editWrite regid=0x31 pos=150,80 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* typed = control<EditableRegisterField>(0, 0);
    auto* other = control<EditableRegisterField>(0, 1);
    ASSERT_TRUE(typed && other);
    ASSERT_TRUE(guitest::waitUntil([&] { return typed->controlText() == "1000" && other->controlText() == "1000"; }));
    typed->ChangeValue("55");
    runScript("write.qsf", "SETREGISTER 0x31 1234\nSLEEP 60000\n");
    ASSERT_TRUE(guitest::waitUntil([&] { return other->controlText() == "1234"; })) << other->controlText();
    EXPECT_EQ(typed->controlText(), "55");
}

// Offline a notice reads nothing: the fields keep what they show.
TEST_F(RegisterNoticeWindowTest, ANoticeWhileOfflineReadsNothing) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28"});
    open();
    auto* field = control<EditableRegisterField>(0, 0);
    ASSERT_NE(field, nullptr);
    const std::string before = field->controlText();
    std::thread script([] { stateMachineShell().notifyRegisterWritten(Regid(0x31)); });
    script.join();
    guitest::pumpEvents();
    EXPECT_EQ(field->controlText(), before);
    EXPECT_TRUE(link.requests().empty());
}

// A page shown only while "driveOnline==1" joins the notebook once the drive is connected and
// leaves it when the drive goes offline.
TEST_F(RegisterNoticeWindowTest, APageConditionedOnDriveOnlineFollowsTheConnection) {
    describe({"GUI=Drive", "GUIitem=editRead regid=0x30 pos=150,40 size=80,28",
              "GUI=Online condition=\"driveOnline==1\"", "GUIitem=editRead regid=0x30 pos=150,40 size=80,28"});
    open();
    EXPECT_TRUE(inNotebook("Drive"));
    EXPECT_FALSE(inNotebook("Online"));
    ASSERT_NO_FATAL_FAILURE(connect());
    EXPECT_TRUE(guitest::waitUntil([&] { return inNotebook("Online"); }, guitest::Deadline(8000)));
    int32_t online = -1;
    getGlobalExpressionItemList().getNumber("driveOnline", online);
    EXPECT_EQ(online, 1);

    ASSERT_TRUE(frame->postMenuCommandId(kMenuOffline));
    EXPECT_TRUE(guitest::waitUntil([&] { return !inNotebook("Online"); }, guitest::Deadline(8000)));
    EXPECT_TRUE(inNotebook("Drive"));
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

// "readAllFromDrive=1" set by a script (on its own thread) is taken by the next cycle's
// user-interface phase: one full refresh (it reads the firmware again, which the cycle never
// does) and the variable reads 0 again.
TEST_F(RegisterNoticeWindowTest, ReadAllFromDriveSetByAScriptRunsOneFullRefresh) {
    EditableRegisterField* field = nullptr;
    ASSERT_NO_FATAL_FAILURE(openOneWriteField(field));
    auto firmwareReads = [&] {
        const std::vector<std::string> requests = link.requests();
        return std::count(requests.begin(), requests.end(), "3d001bX");
    };
    const auto before = firmwareReads();
    drive.write(Regid(0x31), 4321, 16);
    std::thread script([] { getGlobalExpressionItemList().setNumber("readAllFromDrive", 1); });
    script.join();
    EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == "4321"; }, guitest::Deadline(8000)))
        << field->controlText();
    EXPECT_GT(firmwareReads(), before);
    int32_t readAll = -1;
    EXPECT_TRUE(guitest::waitUntil([&] {
        getGlobalExpressionItemList().getNumber("readAllFromDrive", readAll);
        return readAll == 0;
    }));
    EXPECT_TRUE(windowCallsOnItsThread()) << log.text();
}

}  // namespace
