#pragma once
// The Speed and Position page tests' fixture: the page in a frame against the simulated drive,
// the frame handing the register-written notices back to the page as the main window does,
// the fields' clock under the test's control, and the message boxes recorded.

#include "core/GlobalExpressionLists.h"
#include "core/MessageFunction.h"
#include "drive/RegisterMinMax.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "tests/support/SimulatedPort.h"
#include "tests/support/TestDefinitions.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/RegisterViews.h"
#include "widgets/wx/FieldCommits.h"
#include "widgets/wx/RegisterFields.h"

#include <wx/frame.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace schematic_test {

using Requests = std::vector<std::string>;

inline std::vector<std::string>& boxes() {
    static std::vector<std::string> shown;
    return shown;
}
inline int32_t recordBox(const std::string& message, const std::string& caption, int32_t) {
    boxes().push_back(caption + ": " + message);
    return 0;
}

template <class Page>
class SchematicPageFixture : public ::testing::Test {
protected:
    // `definitions`: the register definitions of the test; `registers32`: the simulated
    // drive's 32-bit registers.
    SchematicPageFixture(std::initializer_list<std::string> definitions, std::vector<int32_t> registers32)
        : definitions_(definitions, false), registers32_(std::move(registers32)) {}

    void SetUp() override {
        boxes().clear();
        setMessageFunction(recordBox);
        ASSERT_EQ(sim.link.error(), "");
        for (int32_t id : registers32_) sim.drive.define(Regid(id), 32, 0);
        ASSERT_TRUE(sim.open());
        // A drive of its own: no register value of an earlier test counts.
        registerViews().forgetAll();
        EditableRegisterField::setClock([this] { return now; });
        build();
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        guitest::pumpEvents();
        EditableRegisterField::setClock(nullptr);
        setMessageFunction(nullptr);
    }

    // The page built again (after describe, or in another frame size), shown in the notebook.
    void build(wxSize size = wxSize(900, 680)) {
        if (frame != nullptr) frame->Destroy();
        page = nullptr;
        frame = new wxFrame(nullptr, wxID_ANY, "schematic page", wxPoint(0, 0), size);
        page = new Page(frame, BuiltInPageContext{sim.port, limits, settings});
        page->setShownInNotebook(true);
        // As the main window does: the registers' views, then the page.
        frame->Bind(EVT_REGISTER_WRITTEN, [this](RegisterWrittenEvent& event) {
            registerViews().follow(event.notice(), sim.port);
            if (page != nullptr) page->onRegisterWritten(event.notice());
        });
        ASSERT_TRUE(guitest::showAndWait(frame));
        sim.link.clearRequests();
    }
    // Lines of the settings' description language (the page's "GUI=" block); build() shows them.
    void describe(std::initializer_list<const char*> lines) {
        DescriptionReader reader(settings, getGlobalExpressionItemList());
        int32_t number = 0;
        for (const char* line : lines) reader.interpretLine(line, "settings.txt", ++number);
    }

    // The worker phase as the read-only cycle runs it, inside its read cache.
    bool workerPhase() {
        return readOnCycleWorker(sim.port, [this] { return page->updateReadOnly(); });
    }
    // The `match`-th own read-write field of the register.
    ReadWriteText* fieldOf(int32_t regid, size_t match = 0) {
        for (ReadWriteText* field : page->readWriteTexts) {
            if (field->regids().at(0) == Regid(regid) && match-- == 0) return field;
        }
        return nullptr;
    }
    ReadOnlyText* readOnlyOf(int32_t regid) {
        for (ReadOnlyText* field : page->readOnlyTexts) {
            if (field->regids().at(0) == Regid(regid)) return field;
        }
        return nullptr;
    }
    void focus(wxWindow* window) {
        window->SetFocus();
        ASSERT_TRUE(guitest::waitUntil([&] { return window->HasFocus(); }));
        now += 1.0;  // past the 0.25 s in which a field event belongs to the focus change
    }
    // Types a text into a field as the user does and ends it with Enter.
    void enter(ReadWriteText* field, const std::string& text) {
        focus(field);
        field->SelectAll();
        if (text.empty()) {
            guitest::pressKey(WXK_DELETE);
        } else {
            guitest::typeText(text);
        }
        ASSERT_TRUE(guitest::waitUntil([&] { return field->controlText() == text; })) << field->controlText();
        const size_t boxesBefore = boxes().size();
        guitest::pressKey(WXK_RETURN);
        // Handled once a box came or the drive was asked (a refusal asks nothing: the wait
        // then ends with the box).
        guitest::waitUntil([&] { return boxes().size() > boxesBefore || !sim.link.requests().empty(); });
        for (int i = 0; i < 5; ++i) guitest::pumpEvents();
    }

    TestDefinitions definitions_;
    std::vector<int32_t> registers32_;
    SimulatedPort sim;
    RegisterMinMax limits;
    MorvexSettings settings;
    wxFrame* frame = nullptr;
    Page* page = nullptr;
    double now = 100.0;
};

}  // namespace schematic_test
