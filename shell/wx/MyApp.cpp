#include "shell/wx/MyApp.h"

#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/ProgramClose.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "platform/ProcessLauncher.h"
#include "settings/MorvexSettings.h"
#include "shell/CloseGuard.h"
#include "shell/MorvexApp.h"
#include "shell/wx/FilePreferences.h"
#include "shell/wx/LanguageCatalogues.h"
#include "shell/wx/MyFrame.h"
#include "widgets/wx/ToolkitStyle.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/ModalBoxes.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/msgdlg.h>

#include <cstdlib>
#include <memory>

namespace {

VersionGateBox versionGateBox = nullptr;
// True while the program itself keeps the toolkit away from OpenGL for its start.
bool openGlOffForStart = false;

int32_t showVersionGateBox(const std::string& message, const std::string& caption, int32_t style) {
    if (versionGateBox != nullptr) return versionGateBox(message, caption, style);
    // The toolkit's box itself, whatever message function is installed.
    return standardMessageBox(message, caption, style);
}

class MyApp : public wxApp {
public:
    bool OnInit() override {
        // The toolkit has read the setting while opening the display; programs started
        // from the window (browser, mail) get the environment the user gave.
        if (openGlOffForStart) unsetenv("GDK_GL");
        // The base class would read the arguments as its own options: there are none here.
        if (startWindowMode() == nullptr) return false;
        signals_ = closeMainWindowOnSignals();
        return true;
    }
    int OnExit() override {
        signals_.reset();
        endWindowMode();
        return 0;
    }

private:
    std::unique_ptr<platform::ShutdownSignals> signals_;
};

}  // namespace

void setVersionGateBox(VersionGateBox box) { versionGateBox = box; }

MyFrame* startWindowMode() {
    registerImageHandlers();
    installToolkitAssertLogger();
    installToolkitUiSink();
    startImageCache();
    installStandardMessageBox();
    // Controls take the sizes the pages give them (GTK's minimums are far larger).
    installCompactControlStyle();

    std::string tooOld;
    if (!runCommonStartUp(tooOld)) {
        // The settings ask for a newer program: the box comes before any window.
        showVersionGateBox(tooOld, TranslateString("Error"), wxICON_ERROR | wxCANCEL);
        endWindowMode();
        return nullptr;
    }
    MorvexSettings& settings = getMorvexSettings();
    if (wxTheApp != nullptr) {
        wxTheApp->SetVendorName(toWxString(settings.vendor));
        wxTheApp->SetAppName(toWxString(settings.app));
    }
    installFilePreferences();

    selectLanguageAtStartUp();
    applyTranslatedFileHeaderPrefixes();

    logFlush();
    auto* frame = new MyFrame(settings, "", wxPoint(settings.mainWindowPos.first, settings.mainWindowPos.second),
                              wxSize(settings.mainWindowSize.first, settings.mainWindowSize.second));
    logTimeMark(", after new MyFrame(...) MyApp::__OnInit");
    frame->start();
    writeRegisterTableDumps(frame->port().firmwareVersion());
    frame->Show(true);
    logTimeMark(", after frame->Show(TRUE) MyApp::__OnInit");
    logFlush();
    frame->fitComboBoxes();
    return frame;
}

void endWindowMode() {
    removeFilePreferences();
    endProgramLanguage();
    setMessageFunction(nullptr);
    stopImageCache();
    // Programs still open (a manual's viewer) outlive the window; their ends are no longer told.
    platform::stopProcessReaper();
    removeToolkitUiSink();
    closeProgramLog();
}

std::unique_ptr<platform::ShutdownSignals> closeMainWindowOnSignals() {
    auto startClose = [](int) {
        wxAppConsole* app = wxAppConsole::GetInstance();
        if (app == nullptr) return;
        // Here, not on the window thread, which a toolkit dialog may hold: from now on no box
        // is shown, and the close has its bound.
        beginProgramClose();
        startCloseGuard("a close signal");
        // Boxes first: a close run inside a box's loop would destroy the box's parent under it.
        app->CallAfter([] {
            closeModalBoxesThen([] {
                if (MyFrame* frame = getMainFrame()) frame->Close(true);
            });
        });
    };
    // The user insists: the end comes at once, but the drive is left at rest as by the guard.
    auto endNow = [](int signal) {
        haltMotionsAndEnd("a second close signal (" + platform::closeSignalName(signal) + ")");
    };
    return std::make_unique<platform::ShutdownSignals>(startClose, endNow);
}

int runMorvexWindowApp(int argc, char** argv) {
    // Opening the display, the toolkit probes the OpenGL driver: with a software driver
    // that loads a compiler and costs a large part of the start. Nothing here draws with
    // OpenGL; a user's own setting is left alone.
    if (std::getenv("GDK_GL") == nullptr) {
        setenv("GDK_GL", "disable", 1);
        openGlOffForStart = true;
    }
    // Stands down only once the toolkit's own end has passed too.
    const CloseGuard guard;
    wxApp::SetInstance(new MyApp);
    int status = wxEntry(argc, argv);
    return status == 0 ? kExitOkay : kExitError;
}
