#include "shell/wx/MyFrame.h"
#include "drive/LastPortUser.h"
#include "widgets/DriveWorker.h"
#include "widgets/WindowMotions.h"

#include "pages/wx/BuiltInPages.h"
#include "scope/wx/NBpageOszilloskop.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/ProgramClose.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "dialogs/TrackRegisters.h"
#include "core/FileUtil.h"
#include "core/FormatCheck.h"
#include "dialogs/wx/DialogScript.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "drive/RegisterWriteWatch.h"
#include "shell/CloseGuard.h"
#include "shell/CommandFileRunner.h"
#include "scripting/RegisterScript.h"
#include "scripting/StateMachineManager.h"
#include "settings/ElementTree.h"
#include "settings/FileStringInfo.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "shell/MorvexApp.h"
#include "shell/Preferences.h"
#include "shell/ProgramStateMachineShell.h"
#include "shell/RegisterFileCommands.h"
#include "shell/wx/LanguageCatalogues.h"
#include "shell/wx/ScriptProgressWindows.h"
#include "shell/RegisterFileCommands.h"
#include "shell/wx/MyFrameConnection.h"
#include "shell/wx/MyFrameTools.h"
#include "shell/wx/ShellEvents.h"
#include "shell/wx/StartupProgress.h"
#include "widgets/ActionLanguage.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/SaveFileName.h"
#include "widgets/UiHandOff.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/PageInteraction.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/app.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/iconbndl.h>
#include <wx/imaglist.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/mstream.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/timer.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <set>
#include <sys/syscall.h>
#include <unistd.h>

// Work that runs once on the window thread after a delay (an action's "sleepMs="), the window
// thread taking input meanwhile.
class DelayedWork : public wxTimer {
public:
    DelayedWork(std::function<void()> work, std::function<void(DelayedWork*)> fired)
        : work_(std::move(work)), fired_(std::move(fired)) {}

    void Notify() override {
        std::function<void()> work = std::move(work_);
        fired_(this);  // goes after this event, not inside it
        if (work) work();
    }

private:
    std::function<void()> work_;
    std::function<void(DelayedWork*)> fired_;
};


namespace {

class TrackListPreference : public TrackListStore {
public:
    std::string read() override { return readPreference("TrackList", ""); }
    void write(const std::string& text) override { writePreference("TrackList", text); }
};
TrackListPreference trackListPreference;

#include "shell/wx/MorvexIconPng.inc"

std::atomic<MyFrame*> mainFrame{nullptr};
MyFrame::FileDialogRunner fileDialogRunner;

constexpr int kTabImageWidth = 66;
constexpr int kTabImageHeight = 29;
constexpr int kStatusFields = 3;
// The message box dialog's style: caption, system menu, close box, resizable border, and
// floating on the main window.
constexpr long kMessageBoxDialogStyle = 0x20009800;

wxString menuLabel(const MenuItemLayout& item) {
    return toWxString(item.translated ? TranslateString(item.label) : item.label);
}

wxMenu* buildMenu(const std::vector<MenuItemLayout>& items, std::map<std::string, wxMenu*>& menus) {
    auto* menu = new wxMenu;  // tear-off menus do not exist here
    for (const MenuItemLayout& item : items) {
        switch (item.kind) {
            case MenuItemLayout::Kind::kSeparator:
                menu->AppendSeparator();
                break;
            case MenuItemLayout::Kind::kSubmenu: {
                wxMenu* submenu = buildMenu(item.submenu, menus);
                menus[asciiLowerCase(item.submenuName)] = submenu;
                menu->Append(new wxMenuItem(menu, item.id, menuLabel(item), wxEmptyString, wxITEM_NORMAL, submenu));
                break;
            }
            case MenuItemLayout::Kind::kCheck:
                menu->AppendCheckItem(item.id, menuLabel(item));
                menu->Check(item.id, item.checked);
                break;
            case MenuItemLayout::Kind::kNormal:
                menu->Append(item.id, menuLabel(item));
                break;
        }
        if (item.kind != MenuItemLayout::Kind::kSeparator && !item.enabled) menu->Enable(item.id, false);
    }
    return menu;
}

wxBitmap pngBitmap(const unsigned char* data, size_t size) {
    wxMemoryInputStream stream(data, size);
    wxImage image(stream, wxBITMAP_TYPE_PNG);
    return image.IsOk() ? wxBitmap(image) : wxBitmap();
}

// Log texts from actions carry "\n" and "\t" as two characters each.
std::string expandEscapes(std::string text) {
    for (size_t at = text.find('\\'); at != std::string::npos && at + 1 < text.size(); at = text.find('\\', at + 1)) {
        if (text[at + 1] == 'n') text.replace(at, 2, "\n");
        else if (text[at + 1] == 't') text.replace(at, 2, "\t");
    }
    return text;
}

// The toolkit's file dialog for a request; the answer is stored in the request.
bool showFileDialog(FileDialogRequest& request) {
    const long style = request.kind == FileDialogRequest::Kind::Open ? wxFD_OPEN | wxFD_FILE_MUST_EXIST
                                                                     : wxFD_SAVE | wxFD_OVERWRITE_PROMPT;
    const std::string wildcard = request.wildcard.empty() ? "*" : request.wildcard;
    wxFileDialog dialog(getMainFrame(), toWxString(request.message), toWxString(request.defaultDirectory),
                        toWxString(request.defaultFile), toWxString(wildcard), style);
    request.accepted = dialog.ShowModal() == wxID_OK;
    request.chosenPath = request.accepted ? toStdString(dialog.GetPath()) : std::string();
    if (request.accepted && request.kind == FileDialogRequest::Kind::Save) {
        request.chosenPath = completeSavePath(request.chosenPath, wildcard, dialog.GetFilterIndex());
        request.accepted = !request.chosenPath.empty();
    }
    return request.accepted;
}

// The scripts' way to the program while the window exists: file picks are answered by the
// window's file dialog on the user-interface thread; everything else as the program does.
class WindowScriptShell : public ProgramStateMachineShell {
public:
    using Poster = std::function<bool(std::shared_ptr<ScriptFileRequest>)>;
    WindowScriptShell(MyFrame& frame, Poster poster, UiHandOff& handOff, RegisterWriteWatch::Listener writes)
        : ProgramStateMachineShell(actionLauncher(), makeScriptProgressWindow), frame_(frame),
          poster_(std::move(poster)), handOff_(handOff), writes_(std::move(writes)) {}
    bool postFileDialogRequest(std::shared_ptr<ScriptFileRequest> request) override {
        return poster_(std::move(request));
    }
    // "system.showInfo" and "system.testInfo" bring up the Info window with
    // what the log collected (when forced, or when it holds something new).
    bool wakeMainWindow(bool force) override { return frame_.postInitInfo(force); }
    // "pages.read", "pages.write" and "pages.writeRead" are answered by the oscilloscope page
    // (its setting and captured-data registers); they fail without the page. Its answers read
    // its controls: only the user-interface thread, where the machines run, asks it.
    bool pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned) override {
        PageCommonStuff* page = answeringPage();
        return page != nullptr && page->pagesRead(regid, value, raw, isUnsigned);
    }
    bool pagesWrite(const Regid& regid, int32_t value, uint32_t word) override {
        PageCommonStuff* page = answeringPage();
        return page != nullptr && page->pagesWrite(regid, value, word);
    }
    int32_t pagesWriteRead(const Regid& regid, uint32_t word, int32_t* words, int32_t count) override {
        PageCommonStuff* page = answeringPage();
        return page != nullptr ? page->pagesWriteRead(regid, word, words, count) : 0;
    }
    // A machine's register-set transfer runs on the drive worker's long lane like the window's
    // other transfers; its result comes back to this thread, where the machines tick. The
    // pages hear of each register it writes.
    void runDriveWork(std::function<void()> work, std::function<void()> done) override {
        runLongOnDriveWorker(
            handOff_,
            [writes = writes_, work = std::move(work)] {
                const RegisterWriteWatch watch(writes);
                work();
            },
            std::move(done));
    }
    // A machine's drive.read, drive.write and drive.writeRead ticked by the window go to the
    // drive worker's short lane in the order asked, as the window's own requests do; the
    // machine waits at the statement meanwhile, and once the answer is back its tick goes on
    // with what was left of it. Elsewhere (a command file's worker) the request runs in place.
    void runDriveRequest(std::function<void()> work, std::function<void()> done) override {
        if (!onUiThread()) return StateMachineShell::runDriveRequest(std::move(work), std::move(done));
        runOnDriveWorker(handOff_, std::move(work), [this, done = std::move(done)] {
            if (done) done();
            frame_.machines().resumeAnswered();
        });
    }

private:
    PageCommonStuff* answeringPage() const { return onUiThread() ? frame_.oscilloscopePage() : nullptr; }

    MyFrame& frame_;
    Poster poster_;
    UiHandOff& handOff_;
    RegisterWriteWatch::Listener writes_;
};

// Where the machines' "menu" command puts its items: the window's menus.
class FrameMenuHost : public StateMachineMenuHost {
public:
    explicit FrameMenuHost(MyFrame& frame) : frame_(frame) {}
    bool hasMenu(const std::string& title) override { return frame_.menuByName(title) != nullptr; }
    bool hasFileMenu() override { return frame_.menuByName("File") != nullptr; }
    void addSeparator(const std::string& title) override {
        if (wxMenu* menu = menuFor(title)) menu->AppendSeparator();
    }
    void addItem(const std::string& title, int32_t id, const std::string& label) override {
        if (wxMenu* menu = menuFor(title)) menu->Append(id, toWxString(label));
    }

private:
    wxMenu* menuFor(const std::string& title) {
        wxMenu* menu = title.empty() ? nullptr : frame_.menuByName(title);
        return menu != nullptr ? menu : frame_.menuByName("File");
    }
    MyFrame& frame_;
};

// Files dropped on the main window. The names travel as a list (";" is a legal character
// of a file name here).
class DnDFile : public wxFileDropTarget {
public:
    explicit DnDFile(MyFrame& frame) : frame_(frame) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        std::vector<std::string> files;
        for (const wxString& name : names) files.push_back(toStdString(name));
        return frame_.dropFiles(files);
    }

private:
    MyFrame& frame_;
};

}  // namespace

void MyFrame::setFileDialogRunner(FileDialogRunner runner) { fileDialogRunner = std::move(runner); }

bool MyFrame::runFileDialog(FileDialogRequest& request) {
    const bool accepted = fileDialogRunner ? fileDialogRunner(request) : showFileDialog(request);
    request.accepted = accepted;
    request.answered = true;
    return accepted;
}

// ---------------------------------------------------------------- construction

MyFrame::MyFrame(MorvexSettings& settings, const std::string& title, const wxPoint& position, const wxSize& size)
    : wxFrame(nullptr, wxID_ANY, toWxString(title), position, size, wxDEFAULT_FRAME_STYLE | wxCLIP_CHILDREN, "frame"),
      settings_(settings),
      session_(std::make_unique<DriveSession>(false)) {  // default firmware, built-in register table
    logTimeMark(", start MyFrame::MyFrame");
    mainFrame.store(this);
    endProgramClose();

    handOff_ = std::make_unique<WindowHandOff>(this);
    setTitleText(title);
    if (settings_.page(kPageFeedback).look.colourBack.isSet()) {
        SetBackgroundColour(toWxColour(settings_.page(kPageFeedback).look.colourBack));
    }
    setMessageBoxMode(this, "", wxDefaultPosition, wxDefaultSize, kMessageBoxDialogStyle, settings_.messageBoxDialog);

    if (settings_.progressConnect) {
        // Created hidden: a show at once followed by a hide leaves the dialog on screen
        // under GTK (the toolkit finishes the show later).
        connectProgress_ = makeStartupProgress(TranslateString("Connect progress"), settings_.progressWithText != 0);
    }
    sharedProgress_ = makeStartupProgress("Shared progress", settings_.progressWithText != 0);
    setMainProgressDialog(sharedProgress_->dialog());
    ProgressStepper progress(settings_.progressInit ? sharedProgress_.get() : nullptr, 10, 10, 0, 100);
    if (settings_.progressInit) {
        sharedProgress_->setTitle(TranslateString("Init progress"));
        sharedProgress_->showDisplay(true);
        sharedProgress_->setValue(10);
    } else {
        sharedProgress_->showDisplay(false);
    }

    buildIcon();
    buildMenuBar();
    logTimeMark(", after menu bar MyFrame::MyFrame");
    progress.advance();

    buildStatusLine();
    logTimeMark(", after bottom status bar MyFrame::MyFrame");

    // The drive status bar on the left; a plain panel keeps its place while there is none.
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    wxSize barSize(100, 450);
    if (settings_.feedbackWindowSize.first >= 1 && settings_.feedbackWindowSize.second >= 1) {
        barSize = wxSize(settings_.feedbackWindowSize.first, settings_.feedbackWindowSize.second);
    }
    const BuiltInPageContext pageContext{port(), limits_, settings_};
    driveStatusBar_ = createDriveStatusBar(this, pageContext, barSize);
    if (driveStatusBar_ == nullptr) {
        driveStatusBar_ = new wxPanel(this, wxID_ANY, wxDefaultPosition, barSize, wxTAB_TRAVERSAL, "feedback");
        driveStatusBar_->SetMinSize(barSize);
    }
    sizer->Add(driveStatusBar_, 0);
    logTimeMark(", after left status bar MyFrame::MyFrame");

    if (!settings_.minMaxFile.empty()) limits_.read(settings_.minMaxFile);
    progress.advance();

    notebook_ = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    applyLook(settings_.looks[kLookNoteBook], notebook_, true);
    tabImages_ = std::make_unique<wxImageList>(kTabImageWidth, kTabImageHeight, true);
    notebook_->SetImageList(tabImages_.get());

    // The pages build their controls when first shown or asked for: of the notebook's pages
    // only the one selected at start is built before the window shows. With the include
    // dumps ("temp" folder) every page is built now, so that each writes its dumps.
    deferPageControls_ = !WidgetListsLogFiles::dumpFolderExists();
    BuiltInPageContext deferredPageContext = pageContext;
    deferredPageContext.deferControls = deferPageControls_;
    buildBuiltInPages(progress, deferredPageContext);

    buildDescribedPages(progress);
    buildNotebookOrder(progress);

    logFlush();
    progress.atLeast(90);
    progress.setLabel("FIL Oscillo");
    // A first start remembers no file yet: "lastused" alone then loads nothing, instead of
    // greeting the user with an error box.
    const std::string& startupScope = settings_.startupOscilloscopeFile;
    if (oscilloscopePage_ != nullptr && !startupScope.empty() &&
        !(startupScope == "lastused" && getOscilloscopeDataFilename().empty()))
        oscilloscopePage_->loadSettingsFile(startupScope);

    setFileStringVariable("registers", getRegisterDataDirectory() + "/" + getRegisterDataFilename());

    sizer->Add(notebook_, 1, wxEXPAND);
    // Fitting gives the smallest window that holds the pages; it opens at the size the
    // settings ask for when that is larger.
    const wxSize configured = GetSize();
    SetSizerAndFit(sizer);
    wxSize opened = GetSize();
    opened.IncTo(configured);
    SetSize(opened);
    progress.setLabel("");
    progress.atLeast(100);
    sharedProgress_->showDisplay(false);

    tools_ = std::make_unique<MyFrameTools>(*this);
    bindEvents();
    connection_ = std::make_unique<MyFrameConnection>(*this);
    if (NBpageOszilloskop* page = oscilloscopePage_) {
        // "oscillo=" items of the load and save actions go to the oscilloscope page.
        OscilloscopeFileHooks hooks;
        hooks.load = [page](const std::string& path) { return page->loadSettingsFile(path); };
        hooks.save = [page](const std::string& path) { return page->saveFile(path); };
        hooks.loadDialog = [page] { return page->loadFileDialog(); };
        hooks.saveDialog = [page] { return page->saveFileDialog(); };
        connection_->files().setOscilloscopeFiles(std::move(hooks));
        page->setStepWriteListener(noticeOfEachWrite());
    }
    setShellServices(this);
    // The register windows save through this frame and keep the track list in the preferences.
    setRegisterSaveRequest([this](bool all) { queueEvent(EVT_SAVE_REGISTER_FILE, all ? 1 : 0, {}); });
    setTrackListStore(&trackListPreference);
    scriptShell_ = std::make_unique<WindowScriptShell>(
        *this,
        [this](std::shared_ptr<ScriptFileRequest> request) {
            return handOff_->post([this, request] { answerScriptFileRequest(request); });
        },
        *handOff_, noticeOfEachWrite());
    setStateMachineShell(scriptShell_.get());
    // The program's machines run on this thread, on the session's port, and hang their
    // "menu" items into this window's menus.
    menuHost_ = std::make_unique<FrameMenuHost>(*this);
    machines_ = std::make_unique<StateMachineList>();
    machines_->setOwnerThread(std::this_thread::get_id());
    machines_->setPort(&port());
    machines_->setMenuHost(menuHost_.get());
    // Stopped after what writes to the drive on its own (registered below) and before the
    // oscilloscope (registered above): a long job still running ends early (a transfer keeps
    // the old file, a script ends) while the short requests already asked, a Stop's 0 among
    // them, still go out; the step generator's own 0 then follows everything else.
    driveWorker_ = std::make_unique<DriveWorker>(&port().driveLock());
    setDriveWorker(driveWorker_.get());
    workers_.add("drive worker", [this] {
        if (getDriveWorker() == driveWorker_.get()) setDriveWorker(nullptr);
        driveWorker_->stopAndJoin();
    });
    // Before the drive worker drains its short lane: each motion the window started queues
    // its 0 there (the Test box's speed or torque, then the step generator's, the last).
    workers_.add("the window's motions", [] { stopWindowMotions(); });
    // Registered last, so stopped first: a command file, a script window's run and a register
    // window's refresh end before anything else, so none of them reaches the drive after the
    // step generator's 0.
    workers_.add("command files, script and register windows", [this] {
        connection_->runner().stop();
        for (wxWindow* child : GetChildren()) {
            if (auto* dialog = dynamic_cast<DialogScript*>(child)) dialog->stopAndJoin();
            if (auto* registers = dynamic_cast<WindowAlleRegister*>(child)) registers->stopRefresh();
        }
    });
    if (settings_.dragAndDrop) SetDropTarget(new DnDFile(*this));
    logTimeMark(", finished MyFrame::MyFrame");
}

MyFrame::~MyFrame() {
    workers_.stopAll();  // closing did it already; a frame destroyed otherwise still joins first
    connection_.reset();  // joins its threads while the pages still exist
    if (machines_) {
        machines_->setMenuHost(nullptr);
        machines_->clear();
    }
    if (getShellServices() == this) setShellServices(nullptr);
    setRegisterSaveRequest(nullptr);
    if (&stateMachineShell() == scriptShell_.get()) setStateMachineShell(nullptr);
    destroyProgressDialogs();
    MyFrame* self = this;
    mainFrame.compare_exchange_strong(self, nullptr);
    notebook_->SetImageList(nullptr);
}

void MyFrame::buildIcon() {
    if (!settings_.defaultIcon.empty()) {
        const wxBitmap& bitmap = getImageFromList(settings_.defaultIcon);
        ImageItemList* cache = getImageItemList();
        if (bitmap.IsOk() && cache != nullptr && !cache->isPlaceholder(bitmap)) {
            const wxSize small(wxSystemSettings::GetMetric(wxSYS_SMALLICON_X), wxSystemSettings::GetMetric(wxSYS_SMALLICON_Y));
            const wxSize large(wxSystemSettings::GetMetric(wxSYS_ICON_X), wxSystemSettings::GetMetric(wxSYS_ICON_Y));
            wxIconBundle icons;
            for (const wxSize& want : {small, large}) {
                if (want.x <= 0 || want.y <= 0) continue;
                wxImage image = bitmap.ConvertToImage().Scale(want.x, want.y, wxIMAGE_QUALITY_HIGH);
                wxIcon icon;
                icon.CopyFromBitmap(wxBitmap(image));
                icons.AddIcon(icon);
            }
            if (!icons.IsEmpty()) {
                SetIcons(icons);
                return;
            }
        }
        logPrintf("WARN  defaultIcon (%s) not usable, the built-in icon is used\n", settings_.defaultIcon.c_str());
    }
    wxIconBundle icons;
    for (const auto& [data, size] : {std::pair{kIconPng16, sizeof kIconPng16}, std::pair{kIconPng32, sizeof kIconPng32},
                                     std::pair{kIconPng48, sizeof kIconPng48}}) {
        wxBitmap bitmap = pngBitmap(data, size);
        if (!bitmap.IsOk()) continue;
        wxIcon icon;
        icon.CopyFromBitmap(bitmap);
        icons.AddIcon(icon);
    }
    SetIcons(icons);
}

void MyFrame::buildMenuBar() {
    auto* bar = new wxMenuBar;
    if (settings_.colourMenuText.isSet()) bar->SetForegroundColour(toWxColour(settings_.colourMenuText));
    if (settings_.colourMenuBack.isSet()) bar->SetBackgroundColour(toWxColour(settings_.colourMenuBack));
    for (const MenuLayout& layout : menuBarLayout(settings_, getPreferredBaudrate())) {
        wxMenu* menu = buildMenu(layout.items, menus_);
        menus_[asciiLowerCase(layout.name)] = menu;
        bar->Append(menu, toWxString(TranslateString(layout.title)));
    }
    applyLook(settings_.looks[kLookMenuBar], bar, true);
    SetMenuBar(bar);
}

void MyFrame::buildStatusLine() {
    // A text longer than its field ends in "…" rather than being cut anywhere.
    statusLine_ = new BlinkingStatusBar(this, wxID_ANY, wxSTB_SIZEGRIP | wxSTB_ELLIPSIZE_END | wxFULL_REPAINT_ON_RESIZE,
                                        "status_line");
    if (settings_.colourStatusBarText.isSet()) statusLine_->SetForegroundColour(toWxColour(settings_.colourStatusBarText));
    if (settings_.colourStatusBarBack.isSet()) statusLine_->SetBackgroundColour(toWxColour(settings_.colourStatusBarBack));
    statusLine_->attachTo(this, kStatusFields);
    applyLook(settings_.looks[kLookStatusBar], statusLine_, true);
    setStatusField(0, TranslateString("Drive is offline."));
    setStatusField(1, TranslateString("Firmware:") + " -");
    setStatusField(2, TranslateString("Achse:") + " -");
}

void MyFrame::setStatusField(int field, const std::string& text, const std::string& whole) {
    if (statusLine_ != nullptr && field >= 0 && field < kStatusFields) statusLine_->setFieldText(text, field, whole);
}

void MyFrame::buildBuiltInPages(ProgressStepper& progress, const BuiltInPageContext& context) {
    struct Step {
        FixedPage which;
        const char* label;
        const char* mark;
    };
    // The fixed order of the pages built in code; the oscilloscope page follows the
    // described pages' settings.
    static const Step kSteps[] = {
        {kPageHome, "BLD Home", ", after page Home MyFrame::MyFrame"},
        {kPageSettings, "BLD Settings", ", after page Settings MyFrame::MyFrame"},
        {kPageLogic, "BLD Logic", ", after page Logic MyFrame::MyFrame"},
        {kPagePosition, "BLD Position", ", after page Position MyFrame::MyFrame"},
        {kPageSpeed, "BLD Speed", ", after page Speed MyFrame::MyFrame"},
        {kPageBus, "BLD Bus", ", after page Bus MyFrame::MyFrame"},
        {kPageDiagnose, "BLD Diagnosis", ", after page Diagnosis MyFrame::MyFrame"},
        {kPageMonitor, "BLD Monitor", ", after page Monitor MyFrame::MyFrame"},
        {kPageOscilloscope, "BLD Oscillo", ", after page Oscilloscope MyFrame::MyFrame"},
    };
    int quarter = 0;
    for (const Step& step : kSteps) {
        progress.setLabel(step.label);
        // The Diagnosis page counts every cycle and opens the debug windows whether shown
        // or not: it is built at once.
        BuiltInPageContext pageContext = context;
        if (step.which == kPageDiagnose) pageContext.deferControls = false;
        BuiltInPage* page = createBuiltInPage(step.which, notebook_, pageContext);
        if (page != nullptr) page->Hide();
        builtInPages_[step.which] = page;
        if (step.which == kPageOscilloscope && page == nullptr) buildOscilloscopePage(context);
        logTimeMark(step.mark);
        if (step.which == kPageOscilloscope) progress.advance();
        else progress.advanceQuarters((quarter++ % 4) + 1);
    }
}

void MyFrame::buildOscilloscopePage(const BuiltInPageContext& context) {
    OscilloscopePageServices services;
    services.readPreference = [](const std::string& key, const std::string& fallback) {
        return readPreference(key, fallback);
    };
    services.writePreference = [](const std::string& key, const std::string& value) { writePreference(key, value); };
    services.chooseFile = [](OscilloFileChoice& choice) {
        FileDialogRequest request;
        request.kind = choice.save ? FileDialogRequest::Kind::Save : FileDialogRequest::Kind::Open;
        request.message = choice.title;
        request.defaultDirectory = choice.folder;
        request.defaultFile = choice.fileName;
        request.wildcard = choice.wildcard;
        if (!runFileDialog(request) || !request.accepted) return false;
        choice.path = request.chosenPath;
        return true;
    };
    oscilloscopePage_ = createOscilloscopePage(notebook_, context.port, context.limits, context.settings, services);
    oscilloscopePage_->Hide();
    // Stopped in reverse order: the step generator first (its last write is 0), then the
    // capture thread is joined.
    NBpageOszilloskop* page = oscilloscopePage_;
    workers_.add("oscilloscope capture", [page] { page->stopCaptureThread(); });
    workers_.add("oscilloscope step generator", [page] { page->stopStepGenerator(); });
}

BuiltInPage* MyFrame::builtInPage(FixedPage which) const {
    BuiltInPage* page = builtInPages_[which];
    if (page != nullptr) ensurePageControls(page);
    return page;
}

void MyFrame::ensurePageControls(wxWindow* window) const {
    if (auto* page = dynamic_cast<BuiltInPage*>(window)) {
        if (page->controlsBuilt()) return;
        page->ensureControls();
    } else if (auto* described = dynamic_cast<MorvexSettingsGUIPage*>(window)) {
        if (described->controlsBuilt()) return;
        // Each page's elements go to "temp/<page>_include.*" when that folder exists.
        const std::string& name = described->page().name();
        logGuiStart(name.c_str());
        WidgetListsLogFiles dumps;
        dumps.open(name);
        WidgetListsLogFiles::makeCurrent(&dumps, true);
        described->ensureControls();
        WidgetListsLogFiles::makeCurrent(nullptr, false);
        dumps.csvDump.close();
        dumps.textDump.close();
    } else {
        return;
    }
    if (connection_) connection_->pageControlsBuilt(window);
    if (!IsShown()) return;
    logTimeMark(", after building the controls of a page MyFrame::ensurePageControls");
    // Built after the window was shown: its drop-downs fit as fitComboBoxes fitted the others.
    if (auto* lists = dynamic_cast<WidgetLists*>(window))
        for (ComboBoxWidget* box : lists->comboBoxes) box->fitToContent();
}

bool MyFrame::pageControlsBuilt(const wxWindow* window) const {
    if (auto* page = dynamic_cast<const BuiltInPage*>(window)) return page->controlsBuilt();
    if (auto* described = dynamic_cast<const MorvexSettingsGUIPage*>(window)) return described->controlsBuilt();
    return true;
}

bool MyFrame::loadOscilloscopeFileOnPage(const std::string& names) {
    return oscilloscopePage_ != nullptr && oscilloscopePage_->loadOscilloscopeFiles(names);
}

void MyFrame::buildDescribedPages(ProgressStepper& progress) {
    // Each page's elements go to "temp/<page>_include.*" when that folder exists.
    WidgetListsLogFiles::enableIncludeDump();
    const auto& pages = settings_.describedPages();
    const int32_t count = int32_t(pages.size());
    for (int32_t index = 0; index < count; ++index) {
        DescribedPage& page = *pages[size_t(index)];
        progress.setLabel("BLD " + page.name());
        // The page links again once its windows stand, and reports a missing parent then.
        linkElementsToParents(page.description.elements, false);
        wxWindow* window = createDescribedPage(notebook_, page, session_->port(), true);
        if (!deferPageControls_) ensurePageControls(window);
        if (window != nullptr) window->Hide();
        describedWindows_.push_back(window);
        logTimeMark(stringPrintf(", after page extras=%s MyFrame::MyFrame", page.name().c_str()).c_str());
        progress.advanceFraction(index, count);
    }
    progress.roundUpToStep();
}

void MyFrame::buildNotebookOrder(ProgressStepper& progress) {
    logPrintf("\nINFO  pageOrder=%s\n", settings_.pageOrder.c_str());
    std::string defined;
    for (const std::string& name : settings_.definedPageOrder) defined += (defined.empty() ? "" : ",") + name;
    logPrintf("INFO  definedPageOrder=%s\n", defined.c_str());
    const PageOrder order = effectivePageOrder(settings_);
    logPrintf("INFO  using pageOrder=%s\n", order.text.c_str());

    const auto& pages = settings_.describedPages();
    auto windowOf = [&](const DescribedPage* wanted) -> wxWindow* {
        for (size_t i = 0; i < pages.size(); ++i) {
            if (pages[i].get() == wanted) return describedWindows_[i];
        }
        return nullptr;
    };

    int32_t selected = 0;
    const int32_t entryCount = int32_t(order.entries.size());
    for (int32_t index = 0; index < entryCount; ++index) {
        const std::string& entry = order.entries[size_t(index)];
        const std::string name = pageName(entry);
        progress.setLabel("ADD " + name);
        if (!settings_.startPage.empty() && settings_.startPage == entry) selected = int32_t(notebook_->GetPageCount());
        const std::string title = TranslateString("GUI=" + name);
        if (!settings_.startPage.empty() && settings_.startPage == title) selected = int32_t(notebook_->GetPageCount());

        if (std::optional<FixedPage> fixed = builtInPageOfKey(entry)) {
            if (*fixed != kPageFeedback && builtInPages_[*fixed] != nullptr) {
                PageDescription& items = settings_.page(*fixed);
                addPage(builtInPages_[*fixed], title, false, -1, items.notebookImage, name, &items,
                        builtInPages_[*fixed]);
            } else if (*fixed == kPageOscilloscope && oscilloscopePage_ != nullptr) {
                PageDescription& items = settings_.page(*fixed);
                addPage(oscilloscopePage_, title, false, -1, items.notebookImage, name, &items, oscilloscopePage_);
            }
        } else if (order.defined) {
            if (DescribedPage* page = settings_.findGUIPage(entry)) {
                // Placed by the order, a described page takes part in what goes through
                // the page bases (the selected field's step, the drop-downs' fit).
                addPage(windowOf(page), TranslateString(guiLabel(page->name())), false, -1,
                        page->description.notebookImage, name, &page->description,
                        dynamic_cast<PageCommonStuff*>(windowOf(page)));
            }
        }
        progress.advanceFraction(index + 1, entryCount);
    }
    if (!order.defined) {
        const int32_t count = int32_t(pages.size());
        for (int32_t index = 0; index < count; ++index) {
            DescribedPage& page = *pages[size_t(index)];
            progress.setLabel("ADD " + page.name());
            addPage(describedWindows_[size_t(index)], TranslateString(guiLabel(page.name())), false, -1,
                    page.description.notebookImage, pageName(page.name()), nullptr, nullptr);
            progress.advanceFraction(index + 1, count);
        }
    }
    // Pages that are not in the notebook are frozen, so that no refresh touches them.
    for (int fixed = 0; fixed < kFixedPageCount; ++fixed) {
        wxWindow* page = builtInPages_[size_t(fixed)];
        if (fixed == kPageOscilloscope && page == nullptr) page = oscilloscopePage_;
        if (fixed != kPageFeedback && (page == nullptr || recordIndexOf(page) < 0))
            settings_.page(FixedPage(fixed)).frozen = true;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (recordIndexOf(describedWindows_[i]) < 0) pages[i]->description.frozen = true;
    }
    if (selected >= 0 && size_t(selected) < notebook_->GetPageCount()) notebook_->SetSelection(size_t(selected));
    // The page shown first stands before the window takes its size from the pages.
    ensurePageControls(notebook_->GetCurrentPage());
    reportPicturesOfUnbuiltPages();
    logTimeMark(", after notebook pages MyFrame::MyFrame");
}

void MyFrame::reportPicturesOfUnbuiltPages() const {
    // The pages still to be built tell the pictures they will miss now, with the start-up's
    // other errors (and so in the Info window), by their file names: nothing is loaded.
    std::vector<std::string> names;
    for (BuiltInPage* page : builtInPages_) {
        if (page == nullptr || page->controlsBuilt()) continue;
        for (std::string& name : page->pictureNames()) names.push_back(std::move(name));
    }
    for (wxWindow* window : describedWindows_) {
        auto* page = dynamic_cast<MorvexSettingsGUIPage*>(window);
        if (page == nullptr || page->controlsBuilt()) continue;
        for (std::string& name : describedPictureNames(page->page().description)) names.push_back(std::move(name));
    }
    std::set<std::string> checked;  // each picture once, its name as the image cache compares it
    for (const std::string& name : names)
        if (checked.insert(asciiLowerCase(name)).second) checkPictureFile(name);
}

// ---------------------------------------------------------------- page records

int32_t MyFrame::addPage(wxWindow* page, const std::string& title, bool select, int32_t image,
                         const std::string& imageName, const std::string& name, PageDescription* describedItems,
                         PageCommonStuff* pageBase) {
    if (page == nullptr || recordIndexOf(page) >= 0) return -1;
    int32_t imageIndex = image;
    if (!imageName.empty()) {
        imageIndex = -1;
        const wxBitmap& bitmap = getImageFromList(imageName);
        ImageItemList* cache = getImageItemList();
        if (bitmap.IsOk() && cache != nullptr && !cache->isPlaceholder(bitmap)) {
            wxImage scaled = bitmap.ConvertToImage().Scale(kTabImageWidth, kTabImageHeight);
            imageIndex = tabImages_->Add(wxBitmap(scaled), wxSystemSettings::GetColour(wxSYS_COLOUR_3DFACE));
        }
    }
    PageRecord record{page, name, describedItems, pageBase, -1, imageIndex, title};
    auto sameName = std::find_if(records_.begin(), records_.end(), [&](const PageRecord& r) { return r.name == name; });
    if (sameName != records_.end()) {
        // Pages sharing a name share one slot; the page conditions pick the one shown.
        page->Hide();
        record.slot = sameName->slot;
        positions_.push_back(-1);
    } else {
        page->Show();
        notebook_->AddPage(page, imageIndex >= 0 ? wxString() : toWxString(title), select, imageIndex);
        record.slot = int32_t(notebook_->GetPageCount()) - 1;
        positions_.push_back(record.slot);
    }
    records_.push_back(record);
    return int32_t(records_.size()) - 1;
}

void MyFrame::renumberPages() {
    std::fill(positions_.begin(), positions_.end(), -1);
    for (size_t position = 0; position < notebook_->GetPageCount(); ++position) {
        int32_t index = recordIndexOf(notebook_->GetPage(position));
        if (index >= 0) positions_[size_t(index)] = int32_t(position);
    }
}

int32_t MyFrame::recordIndexOf(const wxWindow* page) const {
    for (size_t i = 0; i < records_.size(); ++i) {
        if (records_[i].page == page) return int32_t(i);
    }
    return -1;
}

void MyFrame::refreshPageConditions() {
    ExpressionItemList& expressions = getGlobalExpressionItemList();
    for (const auto& page : settings_.describedPages()) {
        if (page->conditionIndex < 0) continue;
        page->conditionValue = expressions.evaluateBool(page->conditionIndex, 0.0, false);
        page->conditionEvaluated = true;
        page->description.frozen = !page->conditionValue;
    }
}

void MyFrame::updatePageSet() {
    const auto& pages = settings_.describedPages();
    if (notebook_ == nullptr || pages.empty()) return;
    std::vector<bool> visited(pages.size(), false);
    for (size_t i = 0; i < pages.size(); ++i) {
        if (pages[i]->conditionIndex < 0 || visited[i]) continue;
        const int32_t record = recordIndexOf(describedWindows_[i]);
        if (record < 0 || records_[size_t(record)].slot < 0) continue;
        const int32_t slot = records_[size_t(record)].slot;

        int32_t inNotebook = -1;  // record index
        int32_t wanted = -1;
        for (size_t j = i; j < pages.size(); ++j) {
            const int32_t member = recordIndexOf(describedWindows_[j]);
            if (member < 0 || records_[size_t(member)].slot != slot) continue;
            visited[j] = true;
            if (positions_[size_t(member)] >= 0) inNotebook = member;
            if (wanted < 0 && !pages[j]->description.frozen) wanted = member;
        }
        if (wanted == inNotebook) continue;

        const int selection = notebook_->GetSelection();
        int removedAt = -1;
        if (inNotebook >= 0) {
            removedAt = positions_[size_t(inNotebook)];
            records_[size_t(inNotebook)].page->Hide();
            notebook_->RemovePage(size_t(removedAt));
            renumberPages();
        }
        if (wanted >= 0) {
            int insertAt = 0;
            for (int32_t earlier = wanted - 1; earlier >= 0; --earlier) {
                if (positions_[size_t(earlier)] >= 0) {
                    insertAt = positions_[size_t(earlier)] + 1;
                    break;
                }
            }
            const PageRecord& page = records_[size_t(wanted)];
            const bool select = insertAt == removedAt && removedAt == selection;
            notebook_->InsertPage(size_t(insertAt), page.page, page.imageIndex >= 0 ? wxString() : toWxString(page.title),
                                  select, page.imageIndex);
            renumberPages();
        }
    }
    // Pages out of the notebook stay hidden. Pages in it stay "shown" for the toolkit: the
    // GTK notebook draws only the selected one and refuses to select a hidden page.
    for (size_t i = 0; i < records_.size(); ++i) records_[i].page->Show(positions_[i] >= 0);
    ensurePageControls(notebook_->GetCurrentPage());
}

// ---------------------------------------------------------------- start

bool MyFrame::start() {
    // The shared variables are published before the page conditions first read them.
    connection_->refreshVisibility(true);
    // The thread ids go where a developer looks for them, the log, not to the user's terminal.
    logPrintf("INFO  MainThread id=%ld\n", static_cast<long>(syscall(SYS_gettid)));
    // The refresh threads and the drop target register with workers_ when they start.
    updateRegisterDependentLabels(session_->port());
    initialSize_ = GetClientSize();
    tools_->startScaling();
    connection_->start();
    return postInitInfo(false);
}

// ---------------------------------------------------------------- title and menus

void MyFrame::setTitleText(const std::string& text) {
    // The port keeps the text for printouts and forgets it at the next register write.
    port().setTitleText(text);
    SetTitle(toWxString(stringPrintf("%s %s%s%s", settings_.title.c_str(),
                                     settings_.showVersionInTitle ? kVersionText : "", text.empty() ? "" : " - ",
                                     text.c_str())));
}

void MyFrame::fitComboBoxes() {
    auto fit = [](const WidgetLists& lists) {
        for (ComboBoxWidget* box : lists.comboBoxes) box->fitToContent();
    };
    if (auto* bar = dynamic_cast<WidgetLists*>(driveStatusBar_)) fit(*bar);
    for (const PageRecord& record : records_) {
        if (record.pageBase != nullptr) fit(*record.pageBase);
    }
}

wxMenu* MyFrame::menuByName(const std::string& name) const {
    auto found = menus_.find(asciiLowerCase(name));
    return found != menus_.end() ? found->second : nullptr;
}

bool MyFrame::postMenuCommandId(int32_t id) {
    if (!isMenuCommandId(id)) return false;
    wxQueueEvent(this, new wxCommandEvent(wxEVT_MENU, id));
    return true;
}

bool MyFrame::postMenuCommandText(const std::string& text) {
    const MenuCommandText command = parseMenuCommandText(text);
    if (command.hasMenuAndLabel) {
        wxMenu* menu = menuByName(command.menuName);
        if (menu == nullptr) return false;
        const int id = menu->FindItem(toWxString(TranslateString(command.label)));
        if (id != wxNOT_FOUND) return postMenuCommandId(id);
    }
    return command.number && postMenuCommandId(*command.number);
}

bool MyFrame::runMenuAction(const std::string& action, bool fromMainThread) {
    if (!machines_) return false;
    const bool result = machines_->runCommand(action, fromMainThread);
    // A command from another thread waits in the list's queue: the owner runs it next.
    if (!onUiThread()) handOff_->post([this] { machines_->runPending(); });
    return result;
}

void MyFrame::takeDebugWindows() {
    int32_t on = 0;
    getGlobalExpressionItemList().getNumber("debugWindows", on);
    if (machines_) machines_->setDebugWindows(on != 0);
}

bool MyFrame::postInitInfo(bool force) {
    if (!force && !getInitInfoStore().takeChanged()) return false;
    queueEvent(EVT_INIT_INFO, 0, std::string());
    return true;
}

// ---------------------------------------------------------------- events

MyFrame::MenuCommandHandler MyFrame::menuHandler(MenuHandler handler) {
    // No default: a handler added to the table without a case here is a compiler warning.
    switch (handler) {
    case MenuHandler::kExit: return [this](wxCommandEvent& e) { onExit(e); };
    case MenuHandler::kConnection:
    case MenuHandler::kBaudrate:
    case MenuHandler::kSerialBoot: return [this](wxCommandEvent& e) { onConnectionCommand(e); };
    case MenuHandler::kViewFile: return [this](wxCommandEvent&) { connection_->files().viewRegisterFileDialog(); };
    // Register files go through their queued events: scripts and actions queue the same ones.
    case MenuHandler::kLoadRegisters: return [this](wxCommandEvent&) { queueEvent(EVT_LOAD_REGISTER_FILE, 0, {}); };
    case MenuHandler::kSaveRegisters: return [this](wxCommandEvent&) { queueEvent(EVT_SAVE_REGISTER_FILE, 1, {}); };
    case MenuHandler::kImportDriveFile: return [this](wxCommandEvent&) { connection_->files().importDriveFile(); };
    case MenuHandler::kPrintRegisters: return [this](wxCommandEvent& e) { onPrintRegisters(e); };
    case MenuHandler::kExecuteScript: return [this](wxCommandEvent&) { queueEvent(EVT_EXECUTE_SCRIPT, 0, {}); };
    case MenuHandler::kExecuteCommandFile:
        return [this](wxCommandEvent&) { queueEvent(EVT_EXECUTE_COMMAND_FILE, 0, {}); };
    case MenuHandler::kParametersCAN: return [this](wxCommandEvent&) { tools_->toggleCanParameters(); };
    case MenuHandler::kManual: return [this](wxCommandEvent&) { tools_->openManual(); };
    case MenuHandler::kSelectManual: return [this](wxCommandEvent&) { tools_->selectManual(); };
    case MenuHandler::kFolderManual: return [this](wxCommandEvent&) { tools_->openManualFolder(); };
    case MenuHandler::kOnlineManual: return [this](wxCommandEvent&) { tools_->openOnlineManual(); };
    case MenuHandler::kAbout: return [this](wxCommandEvent&) { tools_->showAbout(); };
    case MenuHandler::kInfo: return [this](wxCommandEvent&) { tools_->showInfo(); };
    case MenuHandler::kChangeLanguage: return [this](wxCommandEvent& e) { onChangeLanguage(e); };
    case MenuHandler::kExtras: return [this](wxCommandEvent& e) { onExtrasItem(e); };
    case MenuHandler::kSubmenu:
    case MenuHandler::kCount: return {};
    }
    return {};
}

void MyFrame::bindMenuCommands() {
    for (const MenuCommand& command : menuCommands()) {
        if (MenuCommandHandler handler = menuHandler(command.handler)) Bind(wxEVT_MENU, handler, command.id);
    }
    Bind(wxEVT_MENU, &MyFrame::onExit, this, wxID_EXIT);
}

void MyFrame::bindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &MyFrame::onClose, this);
    bindMenuCommands();
    tools_->bind();
    Bind(EVT_EXECUTE_SCRIPT, &MyFrame::onExecuteScript, this);
    Bind(EVT_LOG_TEXT, &MyFrame::onLogText, this);
    Bind(EVT_RUN_MENU_ACTION, &MyFrame::onRunMenuAction, this);
    Bind(EVT_READ_ONLY_DONE, &MyFrame::onReadOnlyDone, this);
    Bind(EVT_FOCUS_WIDGET, &MyFrame::onFocusWidget, this);
    Bind(EVT_PAGE_MACHINE_CALL, &MyFrame::onIncValue, this);
    // The Info window opens on its own when start-up warnings came (or a script asks for it),
    // without taking the keyboard from where the user types.
    Bind(EVT_INIT_INFO, [this](wxCommandEvent&) { tools_->showInfo(false); });
    Bind(EVT_FILE_DIALOG_REQUEST, &MyFrame::onFileDialogRequest, this);
}

void MyFrame::queueEvent(wxEventType type, int32_t value, const std::string& text) {
    queueProgramEvent(this, type, value, text);
}

void MyFrame::onClose(wxCloseEvent& /*event*/) {
    // From here no box is shown (none would be answered before the window goes), and the
    // close has its bound.
    beginProgramClose();
    startCloseGuard("the window's close");
    logFlush();
    getLogFile().setFlushPeriod(1);
    // Every worker and timer ends before a window goes: none may post to or read a page
    // that is being destroyed. Those that write to the drive end first, while the port is
    // still open (the step generator's last write is its 0); then the refresh cycles; then
    // the port closes.
    workers_.stopAll();
    delayedWork_.clear();  // an action's commands after its sleep no longer run
    connection_->shutdown();
    // No worker can queue a command any more: the machines stop here, before the port closes.
    machines_->setMenuHost(nullptr);
    machines_->clear();
    if (session_->connectionState() != DriveSession::kOffline) {
        LastPortUserScope everyWorkerEnded;
        session_->closeCom("", "OnClose", false);
    }
    if (getShellServices() == this) setShellServices(nullptr);
    if (&stateMachineShell() == scriptShell_.get()) setStateMachineShell(nullptr);
    logPrintf("INFO  Frame::OnClose dialogProgressConnect\n");
    connectProgress_.reset();
    logPrintf("INFO  Frame::OnClose dialogProgressShared\n");
    sharedProgress_.reset();
    logPrintf("INFO  Frame::OnClose aboutDialog\n");
    if (AboutDialog* about = tools_->aboutDialog()) about->Destroy();
    logPrintf("INFO  Frame::OnClose Destroy\n");
    logTimeMark(", before Destroy() MyFrame::OnClose");
    Destroy();
}

void MyFrame::onExit(wxCommandEvent& /*event*/) { Close(true); }

void MyFrame::onChangeLanguage(wxCommandEvent& /*event*/) {
    const std::string old = languageFromConfig();
    const std::string chosen = chooseLanguage(old);
    if (chosen != old) {
        messageFunction(TranslateString("You have to restart Morvex to take effect of the newly choosen language."),
                        TranslateString("Information"), kMessageIconExclamation | kMessageOk);
    }
}

wxWindow* MyFrame::driveStatusBar() const { return driveStatusBar_; }

void MyFrame::onConnectionCommand(wxCommandEvent& event) {
    // The CAN window's values count from the next CAN connect on. With a port open the
    // command first closes it and comes back to connect: the values are taken then, once.
    if (event.GetId() == kMenuConnectCAN && !port().isOpen()) tools_->takeCanParameters();
    connection_->onConnectionMenu(event.GetId());
}

void MyFrame::onPrintRegisters(wxCommandEvent& event) { printDriveRegisters(event.GetId() == kMenuPrintRegisters); }

void MyFrame::printDriveRegisters(bool allRegisters) {
    // The reads may take a read time-out each (a silent drive): they run on the drive worker
    // while the window answers, and the print dialog opens once they are through.
    connection_->files().readPrintout(allRegisters, [this, allRegisters](std::vector<std::string> lines) {
        printRegisterLines(this, std::move(lines), allRegisters, session_->port().titleText());
    });
}

void MyFrame::onLogText(wxCommandEvent& event) {
    // An error among the lines is for the log and Help > Info: no window opens on it.
    logWrite(expandEscapes(toStdString(event.GetString())), true);
}

void MyFrame::onRunMenuAction(wxCommandEvent& event) {
    machineCommandQueue().taken();
    runMenuAction(toStdString(event.GetString()), true);
}

void MyFrame::onReadOnlyDone(wxCommandEvent& /*event*/) {
    // Action "evalVisible": what scripts set takes effect, then page conditions decide the
    // pages shown.
    connection_->applySharedVariables();
    connection_->refreshVisibility(true);
}

const PageRecord* MyFrame::currentPageRecord() const {
    if (notebook_ == nullptr) return nullptr;
    const int selection = notebook_->GetSelection();
    if (selection == wxNOT_FOUND) return nullptr;
    const int32_t index = recordIndexOf(notebook_->GetPage(size_t(selection)));
    return index >= 0 ? &records_[size_t(index)] : nullptr;
}

void MyFrame::onFocusWidget(wxCommandEvent& event) {
    const PageRecord* record = currentPageRecord();
    if (record == nullptr) return;
    const std::string name = toStdString(event.GetString());
    if (name.empty()) {
        if (record->pageBase != nullptr) record->pageBase->ensureSelection();
        return;
    }
    // A described page placed after the page order has no element list in its record.
    const PageDescription* described = tools_->currentDescribedItems();
    if (described == nullptr) return;
    const auto& elements = described->elements;
    auto named = std::find_if(elements.begin(), elements.end(),
                              [&](const auto& element) { return element->layout.name == name; });
    if (named == elements.end()) {
        logPrintf("WARN  setFocus(%s): no such element on the selected page\n", name.c_str());
        return;
    }
    // The named element, or when it has no control or is hidden by its condition, the next
    // one in the description that can take the focus. The conditions stand as the last cycle
    // left them: a cycle run from here would wait on the drive in the user-interface thread.
    for (auto it = named; it != elements.end(); ++it) {
        const MorvexSettingsGUIElement& element = **it;
        wxWindow* window = element.widget.value;
        const bool visible = element.visible.index < 0 || !element.visible.evaluated || element.visible.lastValue;
        if (window != nullptr && visible) {
            window->SetFocus();
            return;
        }
    }
}

void MyFrame::onIncValue(wxCommandEvent& event) {
    const PageRecord* record = currentPageRecord();
    if (event.GetInt() == 0 || record == nullptr || record->pageBase == nullptr) return;
    record->pageBase->stepSelected(event.GetInt(), false, session_->connectionState() == DriveSession::kOnline, false);
}

void MyFrame::onFileDialogRequest(wxCommandEvent& event) {
    auto* request = static_cast<FileDialogRequest*>(event.GetClientData());
    if (request != nullptr) runFileDialog(*request);
}

void MyFrame::answerScriptFileRequest(const std::shared_ptr<ScriptFileRequest>& request) {
    request->setState(ScriptFileRequest::kShowing);
    FileDialogRequest dialog = fileDialogRequestFor(*request);
    if (runFileDialog(dialog)) request->accept(dialog.chosenPath);
    else request->cancel();
}

// The progress dialogs have no parent, so the frame takes them away itself (a frame
// destroyed without its close handler; the handler logs each step).
void MyFrame::destroyProgressDialogs() {
    connectProgress_.reset();
    sharedProgress_.reset();
}

// ---------------------------------------------------------------- scripts

void MyFrame::onExecuteScript(wxCommandEvent& /*event*/) {
    FileDialogRequest request;
    request.kind = FileDialogRequest::Kind::Open;
    request.message = TranslateString("Execute script");
    request.defaultDirectory = readPreference("ScriptDataDirectory", "");
    request.defaultFile = readPreference("ScriptDataFilename", "");
    request.wildcard = "Script File (*.qsf)|*.qsf|Script File (*.qvs)|*.qvs|Script File (*.qvx)|*.qvx";
    if (!runFileDialog(request)) return;
    wxBusyCursor busy;
    const std::filesystem::path chosen(request.chosenPath);
    writePreference("ScriptDataDirectory", chosen.parent_path().string());
    writePreference("ScriptDataFilename", chosen.filename().string());
    executeScriptFiles({request.chosenPath}, true);
}

void MyFrame::onExtrasItem(wxCommandEvent& event) {
    const std::string& action = machines_->menuAction(event.GetId() - kMenuExtrasFirst);
    if (action.empty()) return;  // a free slot
    if (machineCommandQueue().reserve(action)) queueEvent(EVT_RUN_MENU_ACTION, 0, action);
}

bool MyFrame::executeScriptFile(const std::string& names, bool showSuccess) {
    return executeScriptFiles(splitQuoted(names, ";"), showSuccess);
}

bool MyFrame::executeScriptFiles(const std::vector<std::string>& names, bool showSuccess) {
    if (!onUiThread()) {
        // A command file's worker: no windows and no boxes from here.
        bool allOk = true;
        for (const std::string& name : names) allOk = session_->executeScriptFile(name) && allOk;
        return allOk;
    }
    bool allOk = true;
    for (const std::string& name : names) {
        if (name.empty()) continue;
        const std::string extension = lowerCaseExtension(name);
        if (extension == "qvs" || extension == "qvx") {
            auto* dialog = new DialogScript(this, wxPoint(100, 200), wxSize(800, 600), name, &port(),
                                            wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
            allOk = dialog->isRunning() && allOk;
        } else {
            allOk = executeRegisterScript(name, showSuccess) && allOk;
        }
    }
    return allOk;
}

bool MyFrame::executeRegisterScript(const std::string& name, bool showSuccess) {
    // Formats from a catalogue are used only when they take the arguments given here.
    auto translatedFormat = [](const char* text) { return checkedFormat(TranslateString(text), text); };
    const int32_t errorStyle = kMessageErrorStyle;
    auto script = std::make_shared<RegisterScript>(RegisterScript::kExecute);
    const int loaded = script->load(name);
    if (loaded == -1) {
        // With the reason the file could not be read.
        const std::string& why = script->errorMessage();
        messageFunction(stringPrintf((translatedFormat("Error loading script!") + "\n\n%s").c_str(),
                                     (why.empty() ? name : name + ": " + why).c_str()),
                        TranslateString("Error"), errorStyle);
        return false;
    }
    if (loaded > 0) {
        const std::string format = checkedFormat(TranslateString("Error in script on line %d!"),
                                                 "Error in script on line %d!") +
                                   "\n%s\n\n%s";
        messageFunction(stringPrintf(format.c_str(), loaded, script->errorMessage().c_str(), name.c_str()),
                        TranslateString("Error"), errorStyle);
        return false;
    }
    if (!port().isOpen()) {
        messageFunction(TranslateString("Drive is offline!"), TranslateString("Error"), errorStyle);
        return false;
    }
    // Its lines (with their SLEEP and EEPROM waits) run on the drive worker's long lane, each
    // request under the lock on its own, so a Stop meanwhile goes out at once; the pages hear
    // of each register as it is written, and the outcome is told back here.
    auto result = std::make_shared<int>(-1);
    ZolmarPort* drive = &port();
    // A close ends it between two lines or in its SLEEP.
    script->setStopCheck(driveWorkStopRequested);
    runLongOnDriveWorker(
        *handOff_,
        [script, drive, result, writes = noticeOfEachWrite()] {
            const RegisterWriteWatch watch(writes);
            *result = script->execute(drive);
        },
        [this, script, result, name, showSuccess, translatedFormat, errorStyle] {
            if (*result != 0) {
                connection_->control().postUpdateAll();
                messageFunction(stringPrintf((translatedFormat("Error executing script!") + "\n%s\n\n%s").c_str(),
                                             script->errorMessage().c_str(), name.c_str()),
                                TranslateString("Error"), errorStyle);
            } else {
                if (script->readFromDriveFlag() != 0) connection_->control().postUpdateAll();
                if (showSuccess) {
                    messageFunction(
                        stringPrintf(translatedFormat("Script '%s' executed succesful!").c_str(), name.c_str()),
                        TranslateString("Information"), kMessageIconInformation | kMessageOk);
                }
            }
            script->release();
        });
    // Without a drive worker the run has ended here; with one it has been asked for.
    return getDriveWorker() != nullptr || *result == 0;
}

bool MyFrame::dropFiles(const std::vector<std::string>& names) {
    if (!settings_.dragAndDrop) return false;
    wxMenuBar* bar = GetMenuBar();
    const bool registerScripts = bar != nullptr && bar->IsEnabled(kMenuExecuteScript);
    std::vector<std::string> scripts;
    std::vector<std::string> oscilloscopeFiles;
    bool taken = false;
    for (const std::string& name : names) {
        const std::string extension = lowerCaseExtension(name);
        if (extension == "qvs" || extension == "qvx" || (extension == "qsf" && registerScripts)) {
            scripts.push_back(name);
            taken = true;
        } else if (extension == "qof" && oscilloscopePage_ != nullptr) {
            oscilloscopeFiles.push_back(name);
            taken = true;
        } else if (extension == "qrf") {
            // Whether a dropped register file should load is not settled: nothing is loaded.
            logPrintf("INFO  dropped register file not loaded: %s\n", name.c_str());
        } else {
            logPrintf("INFO  dropped file ignored: %s\n", name.c_str());
        }
    }
    // The scripts run once the drop has returned: a script window or a message box must not
    // open inside the toolkit's drag-and-drop handling.
    if (!scripts.empty()) handOff_->post([this, scripts] { executeScriptFiles(scripts, false); });
    // Oscilloscope files load the same way, each by its full path (a failed load shows a box).
    for (const std::string& name : oscilloscopeFiles) handOff_->post([this, name] { loadOscilloscopeFileOnPage(name); });
    return taken;
}

// ---------------------------------------------------------------- ShellServices

bool MyFrame::executeScriptFile(const std::string& fileName) { return executeScriptFile(fileName, false); }

bool MyFrame::executeMenuAction(const std::string& action) { return runMenuAction(action, false); }

void MyFrame::postMenuCommand(const std::string& command) { postMenuCommandText(command); }

void MyFrame::postUpdateAll() { queueEvent(EVT_UPDATE_ALL, 0, {}); }

void MyFrame::postRegisterFileRequest(bool save, const std::string& fileTemplate) {
    if (fileTemplate.empty()) {
        queueEvent(save ? EVT_SAVE_REGISTER_FILE : EVT_LOAD_REGISTER_FILE, save ? 1 : 0, {});
    } else {
        queueEvent(save ? EVT_SAVE_FILE_ACTION : EVT_LOAD_FILE_ACTION, save ? 1 : 0, fileTemplate);
    }
}

void MyFrame::postEvalVisible() { queueEvent(EVT_READ_ONLY_DONE, 0, {}); }

void MyFrame::postSetFocus(const std::string& widgetName) { queueEvent(EVT_FOCUS_WIDGET, 0, widgetName); }

void MyFrame::postIncValue(int32_t steps) { queueEvent(EVT_PAGE_MACHINE_CALL, steps, {}); }

void MyFrame::postLog(const std::string& text) { queueEvent(EVT_LOG_TEXT, 0, text); }

void MyFrame::postMachineCommand(const std::string& text) { queueEvent(EVT_RUN_MENU_ACTION, 0, text); }

void MyFrame::notifyRegisterWritten(const Regid& regid, const void* pageLink) {
    std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(regid, session_->port());
    if (!notice) return;
    // The writer is the page (or none for a script): no control of it is spared the follow.
    notice->writerWidget = pageLink;
    connection_->control().notifyRegisterWritten(*notice);
}

void MyFrame::notifyRegisterToRead(const Regid& regid, const void* pageLink) {
    std::optional<RegisterWrittenNotice> notice = noticeOfScriptWrite(regid, session_->port());
    if (!notice) return;
    // Without a value: the controls read the register on the drive worker.
    notice->values.clear();
    notice->writerWidget = pageLink;
    connection_->control().notifyRegisterWritten(*notice);
}

void MyFrame::runAfter(int32_t milliseconds, std::function<void()> work) {
    auto timer = std::make_unique<DelayedWork>(std::move(work), [this](DelayedWork* fired) {
        CallAfter([this, fired] {
            std::erase_if(delayedWork_, [fired](const std::unique_ptr<DelayedWork>& timer) { return timer.get() == fired; });
        });
    });
    timer->StartOnce(std::max(milliseconds, 1));
    delayedWork_.push_back(std::move(timer));
}

RegisterWriteWatch::Listener MyFrame::noticeOfEachWrite() { return connection_->control().noticeOfEachWrite(); }

void MyFrame::postFileDialogRequest(FileDialogRequest& request) {
    connection_->answerFileDialog(request);
}

void MyFrame::commandFileOutput(const std::string& text) { session_->commandFileOutput(text); }

bool MyFrame::openHelpFile(const std::string& /*fileName*/) { return false; }

void MyFrame::resetReadOnlyTick() { connection_->control().resetReadOnlyTick(); }

void MyFrame::resetStatusBarTick() { connection_->control().resetStatusBarTick(); }

UiHandOff& MyFrame::handOff() { return *handOff_; }

std::string MyFrame::preferenceText(const std::string& key) { return readPreference(key, std::string()); }

void MyFrame::mailSettings(wxWindow* parent) { tools_->mailSettings(parent); }

ZolmarPort& MyFrame::port() { return session_->port(); }

// ---------------------------------------------------------------- process-wide services

MyFrame* getMainFrame() { return mainFrame.load(); }

void postToMainFrame(const wxEvent& event) {
    if (MyFrame* frame = getMainFrame()) wxQueueEvent(frame, event.Clone());
}

bool postMenuCommand(const std::string& text) {
    MyFrame* frame = getMainFrame();
    return frame != nullptr && frame->postMenuCommandText(text);
}

bool postMainFrameMenuId(int32_t id) {
    MyFrame* frame = getMainFrame();
    return frame != nullptr && frame->postMenuCommandId(id);
}

bool executeMenuAction(const std::string& text) {
    MyFrame* frame = getMainFrame();
    return frame != nullptr && frame->runMenuAction(text, false);
}
