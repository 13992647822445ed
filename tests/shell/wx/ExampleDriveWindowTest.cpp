// A newcomer's first run, as ./scripts/run sets it up: the example window with morvex-simdrive
// on COM1. Without connecting, Communication > View File... shows the shipped register file
// of the example drive; connecting shows the drive's values, and the actual speed follows a
// set point typed into the page. The picture of the example page online is saved for the
// README when MORVEX_README_SCREENSHOT names a file.
#include "shell/MainWindowLayout.h"
#include "shell/wx/MyFrame.h"
#include "tests/support/wx/GuiTest.h"
#include "tests/support/wx/SimulatedDriveWindow.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/RegisterFields.h"
#include "widgets/wx/WxText.h"

#include <wx/notebook.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

// The number a field shows ("1200.0", "455.574"); NaN for anything else ("0x30", "").
double shownNumber(const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    return text.empty() || end == text.c_str() || *end != '\0' ? std::nan("") : value;
}

class ExampleDriveWindowTest : public SimulatedDriveWindowTest {
protected:
    // The field of `Field` kind showing register `id` on the notebook's page `page` (the
    // hidden service page has no tab).
    template <typename Field>
    Field* field(size_t page, int32_t id) {
        auto* described = dynamic_cast<MorvexSettingsGUIPage*>(frame->notebook()->GetPage(page));
        if (described == nullptr) return nullptr;
        for (const auto& element : described->page().description.elements)
            if (element->regids.at(0).code32() == Regid(id).code32())
                if (auto* found = dynamic_cast<Field*>(element->widget.value)) return found;
        return nullptr;
    }
};

TEST_F(ExampleDriveWindowTest, TheExampleRegisterFileAndTheSimulatedDriveShowValues) {
    constexpr size_t kConveyor = 0, kDiagnostics = 1;
    ReadOnlyText* beltSpeed = field<ReadOnlyText>(kConveyor, 0x30);
    EditableRegisterField* setPoint = field<EditableRegisterField>(kConveyor, 0x31);
    ReadOnlyText* position = field<ReadOnlyText>(kConveyor, 0x50);
    ASSERT_TRUE(beltSpeed && setPoint && position);

    // The shipped register file, without any drive: the drive's values as they were saved,
    // the read-only ones included.
    answer = dir.file("conveyor-x1.qrf");
    choose(kMenuViewFile);
    ASSERT_TRUE(guitest::waitUntil([&] { return status() == "File is shown."; })) << status();
    ASSERT_TRUE(guitest::waitUntil([&] { return setPoint->controlText() == "600.0"; })) << setPoint->controlText();
    EXPECT_NEAR(shownNumber(beltSpeed->shownText()), 600.0, 5.0) << beltSpeed->shownText();
    double positionMm = shownNumber(position->shownText());
    EXPECT_TRUE(positionMm >= 0.0 && positionMm < 2500.0) << position->shownText();
    // No picture here: a second grab of the screen in one program returns the first one again
    // under Xvfb, and the online picture below is the one the README shows.

    // Online: the drive's own values, the actual speed at its set point.
    connect();
    EXPECT_EQ(frame->statusLine()->fieldText(1), "Firmware: 310");
    EXPECT_EQ(frame->statusLine()->fieldText(2), "Achse: X1");
    ASSERT_TRUE(guitest::waitUntil([&] { return std::abs(shownNumber(beltSpeed->shownText()) - 600.0) < 5.0; },
                                   guitest::Deadline(10000)))
        << beltSpeed->shownText();

    // A set point typed as a user types it: the belt speeds up to it.
    guitest::clickOn(setPoint);
    guitest::pressKey('A', wxMOD_CONTROL);
    guitest::typeText("1200");
    guitest::pressKey(WXK_RETURN);
    ASSERT_TRUE(guitest::waitUntil([&] { return shownNumber(beltSpeed->shownText()) > 700.0; },
                                   guitest::Deadline(10000)))
        << beltSpeed->shownText() << ", set point " << setPoint->controlText();

    // The described page follows the drive as well: speed, set point and following error.
    frame->notebook()->SetSelection(kDiagnostics);
    ReadOnlyText* actual = field<ReadOnlyText>(kDiagnostics, 0x30);
    ReadOnlyText* followingError = field<ReadOnlyText>(kDiagnostics, 0x3a);
    ASSERT_TRUE(actual && followingError);
    ASSERT_TRUE(guitest::waitUntil([&] { return std::abs(shownNumber(actual->shownText()) - 1200.0) < 5.0; },
                                   guitest::Deadline(10000)))
        << actual->shownText();
    EXPECT_EQ(field<EditableRegisterField>(kDiagnostics, 0x31)->controlText(), "1200.0");
    // The set-point drop-down finds the typed set point among its entries.
    ComboBoxWidget* preset = field<ComboBoxWidget>(kDiagnostics, 0x31);
    ASSERT_NE(preset, nullptr);
    EXPECT_TRUE(guitest::waitUntil([&] { return toStdString(preset->GetValue()) == "1200 rpm"; }))
        << toStdString(preset->GetValue());
    EXPECT_FALSE(std::isnan(shownNumber(followingError->shownText()))) << followingError->shownText();
    EXPECT_TRUE(shownBoxes().empty()) << shownBoxes().front();

    saveFramePicture("example-online.png", "MORVEX_README_SCREENSHOT");
}

}  // namespace
