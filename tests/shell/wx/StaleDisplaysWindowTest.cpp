// No display goes back to an old value: against a drive that answers late, the refresh
// cycles read a register while the user writes it, and a reading taken before a write lands
// after it. The main window drops such readings: fields on the register never show a value
// older than one they showed, a check box clicked twenty times from 0 leaves the drive at 0,
// and the Test box's "O" is followed by every field of its register. A machine's register-set
// transfers leave the window thread alone.

#include "core/TextFunctions.h"
#include "drive/WrapSemaphore.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/DriveStatusBar.h"
#include "scripting/StateMachineManager.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/checkbox.h>
#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr guitest::Deadline kLoadedMachineWait{30000};

// The whole number a field shows, or none ("", "0x31").
std::optional<long> shownWhole(const std::string& text) {
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || end == text.c_str() || *end != '\0') return std::nullopt;
    return value;
}

// What each sampled display showed, and every time one went back below what it showed before.
class Backsteps {
public:
    void sample(const std::string& name, const std::string& text) {
        const std::optional<long> value = shownWhole(text);
        if (!value) return;
        auto [it, first] = highest_.emplace(name, *value);
        if (*value < it->second) found_.push_back(name + " " + std::to_string(it->second) + " -> " + text);
        if (*value > it->second) it->second = *value;
    }
    const std::vector<std::string>& found() const { return found_; }

private:
    std::map<std::string, long> highest_;
    std::vector<std::string> found_;
};

class StaleDisplaysWindowTest : public SimulatedComWindowTest {
protected:
    StaleDisplaysWindowTest()
        : SimulatedComWindowTest({"regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x31), 16, 2000);
        drive.define(Regid(0x32), 16, 0);
        // The drive answers late, far inside the read time-out: the cycles' reads overlap the
        // user's writes.
        savedReadTimeout_ = getMorvexSettings().comReadTimeout;
        getMorvexSettings().comReadTimeout = 2000;
        // Every Enter counts as typed long after the focus came (no 0.25 s focus rule here).
        EditableRegisterField::setClock([this] { return clock_ += 1.0; });
    }
    void TearDown() override {
        SimulatedComWindowTest::TearDown();
        link.setAnswerDelayMs(0);
        getMorvexSettings().comReadTimeout = savedReadTimeout_;
        EditableRegisterField::setClock(nullptr);
    }
    template <typename Control>
    Control* control(size_t element) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page);
        return page == nullptr ? nullptr
                               : dynamic_cast<Control*>(page->page().description.elements.at(element)->widget.value);
    }
    // The values written to a register, in the order they came over the line.
    std::vector<std::string> writesTo(const std::string& prefix) {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.rfind(prefix, 0) == 0) writes.push_back(request);
        return writes;
    }

private:
    int32_t savedReadTimeout_ = 0;
    double clock_ = 0.0;
};

// Thirty quick edits of a field, with a field the cycle refreshes and a read-only field on the
// same register: every write arrives in order, and neither other field ever shows a value
// older than one it already showed.
TEST_F(StaleDisplaysWindowTest, FieldsOfAnEditedRegisterNeverGoBack) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,40 size=80,28",
              "GUIitem=editWriteRead regid=0x31 pos=150,80 size=80,28",
              "GUIitem=editRead regid=0x31 pos=150,120 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* edited = control<EditableRegisterField>(0);
    auto* refreshed = control<EditableRegisterField>(1);
    auto* readOnly = control<ReadOnlyText>(2);
    ASSERT_TRUE(edited && refreshed && readOnly);
    ASSERT_TRUE(guitest::waitUntil([&] { return refreshed->controlText() == "2000" && readOnly->shownText() == "2000"; }))
        << refreshed->controlText() << " " << readOnly->shownText();
    link.setAnswerDelayMs(30);
    link.clearRequests();

    Backsteps backsteps;
    auto sampled = [&](const std::function<bool()>& condition) {
        return [&, condition] {
            backsteps.sample("editWriteRead", refreshed->controlText());
            backsteps.sample("editRead", readOnly->shownText());
            return condition();
        };
    };
    guitest::clickOn(edited);
    auto readsOfTheRegister = [&] {
        const std::vector<std::string> requests = link.requests();
        return size_t(std::count(requests.begin(), requests.end(), std::string("3d0031X")));
    };
    std::vector<std::string> typed;
    for (int32_t value = 2001; value <= 2030; ++value) {
        // Each edit comes while the read-only cycle reads the register: nothing else reads
        // it between two edits, so the next read on the line is the cycle's, whose answer
        // comes after the edit's write.
        const size_t before = readsOfTheRegister();
        ASSERT_TRUE(guitest::waitUntil(sampled([&] { return readsOfTheRegister() > before; }), kLoadedMachineWait))
            << value;
        const size_t cycleRead = readsOfTheRegister();
        edited->ChangeValue(std::to_string(value));
        guitest::pressKey(WXK_RETURN);
        typed.push_back(stringPrintf("31%04x", unsigned(value)) + "X");
        // The edit is done once its read-back and the other field's notice read went out.
        ASSERT_TRUE(guitest::waitUntil(sampled([&] {
                                           return drive.value(Regid(0x31)) == uint32_t(value) &&
                                                  readsOfTheRegister() >= cycleRead + 2 &&
                                                  edited->controlText() == std::to_string(value);
                                       }),
                                       kLoadedMachineWait))
            << value;
    }
    // Two more read-only cycles (500 ms each) after the last write: what they read is the last value.
    const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1200);
    EXPECT_TRUE(guitest::waitUntil(sampled([&] {
                                       return std::chrono::steady_clock::now() > settled &&
                                              refreshed->controlText() == "2030" &&
                                              readOnly->shownText() == "2030";
                                   }),
                                   kLoadedMachineWait))
        << refreshed->controlText() << " " << readOnly->shownText();
    EXPECT_EQ(writesTo("31"), typed);
    EXPECT_EQ(backsteps.found(), std::vector<std::string>{});
    EXPECT_EQ(edited->controlText(), "2030");
    saveFramePicture("stale-displays-fields.png");
}

// Twenty quick clicks on a check box from 0: each click writes the other state, so the drive
// ends at 0, as it began; a refresh reading from before a click never shows the old state for
// the next click to write again.
TEST_F(StaleDisplaysWindowTest, TwentyCheckBoxClicksFromZeroEndAtZero) {
    describe({"GUI=Drive", "GUIitem=checkBox label=Run regid=0x32 pos=150,40 size=80,20",
              "GUIitem=editRead regid=0x32 pos=150,80 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* checkBox = control<ButtonWidget>(0);
    ASSERT_TRUE(checkBox != nullptr && checkBox->checkBoxPart() != nullptr);
    link.setAnswerDelayMs(100);
    link.clearRequests();
    std::vector<std::string> alternating;
    for (int click = 0; click < 20; ++click) {
        guitest::clickOn(checkBox->checkBoxPart());
        alternating.push_back(click % 2 == 0 ? "320001X" : "320000X");
    }
    ASSERT_TRUE(guitest::waitUntil([&] { return writesTo("32").size() >= 20; }, kLoadedMachineWait))
        << writesTo("32").size();
    EXPECT_EQ(writesTo("32"), alternating);
    EXPECT_EQ(drive.value(Regid(0x32)), 0u);
    EXPECT_FALSE(checkBox->checkBoxPart()->GetValue());
}

// A machine's register-set transfers run on the drive worker: while the machine reads the
// drive's registers into a set and writes them back, the window thread never holds the
// drive-access lock.
TEST_F(StaleDisplaysWindowTest, AMachinesRegisterTransferLeavesTheWindowThreadAlone) {
    dir.write("sets.sm",
              "state init\n"
              "  r = registers.fromDrive\n"
              "  r.toDrive\n"
              "  done = 1\n"
              "end state\n");
    // The set holds every register the drive has: the built-in table gives their widths (a
    // 16-bit read of a 32-bit register fails on the word behind its reply).
    getMorvexSettings().useRegidTable = true;
    describe({"GUI=Drive", "GUIitem=editRead regid=0x31 pos=150,40 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    link.setAnswerDelayMs(2);
    const uint32_t windowThread = WrapSemaphore::currentThreadId();
    WrapSemaphoreRegistry& lock = frame->port().driveLock();
    std::atomic<bool> watching{true}, heldByWindow{false};
    std::thread watch([&] {
        while (watching)
            if (lock.status().owner == windowThread) heldByWindow = true;
    });
    ASSERT_TRUE(frame->runMenuAction("add sets " + dir.file("sets.sm"), true));
    StateMachineManager* machine = frame->machines().at(0);
    ASSERT_NE(machine, nullptr);
    double done = 0;
    EXPECT_TRUE(guitest::waitUntil(
        [&] {
            frame->runMenuAction("tick sets 100", true);
            machine->script().variables().getDouble("done", done);
            return done == 1.0;
        },
        kLoadedMachineWait))
        << machine->script().errorText();
    watching = false;
    watch.join();
    EXPECT_EQ(machine->script().errorText(), "");
    EXPECT_FALSE(heldByWindow) << "the window thread held the drive for the machine's transfer";
    EXPECT_FALSE(writesTo("31").empty()) << "the set was written back";
}

// The example window: the Test box's "O" stops the belt, and the Conveyor page's set point
// shows the 0 written, without waiting for anything else to read it.
class TestBoxFollowWindowTest : public SimulatedDriveWindowTest {};

TEST_F(TestBoxFollowWindowTest, TheSetPointFieldFollowsTheTestBoxStop) {
    constexpr size_t kConveyor = 9;
    auto* page = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(kConveyor));
    ASSERT_NE(page, nullptr);
    EditableRegisterField* setPoint = nullptr;
    for (const auto& element : page->page().description.elements)
        if (element->regids.at(0).code32() == Regid(0x31).code32())
            if (auto* field = dynamic_cast<EditableRegisterField*>(element->widget.value)) setPoint = field;
    ASSERT_NE(setPoint, nullptr);
    auto* bar = dynamic_cast<DriveStatusBar*>(frame->driveStatusBar());
    ASSERT_NE(bar, nullptr);
    ASSERT_NO_FATAL_FAILURE(connect());
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint->controlText() == "600.0"; }, kLoadedMachineWait))
        << setPoint->controlText();
    ASSERT_NE(bar->selectedTestType(), nullptr);
    ASSERT_EQ(bar->selectedTestType()->type.regid, Regid(0x31));
    guitest::clickOn(bar->testButton('O'));
    ASSERT_TRUE(guitest::waitUntil([&] { return driveValue(0x31) == 0; })) << driveValue(0x31);
    // Within one read-only cycle (500 ms) and far less than the ten seconds and more it took.
    EXPECT_TRUE(guitest::waitUntil([&] { return setPoint->controlText() == "0.0"; }, guitest::Deadline(3000)))
        << setPoint->controlText();
    saveFramePicture("stale-displays-test-box.png");
}

}  // namespace
