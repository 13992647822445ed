// A field whose reading the line dropped is asked again until it shows the drive's value,
// however often the line drops it, for as long as the drive is online: the write fields of
// the Speed and Position pages and of a described page, filled at their first showing through
// a line that repeats an answer every 4th to 9th read, all end with the drive's values; a
// write field whose reads after the connect are lost many times over gets its value, and the
// status line names its register while it stays unread; so does the axis name.

#include "settings/MorvexSettings.h"
#include "shell/DriveSession.h"
#include "pages/wx/BuiltInPage.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/DriveWorker.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr guitest::Deadline kLoadedMachineWait{30000};

class UnreadRegistersWindowTest : public SimulatedComWindowTest {
protected:
    UnreadRegistersWindowTest()
        : SimulatedComWindowTest({"regid=0x30 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x31 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x32 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
                                  "regid=0x33 is32Bit=0 isSigned=1 type=RW firmware=0-4095"}) {}
    void SetUp() override {
        SimulatedComWindowTest::SetUp();
        // The built-in pages read registers of every width: the built-in table gives them.
        getMorvexSettings().useRegidTable = true;
        for (int32_t i = 0; i < 4; ++i) drive.define(Regid(0x30 + i), 16, uint32_t(kDescribedValue + i * 11));
    }
    void TearDown() override {
        quietLine();
        SimulatedComWindowTest::TearDown();
    }
    static constexpr int32_t kDescribedValue = 1200;

    // Every 4th to 9th read is answered twice, the number changing every ten reads.
    void faultyLine() {
        link.setRequestHook([this](uint32_t code, uint32_t) {
            if (code == 0x3d) link.setRepeatAnswers(4 + reads_++ / 10 % 6, 0);
            return std::vector<uint16_t>{};
        });
    }
    void quietLine() {
        link.setRequestHook(nullptr);
        link.setRepeatAnswers(0, 0);
    }
    MorvexSettingsGUIPage* described() {
        for (const auto& record : frame->pageRecords())
            if (auto* page = dynamic_cast<MorvexSettingsGUIPage*>(record.page)) return page;
        return nullptr;
    }
    // The page's first showing; returns once its controls are built.
    void show(wxWindow* page) {
        ASSERT_NE(page, nullptr);
        const int tab = frame->notebook()->FindPage(page);
        ASSERT_GE(tab, 0);
        ASSERT_TRUE(guitest::clickOnTab(frame->notebook(), size_t(tab)));
        ASSERT_TRUE(guitest::waitUntil([&] { return frame->pageControlsBuilt(page); }));
    }
    std::vector<EditableRegisterField*> writeFields(const WidgetLists& lists) {
        std::vector<EditableRegisterField*> fields(lists.readWriteTexts.begin(), lists.readWriteTexts.end());
        fields.insert(fields.end(), lists.readWriteTextChars.begin(), lists.readWriteTextChars.end());
        return fields;
    }
    // The fields still showing their register's name (or nothing) instead of a value.
    static std::vector<std::string> unfilled(const std::vector<EditableRegisterField*>& fields) {
        std::vector<std::string> names;
        for (EditableRegisterField* field : fields) {
            const std::string text = field->controlText();
            const std::string placeholder = field->editor().registers().regids.at(0).toString();
            if (text.empty() || text == placeholder) names.push_back(placeholder);
        }
        return names;
    }

    std::atomic<int32_t> reads_{0};
};

// The Speed and Position pages and a described page, each shown for the first time through
// the faulty line: the fill of a page drops what rests on a doubted reading and ends at a
// failed read, and the cycles ask the rest again until every write field shows the value the
// drive holds (what it shows once the line is quiet and each field read again).
TEST_F(UnreadRegistersWindowTest, EveryWriteFieldOfAPageFilledThroughAFaultyLineEndsWithTheDrivesValue) {
    describe({"pageOrder=Home,Speed,Position", "GUI=Drive", "GUIitem=editWrite regid=0x30 pos=150,40 size=80,24",
              "GUIitem=editWrite regid=0x31 pos=150,70 size=80,24",
              "GUIitem=editWrite regid=0x32 pos=150,100 size=80,24",
              "GUIitem=editWrite regid=0x33 pos=150,130 size=80,24"});
    openWindow(wxPoint(0, 0), wxSize(1000, 720));
    ASSERT_NO_FATAL_FAILURE(connect());
    faultyLine();
    BuiltInPage* speed = frame->builtInPage(kPageSpeed);
    BuiltInPage* position = frame->builtInPage(kPagePosition);
    ASSERT_NO_FATAL_FAILURE(show(speed));
    ASSERT_NO_FATAL_FAILURE(show(position));
    ASSERT_NO_FATAL_FAILURE(show(described()));

    std::vector<EditableRegisterField*> fields = writeFields(*speed);
    const std::vector<EditableRegisterField*> ofPosition = writeFields(*position);
    fields.insert(fields.end(), ofPosition.begin(), ofPosition.end());
    const std::vector<EditableRegisterField*> ofDescribed = writeFields(*described());
    ASSERT_EQ(ofDescribed.size(), 4u);
    fields.insert(fields.end(), ofDescribed.begin(), ofDescribed.end());
    ASSERT_GE(fields.size(), 20u);

    EXPECT_TRUE(guitest::waitUntil([&] { return unfilled(fields).empty(); }, kLoadedMachineWait))
        << testing::PrintToString(unfilled(fields));
    EXPECT_GE(reads_.load(), 40) << "the line spoiled too little to tell";
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline) << status(0);
    for (int32_t i = 0; i < 4; ++i)
        EXPECT_EQ(ofDescribed.at(size_t(i))->controlText(), std::to_string(kDescribedValue + i * 11));

    // The drive's values: each field read again on a quiet line shows what it showed.
    std::map<EditableRegisterField*, std::string> shown;
    for (EditableRegisterField* field : fields) shown[field] = field->controlText();
    quietLine();
    for (EditableRegisterField* field : fields) field->refreshOnDriveWorker();
    ASSERT_TRUE(guitest::waitUntil([] { return !getDriveWorker()->busy(); }, kLoadedMachineWait));
    guitest::pumpEvents();
    for (EditableRegisterField* field : fields)
        EXPECT_EQ(field->controlText(), shown[field]) << field->editor().registers().regids.at(0).toString();
}

// The connect's read of the write field and the reads asked again after it are spoiled a
// dozen times (their answers come twice): the status line names the register while it stays
// unread, and the field ends with the drive's value, the status line with the drive alone.
TEST_F(UnreadRegistersWindowTest, AWriteFieldWhoseReadsAfterTheConnectAreLostGetsTheDrivesValue) {
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,70 size=80,24"});
    open();
    std::atomic<int32_t> spoiled{0};
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        const bool spoil = code == 0x3d && value == 0x31 && spoiled.load() < 12;
        if (spoil) ++spoiled;
        link.setRepeatAnswers(spoil ? 1 : 0, 0);
        return std::vector<uint16_t>{};
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    auto* field = dynamic_cast<EditableRegisterField*>(described()->page().description.elements.at(0)->widget.value);
    ASSERT_NE(field, nullptr);
    const std::string online = "Drive is online (COM1, 9600).";
    bool named = false;
    const bool filled = guitest::waitUntil(
        [&] {
            if (!named && status(0) == online + " registers not read from the drive: 0x31") {
                named = true;
                EXPECT_TRUE(guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/unread-register-named.png"));
            }
            return field->controlText() == "1211" && status(0) == online;
        },
        kLoadedMachineWait);
    EXPECT_TRUE(filled) << field->controlText() << " / " << status(0);
    EXPECT_EQ(spoiled.load(), 12);
    EXPECT_TRUE(named) << "the status line never named the unread register";
}

// The connect's read of the axis name and the reads asked again after it are doubted a few
// times (their answers come once more a little later, which the drain behind them finds): the
// status line's axis field ends with the drive's axis.
TEST_F(UnreadRegistersWindowTest, AnAxisNameWhoseReadsAfterTheConnectAreDoubtedGetsTheDrivesAxis) {
    const int32_t savedFlush = getMorvexSettings().comFlushBeforeCommand;
    getMorvexSettings().comFlushBeforeCommand = 20;
    describe({"GUI=Drive", "GUIitem=editWrite regid=0x31 pos=150,70 size=80,24"});
    open();
    std::atomic<int32_t> spoiled{0};
    link.setRequestHook([&](uint32_t code, uint32_t value) {
        const bool spoil = code == 0x3d && value == 0xf8 && spoiled.load() < 4;
        if (spoil) ++spoiled;
        link.setRepeatAnswers(spoil ? 1 : 0, 10);
        return std::vector<uint16_t>{};
    });
    ASSERT_NO_FATAL_FAILURE(connect());
    const bool shown = guitest::waitUntil(
        [&] {
            const std::string axis = status(2);
            return axis.size() > 4 && axis.compare(axis.size() - 4, 4, "AX01") == 0;
        },
        kLoadedMachineWait);
    EXPECT_TRUE(shown) << status(2);
    EXPECT_GE(spoiled.load(), 2) << "the line spoiled too little to tell";
    EXPECT_EQ(frame->session().connectionState(), DriveSession::kOnline) << status(0);
    getMorvexSettings().comFlushBeforeCommand = savedFlush;
}

}  // namespace
