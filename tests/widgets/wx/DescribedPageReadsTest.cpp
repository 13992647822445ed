// What one refresh cycle of a described page asks the drive: every control of a register —
// a read-only field, a drop-down, a check box — shows it after one request on the worker
// (inside the cycle's read cache); the user-interface phase reads nothing, and the drop-down
// being edited keeps the user's choice.

#include "core/MessageFunction.h"
#include "drive/ZolmarPort.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class DescribedPageReads : public ::testing::Test {
protected:
    void SetUp() override {
        sim.drive.define(Regid(0x21), 16, 0x0001);
        ASSERT_TRUE(sim.open());
        frame = new wxFrame(nullptr, wxID_ANY, "described page", wxPoint(0, 0), wxSize(600, 400));
        page = std::make_unique<DescribedPage>("Reads");
        int32_t line = 0;
        for (const char* item : {"editRead regid=0x21 pos=20,20 size=80,28",
                                 "dropDown regid=0x21 format=\"#zero#one#two#three\" pos=20,60 size=160,34",
                                 "checkBox regid=0x21 label=Ready pos=20,110 size=120,28"}) {
            MorvexSettingsGUIElement* element = page->description.addElement(MorvexSettingsGUIElement(item));
            element->sourceFile = "test.txt";
            element->sourceLine = ++line;
        }
        window = static_cast<MorvexSettingsGUIPage*>(createDescribedPage(frame, *page, sim.port));
        ASSERT_TRUE(guitest::showAndWait(frame));
        sim.link.clearRequests();
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
    }
    // The worker phase as the read-only cycle runs it, inside its read cache.
    void workerPhase() {
        EXPECT_TRUE(readOnCycleWorker(sim.port, [this] { return window->readAllRegisters(false); }));
    }
    size_t readsOf21() {
        const std::vector<std::string> requests = sim.link.requests();
        return size_t(std::count(requests.begin(), requests.end(), "3d0021X"));
    }
    template <typename Control>
    Control* control(size_t index) {
        return dynamic_cast<Control*>(page->description.elements.at(index)->widget.value);
    }

    TestDefinitions definitions{{"regid=0x21 is32Bit=0 isSigned=0 type=RW firmware=0-4095"}, false};
    SimulatedPort sim;
    std::unique_ptr<DescribedPage> page;
    MorvexSettingsGUIPage* window = nullptr;
    wxFrame* frame = nullptr;
};

TEST_F(DescribedPageReads, ThreeControlsOfOneRegisterCostOneRequestOnTheWorker) {
    auto* field = control<ReadOnlyText>(0);
    auto* box = control<ComboBoxWidget>(1);
    auto* check = control<ButtonWidget>(2);
    ASSERT_TRUE(field && box && check);

    workerPhase();
    EXPECT_EQ(readsOf21(), 1u) << ::testing::PrintToString(sim.link.requests());
    ASSERT_TRUE(guitest::waitUntil([&] { return field->shownText() == "1"; })) << field->shownText();
    sim.link.clearRequests();
    EXPECT_TRUE(window->finishRefresh(false));
    EXPECT_EQ(readsOf21(), 0u) << "the user-interface phase reads nothing";
    EXPECT_EQ(toStdString(box->GetValue()), "one");
    EXPECT_EQ(check->value(), 1);

    // The drive changes: the next cycle shows it everywhere, again after one request.
    sim.drive.write(Regid(0x21), 0x0000, 16);
    workerPhase();
    EXPECT_EQ(readsOf21(), 1u);
    ASSERT_TRUE(guitest::waitUntil([&] { return field->shownText() == "0"; })) << field->shownText();
    EXPECT_TRUE(window->finishRefresh(false));
    EXPECT_EQ(toStdString(box->GetValue()), "zero");
    EXPECT_EQ(check->value(), 0);
}

// The drop-down the user is in is neither read nor changed; the others still follow.
TEST_F(DescribedPageReads, TheDropDownBeingEditedKeepsItsChoice) {
    auto* box = control<ComboBoxWidget>(1);
    auto* check = control<ButtonWidget>(2);
    ASSERT_TRUE(box && check);
    workerPhase();
    EXPECT_TRUE(window->finishRefresh(false));
    ASSERT_EQ(toStdString(box->GetValue()), "one");

    box->SetFocus();
    ASSERT_TRUE(guitest::waitUntil([&] { return wxWindow::FindFocus() != nullptr; }));
    box->SetSelection(3);  // chosen, not yet written
    sim.drive.write(Regid(0x21), 0x0000, 16);
    workerPhase();
    EXPECT_TRUE(window->finishRefresh(false));
    EXPECT_EQ(toStdString(box->GetValue()), "three");
    EXPECT_EQ(check->value(), 0);
}

}  // namespace
