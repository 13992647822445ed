// The register fields as windows, against the simulated drive on a pseudo-terminal: what
// typing, Enter and leaving a field send to the drive (byte for byte), what the fields show
// afterwards, how other fields of the same register follow, the 0.25 s rule after a focus
// change, refreshes from a worker thread, and failed or offline writes.

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/TranslateString.h"
#include "settings/BitField.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/TextCatalogue.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/ReadWriteBinary.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <memory>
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

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x22 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x23 is32Bit=1 isSigned=1 type=RW firmware=0-4095",
    "regid=0x24 is32Bit=1 isSigned=0 type=RW firmware=0-4095",
};

class RegisterFields : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        boxes.clear();
        setMessageFunction(recordBox);
        EditableRegisterField::setClock([this] { return now; });
        sim.drive.define(Regid(0x20), 16, 15);
        sim.drive.define(Regid(0x21), 16, 3);
        sim.drive.define(Regid(0x22), 16, 0x4241);  // "AB"
        // Window tests share the machine with others: a late answer must not look like a
        // missing one.
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "register fields", wxPoint(0, 0), wxSize(420, 260));
        page = new wxPanel(frame);
        commits = std::make_unique<PageFieldCommits>(page, lists);
        page->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            if (!dispatchClickToReadWriteBinaries(lists.readWriteBinaries, event)) event.Skip();
        });
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            ++notices;
            followed += refreshFieldsOfRegister(lists, event.notice());
        });
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        commits.reset();
        frame->Destroy();
        guitest::pumpEvents();
        EditableRegisterField::setClock(nullptr);
        setMessageFunction(nullptr);
    }

    MorvexSettingsGUIElement& element(const std::string& text) {
        elements.push_back(std::make_unique<MorvexSettingsGUIElement>(text));
        return *elements.back();
    }
    ReadWriteText* editField(const std::string& properties) {
        auto* field = new ReadWriteText(page, sim.port, element("editWriteRead " + properties), &lists);
        EXPECT_TRUE(field->refreshFromRegister());
        sim.sent(1);
        return field;
    }
    ReadOnlyText* readField(const std::string& properties) {
        return new ReadOnlyText(page, sim.port, element("editRead " + properties), &lists);
    }
    // Gives the field the keyboard focus at the test clock's `now` and moves the clock on,
    // past the 0.25 s in which an Enter would belong to the focus change.
    void focus(wxWindow* field) {
        field->SetFocus();
        ASSERT_TRUE(guitest::waitUntil([&] { return field->HasFocus(); }));
        now += 1.0;
    }
    void typeInto(EditableRegisterField* field, const std::string& text) {
        focus(field);
        field->SelectAll();
        guitest::typeText(text);
        ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == text; }));
    }
    // Nothing more reaches the drive while the loop runs a little.
    Requests quietRequests() {
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        return sim.sent(0);
    }

    TestDefinitions definitions{kDefinitions, false};
    SimulatedPort sim;
    double now = 100.0;
    WidgetLists lists;
    std::deque<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
    std::unique_ptr<PageFieldCommits> commits;
    int notices = 0;
    int followed = 0;
};

TEST_F(RegisterFields, TypingAndEnterWritesOnceAndShowsTheReadBackValue) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28 floatdivisor=10 decimals=1");
    EXPECT_EQ(field->controlText(), "1.5");

    typeInto(field, "12.3");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"20007bX", "3d0020X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 123u);
    EXPECT_EQ(field->controlText(), "12.3");
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(notices, 1);

    // Enter again without editing writes again (the page asks no change of Enter).
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"20007bX", "3d0020X"}));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(notices, 2);
}

TEST_F(RegisterFields, AnEntryBeyondItsBitsIsCutShownAndReportedAsTheProgramsCut) {
    ReadWriteText* field = editField("regid=0x21 pos=120,20 size=80,28 bit=0 bits=3 isSigned=0");
    typeInto(field, "12");  // three bits hold at most 7
    guitest::pressKey(WXK_RETURN);
    // Read-modify-write of bits 0..2, then the read-back.
    EXPECT_EQ(sim.sent(3), (Requests{"3d0021X", "210007X", "3d0021X"}));
    EXPECT_EQ(field->controlText(), "7");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Value limited to the register's range (12 -> 7)!"), std::string::npos) << boxes[0];
}

// A 32-bit field limits an entry beyond its register's range as a 16-bit field does: the
// number typed is compared, not its 32-bit pattern, so the drive never gets a wrapped value.
TEST_F(RegisterFields, AThirtyTwoBitEntryBeyondTheRegistersRangeIsLimitedNotWrapped) {
    sim.drive.define(Regid(0x23), 32, 0);
    sim.drive.define(Regid(0x24), 32, 5);
    ReadWriteText* signedField = editField("regid=0x23 pos=120,20 size=110,28");
    ReadWriteText* unsignedField = editField("regid=0x24 pos=120,60 size=110,28");
    struct Case {
        ReadWriteText* field;
        const char* typed;
        Requests requests;
        const char* shown;
        const char* box;
    } cases[] = {
        {signedField, "2147483648", {"237fffffffX", "3d0023X"}, "2147483647",
         "Value limited to the register's range (2147483648 -> 2147483647)!"},
        {signedField, "-2147483648", {"2380000000X", "3d0023X"}, "-2147483648", nullptr},
        {unsignedField, "-1", {"2400000000X", "3d0024X"}, "0", "Value limited to the register's range (-1 -> 0)!"},
        {unsignedField, "4294967295", {"24ffffffffX", "3d0024X"}, "4294967295", nullptr},
        // Past both 32-bit ranges the number is still a number, limited the same way.
        {signedField, "-2147483649", {"2380000000X", "3d0023X"}, "-2147483648",
         "Value limited to the register's range (-2147483649 -> -2147483648)!"},
        {signedField, "99999999999", {"237fffffffX", "3d0023X"}, "2147483647",
         "Value limited to the register's range (99999999999 -> 2147483647)!"},
        {unsignedField, "99999999999", {"24ffffffffX", "3d0024X"}, "4294967295",
         "Value limited to the register's range (99999999999 -> 4294967295)!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        ReadWriteText* field = c.field;
        boxes.clear();
        typeInto(field, c.typed);
        guitest::pressKey(WXK_RETURN);
        EXPECT_EQ(sim.sent(2), c.requests);
        EXPECT_TRUE(guitest::waitUntil([&] { return field->controlText() == c.shown; })) << field->controlText();
        if (c.box == nullptr) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_NE(boxes[0].find(c.box), std::string::npos) << boxes[0];
        }
    }
}

// Not a check of behaviour: the limited 32-bit entry and its warning in the program's own
// message list, for a person to look at.
TEST_F(RegisterFields, ScreenshotOfALimitedThirtyTwoBitEntry) {
    sim.drive.define(Regid(0x23), 32, 0);
    installToolkitUiSink();
    setMessageBoxMode(frame, "", wxPoint(0, 300), wxSize(420, 160), 0x20009800, 1);
    ReadWriteText* field = editField("regid=0x23 pos=160,20 size=110,28 descText=\"Position\"");
    typeInto(field, "2147483648");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"237fffffffX", "3d0023X"}));
    MessageBoxDialog* list = MessageBoxDialog::current();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return list->IsShown() && list->messages().size() == 1; }));
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/value-limited-32-bit.png"));
    setMessageBoxMode(nullptr, "", wxDefaultPosition, wxDefaultSize, 0, 0);
    guitest::pumpEvents();
    removeToolkitUiSink();
}

TEST_F(RegisterFields, LeavingAChangedFieldCommitsOnceAndAnUnchangedOneNever) {
    ReadWriteText* first = editField("regid=0x20 pos=120,20 size=80,28");
    ReadWriteText* second = editField("regid=0x21 pos=120,60 size=80,28");
    guitest::EventCounter committed(page, EVT_EDIT_COMMITTED);

    typeInto(first, "-9");
    focus(second);
    ASSERT_TRUE(committed.waitFor(1));
    EXPECT_EQ(sim.sent(2), (Requests{"20fff7X", "3d0020X"}));
    EXPECT_EQ(first->controlText(), "-9");
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(committed.count(), 1);

    // The second field was not changed: leaving it sends nothing.
    focus(first);
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(committed.count(), 1);
}

TEST_F(RegisterFields, EnterWithinAQuarterSecondOfTheFocusChangeIsIgnoredOnce) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28");
    ReadWriteText* other = editField("regid=0x21 pos=120,60 size=80,28");
    focus(other);
    now = 200.0;
    field->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return field->HasFocus(); }));

    now = 200.2;  // Enter 0.2 s after the focus came, nothing typed: it belongs to the focus change
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(quietRequests(), Requests{});

    // A text the user typed is the user's: its Enter is written at once, the field just
    // focused (a page just built) or not.
    field->ChangeValue("45");
    now = 200.21;
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"20002dX", "3d0020X"}));
    EXPECT_EQ(field->controlText(), "45");
    focus(other);
    now = 300.0;
    field->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return field->HasFocus(); }));
    field->ChangeValue("46");
    now = 300.1;
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"20002eX", "3d0020X"}));
}

TEST_F(RegisterFields, WritingOneFieldShowsTheValueInEveryOtherFieldOfTheRegister) {
    ReadWriteText* writer = editField("regid=0x20 pos=120,20 size=80,28");
    ReadWriteText* sameRegister = editField("regid=0x20 pos=120,60 size=80,28 isHex=2");
    ReadWriteText* otherRegister = editField("regid=0x21 pos=120,100 size=80,28");
    ReadOnlyText* shown = readField("regid=0x20 pos=120,140 size=80,28");

    typeInto(writer, "300");
    guitest::pressKey(WXK_RETURN);
    // The write and its read-back; the other fields of 0x20 show the value its notice
    // carries, asking the drive nothing.
    EXPECT_EQ(sim.sent(2), (Requests{"20012cX", "3d0020X"}));
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(followed, 2);
    EXPECT_EQ(sameRegister->controlText(), "0x12c");
    EXPECT_EQ(shown->shownText(), "300");
    EXPECT_EQ(otherRegister->controlText(), "3");
}

TEST_F(RegisterFields, AReadOnlyFieldShowsADriveChangeAfterTheNextRefresh) {
    ReadOnlyText* field = readField("regid=0x20 pos=120,20 size=80,28 floatdivisor=10 decimals=1");
    EXPECT_EQ(field->shownText(), "0x20");  // until the first refresh
    auto refreshOnWorker = [&] {
        bool read = false;
        std::thread worker([&] { read = field->refreshFromRegister(); });
        worker.join();
        return read;
    };
    ASSERT_TRUE(refreshOnWorker());
    ASSERT_TRUE(guitest::waitUntil([&] { return field->shownText() == "1.5"; }));

    sim.drive.write(Regid(0x20), 27, 16);
    guitest::pumpEvents();
    EXPECT_EQ(field->shownText(), "1.5");
    ASSERT_TRUE(refreshOnWorker());
    ASSERT_TRUE(guitest::waitUntil([&] { return field->shownText() == "2.7"; }));
    EXPECT_EQ(toStdString(field->GetValue()), "2.7");

    // An unchanged value is not set again.
    const int32_t sets = field->textSets();
    ASSERT_TRUE(refreshOnWorker());
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_EQ(field->textSets(), sets);

    // A failed read changes nothing on screen.
    sim.link.setSilent(true);
    EXPECT_FALSE(refreshOnWorker());
    sim.link.setSilent(false);
    EXPECT_EQ(field->shownText(), "2.7");
}

// Pages built in code hand the tool tip and the bit selection to the field themselves; the
// element's own "bit=" and "tooltip=" are not used then.
TEST_F(RegisterFields, AReadOnlyFieldTakesAGivenBitSelectionAndToolTip) {
    sim.drive.write(Regid(0x21), 0x5A, 16);
    const BitField highNibble(4, 4, false);
    auto* field = new ReadOnlyText(page, sim.port, element("editRead regid=0x21 pos=10,60 size=80,28 bit=0 bits=1 tooltip=ignored"),
                                   "Upper four bits", &highNibble, &lists);
    ASSERT_TRUE(field->refreshNow());
    EXPECT_EQ(field->shownText(), "5");
    EXPECT_EQ(toStdString(field->GetToolTipText()), "Upper four bits");
    ASSERT_EQ(lists.readOnlyTexts.size(), 1u);
    EXPECT_EQ(lists.readOnlyTexts[0], field);
}

TEST_F(RegisterFields, AWorkerRefreshOfAnEditableFieldLeavesTypedTextAlone) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28");
    auto refreshOnWorker = [&] {
        bool read = false;
        std::thread worker([&] { read = field->refreshFromRegisterAsync(); });
        worker.join();
        sim.sent(1);
        return read;
    };
    sim.drive.write(Regid(0x20), 16, 16);
    ASSERT_TRUE(refreshOnWorker());
    ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == "16"; }));

    field->ChangeValue("99");  // typed, not yet committed
    sim.drive.write(Regid(0x20), 17, 16);
    ASSERT_TRUE(refreshOnWorker());
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_EQ(field->controlText(), "99");
}

TEST_F(RegisterFields, ABitTextTakesTheLookOfItsBitAfterAWorkerRefresh) {
    sim.drive.write(Regid(0x21), 0xF0, 16);
    auto* lamp = new ReadOnlyBinaryText(page, sim.port, element("infoBinary regid=0x21 bit=2 label=Ready pos=20,20 size=80,24"),
                                        &lists);
    auto refreshOnWorker = [&] {
        bool read = false;
        std::thread worker([&] { read = lamp->refreshFromRegister(); });
        worker.join();
        return read;
    };
    ASSERT_TRUE(refreshOnWorker());
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_FALSE(lamp->lit());

    sim.drive.write(Regid(0x21), 0x04, 16);
    ASSERT_TRUE(refreshOnWorker());
    ASSERT_TRUE(guitest::waitUntil([&] { return lamp->lit(); }));
    EXPECT_EQ(lamp->GetForegroundColour(), wxColour(0, 200, 0));  // the "infoBinaryOn" look
    EXPECT_EQ(lamp->GetLabel(), "Ready");
}

// A field designed 0 by 0 is hidden with its side labels: a description and a unit it would
// have had stand nowhere on the page.
TEST_F(RegisterFields, AFieldDesignedZeroByZeroIsHiddenAndNeverTouchesTheDrive) {
    TextCatalogue catalogue({{"Unit reg 0x20", "rpm"}, {"Text reg 0x20", "Speed"}});
    setTranslationCatalogue(&catalogue);
    ReadOnlyText* readOnly = readField("regid=0x20 pos=10,10 size=0,0");
    auto* editable = new ReadWriteText(page, sim.port, element("editWrite regid=0x20 pos=10,10 size=0,0"), &lists);
    setTranslationCatalogue(nullptr);
    EXPECT_TRUE(readOnly->isKilled());
    EXPECT_FALSE(readOnly->IsShown());
    EXPECT_TRUE(editable->isKilled());
    EXPECT_FALSE(editable->IsShown());
    for (const wxWindow* child : page->GetChildren()) {
        if (dynamic_cast<const wxStaticText*>(child) != nullptr) {
            EXPECT_FALSE(child->IsShown()) << toStdString(child->GetLabel());
        }
    }
    EXPECT_TRUE(readOnly->refreshFromRegister());
    EXPECT_TRUE(editable->refreshFromRegister());
    editable->ChangeValue("5");
    EXPECT_EQ(editable->writeToDrive(false), FieldEditor::kNothingToWrite);
    EXPECT_EQ(quietRequests(), Requests{});
}

TEST_F(RegisterFields, ARefusedEntryShowsTheDrivesValueAndWritesNothing) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28");
    sim.drive.write(Regid(0x20), 61, 16);  // changed behind the field's back
    typeInto(field, "12abc");
    guitest::pressKey(WXK_RETURN);
    // Only the read of what the drive holds; no write.
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    EXPECT_EQ(field->controlText(), "61");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Falsche Eingabe"), std::string::npos) << boxes[0];
    EXPECT_EQ(notices, 0);

    // A number that is not whole is refused the same way, never cut and written.
    boxes.clear();
    typeInto(field, "12.5");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    EXPECT_EQ(field->controlText(), "61");
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(RegisterFields, OfflineEnterRestoresTheTextAndSaysSo) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28");
    typeInto(field, "8");
    sim.port.close();
    guitest::pressKey(WXK_RETURN);
    guitest::pumpEvents();
    EXPECT_EQ(field->controlText(), "15");
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
    EXPECT_EQ(notices, 0);
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 15u);
}

TEST_F(RegisterFields, CharacterFieldWritesItsBytesLowestFirst) {
    auto* field = new ReadWriteTextChars(page, sim.port, element("editWrite regid=0x22 pos=120,20 size=80,28"), &lists);
    ASSERT_TRUE(field->refreshFromRegister());
    sim.sent(1);
    EXPECT_EQ(field->controlText(), "AB");
    typeInto(field, "Z");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"22205aX", "3d0022X"}));  // "Z" and a blank
    EXPECT_EQ(field->controlText(), "Z ");
    EXPECT_EQ(notices, 1);
}

TEST_F(RegisterFields, StepsTheShownValueByItsLastDecimal) {
    ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28 floatdivisor=10 decimals=1");
    ASSERT_TRUE(field->incrementValue(1));
    EXPECT_EQ(sim.sent(2), (Requests{"200010X", "3d0020X"}));
    EXPECT_EQ(field->controlText(), "1.6");
}

TEST_F(RegisterFields, BitButtonsShowTheBitAndWriteOnlyIt) {
    sim.drive.write(Regid(0x21), 0xF0, 16);  // bit 2 clear
    ReadWriteText* whole = editField("regid=0x21 pos=120,20 size=80,28");
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=2 pos=220,20 size=120,28"),
                                    "off", "on", &lists);
    ASSERT_TRUE(bit->refreshFromRegister());
    sim.sent(1);
    EXPECT_FALSE(bit->state());
    EXPECT_TRUE(bit->leftLit());  // without "invert" the left button stands for 0

    guitest::clickOn(bit->rightButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return bit->state(); }));
    // The drive's other bits and the write of bit 2 alone; the text field of the register
    // follows with the written value.
    EXPECT_EQ(sim.sent(2), (Requests{"3d0021X", "2100f4X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0xF4u);
    EXPECT_FALSE(bit->leftLit());
    EXPECT_EQ(whole->controlText(), "244");
    EXPECT_EQ(followed, 1);

    // A drive gone silent takes no write: the buttons keep showing the state it holds.
    sim.link.setSilent(true);
    guitest::clickOn(bit->leftButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return !sim.link.requests().empty(); }));
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_TRUE(bit->state());
    EXPECT_FALSE(bit->leftLit());
    sim.link.setSilent(false);

    // Offline a click changes nothing.
    sim.port.close();
    guitest::clickOn(bit->leftButton());
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_TRUE(bit->state());
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0xF4u);
}

// The buttons take their looks when made, for the first reading and again only when the bit
// changed: the worker's readings of a steady bit, a read on this thread and a click on the lit
// button repaint nothing.
TEST_F(RegisterFields, BitButtonsRepaintOnlyWhenTheirBitChanges) {
    sim.drive.write(Regid(0x21), 0xF0, 16);  // bit 2 clear
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=2 pos=220,20 size=120,28"),
                                    "off", "on", &lists);
    EXPECT_EQ(bit->repaints(), 1) << "dressed when made";
    int32_t repaints = 2;  // the first reading lights a button
    // Each reading on a worker, with its queued state handled here.
    auto readOnWorker = [&] {
        std::thread worker([&] { EXPECT_TRUE(bit->refreshFromRegisterAsync()); });
        worker.join();
        for (int i = 0; i < 3; ++i) guitest::pumpEvents();
    };
    readOnWorker();
    readOnWorker();
    ASSERT_TRUE(bit->refreshFromRegister());
    EXPECT_FALSE(bit->state());
    EXPECT_EQ(bit->repaints(), repaints);

    sim.drive.write(Regid(0x21), 0xF4, 16);
    readOnWorker();
    EXPECT_TRUE(bit->state());
    readOnWorker();
    EXPECT_EQ(bit->repaints(), ++repaints);
    EXPECT_FALSE(bit->leftLit());

    // A click on the button already lit writes the bit again; its looks stay.
    guitest::clickOn(bit->rightButton());
    for (int i = 0; i < 3; ++i) guitest::pumpEvents();
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0xF4u);
    EXPECT_EQ(bit->repaints(), repaints);
    guitest::clickOn(bit->leftButton());
    // The buttons may change before the simulated line has taken the write: wait for both.
    ASSERT_TRUE(guitest::waitUntil([&] { return !bit->state() && sim.drive.value(Regid(0x21)) == 0xF0u; }))
        << std::hex << sim.drive.value(Regid(0x21));
    EXPECT_EQ(bit->repaints(), ++repaints);
}

// Bit buttons the drive never filled light neither button: no state reads as the drive's. A
// click writes its bit alone, the drive's other bits read past any cache.
TEST_F(RegisterFields, BitButtonsShowNoStateUntilTheDriveFilledThem) {
    MorvexSettingsGUIElement& on = getMorvexSettings().looks[kLookEditBinaryOn];
    MorvexSettingsGUIElement& off = getMorvexSettings().looks[kLookEditBinaryOff];
    const Colour savedOn = on.colourBack, savedOff = off.colourBack;
    on.colourBack = Colour::rgb(0, 200, 0);
    off.colourBack = Colour::rgb(90, 90, 90);
    sim.drive.write(Regid(0x21), 0xF0, 16);  // bit 2 clear
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=2 pos=220,20 size=120,28"),
                                    "off", "on", &lists);
    const wxColour unlit = bit->leftButton()->GetBackgroundColour();
    EXPECT_EQ(unlit, wxColour(90, 90, 90));
    EXPECT_EQ(bit->rightButton()->GetBackgroundColour(), unlit) << "a button stands for a state never read";

    guitest::clickOn(bit->rightButton());
    ASSERT_TRUE(guitest::waitUntil([&] { return bit->state(); }));
    EXPECT_EQ(sim.sent(2), (Requests{"3d0021X", "2100f4X"}));
    EXPECT_EQ(bit->rightButton()->GetBackgroundColour(), wxColour(0, 200, 0));
    EXPECT_EQ(bit->leftButton()->GetBackgroundColour(), unlit);
    on.colourBack = savedOn;
    off.colourBack = savedOff;
}

// Every kind of register control hands its worker's reading to the window thread through the
// register binding: a reading that a write of its register overtook before it landed reaches
// none of them, and the next one, read after the write, does.
TEST_F(RegisterFields, AWorkersReadingOvertakenByAWriteReachesNoControl) {
    ReadOnlyText* shown = readField("regid=0x21 pos=120,20 size=80,28");
    ReadWriteText* edited = editField("regid=0x21 pos=120,60 size=80,28");  // reads 3
    sim.drive.write(Regid(0x21), 0x04, 16);
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=2 pos=220,20 size=120,28"),
                                    "off", "on", &lists);
    AnAusAnzeigeList* leds = createLedList(page, sim.port, element("bitList regid=0x21 bit=2 bits=1 pos=20,120"), &lists);
    ReadOnlyGauge* gauge = createGauge(page, sim.port, element("gauge regid=0x21 percent100=100 pos=120,160 size=100,20"), &lists);
    auto readOnWorker = [&] {
        std::thread worker([&] {
            EXPECT_TRUE(shown->refreshFromRegister());
            EXPECT_TRUE(edited->refreshFromRegisterAsync());
            EXPECT_TRUE(bit->refreshFromRegisterAsync());
            EXPECT_TRUE(leds->readValue());
            EXPECT_TRUE(gauge->refreshFromRegister());
            sim.port.driveLock().removeThread();
        });
        worker.join();
    };
    readOnWorker();
    // A write the controls hear nothing of (a script's before its notice) goes out first.
    ASSERT_TRUE(sim.port.writeRegisterLocked(Regid(0x21), 0, false));
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_NE(shown->shownText(), "4");
    EXPECT_EQ(edited->controlText(), "3");
    EXPECT_FALSE(bit->live());
    EXPECT_FALSE(leds->led(0)->shownOn());
    EXPECT_NE(gauge->value(), 4);

    sim.drive.write(Regid(0x21), 0x04, 16);
    readOnWorker();
    EXPECT_TRUE(guitest::waitUntil([&] {
        return shown->shownText() == "4" && edited->controlText() == "4" && bit->state() && leds->led(0)->shownOn() &&
               gauge->value() == 4;
    }));
}

// The style of a field comes from its kind's look, then its own element; the bit that makes
// the field what it is (read-only, Enter reaching the page) stays whatever they say.
TEST_F(RegisterFields, StylesComeFromTheLookAndTheElement) {
    MorvexSettingsGUIElement& readLook = getMorvexSettings().looks[kLookEditRead];
    const std::string saved = readLook.style;
    readLook.style = "wxTE_RIGHT-wxTE_READONLY";
    ReadOnlyText* shown = readField("regid=0x20 pos=120,20 size=80,28");
    ReadWriteText* edit = editField("regid=0x20 pos=120,60 size=80,28 style=wxTE_CENTRE-wxTE_PROCESS_ENTER");
    readLook.style = saved;
    EXPECT_TRUE(shown->HasFlag(wxTE_RIGHT));
    EXPECT_TRUE(shown->HasFlag(wxTE_READONLY));
    EXPECT_FALSE(shown->IsEditable());
    EXPECT_TRUE(edit->HasFlag(wxTE_CENTRE));
    EXPECT_TRUE(edit->HasFlag(wxTE_PROCESS_ENTER));

    // Enter still reaches the page and writes (the read-only field of the register follows).
    typeInto(edit, "21");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"200015X", "3d0020X"}));
    EXPECT_TRUE(guitest::waitUntil([&] { return shown->shownText() == "21"; })) << shown->shownText();
}

// A read-back field takes the "editWriteRead" look only when a "GUIpara=" line describes it;
// otherwise it looks like every other editable field, also when "editWrite" was described.
TEST_F(RegisterFields, AReadBackFieldTakesItsOwnLookOnlyWhenOneIsDescribed) {
    struct Case {
        std::vector<std::string> lines;
        wxColour background;
    };
    const Case cases[] = {
        {{}, wxColour(253, 236, 197)},
        {{"GUIpara=editWrite colourBack=RGB(200,220,255)"}, wxColour(200, 220, 255)},
        {{"GUIpara=editWrite colourBack=RGB(200,220,255)", "GUIpara=editWriteRead colourBack=RGB(255,200,200)"},
         wxColour(255, 200, 200)},
        // Described without colours: still its own look, with its own default colours.
        {{"GUIpara=editWrite colourBack=RGB(200,220,255)", "GUIpara=editReadWrite fontGap=-1"},
         wxColour(253, 236, 197)},
    };
    MorvexSettings& settings = getMorvexSettings();
    for (const Case& c : cases) {
        const MorvexSettingsGUIElement savedWrite = settings.looks[kLookEditWrite];
        const MorvexSettingsGUIElement savedWriteRead = settings.looks[kLookEditWriteRead];
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t lineNumber = 0;
        for (const std::string& line : c.lines) EXPECT_TRUE(reader.interpretLine(line, "settings.txt", ++lineNumber));
        ReadWriteText* field = editField("regid=0x20 pos=120,20 size=80,28");
        settings.looks[kLookEditWrite] = savedWrite;
        settings.looks[kLookEditWriteRead] = savedWriteRead;
        EXPECT_EQ(field->GetBackgroundColour(), c.background)
            << (c.lines.empty() ? "" : c.lines.back()) << ": "
            << field->GetBackgroundColour().GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
    }
}

// The field of a label-text-unit group: no register texts, labels or tool tip of its own,
// and otherwise a field like any other.
TEST_F(RegisterFields, APlainFieldWritesWithoutLabelsOfItsOwn) {
    auto* field = new ReadWriteText(page, sim.port, Regid(0x20), wxPoint(120, 20), wxSize(80, 28), &lists);
    EXPECT_EQ(field->controlText(), "0x20");
    EXPECT_EQ(field->labels().description, nullptr);
    EXPECT_EQ(field->labels().unit, nullptr);
    EXPECT_EQ(field->GetToolTip(), nullptr);
    EXPECT_EQ(field->element().regids.at(0), Regid(0x20));
    ASSERT_TRUE(field->refreshFromRegister());
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    EXPECT_EQ(field->controlText(), "15");

    typeInto(field, "-2");
    guitest::pressKey(WXK_RETURN);
    EXPECT_EQ(sim.sent(2), (Requests{"20fffeX", "3d0020X"}));
    EXPECT_EQ(field->controlText(), "-2");
    EXPECT_EQ(notices, 1);
}

// Not a check of behaviour: a picture of a few fields for a person to look at.
TEST_F(RegisterFields, ScreenshotOfAFewFields) {
    // The texts a catalogue gives; without one the fields show the lookup keys themselves.
    TextCatalogue catalogue({{"Text reg 0x22", "Name"},
                         {"Unit reg 0x20", "rpm"},
                         {"Unit reg 0x21", "-"},
                         {"Unit reg 0x22", ""},
                         {"Text reg 0x21", "Bit 0"}});
    setTranslationCatalogue(&catalogue);
    editField("regid=0x20 pos=120,20 size=90,28 floatdivisor=10 decimals=1 descText=\"Speed\"");
    editField("regid=0x21 pos=120,60 size=90,28 isHex=2 descText=\"Mode\"");
    auto* chars = new ReadWriteTextChars(page, sim.port, element("editWrite regid=0x22 pos=120,100 size=90,28"), &lists);
    chars->refreshFromRegister();
    auto* bit = new ReadWriteBinary(page, sim.port, element("editBinary regid=0x21 bit=0 pos=290,20 size=110,28"),
                                    "off", "on", &lists);
    bit->refreshFromRegister();
    ReadOnlyText* shown = readField("regid=0x20 pos=120,140 size=90,28 descText=\"Raw\"");
    shown->refreshNow();
    frame->Refresh();
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/register-fields.png"));
    setTranslationCatalogue(nullptr);
}

}  // namespace
