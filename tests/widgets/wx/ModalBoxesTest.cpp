// The modal-box watch once the program's close has begun: the toolkit's dialogs, whichever
// way the program opens them (a message box, a file chooser, a text entry), do not open; each
// is answered Cancel at once and logged. (A box raised during the close used to stand alone
// after the window had gone, and the process lived on.)

#include "widgets/wx/ModalBoxes.h"

#include "core/ProgramClose.h"
#include "tests/support/LogCapture.h"
#include "tests/support/wx/GuiTest.h"

#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/timer.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

TEST(ModalBoxesTest, NoDialogOpensOnceTheProgramsCloseHasBegun) {
    installModalBoxWatch();
    // A dialog that opened would wait for a click that never comes: it is ended here and the
    // test fails.
    bool opened = false;
    wxTimer rescue;
    rescue.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        if (openModalBoxes() == 0) return;
        opened = true;
        endProgramClose();
        closeModalBoxesThen([] {});
    });
    rescue.Start(200);
    LogCapture log;
    beginProgramClose();
    const std::vector<std::function<std::unique_ptr<wxDialog>()>> dialogs = {
        [] { return std::make_unique<wxMessageDialog>(nullptr, "Error writing register 0x31!", "Error", wxOK | wxCANCEL); },
        [] { return std::make_unique<wxFileDialog>(nullptr, "Execute script"); },
        [] { return std::make_unique<wxTextEntryDialog>(nullptr, "Value", "Entry"); },
    };
    for (const auto& make : dialogs) {
        const std::unique_ptr<wxDialog> dialog = make();
        EXPECT_EQ(dialog->ShowModal(), wxID_CANCEL);
    }
    endProgramClose();
    rescue.Stop();
    EXPECT_FALSE(opened);
    EXPECT_EQ(log.take(),
              "WARN  box not shown, the program is closing: (Error) Error writing register 0x31!\n"
              "WARN  box not shown, the program is closing: (Execute script)\n"
              "WARN  box not shown, the program is closing: (Entry)\n");
}

}  // namespace
