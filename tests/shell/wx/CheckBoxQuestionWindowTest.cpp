// A check box whose click asks a question, in the whole window against the simulated drive:
// the question is the toolkit's own message box, answered through its buttons, and the
// window's refresh goes on inside the box's loop meanwhile (it used to put the drive's state
// back into the box, and Yes then wrote the old state). Also a button of size 0 by 0, which is
// killed: none of its parts shows, and it never reads or writes its register.

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "settings/MorvexSettings.h"
#include "settings/SettingsUiTexts.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/RecordedMessageBoxes.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/ModalBoxes.h"

#include <wx/checkbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr guitest::Deadline kRefreshWait{10000};

// GTK's message box runs a loop of its own, which no window of the toolkit stands for: it is
// answered as its button is clicked, through the entry points by name from the process.
class ToolkitBoxButtons {
public:
    static constexpr int kYes = -8, kNo = -9;  // GTK's response ids

    // Clicks the button of `response` in the open modal box; false when there is none.
    bool click(int response) const {
        if (!found()) return false;
        bool clicked = false;
        GList* list = toplevels_();
        for (GList* item = list; item != nullptr && !clicked; item = item->next) {
            if (modal_(item->data) == 0 || visible_(item->data) == 0 || isA_(item->data, dialogType_()) == 0) continue;
            if (void* button = buttonFor_(item->data, response)) {
                buttonClicked_(button);
                clicked = true;
            }
        }
        freeList_(list);
        return clicked;
    }

private:
    struct GList {
        void* data;
        GList* next;
        GList* prev;
    };
    template <typename Function>
    static Function lookUp(const char* name) {
        return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
    }
    bool found() const {
        return toplevels_ && freeList_ && modal_ && visible_ && isA_ && dialogType_ && buttonFor_ && buttonClicked_;
    }
    GList* (*toplevels_)() = lookUp<GList* (*)()>("gtk_window_list_toplevels");
    void (*freeList_)(GList*) = lookUp<void (*)(GList*)>("g_list_free");
    int (*modal_)(void*) = lookUp<int (*)(void*)>("gtk_window_get_modal");
    int (*visible_)(void*) = lookUp<int (*)(void*)>("gtk_widget_get_visible");
    int (*isA_)(void*, unsigned long) = lookUp<int (*)(void*, unsigned long)>("g_type_check_instance_is_a");
    unsigned long (*dialogType_)() = lookUp<unsigned long (*)()>("gtk_dialog_get_type");
    void* (*buttonFor_)(void*, int) = lookUp<void* (*)(void*, int)>("gtk_dialog_get_widget_for_response");
    void (*buttonClicked_)(void*) = lookUp<void (*)(void*)>("gtk_button_clicked");
};

// Questions are asked through the toolkit's own box, as the user sees them; any other box (a
// write that failed) is recorded and answered OK as in every window test, so that no box
// nobody answers holds the test.
int32_t questionsInTheToolkitsBox(const std::string& message, const std::string& caption, int32_t style) {
    if ((style & kMessageYes) != 0) return standardMessageBox(message, caption, style);
    return recordMessageBox(message, caption, style);
}

// Runs inside the question's loop, as the user's own clicks would: once a box is open, the
// witness register takes two new values, each shown by its field before the next, so that at
// least one whole refresh cycle (its reads and its window half) ran while the box stood. Then
// `look` sees the window and the box is answered by its button.
class AnswerAfterARefresh : public wxTimer {
public:
    AnswerAfterARefresh(std::function<void(int32_t)> setWitness, wxTextCtrl* witness, std::function<void()> look,
                        int response)
        : setWitness_(std::move(setWitness)), witness_(witness), look_(std::move(look)), response_(response) {
        Start(20);
    }
    void Notify() override {
        if (gaveUp || openModalBoxes() == 0) return;
        if (answered) {
            // A second question after the answer: ended, and the test fails.
            secondBox = true;
            closeModalBoxesThen([] {});
            return;
        }
        const auto now = std::chrono::steady_clock::now();
        if (!openedAt_) openedAt_ = now;
        if (now - *openedAt_ > kRefreshWait) {
            // A box left open would hold the test for ever: it is ended, and the test fails.
            gaveUp = true;
            closeModalBoxesThen([] {});
            return;
        }
        if (step_ == 0 || (step_ == 1 && witness_->GetValue() == kFirst)) {
            setWitness_(step_ == 0 ? 111 : 222);
            ++step_;
        } else if (step_ == 2 && witness_->GetValue() == kSecond) {
            look_();
            answered = buttons_.click(response_);
        }
    }
    bool answered = false, gaveUp = false, secondBox = false;

private:
    static inline const wxString kFirst = "111", kSecond = "222";
    std::function<void(int32_t)> setWitness_;
    wxTextCtrl* witness_;
    std::function<void()> look_;
    int response_;
    int step_ = 0;
    std::optional<std::chrono::steady_clock::time_point> openedAt_;
    ToolkitBoxButtons buttons_;
};

class CheckBoxQuestionWindowTest : public SimulatedComWindowTest {
protected:
    CheckBoxQuestionWindowTest()
        : SimulatedComWindowTest({"regid=0x5a is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x5b is32Bit=1 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x5c is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0x5d is32Bit=0 isSigned=0 type=RW firmware=0-4095",
                                  "regid=0xc8 is32Bit=0 isSigned=0 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        drive.define(Regid(0x5a), 32, 9);
        drive.define(Regid(0x5b), 32, 0x5A5B5A5A);
        drive.define(Regid(0x5c), 16, 1);
        drive.define(Regid(0x5d), 16, 0);
        drive.define(Regid(0xc8), 16, 0);
        // Questions of level 4 are asked (the level digit counts below "popupLevel=" only).
        useSettingsForUiTexts(getMorvexSettings());
        savedPopupLevel_ = getMorvexSettings().popupLevel;
        getMorvexSettings().popupLevel = 3;
    }
    void TearDown() override {
        getMorvexSettings().popupLevel = savedPopupLevel_;
        SimulatedComWindowTest::TearDown();
    }

    MorvexSettingsGUIPage* page() { return dynamic_cast<MorvexSettingsGUIPage*>(frame->pageRecords().at(0).page); }
    wxWindow* widgetOf(size_t element) { return page()->page().description.elements.at(element)->widget.value; }
    std::vector<std::string> writesTo(const std::string& prefix) {
        std::vector<std::string> writes;
        for (const std::string& request : link.requests())
            if (request.rfind(prefix, 0) == 0) writes.push_back(request);
        return writes;
    }
    std::vector<std::string> requestsNaming(const std::string& id) {
        std::vector<std::string> named;
        for (const std::string& request : link.requests())
            if (request.rfind(id, 0) == 0 || request.rfind("3d00" + id, 0) == 0) named.push_back(request);
        return named;
    }

private:
    int32_t savedPopupLevel_ = 5;
};

// Every control with a check box part (a box on a bit, a box on the whole register, a button
// with "clickable" and no picture), from both states: Yes writes the state clicked, and the
// box shows it all the while the question is open, though the refresh read the drive's old
// state meanwhile; No writes nothing and the box shows the drive's state again.
TEST_F(CheckBoxQuestionWindowTest, YesWritesTheStateClickedThoughTheRefreshRanDuringTheQuestion) {
    describe({"GUI=Drive",
              "GUIitem=checkBox label=CBq regid=0x5a bit=3 bits=1 popup=\"4:question:Really?\" pos=20,20 size=140,24",
              "GUIitem=checkBox label=CBw regid=0x5b bits=0 popup=\"4:question:Really?\" pos=20,60 size=140,24",
              "GUIitem=button label=CBc regid=0x5c bit=0 bits=1 clickable=1 popup=\"4:question:Really?\" pos=20,100 "
              "size=140,24",
              "GUIitem=editRead regid=0x5d pos=220,20 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* witness = dynamic_cast<wxTextCtrl*>(widgetOf(3));
    ASSERT_NE(witness, nullptr);

    struct Case {
        const char* name;
        size_t element;
        int32_t id;
        uint32_t before;
        bool checkedBefore;
        int response;
        std::vector<std::string> written;
        uint32_t after;
    };
    const int yes = ToolkitBoxButtons::kYes, no = ToolkitBoxButtons::kNo;
    const std::vector<Case> cases = {
        {"bit box, checked", 0, 0x5a, 9, true, yes, {"5a00000001X"}, 1},
        {"bit box, unchecked", 0, 0x5a, 1, false, yes, {"5a00000009X"}, 9},
        {"bit box, refused", 0, 0x5a, 9, true, no, {}, 9},
        {"whole-register box, checked", 1, 0x5b, 0x5A5B5A5A, true, yes, {"5b00000000X"}, 0},
        {"whole-register box, unchecked", 1, 0x5b, 0, false, yes, {"5b00000001X"}, 1},
        {"clickable button, checked", 2, 0x5c, 1, true, yes, {"5c0000X"}, 0},
        {"clickable button, unchecked", 2, 0x5c, 0, false, yes, {"5c0001X"}, 1},
    };
    setMessageFunction(&questionsInTheToolkitsBox);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* button = dynamic_cast<ButtonWidget*>(widgetOf(c.element));
        ASSERT_TRUE(button != nullptr && button->checkBoxPart() != nullptr);
        wxCheckBox* box = button->checkBoxPart();
        drive.define(Regid(c.id), c.id == 0x5c ? 16 : 32, c.before);
        drive.define(Regid(0x5d), 16, 0);
        const wxCheckBoxState shownBefore = c.checkedBefore ? wxCHK_CHECKED : wxCHK_UNCHECKED;
        const std::string id = stringPrintf("%02x", c.id);
        ASSERT_TRUE(guitest::waitUntil([&] { return box->Get3StateValue() == shownBefore && witness->GetValue() == "0"; },
                                       kRefreshWait))
            << box->Get3StateValue() << " " << witness->GetValue();
        link.clearRequests();

        const wxCheckBoxState clicked = shownBefore == wxCHK_CHECKED ? wxCHK_UNCHECKED : wxCHK_CHECKED;
        std::optional<wxCheckBoxState> shownWhileAsked;
        AnswerAfterARefresh answer(
            [&](int32_t value) { drive.define(Regid(0x5d), 16, uint32_t(value)); }, witness,
            [&] {
                shownWhileAsked = box->Get3StateValue();
                if (c.element == 0 && c.response == yes)
                    guitest::saveScreenshot(guitest::screenshotFolder() + "/check-box-question-open.png");
            },
            c.response);
        guitest::clickOn(box);
        ASSERT_TRUE(guitest::waitUntil([&] { return answer.answered || answer.gaveUp; }, kRefreshWait));
        ASSERT_FALSE(answer.gaveUp) << "the question's box was never answered";
        // The refresh read the register inside the question's loop.
        EXPECT_FALSE(requestsNaming(id).empty());
        EXPECT_EQ(shownWhileAsked, std::optional<wxCheckBoxState>(clicked));

        EXPECT_TRUE(guitest::waitUntil([&] { return drive.value(Regid(c.id)) == c.after; }, kRefreshWait))
            << std::hex << drive.value(Regid(c.id));
        EXPECT_EQ(writesTo(id), c.written);
        const wxCheckBoxState shownAfter = c.response == yes ? clicked : shownBefore;
        EXPECT_TRUE(guitest::waitUntil([&] { return box->Get3StateValue() == shownAfter; }, kRefreshWait))
            << box->Get3StateValue();
        EXPECT_FALSE(answer.secondBox);
    }
    recordBoxes();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();
}

// A button of size 0 by 0 is killed as it is made: its check box part does not show, not even
// when its "visible" condition holds, and the refresh never reads its register.
TEST_F(CheckBoxQuestionWindowTest, AButtonOfSizeZeroShowsNoPartAndNeverReadsItsRegister) {
    describe({"GUI=Drive", "GUIitem=button label=\"Zero\" regid=0xc8 bit=0 clickable=1 size=0,0",
              "GUIitem=checkBox label=\"Gone\" regid=0xc8 bit=1 size=0,0 visible=\"driveOnline==1\"",
              "GUIitem=editRead regid=0x5d pos=220,20 size=80,28"});
    open();
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* witness = dynamic_cast<wxTextCtrl*>(widgetOf(2));
    ASSERT_NE(witness, nullptr);
    // Two values of the witness shown one after the other: a whole refresh cycle ran online.
    for (uint32_t value : {111u, 222u}) {
        drive.define(Regid(0x5d), 16, value);
        ASSERT_TRUE(guitest::waitUntil([&] { return witness->GetValue() == std::to_string(value); }, kRefreshWait))
            << witness->GetValue();
    }
    for (size_t element : {0u, 1u}) {
        SCOPED_TRACE(element);
        auto* button = dynamic_cast<ButtonWidget*>(widgetOf(element));
        ASSERT_NE(button, nullptr);
        EXPECT_TRUE(button->isKilled());
        EXPECT_FALSE(button->IsShown());
        for (wxWindow* part : {static_cast<wxWindow*>(button->checkBoxPart()),
                               static_cast<wxWindow*>(button->descriptionLabel()), button->getVisibleControl()})
            if (part != nullptr) {
                EXPECT_FALSE(part->IsShown());
            }
    }
    EXPECT_EQ(requestsNaming("c8"), std::vector<std::string>{});
    saveFramePicture("zero-size-button.png");
}

}  // namespace
