// The Logic page against the simulated drive on a pseudo-terminal: the exact requests of an
// input or output change and their read-back, what a row shows after a failed write, the
// output sources that cannot be written, and the variables' UP/DOWN steps.

#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "drive/RegisterMinMax.h"
#include "pages/wx/BuiltInPages.h"
#include "pages/wx/NBpageLogik.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "settings/DescriptionReader.h"
#include "tests/pages/wx/PagePictures.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include "core/GlobalExpressionLists.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

std::vector<std::string> boxes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return kMessageOk;
}

void fire(wxWindow* control, wxEventType type) {
    wxCommandEvent event(type, control->GetId());
    event.SetEventObject(control);
    control->ProcessWindowEvent(event);
}

// Chooses the entry of `value` as the user would and tells the page.
void choose(wxComboBox* box, int32_t value) {
    const int32_t index = comboBoxFindValue(box, value);
    ASSERT_GE(index, 0) << "no entry of value " << value;
    box->SetSelection(index);
    fire(box, wxEVT_COMBOBOX);
}

void chooseLevel(wxRadioButton* button) {
    button->SetValue(true);
    fire(button, wxEVT_RADIOBUTTON);
}

int32_t selectedValue(wxComboBox* box) { return box->GetSelection() < 0 ? -1 : comboBoxGetSelectedValue(box); }

std::vector<int32_t> entryValues(wxComboBox* box) {
    std::vector<int32_t> values;
    for (unsigned i = 0; i < box->GetCount(); ++i) values.push_back(itemNumber(*box, i));
    return values;
}

class LogicPage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        installToolkitUiSink();
        boxes.clear();
        setMessageFunction(recordBox);
        setTranslationCatalogue(&catalogue);
        for (int32_t id : {0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xDA, 0xDB, 0xD1, 0xD2, 0xD3, 0xD4})
            sim.drive.define(Regid(id), 16, 0);
        frame = new wxFrame(nullptr, wxID_ANY, "logic", wxPoint(0, 0), wxSize(900, 650));
        BuiltInPageContext context{sim.port, limits, getMorvexSettings()};
        page = dynamic_cast<NBpageLogik*>(createBuiltInPage(kPageLogic, frame, context));
        ASSERT_NE(page, nullptr);
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
        setTranslationCatalogue(nullptr);
        setMessageFunction(nullptr);
    }
    void openAndRead() {
        ASSERT_TRUE(sim.open());
        sim.sent(1);
        ASSERT_TRUE(page->updateAll(0));
        // The eight I/O registers in row order, then the variables in build order.
        EXPECT_EQ(sim.sent(12), (Requests{"3d00beX", "3d00bfX", "3d00c0X", "3d00c1X", "3d00c2X", "3d00c3X", "3d00daX",
                                          "3d00dbX", "3d00d1X", "3d00d3X", "3d00d2X", "3d00d4X"}));
    }

    TestDefinitions definitions{{"regid=0x12 type=RW is32Bit=0 firmware=0-4095",
                                 "regid=0x5f type=RW is32Bit=0 firmware=0-4095",
                                 "regid=0x1f4 type=RW is32Bit=0 firmware=0-4095",
                                 "regid=0x30 type=RO is32Bit=0 firmware=0-4095",
                                 "regid=0x31 type=RW is32Bit=0 firmware=0-4095"},
                                false};
    TextCatalogue catalogue{{{"ComboLogicInput_0", "Off"},
                             {"ComboLogicInput_1", "."},  // hidden entry
                             {"ComboLogicInput_2", "Limit negative"},
                             {"ComboLogicInput_3", "Limit positive"},
                             {"ComboLogicInput_4", "Enable"},
                             {"ComboLogicInput_5", "Reference switch"},
                             // 6 has no text: the list ends there
                             {"ComboLogicInput_7", "Never listed"},
                             {"ComboLogicOPN_0", "and"},
                             {"ComboLogicOPN_1", "."},
                             {"ComboLogicOPN_2", "or"},
                             {"ComboLogicOPN_3", "nand"},
                             {"ComboLogicOPN_4", "xor"},
                             {"ComboLogicOP2_0", "bit 0"},
                             {"ComboLogicOP2_1", "bit 1"},
                             {"ComboLogicOP2_2", "bit 2"},
                             {"ComboLogicOP2_3", "bit 3"},
                             {"ComboLogicOP2_4", "bit 4"},
                             {"ComboLogicOP2_5", "."},
                             {"ComboLogicOP2_6", "bit 6"},
                             {"ComboLogicOP2_7", "bit 7"},
                             {"Combo box registers id 0", "0x12"},
                             {"Combo box registers id 1", "0x5f"},
                             {"Combo box registers id 2", "0x1f4"}}};
    SimulatedPort sim;
    RegisterMinMax limits;
    // Outlives the pages built over it.
    MorvexSettings describedSettings;
    wxFrame* frame = nullptr;
    NBpageLogik* page = nullptr;
};

TEST_F(LogicPage, InputRowShowsFunctionAndLevelAndWritesChangesAtOnce) {
    sim.drive.define(Regid(0xBE), 16, 0x8005);
    sim.drive.define(Regid(0xBF), 16, 0x0005);
    openAndRead();
    NBpageLogik::InputRow& limit1 = page->inputRows()[0];
    NBpageLogik::InputRow& limit2 = page->inputRows()[1];
    EXPECT_EQ(selectedValue(limit1.function), 5);
    EXPECT_TRUE(limit1.ah->GetValue());
    EXPECT_EQ(selectedValue(limit2.function), 5);
    EXPECT_TRUE(limit2.al->GetValue());
    EXPECT_FALSE(limit2.ah->GetValue());

    // A new function keeps the level: AH is bit 15.
    choose(limit1.function, 3);
    EXPECT_EQ(sim.sent(2), (Requests{"be8003X", "3d00beX"}));
    EXPECT_EQ(sim.drive.value(Regid(0xBE)), 0x8003U);
    // The level alone.
    chooseLevel(limit1.al);
    EXPECT_EQ(sim.sent(2), (Requests{"be0003X", "3d00beX"}));
    EXPECT_TRUE(limit1.al->GetValue());
    EXPECT_TRUE(boxes.empty());

    // A real click on AH goes the same way.
    guitest::clickOn(limit2.ah);
    EXPECT_EQ(sim.sent(2), (Requests{"bf8005X", "3d00bfX"}));
    EXPECT_TRUE(guitest::waitUntil([&] { return limit2.ah->GetValue(); }));
}

TEST_F(LogicPage, ReadBackShowsWhatTheDriveKept) {
    openAndRead();
    NBpageLogik::InputRow& din1 = page->inputRows()[2];
    // The drive answers the read-back with a function of its own choosing.
    sim.link.setRequestHook([](uint32_t code, uint32_t value) -> std::vector<uint16_t> {
        if (code == 0x3d && value == 0xC0) return {0x8000};
        return {};
    });
    choose(din1.function, 5);
    EXPECT_EQ(sim.sent(2), (Requests{"c00005X", "3d00c0X"}));
    EXPECT_EQ(selectedValue(din1.function), 0);
    EXPECT_TRUE(din1.ah->GetValue());
}

// A line one answer out of step answers the read-back of 0xC0 with 0xBF's value and sends
// its own 5 ms later (each answer takes 30 ms, as over a real line): the row never shows
// 0xBF's value, and shows what the drive kept once asked again.
TEST_F(LogicPage, AReadBackTheLineRefutedIsAskedAgain) {
    sim.drive.write(Regid(0xBF), 0x8003, 16);
    openAndRead();
    NBpageLogik::InputRow& din1 = page->inputRows()[2];
    ASSERT_EQ(din1.spec->regid, 0xC0);
    sim.link.setAnswerDelayMs(30);
    sim.link.setShiftedAnswers(0xC0, 0xBF, 1, 5);
    choose(din1.function, 5);
    ASSERT_TRUE(guitest::waitUntil([&] { return din1.lastRead == 5u; }, guitest::Deadline(10000)))
        << "the row shows " << selectedValue(din1.function);
    EXPECT_EQ(selectedValue(din1.function), 5);
    EXPECT_TRUE(din1.al->GetValue());
    const Requests sent = sim.link.requests();
    EXPECT_GE(std::count(sent.begin(), sent.end(), "3d00c0X"), 2) << "the refuted read-back, then the one asked again";
}

TEST_F(LogicPage, OutputRowSplitsItsRegisterIntoThreeDropDowns) {
    sim.drive.define(Regid(0xC2), 16, 0x1234);
    openAndRead();
    NBpageLogik::OutputRow& dout1 = page->outputRows()[0];
    EXPECT_EQ(selectedValue(dout1.combos[0]), 0x12);
    EXPECT_EQ(selectedValue(dout1.combos[1]), 4);
    EXPECT_EQ(selectedValue(dout1.combos[2]), 3);

    // Each of the three writes the whole register at once; the source in bits 8..15, the
    // third in 4..7, the second in 0..3.
    choose(dout1.combos[0], 0x5F);
    EXPECT_EQ(sim.sent(2), (Requests{"c25f34X", "3d00c2X"}));
    choose(dout1.combos[1], 2);
    EXPECT_EQ(sim.sent(2), (Requests{"c25f32X", "3d00c2X"}));
    choose(dout1.combos[2], 7);
    EXPECT_EQ(sim.sent(2), (Requests{"c25f72X", "3d00c2X"}));
    EXPECT_EQ(sim.drive.value(Regid(0xC2)), 0x5F72U);

    // A register value without an entry leaves that drop-down as it was.
    sim.drive.define(Regid(0xC3), 16, 0x99F1);
    NBpageLogik::OutputRow& dout2 = page->outputRows()[1];
    const int32_t sourceBefore = selectedValue(dout2.combos[0]);
    ASSERT_EQ(sourceBefore, 0);
    ASSERT_TRUE(page->updateAll(0));
    EXPECT_EQ(selectedValue(dout2.combos[0]), sourceBefore);
    EXPECT_EQ(selectedValue(dout2.combos[1]), 0);  // 1 is hidden
    EXPECT_EQ(selectedValue(dout2.combos[2]), 0);  // 0xF has no entry
    sim.sent(12);
}

// A full refresh on a worker leaves its readings for the user-interface phase; a row the user
// changed in between keeps what the drive took, and the next change is made from it, not from
// the reading taken before.
TEST_F(LogicPage, ARowChangedWhileARefreshReadsItKeepsTheChange) {
    sim.drive.define(Regid(0xBE), 16, 0x8005);
    openAndRead();
    NBpageLogik::InputRow& limit1 = page->inputRows()[0];
    std::thread worker([&] { EXPECT_TRUE(page->updateAll(0)); });
    worker.join();
    sim.sent(12);
    choose(limit1.function, 3);
    EXPECT_EQ(sim.sent(2), (Requests{"be8003X", "3d00beX"}));
    page->finishUpdateAll();
    guitest::pumpEvents();
    EXPECT_EQ(selectedValue(limit1.function), 3);
    chooseLevel(limit1.al);
    EXPECT_EQ(sim.sent(2), (Requests{"be0003X", "3d00beX"}));
}

// A row the drive never filled shows no function and no output codes: at the page's first
// showing, offline, and after a refresh whose reads of its register were lost. A choice in
// such a row writes nothing composed from what it shows: its register is read first, and
// with that read lost nothing goes out.
TEST_F(LogicPage, RowsShowNoValueUntilTheDriveFilledThem) {
    auto noValue = [](wxComboBox* box) { return box->GetSelection() == wxNOT_FOUND && box->GetValue().empty(); };
    auto rowsWithoutValue = [&] {
        int32_t count = 0;
        for (NBpageLogik::InputRow& row : page->inputRows()) count += noValue(row.function) ? 1 : 0;
        for (NBpageLogik::OutputRow& row : page->outputRows())
            for (wxComboBox* combo : row.combos) count += noValue(combo) ? 1 : 0;
        return count;
    };
    EXPECT_EQ(rowsWithoutValue(), 4 + 4 * 3) << "offline, never filled";
    guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/logic-rows-without-value.png");

    sim.drive.define(Regid(0xBE), 16, 0x8005);
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    sim.settings.readTimeout = 200;
    sim.link.setUnansweredReads({0xBF, 0xC0, 0xC1, 0xC2, 0xC3});
    EXPECT_FALSE(page->updateAll(0));
    EXPECT_EQ(selectedValue(page->inputRows()[0].function), 5);
    EXPECT_EQ(rowsWithoutValue(), 3 + 4 * 3) << "only the row read is filled";

    NBpageLogik::OutputRow& dout1 = page->outputRows()[0];
    sim.link.clearRequests();
    choose(dout1.combos[1], 2);
    guitest::pumpEvents();
    for (const std::string& request : sim.link.requests())
        EXPECT_EQ(request.rfind("3d", 0), 0u) << "nothing is written: " << request;
    EXPECT_EQ(sim.drive.value(Regid(0xC2)), 0U);
    sim.link.setUnansweredReads({});
}

TEST_F(LogicPage, DropDownsHoldTheirTranslatedEntriesAndOnlySourcesThatFitEightBits) {
    NBpageLogik::InputRow& limit1 = page->inputRows()[0];
    // "." hides an entry; the first key without a text ends the list.
    EXPECT_EQ(entryValues(limit1.function), (std::vector<int32_t>{0, 2, 3, 4, 5}));
    EXPECT_EQ(toStdString(limit1.function->GetString(1)), "Limit negative");
    NBpageLogik::OutputRow& dout4 = page->outputRows()[3];
    EXPECT_EQ(entryValues(dout4.combos[1]), (std::vector<int32_t>{0, 2, 3, 4}));
    EXPECT_EQ(entryValues(dout4.combos[2]), (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 7}));
    // 0x1F4 does not fit the source's 8 bits: offering it would make the output follow 0xF4.
    EXPECT_EQ(entryValues(dout4.combos[0]), (std::vector<int32_t>{0, 0x12, 0x5F}));
    // "--Off--" is offered, not shown: the row has no value until the drive filled it.
    EXPECT_EQ(toStdString(dout4.combos[0]->GetString(0)), "--Off--");
    EXPECT_EQ(toStdString(dout4.combos[0]->GetValue()), "");
}

TEST_F(LogicPage, FailedWriteShowsTheLastValuesReadAndGivesTheFocusBack) {
    sim.drive.define(Regid(0xC1), 16, 0x0003);
    sim.drive.define(Regid(0xDA), 16, 0x1234);
    openAndRead();
    NBpageLogik::InputRow& din2 = page->inputRows()[3];
    NBpageLogik::OutputRow& dout3 = page->outputRows()[2];
    sim.port.close();

    // Drop-downs do not write while offline.
    choose(din2.function, 5);
    EXPECT_TRUE(boxes.empty());
    din2.function->SetSelection(comboBoxFindValue(din2.function, 3));

    // The level reaches the port, which says the drive is offline; the row shows the drive's
    // last values again and Var1 gets the focus (AH took it and is no field).
    din2.ah->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == din2.ah; }));
    chooseLevel(din2.ah);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
    EXPECT_TRUE(din2.al->GetValue());
    EXPECT_FALSE(din2.ah->GetValue());
    EXPECT_EQ(selectedValue(din2.function), 3);
    EXPECT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == page->varField(1); }));
    EXPECT_EQ(page->selectedWidget, page->varField(1));

    // An AL click gives the focus back to the variable that was selected.
    page->varField(4)->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == page->varField(4); }));
    din2.al->SetFocus();
    guitest::pumpEvents();
    EXPECT_EQ(page->selectedWidget, page->varField(4));
    chooseLevel(din2.al);
    EXPECT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() == page->varField(4); }));

    // An output row whose write failed returns to what was read.
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    sim.link.hangUp();
    choose(dout3.combos[0], 0x5F);
    EXPECT_EQ(selectedValue(dout3.combos[0]), 0x12);
    EXPECT_EQ(selectedValue(dout3.combos[1]), 4);
    EXPECT_EQ(selectedValue(dout3.combos[2]), 3);
}

TEST_F(LogicPage, UpAndDownStepTheSelectedVariableOnly) {
    sim.drive.define(Regid(0xD2), 16, 7);
    openAndRead();
    EXPECT_EQ(toStdString(page->varField(2)->GetValue()), "7");
    page->setOnlineControls(true);
    EXPECT_TRUE(page->upButton()->IsEnabled());

    page->varField(2)->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == page->varField(2); }));
    // Clicking UP does not take the selection away from the field.
    page->upButton()->SetFocus();
    guitest::pumpEvents();
    fire(page->upButton(), wxEVT_BUTTON);
    ASSERT_TRUE(sim.link.waitForRequests(1, 2000));
    EXPECT_EQ(sim.drive.value(Regid(0xD2)), 8U);
    EXPECT_EQ(toStdString(page->varField(2)->GetValue()), "8");
    sim.link.clearRequests();
    fire(page->downButton(), wxEVT_BUTTON);
    ASSERT_TRUE(sim.link.waitForRequests(1, 2000));
    EXPECT_EQ(sim.drive.value(Regid(0xD2)), 7U);
    sim.link.clearRequests();

    // With a drop-down selected, UP steps nothing.
    page->selection().select(page->inputRows()[0].function);
    fire(page->upButton(), wxEVT_BUTTON);
    EXPECT_FALSE(sim.link.waitForRequests(1, 100));

    // The read-only cycle reads none of the page's own controls.
    page->setShownInNotebook(true);
    EXPECT_TRUE(page->updateReadOnly());
    EXPECT_FALSE(sim.link.waitForRequests(1, 100));

    // Offline (or viewing a file) the buttons are off.
    page->setOnlineControls(false);
    EXPECT_FALSE(page->upButton()->IsEnabled());
    EXPECT_FALSE(page->downButton()->IsEnabled());
}

// A write of a Var's register from anywhere shows in the Var as the Var formats the value the
// drive took (a field that showed it as "0x10" tells 16); a Var being typed into keeps the text.
TEST_F(LogicPage, AVariableFollowsAWriteOfItsRegisterWithTheValueTheDriveTook) {
    sim.drive.define(Regid(0xD2), 16, 7);
    openAndRead();
    ReadWriteText* var = page->varField(2);
    ASSERT_EQ(toStdString(var->GetValue()), "7");
    struct Case {
        const char* source;
        int32_t written;
        const char* typed;       // what the user types into the Var first ("" nothing)
        const char* shown;
    };
    const Case cases[] = {{"a field showing hexadecimal", 16, "", "16"},
                          {"a script", 9, "", "9"},
                          {"a field while the Var is typed into", 12, "33", "33"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        if (*c.typed) var->ChangeValue(c.typed);
        ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0xD2), c.written, false));
        std::optional<RegisterWrittenNotice> notice = noticeOfWrite(Regid(0xD2), nullptr);
        ASSERT_TRUE(notice);
        page->onRegisterWritten(*notice);
        EXPECT_EQ(toStdString(var->GetValue()), c.shown);
    }
}

// A write of an I/O register from anywhere else (a script, another page's control) shows in
// its row at once, with the value the drive took; a row the drive never filled is live from it.
TEST_F(LogicPage, ARowFollowsAWriteOfItsRegisterWithTheValueTheDriveTook) {
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    NBpageLogik::InputRow& limit1 = page->inputRows()[0];
    NBpageLogik::OutputRow& dout1 = page->outputRows()[0];
    ASSERT_FALSE(limit1.ah->IsEnabled());  // never filled
    struct Case {
        int32_t regid;
        int32_t written;
    };
    for (const Case& c : {Case{0xBE, 0x8003}, Case{0xBE, 0x0005}, Case{0xC2, 0x5F34}}) {
        SCOPED_TRACE(c.written);
        ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(c.regid), c.written, false));
        std::optional<RegisterWrittenNotice> notice = noticeOfWrite(Regid(c.regid), nullptr);
        ASSERT_TRUE(notice);
        page->onRegisterWritten(*notice);
    }
    EXPECT_EQ(selectedValue(limit1.function), 5);
    EXPECT_TRUE(limit1.ah->IsEnabled());
    EXPECT_TRUE(limit1.al->GetValue());
    EXPECT_EQ(selectedValue(dout1.combos[0]), 0x5F);
    EXPECT_EQ(selectedValue(dout1.combos[1]), 4);
    EXPECT_EQ(selectedValue(dout1.combos[2]), 3);
    // The next change is composed from the value followed, not from the one read before.
    choose(limit1.function, 3);
    EXPECT_EQ(sim.sent(5), (Requests{"be8003X", "be0005X", "c25f34X", "be0003X", "3d00beX"}));
}

// Every write the page makes is told to the other controls of its register, with the value the
// drive took: a row's function, level or output code, and a Var stepped by UP.
TEST_F(LogicPage, EveryWriteOfThePageTellsTheOtherControlsOfItsRegister) {
    sim.drive.define(Regid(0xBE), 16, 0x8005);
    sim.drive.define(Regid(0xD2), 16, 7);
    openAndRead();
    std::vector<RegisterWrittenNotice> notices;
    frame->Bind(EVT_REGISTER_WRITTEN, [&notices](RegisterWrittenEvent& event) { notices.push_back(event.notice()); });
    page->setOnlineControls(true);
    NBpageLogik::InputRow& limit1 = page->inputRows()[0];
    NBpageLogik::OutputRow& dout2 = page->outputRows()[1];
    struct Case {
        const char* change;
        std::function<void()> make;
        int32_t regid;
        uint32_t taken;
    };
    const Case cases[] = {
        {"a function", [&] { choose(limit1.function, 3); }, 0xBE, 0x8003},
        {"a level", [&] { chooseLevel(limit1.al); }, 0xBE, 0x0003},
        {"an output code", [&] { choose(dout2.combos[0], 0x12); }, 0xC3, 0x1200},
        {"UP on a Var",
         [&] {
             page->varField(2)->SetFocus();
             ASSERT_TRUE(guitest::waitUntil([&] { return page->selectedWidget == page->varField(2); }));
             fire(page->upButton(), wxEVT_BUTTON);
         },
         0xD2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        notices.clear();
        c.make();
        ASSERT_TRUE(guitest::waitUntil([&] { return !notices.empty(); }));
        const std::optional<RegisterReading> taken = notices.front().readingOf(Regid(c.regid), sim.port);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->raw, c.taken);
    }
    sim.link.clearRequests();
}

// The page's "GUI=Logic" items stand on the page over its background picture and are read
// by the read-only cycle and the full refresh; the wheel steps a described field but never a
// variable.
TEST_F(LogicPage, DescribedItemsAreShownOverTheBackgroundAndRefreshed) {
    const wxColour backgroundColour(0, 128, 255);
    PagePictures pictures("blank_1-page", backgroundColour);
    DescriptionReader reader(describedSettings, getGlobalExpressionItemList());
    int32_t line = 0;
    for (const char* text : {"GUI=Logic", "GUIitem=editRead regid=0x30 pos=20,60 size=80,24",
                             "GUIitem=editWrite regid=0x31 pos=20,90 size=80,24"})
        reader.interpretLine(text, "settings.txt", ++line);
    sim.drive.define(Regid(0x30), 16, 77);
    sim.drive.define(Regid(0x31), 16, 5);
    page->Destroy();
    page = dynamic_cast<NBpageLogik*>(createBuiltInPage(kPageLogic, frame, {sim.port, limits, describedSettings}));
    ASSERT_NE(page, nullptr);
    frame->SendSizeEvent();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->IsShownOnScreen(); }));
    page->setShownInNotebook(true);
    EXPECT_EQ(page->backgroundName(), "blank_1-page");
    ASSERT_EQ(page->describedLists().readOnlyTexts.size(), 1u);
    ASSERT_EQ(page->describedLists().readWriteTexts.size(), 1u);
    ReadOnlyText* shown = page->describedLists().readOnlyTexts.front();
    ReadWriteText* edited = page->describedLists().readWriteTexts.front();
    EXPECT_EQ(shown->GetPosition(), wxPoint(20, 60));
    EXPECT_TRUE(shown->IsShownOnScreen());
    EXPECT_TRUE(page->readWriteTexts.empty()) << "the variables stay out of the page's own lists";

    // The read-only cycle: the worker reads the described items only, the page shows them.
    ASSERT_TRUE(sim.open());
    sim.sent(1);
    const bool ok = readOnCycleWorker(sim.port, [&] { return page->updateReadOnly(); });
    page->finishReadOnly(true);
    EXPECT_TRUE(ok);
    const Requests cycle = sim.sent(1);
    EXPECT_NE(std::find(cycle.begin(), cycle.end(), "3d0030X"), cycle.end());
    for (const std::string& request : cycle)
        EXPECT_TRUE(request == "3d0030X" || request == "3d0031X") << request << ": only described items are read";
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "77"; })) << shown->shownText();

    // The full refresh reads the I/O rows, the variables and then the described items.
    sim.drive.define(Regid(0x30), 16, 78);
    ASSERT_TRUE(page->updateAll(0));
    const Requests all = sim.sent(14);
    EXPECT_EQ(Requests(all.begin() + 8, all.begin() + 12), (Requests{"3d00d1X", "3d00d3X", "3d00d2X", "3d00d4X"}));
    EXPECT_NE(std::find(all.begin() + 12, all.end(), "3d0030X"), all.end());
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "78"; })) << shown->shownText();

    // The background is painted where no control stands.
    page->Refresh();
    page->Update();
    EXPECT_TRUE(guitest::waitUntil([&] { return guitest::screenPixel(page, wxPoint(5, 5)) == backgroundColour; }));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/logic-page-described.png");

    auto wheel = [&] {
        wxMouseEvent event(wxEVT_MOUSEWHEEL);
        event.SetEventObject(page);
        event.m_wheelRotation = 120;
        event.m_wheelDelta = 120;
        event.m_wheelAxis = wxMOUSE_WHEEL_VERTICAL;
        page->ProcessWindowEvent(event);
    };
    edited->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selection().selected() == edited; }));
    wheel();
    ASSERT_TRUE(sim.link.waitForRequests(1, 2000));
    EXPECT_EQ(sim.drive.value(Regid(0x31)), 6U);
    sim.link.clearRequests();
    page->varField(1)->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return page->selection().selected() == page->varField(1); }));
    wheel();
    EXPECT_FALSE(sim.link.waitForRequests(1, 200)) << "the wheel never steps a variable";
}

}  // namespace
