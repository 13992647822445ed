/*
 * Carries out the main window's help, CAN and mail commands and rescales the program when the
 * frame changes size. A size event queues checkRescale, which lets rescale_ decide between
 * nothing, a new layout and a full run of numbered steps. inRescale_ keeps a run from being
 * entered twice, and rescaleWaiting_ remembers that a check was turned away meanwhile. Only the
 * shown page is scaled in a run; another one is scaled with the current program factors when the
 * notebook shows it. bind has to be called before any of these events are seen.
 */
#include "shell/wx/MyFrameTools.h"

#include "core/LogFile.h"
#include "core/TranslateString.h"
#include "dialogs/HelpManuals.h"
#include "dialogs/wx/CanParametersDialog.h"
#include "dialogs/wx/HelpWindows.h"
#include "dialogs/wx/SettingsMailDialog.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "pages/wx/NBpageDiagnose.h"
#include "settings/MorvexSettings.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "shell/MainWindowLayout.h"
#include "shell/MorvexApp.h"
#include "shell/Preferences.h"
#include "shell/ShellWindowSide.h"
#include "shell/wx/MyFrame.h"
#include "shell/wx/ShellEvents.h"
#include "widgets/DriveWorker.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/TextPlaceholders.h"
#include "widgets/WidgetLists.h"
#include "widgets/WidgetMixins.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/BrowserLaunch.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/Panels.h"

#include <wx/notebook.h>

#include <algorithm>
#include <ctime>

namespace {

HelpFileSettings helpFileSettings(const MorvexSettings& settings) {
    return {settings.helpFilePath, settings.helpFilePrefix, settings.helpFileExtension};
}

ClientSize clientSizeOf(const wxWindow& window) {
    const wxSize size = window.GetClientSize();
    return {size.x, size.y};
}

// One for the whole program, not one for each frame. While it is empty, mailSettings shows the
// real dialog.
MyFrameTools::MailDialogRunner mailDialogRunner;

}  // namespace

void MyFrameTools::setMailDialogRunner(MailDialogRunner runner) { mailDialogRunner = std::move(runner); }

MyFrameTools::MyFrameTools(MyFrame& frame) : frame_(frame) {}

MyFrameTools::~MyFrameTools() = default;

void MyFrameTools::bind() {
    frame_.Bind(wxEVT_SIZE, &MyFrameTools::onSize, this);
    frame_.Bind(wxEVT_ICONIZE, &MyFrameTools::onIconize, this);
    // Only the shown page is rescaled: the others follow when the notebook shows them. Then
    // the page gives the focus back to its selected field (pages without one do nothing):
    // after the toolkit, which focuses the page's first control once this event is handled
    // (a drop-down there would take the next arrow key). Until then the page's selection stays.
    frame_.Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        event.Skip();
        // Page changes of a notebook nested inside a page travel up to the frame too and are
        // ignored here.
        if (event.GetEventObject() != frame_.notebook()) return;
        rescaleShownPage();
        PageCommonStuff* page = shownPageBase();
        if (!page) return;
        page->selectionHeld = true;
        // The user may have moved on before this runs. The hold on the old page's selection is
        // released in any case, but the focus goes back only if that page is still the shown one.
        // The pointer is used without a further test, so a page must not be deleted while the call
        // is pending.
        frame_.CallAfter([this, page] {
            page->selectionHeld = false;
            if (shownPageBase() == page) page->refocus();
        });
    });
}

void MyFrameTools::startScaling() { rescale_.start(clientSizeOf(frame_)); }

// ---------------------------------------------------------------- Help

std::string MyFrameTools::aboutText() const {
    return frame_.settings().getAboutText(kVersionText, [](std::string& text) { replaceTextPlaceholders(text, 0); });
}

void MyFrameTools::showAbout() {
    const MorvexSettings& settings = frame_.settings();
    // An earlier window is replaced, not reused, so the text and its placeholders are those of
    // this moment.
    if (about_) about_->Destroy();
    about_ = new AboutDialog(&frame_, settings.title, aboutText(), settings.aboutIcon);
    about_->Show(true);
}

void MyFrameTools::showInfo(bool activate) {
    if (info_) info_->Destroy();
    InfoTextParts parts;
    ZolmarPort& port = frame_.session().port();
    parts.firmwareText = frame_.statusLine() ? frame_.statusLine()->fieldText(ShellWindowSide::kFirmwareField) : "";
    // The virtual port is tested first, so one that shows a file gives "File" whether or not it
    // also counts as open.
    parts.valueSource = port.isVirtual() ? "File" : (port.isOpen() ? "Drive" : "Offline");
    // Filled by position: a field added to or moved within the struct shifts every value after it,
    // so this list has to change along with it.
    parts.rescale = {rescale_.generation,        rescale_.step,          rescale_.sizeEvents,
                     0,                          rescale_.stepStartTime, rescale_.stepEndTime,
                     rescale_.initialSize.width, rescale_.initialSize.height, rescale_.targetSize.width,
                     rescale_.targetSize.height, rescale_.resizedSize.width, rescale_.resizedSize.height,
                     rescale_.scaleX,            rescale_.scaleY};
    parts.fontStatistics = fontStatisticsText();
    parts.startupLines = getInitInfoStore().lines();
    // Without a diagnosis page the debug text simply stays at its default.
    if (auto* diagnosis = dynamic_cast<NBpageDiagnose*>(frame_.builtInPage(kPageDiagnose)))
        parts.debugText = diagnosis->debugInfoText(nullptr);
    info_ = createInfoWindow(&frame_, infoText(parts), activate);
}

void MyFrameTools::openManual() { openManualOf(languageFromConfig(), helpFileSettings(frame_.settings()), actionLauncher()); }

void MyFrameTools::selectManual() {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.message = TranslateString("Load Manual File");
    request.defaultDirectory = manualFolder(helpFileSettings(frame_.settings()));
    request.wildcard = TranslateString("All Files (*.*)|*.*");
    // Two separate answers: the first is whether the dialog ran at all, the second whether the
    // user chose a file.
    if (!MyFrame::runFileDialog(request) || !request.accepted) return;
    // Shows the busy cursor until the method returns, and so during the whole launch below.
    wxBusyCursor busy;
    openHelpFile(request.chosenPath, true, actionLauncher());
}

void MyFrameTools::openManualFolder() {
    wxBusyCursor busy;
    openHelpFile(manualFolder(helpFileSettings(frame_.settings())), true, actionLauncher());
}

void MyFrameTools::openOnlineManual() {
    const std::string address = TranslateString("helpOnline=");
    const std::string fallback = frame_.settings().helpOnline;
    // The translation table doubles as a place for an address per language. If the key comes back
    // unchanged there is no entry, and the address from the settings is used. If the chosen one is
    // empty, nothing is opened.
    const std::string chosen = address == "helpOnline=" ? fallback : address;
    if (!chosen.empty()) viewFileInBrowser(chosen, true);
}

// ---------------------------------------------------------------- CAN parameters

void MyFrameTools::toggleCanParameters() {
    // Once created, the dialog is only hidden and shown again, so values typed into it survive and
    // the preferences are not loaded a second time.
    if (can_) {
        can_->Show(!can_->IsShown());
        return;
    }
    can_ = new DialogCommunicationCAN(&frame_, frame_.settings().pcanDropDown);
    CANParameters can;
    std::string channel = "PCAN_USBBUS6";
    loadCANPreferences(can, channel);
    can_->setValues(can, channel);
    can_->Show(true);
}

void MyFrameTools::takeCanParameters() {
    // If the dialog was never opened there is nothing to take, and the stored preferences stay
    // untouched.
    if (!can_) return;
    CANParameters can;
    std::string channel = "PCAN_USBBUS6";
    // The stored values are loaded before the dialog's are laid over them, so whatever getValues
    // leaves alone is saved again as it was.
    loadCANPreferences(can, channel);
    can_->getValues(can, channel);
    saveCANPreferences(can, channel);
}

// ---------------------------------------------------------------- mail

void MyFrameTools::mailSettings(wxWindow* parent) {
    const MorvexSettings& settings = frame_.settings();
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string about = settings.emailAbout ? aboutText() : std::string();
    MailDraft draft = defaultMailDraft(getEmailRecipient(), local, about);
    wxWindow* owner = parent ? parent : &frame_;
    if (mailDialogRunner) {
        if (!mailDialogRunner(owner, draft)) return;
    } else {
        DialogEmail dialog(owner, draft);
        // Only the result 1 goes on to send; closing the dialog in another way drops the draft.
        if (dialog.ShowModal() != 1) return;
        draft = dialog.draft();
    }

    SettingsMailer mailer;
    ZolmarPort& port = frame_.session().port();
    // A virtual port that shows a file does not count as online, even if it is open.
    mailer.isOnline = [&port] { return port.isOpen() && !port.isVirtual(); };
    // On the drive worker (sendSettingsMail): a close ends the save between two registers.
    mailer.saveRegisterFile = [&port, &settings](const std::string& path) {
        std::vector<Regid> regids;
        ZolmarLoadSave::collectRegisterList(port, regids, settings.verboseRegisterFile, false, false);
        // The two counts passed to the progress callback are ignored. Its result matters: false
        // ends the save.
        return ZolmarLoadSave::saveRegistersToFile(port, path, regids, settings.versionRegisterFile, nullptr,
                                                   [](size_t, size_t) { return !driveWorkStopRequested(); });
    };
    mailer.startMailProgram = [](const std::vector<std::string>& arguments, std::string& error,
                                 SettingsMailer::MailProgramEnded ended) {
        return actionLauncher().startProgram(arguments, error, std::move(ended));
    };
    sendSettingsMail(mailer, draft, [](const std::string& recipient) { setEmailRecipient(recipient); },
                     frame_.handOff());
}

// ---------------------------------------------------------------- rescaling

void MyFrameTools::onSize(wxSizeEvent& event) {
    event.Skip();  // the frame's own layout first
    ++rescale_.sizeEvents;
    // After the toolkit's layout of this event.
    frame_.CallAfter([this] { checkRescale(); });
}

void MyFrameTools::onIconize(wxIconizeEvent& event) {
    event.Skip();
    // The rest is for a window being restored; minimising needs no rescale or repaint.
    if (event.IsIconized()) return;
    checkRescale();
    // The current page's group boxes repaint their children that many cycles later.
    if (PageDescription* items = currentDescribedItems()) {
        // The maximum never shortens a countdown under way: with 5 cycles pending and a setting of
        // 3 it stays 5, with 0 pending it becomes 3.
        items->pendingCountdown = std::max(items->pendingCountdown, frame_.settings().refreshChildrenFromIconized);
    }
    const int32_t mode = frame_.settings().refreshPageFromIconized;
    wxWindow* page = frame_.notebook() ? frame_.notebook()->GetCurrentPage() : nullptr;
    if (!page || mode == 0) return;
    // Mode 1 only marks the page for repainting, mode 2 paints at once what is already marked.
    // Modes 3 and 4 do the same as 1 and 2 between hiding and showing the page. Another non-zero
    // mode has no effect.
    if (mode == 3 || mode == 4) page->Hide();
    if (mode == 1 || mode == 3) page->Refresh();
    if (mode == 2 || mode == 4) page->Update();
    if (mode == 3 || mode == 4) page->Show();
}

PageDescription* MyFrameTools::currentDescribedItems() const {
    const PageRecord* record = frame_.currentPageRecord();
    if (record == nullptr) return nullptr;
    // The record's own elements take precedence over those in the window. A page with neither
    // gives null, which callers have to test for.
    if (record->describedItems != nullptr) return record->describedItems;
    // A described page placed after the page order keeps its elements in its window.
    auto* described = dynamic_cast<MorvexSettingsGUIPage*>(record->page);
    return described != nullptr ? &described->page().description : nullptr;
}

void MyFrameTools::checkRescale() {
    if (inRescale_) {
        // A step resized the frame: the sequence under way ends first, then this size counts.
        rescaleWaiting_ = true;
        return;
    }
    // The decision also leaves the factors and the generation in rescale_, from where the Start
    // branch takes them.
    switch (rescale_.decide(clientSizeOf(frame_), frame_.settings().allowRescale)) {
    case MainWindowRescale::Decision::Nothing:
        return;
    case MainWindowRescale::Decision::LayoutOnly:
        layoutStatusBarAndNotebook();
        return;
    case MainWindowRescale::Decision::Start:
        // Set before the steps run, because rescaleShownPage reads the program's factors and not
        // those in rescale_. Otherwise step 6 would scale the page to the previous size.
        setProgramScaleFactors({rescale_.scaleX, rescale_.scaleY});
        runRescaleSteps(rescale_.generation);
        return;
    }
}

void MyFrameTools::runRescaleSteps(int32_t generation) {
    rescale_.stepStartTime = secondsSinceStart();
    inRescale_ = true;
    // Cleared at the start, so that only a check turned away during this run leads to another one.
    rescaleWaiting_ = false;
    // The step number lives in rescale_, so showInfo can report it. A change of generation ends
    // the loop early, since the remaining steps would belong to an outdated size.
    while (rescale_.step >= 1 && rescale_.step <= MainWindowRescale::kLastStep && generation == rescale_.generation) {
        rescaleStep(rescale_.step);
        ++rescale_.step;
    }
    rescale_.finish(generation);
    inRescale_ = false;
    rescale_.stepEndTime = secondsSinceStart();
    logPrintf("INFO  rescale %d to %.3f x %.3f in %.1f ms\n", int(generation), rescale_.scaleX, rescale_.scaleY,
              (rescale_.stepEndTime - rescale_.stepStartTime) * 1000.0);
    // However many checks were turned away, one is enough, as it reads the size then current. It
    // is queued and not called, so that it starts after this run has returned.
    if (rescaleWaiting_) frame_.CallAfter([this] { checkRescale(); });
}

void MyFrameTools::rescaleStep(int32_t step) {
    const ScaleFactors factors{rescale_.scaleX, rescale_.scaleY};
    MorvexSettings& settings = frame_.settings();
    switch (step) {
    case 1:
        // The looks have a single scale and follow the height: a window made only wider leaves
        // them as they are.
        for (MorvexSettingsGUIElement& look : settings.looks) look.setScale(factors.y);
        break;
    case 2:
        scaleMessageBoxDialog(factors);
        // These two are scaled only while shown, since opening them again builds a new window. The
        // CAN dialog below is kept while hidden and is therefore scaled in either state.
        if (info_ && info_->IsShown()) info_->setScale(factors);
        if (about_ && about_->IsShown()) about_->setScale(factors);
        if (can_) can_->applyScale(factors, "DialogCommunicationCAN::setScale");
        if (DialogProgress* progress = mainProgressDialog()) progress->setScale(factors);
        break;
    case 3: {
        const float both[2] = {float(factors.x), float(factors.y)};
        for (SetScaleItem* item : getGlobalWidgetLists().scaleItems) item->setScale(both);
        break;
    }
    case 4:
        rescaleDriveStatusBar(factors);
        break;
    case 5:
        // Comes after the status bar has its new size in step 4, because the notebook receives
        // what the bar leaves, and before the shown page is scaled in step 6.
        layoutStatusBarAndNotebook();
        break;
    case 6:
        rescaleShownPage();
        break;
    case 9:
        scaleToolTipFont(float(factors.x), float(factors.y));
        break;
    default:
        break;  // 7, 8 and 10 do nothing
    }
}

PageCommonStuff* MyFrameTools::shownPageBase() const {
    wxWindow* page = frame_.notebook() ? frame_.notebook()->GetCurrentPage() : nullptr;
    if (!page) return nullptr;
    const int32_t index = frame_.recordIndexOf(page);
    // The record's entry is preferred. A window without a record has index -1 and, like a record
    // without a base, falls back to the cast below, which gives null for a page of another kind.
    PageCommonStuff* base = index >= 0 ? frame_.pageRecords()[size_t(index)].pageBase : nullptr;
    return base ? base : dynamic_cast<PageCommonStuff*>(page);
}

void MyFrameTools::rescaleShownPage() {
    // The controls have to exist before setScale can place them, and a page shown for the first
    // time may not have built them yet.
    if (frame_.notebook()) frame_.ensurePageControls(frame_.notebook()->GetCurrentPage());
    PageCommonStuff* base = shownPageBase();
    // A page scales from its designed places; one already at these factors stays as it is.
    const ScaleFactors factors = programScaleFactors();
    if (base) base->setScale(float(factors.x), float(factors.y));
}

void MyFrameTools::rescaleDriveStatusBar(const ScaleFactors& factors) {
    // Without a status bar, or with one that cannot be scaled, the step is skipped.
    auto* bar = dynamic_cast<PageCommonStuff*>(frame_.driveStatusBar());
    if (!bar) return;
    // Hidden while its windows move, so that it is drawn once at the new scale.
    wxWindow* window = frame_.driveStatusBar();
    window->Hide();
    bar->setScale(float(factors.x), float(factors.y));
    window->Refresh();
    window->Show();
}

void MyFrameTools::layoutStatusBarAndNotebook() {
    // The frame's sizer keeps the drive status bar on the left and gives the notebook the rest
    // of the client area.
    frame_.Layout();
    if (frame_.notebook()) frame_.notebook()->Refresh();
}
