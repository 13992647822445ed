// The program's one rule for fixed-size controls: GTK's minimum heights and paddings are
// dropped, so controls fit the small sizes the pages give them; and a GTK critical message
// reaches the window tests (which fail on it).

#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/ToolkitStyle.h"

#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/frame.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <vector>

namespace {

class ToolkitStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(installCompactControlStyle());
        frame = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(0, 0), wxSize(400, 300));
    }
    void TearDown() override {
        frame->Destroy();
        guitest::pumpEvents();
    }
    wxFrame* frame = nullptr;
};

// Without the style sheet GTK asks 32 pixels for a text field and 34 for a drop-down or a
// button; with it each asks little more than its text.
TEST_F(ToolkitStyleTest, ControlsAskNoMoreHeightThanTheirText) {
    auto* text = new wxTextCtrl(frame, wxID_ANY, "1a", wxPoint(10, 10), wxSize(49, 14));
    const wxString choices[] = {"one", "two"};
    auto* box = new wxComboBox(frame, wxID_ANY, "one", wxPoint(10, 40), wxDefaultSize, 2, choices, wxCB_READONLY);
    auto* button = new wxButton(frame, wxID_ANY, "UP", wxPoint(10, 90));
    ASSERT_TRUE(guitest::showAndWait(frame));
    EXPECT_LT(text->GetBestSize().y, 28);
    EXPECT_LT(box->GetBestSize().y, 30);
    EXPECT_LT(button->GetBestSize().y, 30);
    EXPECT_EQ(text->GetSize(), wxSize(49, 14));
}

// A 20-pixel radio button is drawn without a critical message (the test harness fails any
// test during which GTK logs one).
TEST_F(ToolkitStyleTest, ASmallRadioButtonIsMadeWithoutACriticalMessage) {
    auto* radio = new wxRadioButton(frame, wxID_ANY, "", wxPoint(10, 10), wxSize(20, 20));
    ASSERT_TRUE(guitest::showAndWait(frame));
    radio->SetValue(true);
    guitest::pumpEvents();
    EXPECT_TRUE(radio->GetValue());
}

// A critical message of GTK goes to the sink with its domain, whether GTK logs it the classic
// way or through GLib's structured log (which bypasses the classic handlers).
TEST_F(ToolkitStyleTest, ACriticalMessageReachesTheSink) {
    std::vector<std::string> seen;
    ASSERT_TRUE(watchToolkitCriticals([&](const std::string& message) { seen.push_back(message); }));
    using Log = void (*)(const char*, int, const char*, ...);
    auto log = reinterpret_cast<Log>(dlsym(RTLD_DEFAULT, "g_log"));
    auto logStructured = reinterpret_cast<Log>(dlsym(RTLD_DEFAULT, "g_log_structured"));
    ASSERT_NE(log, nullptr);
    ASSERT_NE(logStructured, nullptr);
    constexpr int kCritical = 1 << 3;
    log("Gtk", kCritical, "%s", "probe of the watcher");
    logStructured("Gtk", kCritical, "CODE_FILE", "ToolkitStyleTest.cpp", "MESSAGE", "%s", "structured probe");
    // Other domains are not watched.
    logStructured("Morvex-test", kCritical, "MESSAGE", "%s", "not watched");
    watchToolkitCriticals([](const std::string& message) { ADD_FAILURE() << message; });
    EXPECT_EQ(seen, (std::vector<std::string>{"Gtk-CRITICAL **: probe of the watcher",
                                              "Gtk-CRITICAL **: structured probe"}));
}

}  // namespace
