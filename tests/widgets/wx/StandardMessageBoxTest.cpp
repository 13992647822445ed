// The toolkit's modal box as the message function shows it: the buttons and icon of each kind
// of message, an error box with its one OK button.

#include "core/MessageFunction.h"
#include "tests/support/wx/GuiTest.h"
#include "widgets/wx/MessageBoxDialog.h"

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

#include <gtest/gtest.h>

namespace {

// Takes the place of every modal box: records the style it would be shown with and answers
// OK without showing it.
class RecordingBoxes : public wxModalDialogHook {
public:
    RecordingBoxes() { Register(); }
    ~RecordingBoxes() override { Unregister(); }
    long shownStyle = -1;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) shownStyle = box->GetMessageDialogStyle();
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

TEST(StandardMessageBox, EachKindShowsItsButtonsAndIcon) {
    installToolkitUiSink();
    RecordingBoxes boxes;
    const long buttons = wxOK | wxCANCEL | wxYES | wxNO;
    const long icons = wxICON_ERROR | wxICON_WARNING | wxICON_QUESTION | wxICON_INFORMATION;
    struct Case {
        const char* text;
        long buttons;
        long icon;
    } cases[] = {
        {"error:Writing failed", wxOK, wxICON_ERROR},
        {"question:Continue?", wxYES | wxNO | wxCANCEL, wxICON_QUESTION},
        {"warning:Overwrite?", wxYES | wxNO | wxCANCEL, wxICON_WARNING},
        {"info:Saved", wxOK | wxCANCEL, wxICON_INFORMATION},
        {"Plain text", wxYES | wxNO | wxCANCEL, wxICON_WARNING},
    };
    const MessageFunction before = setMessageFunction(&standardMessageBox);
    for (const Case& c : cases) {
        boxes.shownStyle = -1;
        messageBoxFromText(c.text);
        ASSERT_NE(boxes.shownStyle, -1) << c.text << ": no box";
        EXPECT_EQ(boxes.shownStyle & buttons, c.buttons) << c.text;
        EXPECT_EQ(boxes.shownStyle & icons, c.icon) << c.text;
    }
    setMessageFunction(before);
}

}  // namespace
