// The clickable controls as windows, against the simulated drive on a pseudo-terminal: LED
// groups (pictures read back from the screen), drawn buttons and check boxes (the exact
// read-modify-write bytes, the confirmation, offline), drop-down lists (the written value and
// the same-register follow-up), gauges (the bar's pixels), pictures at other scales and in
// other colours, and lines on a page.

#include "core/ExpressionItemList.h"
#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/HeldDrive.h"
#include "tests/support/InstalledDriveWorker.h"
#include "tests/support/LogCapture.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/TextCatalogue.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/DriveWorker.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/BitmapHelper.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/ComboBoxTools.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/Gauges.h"
#include "widgets/wx/Leds.h"
#include "widgets/wx/Shapes.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/image.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

// Colours print as their RGB text in failures.
void PrintTo(const wxColour& colour, std::ostream* out) { *out << colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString(); }

namespace {

using Requests = std::vector<std::string>;

std::vector<std::string> boxes;
int32_t answer = kMessageYes;
int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes.push_back(caption + ": " + message);
    return answer;
}

const std::initializer_list<std::string> kDefinitions = {
    "regid=0x20 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095",
    "regid=0x22 is32Bit=0 isSigned=1 type=RW firmware=0-4095",
};

// Waits until the screen shows the colour there (painting reaches the X server a little later).
::testing::AssertionResult showsColour(wxWindow* window, const wxPoint& point, const wxColour& colour) {
    wxColour seen;
    guitest::waitUntil([&] {
        seen = guitest::screenPixel(window, point);
        return seen == colour;
    });
    if (seen == colour) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the screen shows " << seen.GetAsString(wxC2S_CSS_SYNTAX).ToStdString()
                                         << " instead of " << colour.GetAsString(wxC2S_CSS_SYNTAX).ToStdString();
}

void writePicture(const std::string& path, int width, int height, const wxColour& colour) {
    wxImage image(width, height);
    image.SetRGB(wxRect(0, 0, width, height), colour.Red(), colour.Green(), colour.Blue());
    ASSERT_TRUE(image.SaveFile(wxString::FromUTF8(path), wxBITMAP_TYPE_PNG));
}

const wxColour kGreen(0, 200, 0), kGrey(90, 90, 90);

// What the accessibility tree reads of a check box (GTK's own accessible object of the box,
// through the entry points by name from the process); none when they are not there.
struct AccessibleCheck {
    bool checked = false;
    bool indeterminate = false;
};
std::optional<AccessibleCheck> accessibleStateOf(wxCheckBox* box) {
    auto lookUp = [](const char* name) { return dlsym(RTLD_DEFAULT, name); };
    auto accessible = reinterpret_cast<void* (*)(void*)>(lookUp("gtk_widget_get_accessible"));
    auto states = reinterpret_cast<void* (*)(void*)>(lookUp("atk_object_ref_state_set"));
    auto contains = reinterpret_cast<int (*)(void*, int)>(lookUp("atk_state_set_contains_state"));
    auto stateNamed = reinterpret_cast<int (*)(const char*)>(lookUp("atk_state_type_for_name"));
    auto unref = reinterpret_cast<void (*)(void*)>(lookUp("g_object_unref"));
    if (!accessible || !states || !contains || !stateNamed || !unref) return std::nullopt;
    void* set = states(accessible(static_cast<void*>(box->GetHandle())));
    if (set == nullptr) return std::nullopt;
    AccessibleCheck read{contains(set, stateNamed("checked")) != 0, contains(set, stateNamed("indeterminate")) != 0};
    unref(set);
    return read;
}

// A box without value reads as undetermined, never as "checked".
::testing::AssertionResult readsUndetermined(wxCheckBox* box) {
    const std::optional<AccessibleCheck> read = accessibleStateOf(box);
    if (!read) return ::testing::AssertionFailure() << "no accessible object";
    if (read->indeterminate && !read->checked) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the accessibility tree reads checked=" << read->checked
                                         << " indeterminate=" << read->indeterminate;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class ClickControls : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        boxes.clear();
        answer = kMessageYes;
        setMessageFunction(recordBox);
        if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxInitAllImageHandlers();
        startImageCache();
        writePicture(images.file("led_green.png"), 12, 12, kGreen);
        writePicture(images.file("led_grey.png"), 12, 12, kGrey);
        savedImagesPath = getMorvexSettings().imagesPath;
        getMorvexSettings().imagesPath = images.path() + "/";
        sim.drive.define(Regid(0x20), 16, 0x0020);
        sim.drive.define(Regid(0x21), 16, 0x0003);
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "click controls", wxPoint(0, 0), wxSize(480, 360));
        page = new wxPanel(frame);
        page->SetBackgroundColour(*wxWHITE);
        page->Bind(wxEVT_BUTTON, [this](wxCommandEvent& event) {
            ++clicks;
            event.Skip();
        });
        // As a described page does: the click goes on to the windows above unless refused.
        page->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
            dispatchCheckBoxToButtons(lists.buttons, event);
            event.Skip();
        });
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            ++notices;
            followed += refreshFieldsOfRegister(lists, event.notice());
        });
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::waitUntil([] { return wxTopLevelWindows.empty(); });
        stopImageCache();
        getMorvexSettings().imagesPath = savedImagesPath;
        setMessageFunction(nullptr);
    }

    MorvexSettingsGUIElement& element(const std::string& text) {
        elements.push_back(std::make_unique<MorvexSettingsGUIElement>(text));
        return *elements.back();
    }
    Requests quietRequests() {
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
        return sim.sent(0);
    }
    void settle() {
        for (int i = 0; i < 10; ++i) guitest::pumpEvents();
        page->Update();
    }

    TestDefinitions definitions{kDefinitions, false};
    TempDir images;
    std::string savedImagesPath;
    SimulatedPort sim;
    WidgetLists lists;
    std::deque<std::unique_ptr<MorvexSettingsGUIElement>> elements;
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
    int clicks = 0;
    int notices = 0;
    int followed = 0;
};

TEST_F(ClickControls, LedGroupShowsTheBitsAndFollowsARefreshFromTheWorker) {
    AnAusAnzeigeList* leds = createLedList(page, sim.port, element("bitList regid=0x20 bit=4 bits=3 pos=10,10 label=State"), &lists);
    ASSERT_EQ(leds->size(), 3u);
    // The worker reads and hands the pictures over; the windows change on this thread only.
    std::thread worker([&] { EXPECT_TRUE(leds->readValue()); });
    worker.join();
    EXPECT_EQ(sim.sent(1), Requests{"3d0020X"});
    ASSERT_TRUE(guitest::waitUntil([&] { return leds->led(1)->shownOn(); }));
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/led-group.png");
    EXPECT_TRUE(showsColour(leds->led(0), wxPoint(6, 6), kGrey));
    EXPECT_TRUE(showsColour(leds->led(1), wxPoint(6, 6), kGreen));
    EXPECT_TRUE(showsColour(leds->led(2), wxPoint(6, 6), kGrey));

    // 0x30: bit 4 comes on, bit 5 stays on; only the LED that changed is repainted.
    sim.drive.define(Regid(0x20), 16, 0x0030);
    const int32_t before = leds->led(1)->repaints();
    std::thread second([&] { leds->readValue(); });
    second.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return leds->led(0)->shownOn(); }));
    settle();
    EXPECT_EQ(leds->led(1)->repaints(), before);
    EXPECT_TRUE(showsColour(leds->led(0), wxPoint(6, 6), kGreen));
    EXPECT_EQ(sim.sent(1), Requests{"3d0020X"});
}

TEST_F(ClickControls, LedClickTogglesItsBitAloneAndTheOthersOfTheRegisterFollow) {
    AnAusAnzeigeList* leds =
        createLedList(page, sim.port, element("bitList regid=0x20 bit=4 bits=2 pos=10,10 clickable=1"), &lists);
    AnAusAnzeigeList* watcher = createLedList(page, sim.port, element("bitList regid=0x20 bit=4 bits=2 pos=200,10"), &lists);
    ASSERT_TRUE(leds->readValue() && watcher->readValue());
    sim.sent(2);
    guitest::clickOn(leds->led(0));
    // The click reads the register past any cache and writes it with bit 4 changed; the
    // other group of the register follows with the written value, asking the drive nothing.
    EXPECT_EQ(sim.sent(2), (Requests{"3d0020X", "200030X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 0x30u);
    EXPECT_TRUE(leds->led(0)->shownOn());
    EXPECT_TRUE(watcher->led(0)->shownOn());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(boxes.empty());

    // Offline: nothing is written, the LED keeps the drive's state, and the user is told.
    sim.port.close();
    guitest::clickOn(leds->led(1));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_TRUE(leds->led(1)->shownOn());  // bit 5 was on and stays on
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
}

TEST_F(ClickControls, DrawnButtonTogglesItsBitAfterTheConfirmation) {
    ButtonWidget* button = createButton(
        page, &sim.port,
        element("button regid=0x21 bit=2 bits=1 clickable=1 image=background label=Brake pos=20,20 size=90,30 "
                "popup=question:Release?"),
        &lists);
    ASSERT_NE(button->customButtonPart(), nullptr);
    ASSERT_TRUE(button->refreshFromRegister());
    sim.sent(1);
    EXPECT_EQ(button->value(), 0);
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/drawn-button.png");

    answer = kMessageNo;
    guitest::clickOn(button->customButtonPart());
    ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(button->value(), 0);
    EXPECT_EQ(clicks, 0);

    answer = kMessageYes;
    guitest::clickOn(button->customButtonPart());
    ASSERT_TRUE(guitest::waitUntil([&] { return button->value() == 1; }));
    const Requests sent = sim.sent(2);
    // Only bit 2 changes: 0x0003 becomes 0x0007.
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0x07u);
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent.back().substr(0, 6), "210007");
    EXPECT_TRUE(button->customButtonPart()->isSelected());
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/drawn-button-on.png");
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(clicks, 1);
}

// A toggle button the drive never filled toggles what the drive holds: the "off" it shows was
// never read, and writing "on" from it would leave a set bit as it was. Once filled by that
// write, it toggles from what it shows.
TEST_F(ClickControls, AToggleOfAButtonNeverFilledTogglesTheDrivesState) {
    sim.drive.define(Regid(0x21), 16, 0x0007);  // bit 2 set
    ButtonWidget* button = createButton(
        page, &sim.port,
        element("button regid=0x21 bit=2 bits=1 clickable=1 image=background label=Brake pos=20,20 size=90,30"),
        &lists);
    ASSERT_NE(button->customButtonPart(), nullptr);
    // The button may follow before the simulated line has taken the write: wait for both.
    guitest::clickOn(button->customButtonPart());
    EXPECT_TRUE(guitest::waitUntil([&] { return notices == 1 && sim.drive.value(Regid(0x21)) == 0x03u; }))
        << std::hex << sim.drive.value(Regid(0x21));
    EXPECT_EQ(button->value(), 0);
    EXPECT_FALSE(button->customButtonPart()->isSelected());
    guitest::clickOn(button->customButtonPart());
    EXPECT_TRUE(guitest::waitUntil([&] { return notices == 2 && sim.drive.value(Regid(0x21)) == 0x07u; }))
        << std::hex << sim.drive.value(Regid(0x21));
    EXPECT_EQ(button->value(), 1);
}

// A button with a register and an expression writes the expression's value (clamped to
// the register) once the question is answered Yes; a mistyped action is logged when the
// button is made.
TEST_F(ClickControls, ButtonWritesItsExpressionAfterTheConfirmation) {
    FakeShellServices shell;
    LogCapture log;
    ButtonWidget* stop = createButton(
        page, &sim.port,
        element("button regid=0x21 expression=\"70000\" popup=question:Stop? label=Stop pos=20,20 size=90,34"),
        &lists);
    ButtonWidget* typo = createButton(page, &sim.port, element("button action=bogus label=Typo pos=20,80 size=90,34"),
                                      &lists);
    EXPECT_NE(log.text().find("ERROR ActionItemThings::verifyAction(bogus) action not recognised"), std::string::npos)
        << log.text();
    (void)typo;
    answer = kMessageNo;
    guitest::clickOn(stop);
    ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(sim.drive.value(Regid(0x21)), 0x03u);

    answer = kMessageYes;
    guitest::clickOn(stop);
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == 0xffffu; }));
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"written(33)"}));
}

// A button without a register still runs its expression on a click: the shared variable
// it assigns changes, and nothing is sent to the drive.
TEST_F(ClickControls, ButtonWithoutRegisterRunsItsExpression) {
    FakeShellServices shell;
    double before = -1;
    getGlobalExpressionItemList().getDouble("boxOnClick", before);
    ButtonWidget* on = createButton(page, &sim.port,
                                    element("button label=BoxOn expression=\"boxOnClick=1\" pos=20,20 size=90,34"), &lists);
    EXPECT_EQ(toStdString(on->GetToolTipText()), "boxOnClick=1") << "the expression describes the click";
    guitest::clickOn(on);
    double after = 0;
    ASSERT_TRUE(guitest::waitUntil([&] {
        getGlobalExpressionItemList().getDouble("boxOnClick", after);
        return after == 1;
    })) << "before " << before << ", after " << after;
    EXPECT_EQ(quietRequests(), Requests{});
}

TEST_F(ClickControls, CheckBoxWritesItsBitAndGoesBackWhenOffline) {
    ButtonWidget* box = createButton(page, &sim.port, element("checkBox regid=0x21 bit=3 bits=1 label=Enable pos=20,20 size=120,24"),
                                     &lists);
    ASSERT_NE(box->checkBoxPart(), nullptr);
    ASSERT_TRUE(box->refreshFromRegister());
    sim.sent(1);
    EXPECT_FALSE(box->checkBoxPart()->GetValue());
    guitest::clickOn(box->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == 0x0bu; }));
    sim.sent(0);
    EXPECT_EQ(notices, 1);

    sim.port.close();
    guitest::clickOn(box->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_TRUE(box->checkBoxPart()->GetValue());  // the drive still holds it on
    EXPECT_EQ(notices, 1);
}

// A check box bound to a register shows no value (the toolkit's third state) until the drive
// filled it, so that an off never read does not pass for the drive's. A click on it toggles
// what the drive holds, whatever GTK made of the click (it unchecks an undetermined box), and
// the box then shows the drive's state; two clicks toggle twice.
TEST_F(ClickControls, ACheckBoxShowsNoValueUntilTheDriveFilledIt) {
    struct Case {
        const char* what;
        uint16_t held;
        int clicks;  // none: a refresh fills the box
        uint16_t after;
        wxCheckBoxState shown;
    };
    const Case cases[] = {
        {"refresh, bit set", 0x000b, 0, 0x000b, wxCHK_CHECKED},
        {"refresh, bit clear", 0x0003, 0, 0x0003, wxCHK_UNCHECKED},
        {"click, bit set", 0x000b, 1, 0x0003, wxCHK_UNCHECKED},
        {"click, bit clear", 0x0003, 1, 0x000b, wxCHK_CHECKED},
        {"two clicks, bit set", 0x000b, 2, 0x000b, wxCHK_CHECKED},
    };
    int y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sim.drive.define(Regid(0x21), 16, c.held);
        ButtonWidget* box = createButton(
            page, &sim.port, element(stringPrintf("checkBox regid=0x21 bit=3 bits=1 label=Enable pos=20,%d size=120,24", y += 30)),
            &lists);
        ASSERT_NE(box->checkBoxPart(), nullptr);
        wxCheckBox* part = box->checkBoxPart();
        EXPECT_EQ(part->Get3StateValue(), wxCHK_UNDETERMINED);
        if (&c == cases) {
            settle();
            guitest::saveScreenshot(guitest::screenshotFolder() + "/check-box-no-value.png");
        }
        const int before = notices;
        if (c.clicks == 0) {
            ASSERT_TRUE(box->refreshFromRegister());
        }
        for (int i = 1; i <= c.clicks; ++i) {
            guitest::clickOn(part);
            // The box may follow before the simulated line has taken the write: wait for both.
            EXPECT_TRUE(guitest::waitUntil([&] { return notices == before + i; })) << "click " << i;
        }
        EXPECT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == c.after; }))
            << std::hex << sim.drive.value(Regid(0x21));
        EXPECT_TRUE(guitest::waitUntil([&] { return part->Get3StateValue() == c.shown; })) << part->Get3StateValue();
    }
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/check-box-filled.png");
    EXPECT_TRUE(boxes.empty());
}

// A click on a box without value that writes nothing (its question answered No, or the drive
// offline: the last case) leaves the box without value: GTK's flip of it is no drive state.
TEST_F(ClickControls, ACheckBoxWithoutValueKeepsNoValueWhenItsClickWritesNothing) {
    struct Case {
        const char* what;
        const char* popup;
        int32_t answer;
        bool online;
    };
    const Case cases[] = {
        {"refused", "popup=question:Enable?", kMessageNo, true},
        {"offline", "", kMessageYes, false},
    };
    int y = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ButtonWidget* box = createButton(
            page, &sim.port,
            element(stringPrintf("checkBox regid=0x21 bit=3 bits=1 %s label=Enable pos=20,%d size=120,24", c.popup, y += 30)),
            &lists);
        ASSERT_NE(box->checkBoxPart(), nullptr);
        EXPECT_EQ(box->checkBoxPart()->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_TRUE(readsUndetermined(box->checkBoxPart()));
        boxes.clear();
        answer = c.answer;
        if (!c.online) sim.port.close();
        guitest::clickOn(box->checkBoxPart());
        ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
        EXPECT_EQ(quietRequests(), Requests{});
        EXPECT_EQ(box->checkBoxPart()->Get3StateValue(), wxCHK_UNDETERMINED);
        EXPECT_TRUE(readsUndetermined(box->checkBoxPart()));
    }
    EXPECT_EQ(notices, 0);
}

// Clicks on a box without value while the drive is busy: each toggles what the drive will hold
// by then (not GTK's flip of the box), and the box shows no value until the drive took the last.
TEST_F(ClickControls, QuickClicksOnACheckBoxWithoutValueEachToggleTheDrivesState) {
    InstalledDriveWorker installed;
    DriveWorker& worker = installed.worker();
    sim.drive.define(Regid(0x21), 16, 0x000b);
    ButtonWidget* box = createButton(page, &sim.port,
                                     element("checkBox regid=0x21 bit=3 bits=1 label=Enable pos=20,20 size=120,24"), &lists);
    ASSERT_NE(box->checkBoxPart(), nullptr);
    wxCheckBox* part = box->checkBoxPart();
    HeldDrive store(sim.port);
    ASSERT_TRUE(worker.post(store.work()));
    ASSERT_TRUE(guitest::waitUntil([&] { return store.holding(); }));
    for (int i = 0; i < 2; ++i) guitest::clickOn(part);
    EXPECT_TRUE(store.holding());  // the clicks returned without waiting for the drive
    EXPECT_EQ(part->Get3StateValue(), wxCHK_UNDETERMINED);
    store.release();
    EXPECT_TRUE(guitest::waitUntil([&] { return notices == 2 && sim.drive.value(Regid(0x21)) == 0x000bu; }))
        << notices << " notices, " << std::hex << sim.drive.value(Regid(0x21));
    EXPECT_TRUE(guitest::waitUntil([&] { return part->Get3StateValue() == wxCHK_CHECKED; })) << part->Get3StateValue();
}

// A check box the description gives no size is as large as its text (it stood 10 x 10 with its
// text cut, and GTK reported the squeezed label).
TEST_F(ClickControls, ACheckBoxWithoutASizeIsAsLargeAsItsText) {
    ButtonWidget* box = createButton(page, &sim.port, element("checkBox regid=0x21 bit=3 bits=1 label=Enable pos=20,20"),
                                     &lists);
    ASSERT_NE(box->checkBoxPart(), nullptr);
    guitest::pumpEvents();
    const wxSize size = box->checkBoxPart()->GetSize(), needed = box->checkBoxPart()->GetBestSize();
    EXPECT_GE(size.x, needed.x);
    EXPECT_GE(size.y, needed.y);
    EXPECT_GT(size.x, box->checkBoxPart()->GetTextExtent("Enable").x);
}

// A check box with a question: answered No, the box, the drive and the shared variable keep
// their state and no click reaches the window above the page; answered Yes, all follow.
TEST_F(ClickControls, RefusedCheckBoxKeepsItsStateAndSendsNoClick) {
    ExpressionItemList& variables = getGlobalExpressionItemList();
    const int32_t flag = variables.addStatementWithSource("boxFlag", "test");
    ButtonWidget* box = createButton(
        page, &sim.port,
        element("checkBox regid=0x21 bit=3 bits=1 expression=\"boxFlag=x\" popup=question:Enable? label=Enable "
                "pos=20,20 size=120,24"),
        &lists);
    ASSERT_NE(box->checkBoxPart(), nullptr);
    ASSERT_TRUE(box->refreshFromRegister());
    sim.sent(1);
    guitest::EventCounter heard(frame, wxEVT_CHECKBOX);
    answer = kMessageNo;
    guitest::clickOn(box->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_FALSE(box->checkBoxPart()->GetValue());
    EXPECT_EQ(variables.evaluateNumber(flag, 0, false), 0);
    EXPECT_EQ(heard.count(), 0);

    answer = kMessageYes;
    guitest::clickOn(box->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == 0x0bu; }));
    EXPECT_TRUE(box->checkBoxPart()->GetValue());
    EXPECT_EQ(variables.evaluateNumber(flag, 0, false), 1);
    EXPECT_EQ(heard.count(), 1);

    // Offline and refused: the box shows the state it had.
    sim.port.close();
    answer = kMessageNo;
    boxes.clear();
    guitest::clickOn(box->checkBoxPart());
    ASSERT_TRUE(guitest::waitUntil([] { return !boxes.empty(); }));
    EXPECT_TRUE(box->checkBoxPart()->GetValue());
    EXPECT_EQ(variables.evaluateNumber(flag, 0, false), 1);
}

TEST_F(ClickControls, PictureCheckBoxTogglesThroughItsPicture) {
    writePicture(images.file("on.png"), 16, 16, wxColour(255, 0, 0));
    writePicture(images.file("off.png"), 16, 16, wxColour(0, 0, 255));
    ButtonWidget* box = createButton(
        page, &sim.port, element("checkBox regid=0x21 bit=3 bits=1 image=on imageOff=off pos=20,20 size=16,16"), &lists);
    ASSERT_NE(box->infoImagePart(), nullptr);
    ASSERT_TRUE(box->refreshFromRegister());
    sim.sent(1);
    EXPECT_TRUE(showsColour(box->infoImagePart(), wxPoint(8, 8), wxColour(0, 0, 255)));
    guitest::EventCounter checks(page, wxEVT_CHECKBOX);
    guitest::clickOn(box->infoImagePart());
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.drive.value(Regid(0x21)) == 0x0bu; }));
    EXPECT_EQ(checks.count(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(showsColour(box->infoImagePart(), wxPoint(8, 8), wxColour(255, 0, 0)));
}

TEST_F(ClickControls, DropDownWritesTheChosenValueAndTheLedsOfTheRegisterFollow) {
    ComboBoxWidget* box =
        createDropDown(page, sim.port, element("dropDown regid=0x20 format=#Off#Slow#:32:Fast pos=20,20 size=140,30"), &lists);
    AnAusAnzeigeList* leds = createLedList(page, sim.port, element("bitList regid=0x20 bit=0 bits=2 pos=200,10"), &lists);
    ASSERT_TRUE(box->refreshFromRegister());
    ASSERT_TRUE(leds->readValue());
    sim.sent(2);
    EXPECT_EQ(box->GetSelection(), 2);  // 0x20 is "Fast"
    box->SetSelection(1);
    wxCommandEvent chosen(wxEVT_COMBOBOX, box->GetId());
    chosen.SetEventObject(box);
    chosen.SetInt(1);
    box->GetEventHandler()->ProcessEvent(chosen);
    // The write and its read-back; the LEDs follow with the written value.
    EXPECT_EQ(sim.sent(2), (Requests{"200001X", "3d0020X"}));
    EXPECT_TRUE(leds->led(0)->shownOn());
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(boxes.empty());

    // Offline: the box returns to what it showed, nothing is written, and the user is told.
    sim.port.close();
    box->SetSelection(0);
    box->GetEventHandler()->ProcessEvent(chosen);
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(box->GetSelection(), 1);
    EXPECT_EQ(notices, 1);
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
}

// Every kind of list shows no entry until the drive's value filled the box (a first entry, one
// marked "!select!" or a catalogue's "--Off--" never read would pass for the drive's), then
// the entry of the drive's value, through the refresh cycle's two halves.
TEST_F(ClickControls, ADropDownShowsNoValueUntilTheDriveFilledIt) {
    struct Case {
        const char* element;
        uint16_t held;  // register 0x20
        const char* shown;
    };
    const Case cases[] = {
        {"format=#Off#Slow#:32:Fast", 0x0020, "Fast"},
        {"format=#Off#!select!On", 0x0000, "Off"},
        {"format=#--Off--#!regs!", 0x0000, "--Off--"},
        {"format=#Off#On", 0x0020, "<32>!"},
        {"bit=4 bits=2 format=#A#B#C#D", 0x0020, "C"},
        {"format=SpeedMode_", 0x0000, "SpeedMode_0"},  // a key series: the first key always
    };
    std::vector<ComboBoxWidget*> built;
    int y = 0;
    for (const Case& c : cases) {
        const std::string text = stringPrintf("dropDown regid=0x20 %s pos=20,%d size=140,28", c.element, y += 40);
        built.push_back(createDropDown(page, sim.port, element(text), &lists));
        EXPECT_EQ(built.back()->GetSelection(), wxNOT_FOUND) << c.element;
        EXPECT_EQ(built.back()->GetValue(), "") << c.element;
    }
    settle();
    guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/drop-downs-no-value.png");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].element);
        sim.drive.define(Regid(0x20), 16, cases[i].held);
        ASSERT_TRUE(readOnCycleWorker(sim.port, [&] {
            built[i]->readForRefresh();
            return true;
        }));
        guitest::pumpEvents();
        built[i]->applyRefreshReading(true);
        EXPECT_EQ(built[i]->GetValue(), cases[i].shown);
        EXPECT_GE(built[i]->GetSelection(), 0);
    }
    settle();
    guitest::saveWindowPicture(frame, guitest::screenshotFolder() + "/drop-downs-filled.png");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(ClickControls, GaugeBarCoversTheValuesShareOnScreen) {
    ReadOnlyGauge* gauge = createGauge(
        page, sim.port,
        element("gauge regid=0x20 pos=20,100 size=102,20 percent100=100 colourText=RGB(255,0,0) colourBack=RGB(0,0,255)"),
        &lists);
    sim.drive.define(Regid(0x20), 16, 50);
    std::thread worker([&] { EXPECT_TRUE(gauge->refreshFromRegister()); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return gauge->value() == 50; }));
    // Frame 1: the axis is pixels 1..100; half the range ends at pixel 51.
    EXPECT_EQ(gauge->bar(), (GaugeSpan{1, 51}));
    settle();
    EXPECT_TRUE(showsColour(gauge, wxPoint(10, 10), wxColour(255, 0, 0)));
    EXPECT_TRUE(showsColour(gauge, wxPoint(51, 10), wxColour(255, 0, 0)));
    EXPECT_TRUE(showsColour(gauge, wxPoint(52, 10), wxColour(0, 0, 255)));
    EXPECT_TRUE(showsColour(gauge, wxPoint(90, 10), wxColour(0, 0, 255)));

    // Narrower than high: vertical, the bar grows upward from the bottom (axis rows 1..100).
    ReadOnlyGauge* upright = createGauge(
        page, sim.port,
        element("gauge regid=0x20 pos=200,100 size=20,102 percent100=100 colourText=RGB(255,0,0) colourBack=RGB(0,0,255)"),
        &lists);
    EXPECT_FALSE(upright->horizontal());
    std::thread vertical([&] { EXPECT_TRUE(upright->refreshFromRegister()); });
    vertical.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return upright->value() == 50; }));
    EXPECT_TRUE(showsColour(upright, wxPoint(10, 100), wxColour(255, 0, 0)));
    EXPECT_TRUE(showsColour(upright, wxPoint(10, 51), wxColour(255, 0, 0)));
    EXPECT_TRUE(showsColour(upright, wxPoint(10, 49), wxColour(0, 0, 255)));
    guitest::saveScreenshot(guitest::screenshotFolder() + "/gauge.png");

    // The same value again repaints nothing.
    const int32_t repaints = gauge->repaints();
    std::thread again([&] { gauge->refreshFromRegister(); });
    again.join();
    for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    EXPECT_EQ(gauge->repaints(), repaints);
}

// A 16-bit word above 0x7fff is a large number in an unsigned register and a negative one in
// a signed register; a signed bit selection decides for its bits.
struct SignednessCase {
    uint16_t id;
    const char* bits;
    uint16_t word;
    int32_t number;
};
constexpr SignednessCase kSignednessCases[] = {
    {0x20, "", 40000, 40000},
    {0x22, "", 40000, 40000 - 65536},
    {0x22, "bit=0 bits=16 isSigned=0", 40000, 40000},
    {0x20, "bit=8 bits=8 isSigned=1", 0xfe00, -2},
};

TEST_F(ClickControls, GaugeTakesTheRegistersSignedness) {
    int y = 100;
    for (const SignednessCase& c : kSignednessCases) {
        const std::string text = stringPrintf("gauge regid=0x%02x %s pos=20,%d size=102,20 percent100=65535", c.id,
                                              c.bits, y += 30);
        ReadOnlyGauge* gauge = createGauge(page, sim.port, element(text), &lists);
        sim.drive.define(Regid(c.id), 16, c.word);
        std::thread worker([&] { EXPECT_TRUE(gauge->refreshFromRegister()); });
        worker.join();
        EXPECT_TRUE(guitest::waitUntil([&] { return gauge->value() == c.number; })) << text << ": " << gauge->value();
    }
}

// A check box holds its register's value as the register's signedness (or its bit
// selection's) gives it, as a gauge does: an unsigned 16-bit register above 0x7fff is not a
// negative number to the box's condition or label.
TEST_F(ClickControls, ACheckBoxTakesTheRegistersSignedness) {
    int y = 100;
    for (const SignednessCase& c : kSignednessCases) {
        const std::string text =
            stringPrintf("checkBox regid=0x%02x %s label=Value pos=20,%d size=120,24", c.id, c.bits, y += 30);
        ButtonWidget* box = createButton(page, &sim.port, element(text), &lists);
        sim.drive.define(Regid(c.id), 16, c.word);
        ASSERT_TRUE(box->refreshFromRegister()) << text;
        EXPECT_EQ(box->value(), c.number) << text;
    }
}

// A gauge is named like a read-only field of its register: the catalogue's description
// left of the bar, its unit right of it, its comment as the tool tip; a gauge designed away
// (size 0,0) gets no labels.
TEST_F(ClickControls, GaugeCarriesItsRegistersLabelsBesideTheBar) {
    TextCatalogue catalogue(
        {{"Text reg 0x20", "Load"}, {"Unit reg 0x20", "%"}, {"RegComment_0x20", "Load of the output stage"}});
    setTranslationCatalogue(&catalogue);
    ReadOnlyGauge* gauge = createGauge(
        page, sim.port,
        element("gauge regid=0x20 pos=100,100 size=200,16 percent100=100 descWidth=60 unitsWidth=30 "
                "colourText=RGB(255,0,0) colourBack=RGB(0,0,255)"),
        &lists);
    ReadOnlyGauge* hidden =
        createGauge(page, sim.port, element("gauge regid=0x20 pos=100,200 size=0,0 percent100=100"), &lists);
    setTranslationCatalogue(nullptr);

    const FieldLabels& labels = gauge->labels();
    ASSERT_NE(labels.description, nullptr);
    ASSERT_NE(labels.unit, nullptr);
    EXPECT_EQ(toStdString(labels.description->GetLabel()), "Load");
    EXPECT_EQ(toStdString(labels.unit->GetLabel()), "%");
    // Beside the bar with the layout's spacing of 3; one pixel taller than the bar.
    EXPECT_EQ(labels.description->GetRect(), wxRect(37, 100, 60, 17));
    EXPECT_EQ(labels.unit->GetRect(), wxRect(303, 100, 30, 17));
    EXPECT_EQ(toStdString(gauge->GetToolTipText()), "Load of the output stage");
    EXPECT_EQ(hidden->labels().description, nullptr);
    EXPECT_EQ(hidden->labels().unit, nullptr);

    std::thread worker([&] { EXPECT_TRUE(gauge->refreshFromRegister()); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return gauge->value() == 0x20; }));
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/gauge-labels.png");
}

TEST_F(ClickControls, InfoImageShowsThePictureOfItsValue) {
    writePicture(images.file("a.png"), 10, 10, wxColour(255, 0, 0));
    writePicture(images.file("b.png"), 10, 10, wxColour(0, 255, 0));
    writePicture(images.file("c.png"), 10, 10, wxColour(0, 0, 255));
    InfoImageWidget* image =
        createInfoImage(page, &sim.port, element("infoImage regid=0x21 image=a;b;c imageOff=led_grey pos=20,20"), &lists);
    sim.drive.define(Regid(0x21), 16, 2);
    std::thread worker([&] { EXPECT_TRUE(image->refreshFromRegister()); });
    worker.join();
    ASSERT_TRUE(guitest::waitUntil([&] { return image->value() == 2; }));
    settle();
    EXPECT_TRUE(showsColour(image, wxPoint(5, 5), wxColour(0, 0, 255)));
    image->setValue(5);  // no picture of its own: "imageOff"
    settle();
    EXPECT_TRUE(showsColour(image, wxPoint(5, 5), kGrey));
}

// "invert=1" turns the two-state value round: 0 shows "image", anything else "imageOff".
TEST_F(ClickControls, InvertedInfoImageShowsTheOtherPicture) {
    struct Case {
        const char* invert;
        uint32_t registerValue;
        int32_t shown;
        wxColour colour;
    };
    const Case cases[] = {
        {"invert=1", 0, 1, kGreen}, {"invert=1", 2, 0, kGrey}, {"invert=1", 7, 0, kGrey},
        {"invert=0", 0, 0, kGrey},  {"invert=0", 2, 1, kGreen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.invert) + " value " + std::to_string(c.registerValue));
        InfoImageWidget* image = createInfoImage(
            page, &sim.port,
            element(std::string("infoImage regid=0x21 image=led_green imageOff=led_grey pos=20,20 ") + c.invert), &lists);
        sim.drive.define(Regid(0x21), 16, c.registerValue);
        std::thread worker([&] { EXPECT_TRUE(image->refreshFromRegister()); });
        worker.join();
        ASSERT_TRUE(guitest::waitUntil([&] { return image->value() == c.shown; })) << "shows " << image->value();
        settle();
        EXPECT_TRUE(showsColour(image, wxPoint(5, 5), c.colour));
        image->Destroy();
        guitest::pumpEvents();
    }
}

TEST_F(ClickControls, LineIsPaintedByThePage) {
    createGraphicPrimitive(page, element("line pos=100,50 size=-40,0 colourText=RGB(0,0,255)"));
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/line.png");
    EXPECT_TRUE(showsColour(page, wxPoint(80, 50), wxColour(0, 0, 255)));
    EXPECT_TRUE(showsColour(page, wxPoint(80, 52), *wxWHITE));
}

TEST_F(ClickControls, ControlsWriteTheirLinesIntoThePageDump) {
    TempDir dumps(true);
    std::filesystem::create_directory("temp");
    WidgetLists dumped;
    dumped.open("Controls");
    WidgetListsLogFiles::makeCurrent(&dumped, true);
    WidgetListsLogFiles::enableIncludeDump();
    createButton(page, &sim.port, element("button label=Go pos=10,10 size=60,24"), &lists);
    createButton(page, &sim.port, element("button regid=0x20 bit=0 clickable=1 image=background pos=10,40 size=60,24"),
                 &lists);
    createGauge(page, sim.port, element("gauge regid=0x20 pos=10,70 size=100,12 percent100=200"), &lists);
    createDropDown(page, sim.port, element("dropDown regid=0x21 format=#Off#On pos=0,0 size=0,0"), &lists);
    WidgetListsLogFiles::disableIncludeDump();
    WidgetListsLogFiles::makeCurrent(nullptr, false);
    dumped.textDump.close();
    dumped.csvDump.close();

    const std::vector<std::string> lines = linesOf(dumps.read("temp/Controls_include.txt"));
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"item=button", "pos=10,10"}, {"item=checkBox", "pos=10,40"}, {"item=gauge", "pos=10,70"},
        {"item=dropDown", "size=0,0"}};  // a killed box is still part of the page
    ASSERT_GE(lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        ASSERT_EQ(lines[i].rfind("GUI" + expected[i].first, 0), 0u);
        EXPECT_NE(lines[i].find(expected[i].second), std::string::npos);
        // The line reads back as the same control.
        MorvexSettingsGUIElement again(lines[i].substr(8));
        EXPECT_EQ("GUI" + again.printLine(), lines[i]);
    }
    EXPECT_EQ(linesOf(dumps.read("temp/Controls_include.csv")).size(), expected.size() + 1)
        << "one header, one row per control";
}

TEST_F(ClickControls, DropDownsAndCheckBoxesShowTheirDescriptionBeside) {
    ComboBoxWidget* box =
        createDropDown(page, sim.port, element("dropDown regid=0x20 format=#Off#On descText=Mode pos=200,20 size=100,28"),
                       &lists);
    ASSERT_NE(box->descriptionLabel(), nullptr);
    EXPECT_EQ(box->descriptionLabel()->GetLabel(), "Mode");
    EXPECT_LT(box->descriptionLabel()->GetRect().GetRight(), box->GetRect().x) << "left of the box";
    const wxRect settled = box->GetRect();
    box->SetSize(60, 20);
    box->fitToContent();
    EXPECT_EQ(box->GetRect(), settled) << "back to its place and size";
    // Without a catalogue text the register's key names the box in its tool tip; no
    // description, no label.
    ComboBoxWidget* plain = createDropDown(page, sim.port, element("dropDown regid=0x21 pos=200,70 size=100,28"), &lists);
    EXPECT_EQ(plain->descriptionLabel(), nullptr);
    EXPECT_EQ(plain->GetToolTipText(), "reg 0x21");

    ButtonWidget* brake = createButton(page, &sim.port, element("checkBox regid=0x20 bit=1 label=\"<DESC>Brake\" pos=200,120"), &lists);
    ASSERT_NE(brake->checkBoxPart(), nullptr);
    EXPECT_EQ(brake->checkBoxPart()->GetLabel(), "") << "the whole label is the description";
    ASSERT_NE(brake->descriptionLabel(), nullptr);
    EXPECT_EQ(brake->descriptionLabel()->GetLabel(), "Brake");
    EXPECT_LT(brake->descriptionLabel()->GetRect().GetRight(), brake->checkBoxPart()->GetRect().x);
    ButtonWidget* enable = createButton(
        page, &sim.port, element("checkBox regid=0x20 bit=2 label=On descText=Enable pos=200,160"), &lists);
    EXPECT_EQ(enable->checkBoxPart()->GetLabel(), "On");
    ASSERT_NE(enable->descriptionLabel(), nullptr);
    EXPECT_EQ(enable->descriptionLabel()->GetLabel(), "Enable");
    enable->showWidget(false);
    EXPECT_FALSE(enable->descriptionLabel()->IsShown()) << "the label goes with its check box";
    settle();
    guitest::saveScreenshot(guitest::screenshotFolder() + "/descriptions.png");
}

TEST_F(ClickControls, InfoImagesAtOnePlaceTakeEachOthersPlace) {
    writePicture(images.file("a.png"), 10, 10, wxColour(255, 0, 0));
    writePicture(images.file("b.png"), 10, 10, wxColour(0, 255, 0));
    writePicture(images.file("c.png"), 10, 10, wxColour(0, 0, 255));
    // The first has pictures for 0..2 only and no "imageOff"; the second stands beneath it.
    InfoImageWidget* front = createInfoImage(page, &sim.port, element("infoImage image=a;b;c pos=20,20"), &lists);
    InfoImageWidget* back = createInfoImage(page, &sim.port, element("infoImage image=led_green imageOff=led_grey pos=20,20"), &lists);
    InfoImageWidget* elsewhere = createInfoImage(page, &sim.port, element("infoImage image=a;b;c pos=60,20"), &lists);
    EXPECT_EQ(front->nextInChain(), back);
    EXPECT_EQ(back->previousInChain(), front);
    EXPECT_EQ(elsewhere->previousInChain(), nullptr);
    EXPECT_TRUE(front->setValue(1));
    back->Hide();  // covered while the front shows a picture
    front->setValue(7);  // no picture for 7: the front hides and the back draws again
    EXPECT_FALSE(front->IsShown());
    EXPECT_TRUE(back->IsShown());
    settle();
    EXPECT_TRUE(showsColour(back, wxPoint(5, 5), kGrey));

    back->Destroy();
    guitest::pumpEvents();
    EXPECT_EQ(front->nextInChain(), nullptr) << "a destroyed image leaves its chain";
    front->setValue(8);  // nothing left to draw, nothing touched
}

TEST_F(ClickControls, LedGroupTakesTheSizeItsElementGives) {
    AnAusAnzeigeList* leds = createLedList(page, sim.port, element("bitList regid=0x20 bit=0 bits=2 pos=200,10"), &lists);
    wxStaticBox* box = leds->groupBox();
    const int clientHeight = box->GetClientSize().y;
    leds->setSize(wxSize(150, 0));  // 0: the height as it is
    EXPECT_EQ(box->GetSize(), wxSize(150, clientHeight));
    leds->setSize(wxSize(-5, 90));  // a negative width holds LED size flags, not a size
    EXPECT_EQ(box->GetSize(), wxSize(150, clientHeight));
    leds->setSize(wxSize(120, 80));
    EXPECT_EQ(box->GetSize(), wxSize(120, 80));
}

// The drop-down helpers of pages built in code, on a plain box (numbers as item data) and on a
// box that keeps its own list: the same entries, selections and register traffic.
TEST_F(ClickControls, ComboBoxHelpersWorkOnPlainAndShadowBoxes) {
    wxComboBox* plain = createComboBox(page, wxID_ANY, "", wxPoint(20, 20), wxSize(120, 30));
    EXPECT_EQ(plain->GetPosition(), wxPoint(19, 19)) << "lines up with the text fields";
    auto* shadow = new ComboBoxShadowValues(page, wxID_ANY, wxPoint(20, 70), wxSize(120, 30));
    const std::string context = "test";
    for (wxComboBox* box : {plain, static_cast<wxComboBox*>(shadow)}) {
        SCOPED_TRACE(box == plain ? "plain" : "shadow");
        sim.drive.define(Regid(0x20), 16, 0x0020);
        bool listed = false;
        int32_t merge = 0;
        comboBoxFillFromSpec(box, "#Off#:32:Fast#Slow", 0, -1, ".", "", listed, merge, 0);
        ASSERT_EQ(comboBoxGetCount(box), 3);
        EXPECT_EQ(int32_t(box->GetCount()), 3);
        EXPECT_EQ(comboBoxFindValue(box, 32), 1);
        EXPECT_EQ(comboBoxFindValue(box, 2), 2) << "an own number leaves the running number alone";
        EXPECT_EQ(box->GetValue(), "Off") << "the first entry shows";

        ASSERT_TRUE(comboBoxReadAndSelect(box, Regid(0x20), sim.port, nullptr, nullptr, true, nullptr, false, 0));
        EXPECT_EQ(comboBoxGetSelectedText(box), "Fast");
        EXPECT_EQ(box->GetSelection(), 1);
        sim.sent(1);
        ASSERT_TRUE(comboBoxSelectIndex(box, 2));
        EXPECT_EQ(comboBoxGetSelectedValue(box), 2);
        EXPECT_TRUE(comboBoxWriteSelection(box, Regid(0x20), sim.port, &context, nullptr, nullptr, false, 0));
        EXPECT_EQ(sim.sent(2), (Requests{"200002X", "3d0020X"})) << "the write and its read-back";

        // A number the list lacks: strict refuses, tolerant shows it as a new entry.
        EXPECT_FALSE(comboBoxSelectValue(box, 7, nullptr, nullptr, false, false, 0));
        EXPECT_EQ(comboBoxGetSelectedText(box), "Slow");
        EXPECT_TRUE(comboBoxSelectValue(box, 7, nullptr, nullptr, true, false, 0));
        EXPECT_EQ(comboBoxGetSelectedText(box), "<7>!");
        EXPECT_EQ(int32_t(box->GetCount()), 4);
        EXPECT_TRUE(comboBoxSelectText(box, "Off"));
        EXPECT_FALSE(comboBoxSelectText(box, "Medium"));
        EXPECT_TRUE(comboBoxSelectText(box, "Medium", true));
        EXPECT_EQ(comboBoxFindText(box, "Medium"), 4);
        EXPECT_TRUE(boxes.empty());
    }

    // Registers: a whole register finds the entry of its low half, and a missing one is added.
    bool firstShown = false;
    Regid low(0x05 | Regid::kLowHalf);
    ASSERT_TRUE(comboBoxAppendRegid(shadow, "Speed", low, false, firstShown, true));
    Regid matched;
    const int32_t at = comboBoxSelectRegid(shadow, Regid(0x05), &matched, true, false);
    EXPECT_EQ(at, 5);
    EXPECT_TRUE(matched.isLowHalf());
    EXPECT_TRUE(comboBoxGetSelectedRegid(shadow) == low);
    EXPECT_EQ(comboBoxSelectRegid(shadow, Regid(0x30), nullptr, true, false), -1);
    EXPECT_EQ(comboBoxSelectRegid(shadow, Regid(0x30), nullptr, true, true), 6);
    EXPECT_EQ(comboBoxGetSelectedText(shadow).rfind("<0x30>", 0), 0u) << comboBoxGetSelectedText(shadow);
    shadow->selectText("Fast");
    EXPECT_EQ(shadow->GetSelection(), 1);

    // The register catalogue reports where each of its sections begins.
    wxComboBox* catalogue = createComboBox(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize);
    bool shown = false;
    const ComboBoxRegisterSections sections =
        comboBoxFillRegisters(catalogue, true, true, shown, nullptr, 0, true, false, false);
    EXPECT_EQ(sections.counts, (std::array<int32_t, 5>{0, 1, 1, 1, 1}));
    EXPECT_EQ(catalogue->GetValue(), "--Off--");
    EXPECT_TRUE(comboBoxSelectIndex(catalogue, 0));
    EXPECT_EQ(comboBoxGetSelectedRegid(catalogue).id(), 0) << "--Off-- is no register";

    // Entries appended one by one to a plain box carry their numbers; the first one shows.
    wxComboBox* appended = createComboBox(page, wxID_ANY, "", wxDefaultPosition, wxDefaultSize);
    bool appendedShown = false;
    EXPECT_FALSE(comboBoxAppendValue(appended, "No translation", 1, true, appendedShown));
    EXPECT_FALSE(appendedShown);
    ASSERT_TRUE(comboBoxAppendValue(appended, "A", 5, false, appendedShown, true));
    ASSERT_TRUE(comboBoxAppendValue(appended, "B", 7, false, appendedShown, true));
    EXPECT_TRUE(appendedShown);
    EXPECT_EQ(comboBoxGetCount(appended), 2);
    EXPECT_EQ(appended->GetValue(), "A");
    EXPECT_EQ(comboBoxGetSelectedText(appended), "A");
    EXPECT_EQ(comboBoxGetSelectedValue(appended), 5);
    EXPECT_EQ(comboBoxFindValue(appended, 7), 1);

    // Offline: nothing goes to the drive and the user is told.
    sim.port.close();
    EXPECT_FALSE(comboBoxWriteSelection(plain, Regid(0x20), sim.port, &context, nullptr, nullptr, false, 0));
    EXPECT_EQ(quietRequests(), Requests{});
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"}));
    boxes.clear();
    EXPECT_FALSE(comboBoxReadAndSelect(plain, Regid(0x20), sim.port, nullptr, nullptr, true, nullptr, false, 0));
    EXPECT_EQ(boxes, (std::vector<std::string>{"Error: Drive is not online!"})) << "a read says so too";
}

// The entry the user picks in a box that keeps its own list is the one written and then
// shown, also when the page's own handler on the box writes at once; the other controls of
// the register hear of the write.
TEST_F(ClickControls, ShadowBoxWritesTheEntryTheUserPicked) {
    auto* shadow = new ComboBoxShadowValues(page, wxID_ANY, wxPoint(20, 70), wxSize(120, 30));
    AnAusAnzeigeList* leds = createLedList(page, sim.port, element("bitList regid=0x20 bit=0 bits=2 pos=200,10"), &lists);
    bool listed = false;
    int32_t merge = 0;
    comboBoxFillFromSpec(shadow, "#Off#:32:Fast#Slow", 0, -1, ".", "", listed, merge, 0);
    ASSERT_TRUE(comboBoxReadAndSelect(shadow, Regid(0x20), sim.port, nullptr, nullptr, true, nullptr, false, 0));
    ASSERT_EQ(shadow->GetSelection(), 1);  // 0x20 is "Fast"
    ASSERT_TRUE(leds->readValue());
    sim.sent(2);
    const std::string context = "mode";
    bool written = false;
    shadow->Bind(wxEVT_COMBOBOX, [&](wxCommandEvent& event) {
        written = comboBoxWriteSelection(shadow, Regid(0x20), sim.port, &context, nullptr, nullptr, false, 0);
        event.Skip();
    });

    shadow->SetSelection(2);  // the user picks "Slow"
    wxCommandEvent picked(wxEVT_COMBOBOX, shadow->GetId());
    picked.SetEventObject(shadow);
    picked.SetInt(2);
    shadow->GetEventHandler()->ProcessEvent(picked);
    EXPECT_TRUE(written);
    EXPECT_EQ(sim.sent(2), (Requests{"200002X", "3d0020X"})) << "the write and its read-back; the LEDs follow the value";
    EXPECT_EQ(shadow->GetSelection(), 2);
    EXPECT_EQ(comboBoxGetSelectedValue(shadow), 2);
    EXPECT_EQ(notices, 1);
    EXPECT_TRUE(leds->led(1)->shownOn());
    EXPECT_TRUE(boxes.empty());
}

TEST(Pictures, ScalingRoundsAwayFromZeroAndPicksTheMethodByDigit) {
    wxBitmap source(15, 15);
    BitmapHelper helper(&source);
    const float half[2] = {0.5f, 0.5f};
    helper.setScale(half);
    ASSERT_NE(helper.shown(), &source);
    EXPECT_EQ(helper.shown()->GetSize(), wxSize(8, 8));
    const float one[2] = {1.0f, 1.0f};
    helper.setScale(one);
    EXPECT_EQ(helper.shown(), &source);

    // 1 stands for 22: high quality without alpha, normal with it.
    EXPECT_EQ(bitmapScaleMethod(1, false, false), ScaleMethod::kHighQuality);
    EXPECT_EQ(bitmapScaleMethod(1, true, false), ScaleMethod::kHighQuality);
    EXPECT_EQ(bitmapScaleMethod(1, false, true), ScaleMethod::kNormal);
    EXPECT_EQ(bitmapScaleMethod(4321, false, false), ScaleMethod::kNormal);
    EXPECT_EQ(bitmapScaleMethod(4321, true, false), ScaleMethod::kHighQuality);
    EXPECT_EQ(bitmapScaleMethod(4321, false, true), ScaleMethod::kBicubic);
    EXPECT_EQ(bitmapScaleMethod(4321, true, true), ScaleMethod::kBox);
}

TEST(Pictures, RecolouringModes) {
    wxImage image(2, 1);
    image.SetRGB(0, 0, 100, 100, 100);
    image.SetRGB(1, 0, 250, 20, 250);
    image.SetAlpha();
    image.SetAlpha(1, 0, 77);
    const wxBitmap bitmap(image);
    struct Case {
        wxColour mode, colour;
        wxColour first, second;
    };
    const std::vector<Case> cases = {
        {kRecolourAddSigned, wxColour(255, 0, 10), wxColour(99, 100, 110), wxColour(249, 20, 255)},
        {kRecolourAdd, wxColour(10, 10, 10), wxColour(110, 110, 110), wxColour(255, 30, 255)},
        {kRecolourMultiply, wxColour(2, 1, 0), wxColour(200, 100, 0), wxColour(255, 20, 0)},
        {wxColour(250, 20, 250), wxColour(1, 2, 3), wxColour(100, 100, 100), wxColour(1, 2, 3)},
    };
    for (const Case& c : cases) {
        const wxImage out = recolourBitmap(bitmap, c.colour, c.mode).ConvertToImage();
        EXPECT_EQ(wxColour(out.GetRed(0, 0), out.GetGreen(0, 0), out.GetBlue(0, 0)), c.first) << c.mode.GetAsString();
        EXPECT_EQ(wxColour(out.GetRed(1, 0), out.GetGreen(1, 0), out.GetBlue(1, 0)), c.second) << c.mode.GetAsString();
        ASSERT_TRUE(out.HasAlpha());
        EXPECT_EQ(out.GetAlpha(1, 0), 77);
    }
    const wxImage grey = greyscaleBitmap(bitmap, wxColour(), wxColour()).ConvertToImage();
    EXPECT_EQ(grey.GetRed(0, 0), grey.GetBlue(0, 0));
}

}  // namespace
