// Opening addresses in the browser by "browserMode=": which texts count as addresses, what
// each mode starts and which warning a failure shows; and the word a click in a text with
// addresses opens.

#include "core/MessageFunction.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "tests/support/FakeShellServices.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/ActionLanguage.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/Buttons.h"
#include "widgets/wx/WxText.h"

#include <wx/frame.h>
#include <wx/log.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The tests replace the two launchers and the message box with recorders, then compare what
// viewFileInBrowser started and which warning it showed. The mode comes from the global
// browserMode; started and messages collect the results, which the table test clears between
// cases. One test puts the real launchers back to see that the toolkit shows no error of its own.
// The others reach the same function by a click on a button or ask a text control which word lies
// at a position.
std::vector<std::string> messages;
// Joins caption and text, which is why the expected messages begin with "Warning: ". It answers at
// once, so no dialog holds up the test.
int32_t recordMessage(const std::string& message, const std::string& caption, int32_t) {
    messages.push_back(caption + ": " + message);
    return kMessageOk;
}

class BrowserLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        messages.clear();
        setMessageFunction(recordMessage);
        BrowserStarter fake;
        // The launchers read startWorks when they are called, so a test can change the outcome
        // after SetUp.
        fake.defaultBrowser = [this](const std::string& url) {
            started.push_back("browser " + url);
            return startWorks;
        };
        fake.htmlViewer = [this](const std::string& url) {
            started.push_back("viewer " + url);
            return startWorks;
        };
        setBrowserStarter(&fake);
    }
    // The fake launchers capture this fixture, so they must be taken out before it is destroyed.
    void TearDown() override {
        setBrowserStarter(nullptr);
        setMessageFunction(nullptr);
        getMorvexSettings().browserMode = 0;
    }
    std::vector<std::string> started;
    bool startWorks = true;
};

TEST_F(BrowserLaunch, EachModeStartsItsLauncherOrShowsItsWarning) {
    struct Case {
        const char* text;
        int32_t mode;
        bool works;
        bool result;
        const char* started;  // "" = nothing started
        const char* message;  // "" = no message
    };
    const Case cases[] = {
        {"https://example.org/a.html", 0, true, true, "browser https://example.org/a.html", ""},
        {"www.example.org", 1, true, true, "browser www.example.org", ""},
        {"file:///tmp/manual.pdf", 2, true, true, "viewer file:///tmp/manual.pdf", ""},
        {"https://example.org", 1, false, false, "browser https://example.org",
         "Warning: Failed to launch URL in browser: https://example.org"},
        {"https://example.org", 2, false, false, "viewer https://example.org",
         "Warning: Failed to view URL in browser: https://example.org"},
        {"https://example.org", 3, true, false, "", ""},
        {"https://example.org", 7, true, false, "", "Warning: Bad browserMode for URL in browser: https://example.org"},
        {"a:", 0, true, false, "", ""},
        {":abc", 0, true, false, "", ""},
        {"manual", 0, true, false, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        started.clear();
        messages.clear();
        startWorks = c.works;
        getMorvexSettings().browserMode = c.mode;
        EXPECT_EQ(viewFileInBrowser(c.text, false), c.result);
        EXPECT_EQ(started, *c.started ? std::vector<std::string>{c.started} : std::vector<std::string>{});
        EXPECT_EQ(messages, *c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    }
}

// A button opens its address as every other control does: by the mode, and logged (info
// images run their actions the same way).
TEST_F(BrowserLaunch, AButtonOpensItsAddressByTheMode) {
    FakeShellServices shell;
    LogCapture log;
    getMorvexSettings().browserMode = 2;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "buttons", wxPoint(0, 0), wxSize(300, 200));
    MorvexSettingsGUIElement buttonElement("button URL=https://example.org/manual label=Manual pos=10,10 size=100,34");
    ButtonWidget* button = createButton(frame, nullptr, buttonElement);
    ASSERT_TRUE(guitest::showAndWait(frame));
    // The guard is static and so shared between tests. It is reset before the click, lest an
    // earlier opening hold this one back, and again afterwards.
    ActionItem::resetUrlGuard();
    guitest::clickOn(button);
    ASSERT_TRUE(guitest::waitUntil([&] { return !started.empty(); }));
    EXPECT_EQ(started, std::vector<std::string>{"viewer https://example.org/manual"});
    EXPECT_NE(log.text().find("INFO  viewFileInBrowser(https://example.org/manual) 2"), std::string::npos) << log.text();
    ActionItem::resetUrlGuard();
    frame->Destroy();
    guitest::pumpEvents();
}

// The toolkit's errors as they would reach its log window.
class ToolkitErrors : public wxLog {
public:
    std::vector<std::string> errors;

protected:
    // wxLog numbers its levels from the gravest upwards, so this keeps fatal errors, errors and
    // warnings and drops plain messages and the rest.
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
        if (level <= wxLOG_Warning) errors.push_back(toStdString(message));
    }
};

// A browser that cannot be started is told once, by our warning: the toolkit's launcher
// keeps its own error box to itself.
TEST_F(BrowserLaunch, AFailedLaunchShowsOnlyOurWarning) {
    // Null brings back the real launchers in place of the fakes from SetUp.
    setBrowserStarter(nullptr);
    TempDir nothing;  // no opener and no browser on the search path
    // Copied into a string because setenv may invalidate the pointer from getenv; an unset PATH
    // becomes an empty text, as a null pointer cannot initialise a string.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", nothing.path().c_str(), 1);
    auto* errors = new ToolkitErrors;
    wxLog* previous = wxLog::SetActiveTarget(errors);
    for (int32_t mode : {0, 1}) {
        SCOPED_TRACE(mode);
        messages.clear();
        errors->errors.clear();
        getMorvexSettings().browserMode = mode;
        // The colon inside the text makes it count as an address, so it gets as far as a launch,
        // which then fails.
        EXPECT_FALSE(viewFileInBrowser("nosuchscheme:manual", false));
        // Log targets may hold messages back, so they are flushed before the list is checked.
        wxLog::FlushActive();
        EXPECT_EQ(messages, std::vector<std::string>{"Warning: Failed to launch URL in browser: nosuchscheme:manual"});
        // front() on an empty list would be undefined, but gtest evaluates the streamed part only
        // when the check fails.
        EXPECT_TRUE(errors->errors.empty()) << errors->errors.front();
    }
    // SetActiveTarget returns the target it replaces, here the ToolkitErrors, so this line
    // restores the old target and frees ours. errors must not be used after it.
    delete wxLog::SetActiveTarget(previous);
    setenv("PATH", path.c_str(), 1);
}

TEST_F(BrowserLaunch, AClickOpensTheAddressWordUnderIt) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "urls", wxPoint(0, 0), wxSize(400, 200));
    auto* text = new TextCtrlWithURL(frame, wxID_ANY, "see https://example.org/manual, page 3\nno address here",
                                     wxPoint(0, 0), wxSize(400, 200));
    // The arguments are column and line. The address starts at column 4, so column 10 is inside
    // it; the word runs to the next blank and thus keeps its comma.
    EXPECT_EQ(text->addressAt(10, 0), "https://example.org/manual,");
    EXPECT_EQ(text->addressAt(3, 0), "");   // the blank after "see"
    EXPECT_EQ(text->addressAt(1, 1), "no");  // a word, but not an address: viewFileInBrowser ignores it
    EXPECT_FALSE(viewFileInBrowser(text->addressAt(1, 1), false));
    EXPECT_TRUE(started.empty());
    frame->Destroy();
    guitest::pumpEvents();
}

}  // namespace
