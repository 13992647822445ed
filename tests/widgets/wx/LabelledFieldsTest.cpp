// The texts of pages laid out in code: the label-field-unit row against the simulated drive
// (one label each, a write reaches the drive) and the static text of a described element
// (made only with a size, dumped in every case).

#include "core/TranslateString.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/TextCatalogue.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/ReadWriteTextMitLabelUndEinheit.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/StaticTextWidget.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/panel.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Requests = std::vector<std::string>;

// The static texts that are direct children of the page, in creation order.
std::vector<std::string> staticTextsOf(wxWindow* page) {
    std::vector<std::string> texts;
    for (wxWindow* child : page->GetChildren()) {
        if (dynamic_cast<wxStaticText*>(child) != nullptr) texts.push_back(toStdString(child->GetLabel()));
    }
    return texts;
}

class LabelledFields : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sim.link.error(), "");
        sim.drive.define(Regid(0x20), 16, 15);
        sim.settings.readTimeout = 1000;
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "labelled fields", wxPoint(0, 0), wxSize(360, 160));
        page = new wxPanel(frame);
        commits = std::make_unique<PageFieldCommits>(page, lists);
        // An Enter within 0.25 s of a focus change belongs to that change: the test clock
        // moves on after focusing.
        EditableRegisterField::setClock([this] { return now; });
        ASSERT_TRUE(guitest::showAndWait(frame));
    }
    void TearDown() override {
        commits.reset();
        EditableRegisterField::setClock(nullptr);
        frame->Destroy();
        guitest::pumpEvents();
        setTranslationCatalogue(nullptr);
    }

    TestDefinitions definitions{{"regid=0x20 is32Bit=0 isSigned=1 type=RW firmware=0-4095"}, false};
    SimulatedPort sim;
    WidgetLists lists;
    wxFrame* frame = nullptr;
    wxPanel* page = nullptr;
    std::unique_ptr<PageFieldCommits> commits;
    double now = 100.0;
};

TEST_F(LabelledFields, ARowShowsOneLabelTheFieldAndTheUnitAndWritesThroughTheField) {
    // A catalogue that knows the register's own texts: the row must still not show them.
    TextCatalogue catalogue({{"Text reg 0x20", "Register text"}, {"Unit reg 0x20", "register unit"}});
    setTranslationCatalogue(&catalogue);
    ReadWriteTextMitLabelUndEinheit row(page, Regid(0x20), sim.port, "Speed limit", "rpm", wxSize(80, 28), &lists);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(row.sizer(), 0, wxALL, 10);
    page->SetSizer(sizer);
    page->Layout();

    EXPECT_EQ(toStdString(row.label()->GetLabel()), "Speed limit");
    EXPECT_EQ(toStdString(row.unit()->GetLabel()), "rpm");
    EXPECT_EQ(row.unit()->GetName(), "staticText");
    EXPECT_EQ(staticTextsOf(page), (std::vector<std::string>{"Speed limit", "rpm"})) << "no labels of the field";
    ASSERT_EQ(row.sizer()->GetItemCount(), 3u);
    EXPECT_EQ(row.sizer()->GetItem(size_t{0})->GetWindow(), row.label());
    EXPECT_EQ(row.sizer()->GetItem(size_t{1})->GetWindow(), row.field());
    EXPECT_EQ(row.sizer()->GetItem(size_t{2})->GetWindow(), row.unit());
    // Left to right, the field one pixel clear of its neighbours.
    EXPECT_LT(row.label()->GetRect().GetRight(), row.field()->GetRect().GetLeft());
    EXPECT_EQ(row.field()->GetRect().GetRight() + 2, row.unit()->GetRect().GetLeft());
    EXPECT_EQ(row.field()->GetSize(), wxSize(80, 28));
    ASSERT_EQ(lists.readWriteTexts.size(), 1u);
    EXPECT_EQ(lists.readWriteTexts[0], row.field());

    ASSERT_TRUE(row.field()->refreshFromRegister());
    EXPECT_EQ(sim.sent(1), (Requests{"3d0020X"}));
    EXPECT_EQ(row.field()->controlText(), "15");
    row.field()->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return row.field()->HasFocus(); }));
    now += 1.0;
    row.field()->SelectAll();
    guitest::typeText("300");
    ASSERT_TRUE(guitest::waitUntil([&] { return row.field()->controlText() == "300"; }));
    guitest::pressKey(WXK_RETURN);
    // The key reaches the field through the X server: keep the loop running until it wrote.
    ASSERT_TRUE(guitest::waitUntil([&] { return sim.link.requests().size() >= 2; }));
    EXPECT_EQ(sim.sent(2), (Requests{"20012cX", "3d0020X"}));
    EXPECT_EQ(sim.drive.value(Regid(0x20)), 300u);

    frame->Refresh();
    for (int i = 0; i < 10; ++i) guitest::pumpEvents();
    EXPECT_TRUE(guitest::saveScreenshot(guitest::screenshotFolder() + "/labelled-field-row.png"));
}

TEST_F(LabelledFields, ARowWithoutUnitHasNoUnitText) {
    ReadWriteTextMitLabelUndEinheit row(page, Regid(0x20), sim.port, "Mode", "", wxSize(60, 28));
    EXPECT_EQ(row.unit(), nullptr);
    EXPECT_EQ(row.sizer()->GetItemCount(), 2u);
    EXPECT_EQ(staticTextsOf(page), std::vector<std::string>{"Mode"});
    delete row.sizer();  // never added to a layout here
}

// With a size the text is made (translated, placed and sized as described); without one
// nothing is made. Both go to the page's include dump, and killing hides the text only.
TEST_F(LabelledFields, StaticTextsAreMadeOnlyWithASizeAndAlwaysDumped) {
    TempDir dir(true);
    std::filesystem::create_directory(dir.file("temp"));
    TextCatalogue catalogue(std::map<std::string, std::string>{{"Limits", "Grenzen"}});
    setTranslationCatalogue(&catalogue);
    WidgetLists dumps;
    dumps.open("Settings");
    WidgetListsLogFiles::makeCurrent(&dumps, false);
    WidgetListsLogFiles::enableIncludeDump();

    const MorvexSettingsGUIElement sized("staticText label=\"Limits\" pos=10,20 size=120,24");
    const MorvexSettingsGUIElement unsized("staticText label=\"Hidden\" pos=10,60");
    StaticTextWidget shown(page, sized);
    StaticTextWidget none(page, unsized);
    WidgetListsLogFiles::disableIncludeDump();
    WidgetListsLogFiles::makeCurrent(nullptr, false);

    ASSERT_NE(shown.text(), nullptr);
    EXPECT_EQ(toStdString(shown.text()->GetLabel()), "Grenzen");
    EXPECT_EQ(shown.text()->GetPosition(), wxPoint(10, 20));
    EXPECT_EQ(shown.text()->GetSize(), wxSize(120, 24));
    EXPECT_EQ(shown.look().label, "Limits");
    EXPECT_EQ(none.text(), nullptr);
    EXPECT_EQ(staticTextsOf(page), std::vector<std::string>{"Grenzen"});

    dumps.textDump.close();
    EXPECT_EQ(dir.read("temp/Settings_include.txt"),
              "GUI" + sized.printLine() + "\nGUI" + unsized.printLine() + "\n");

    none.killWidget();  // nothing to hide
    shown.killWidget();
    EXPECT_FALSE(shown.text()->IsShown());
    EXPECT_TRUE(shown.isKilled());
}

}  // namespace
