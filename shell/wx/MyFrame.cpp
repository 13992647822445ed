#include "shell/wx/MyFrame.h"

#include "pages/wx/BuiltInPages.h"

#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "dialogs/TrackRegisters.h"
#include "dialogs/wx/RegisterPrinting.h"
#include "dialogs/wx/WindowAlleRegister.h"
#include "pages/wx/BuiltInPages.h"
#include "settings/ElementTree.h"
#include "settings/FileStringInfo.h"
#include "shell/ConnectionControl.h"
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "shell/MorvexApp.h"
#include "shell/Preferences.h"
#include "shell/ProgramStateMachineShell.h"
#include "shell/wx/LanguageCatalogues.h"
#include "shell/wx/ScriptProgressWindows.h"
#include "shell/wx/MyFrameConnection.h"
#include "shell/wx/MyFrameTools.h"
#include "shell/wx/ShellEvents.h"
#include "shell/wx/StartupProgress.h"
#include "widgets/ActionLanguage.h"
#include "widgets/RegisterDependentLabels.h"
#include "widgets/PageCommonStuff.h"
#include "widgets/WidgetLists.h"
#include "widgets/wx/Bitmaps.h"
#include "widgets/wx/BlinkingStatusBar.h"
#include "widgets/wx/DescribedPageWindow.h"
#include "widgets/wx/DialogWidget.h"
#include "widgets/wx/DropDowns.h"
#include "widgets/wx/MessageBoxDialog.h"
#include "widgets/wx/Panels.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/WxText.h"

#include <wx/app.h>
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

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <sys/syscall.h>
#include <unistd.h>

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
    wxFileDialog dialog(getMainFrame(), toWxString(request.message), toWxString(request.defaultDirectory),
                        toWxString(request.defaultFile), toWxString(request.wildcard.empty() ? "*" : request.wildcard),
                        style);
    request.accepted = dialog.ShowModal() == wxID_OK;
    request.chosenPath = request.accepted ? toStdString(dialog.GetPath()) : std::string();
    return request.accepted;
}

// The scripts' way to the program while the window exists: file picks are answered by the
// window's file dialog on the user-interface thread; everything else as the program does.
class WindowScriptShell : public ProgramStateMachineShell {
public:
    using Poster = std::function<bool(std::shared_ptr<ScriptFileRequest>)>;
    explicit WindowScriptShell(Poster poster)
        : ProgramStateMachineShell(actionLauncher(), makeScriptProgressWindow), poster_(std::move(poster)) {}
    bool postFileDialogRequest(std::shared_ptr<ScriptFileRequest> request) override {
        return poster_(std::move(request));
    }

private:
    Poster poster_;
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
      session_(std::make_unique<DriveSession>(false)),  // default firmware, built-in register table
      uiThread_(std::this_thread::get_id()) {
    logTimeMark(", start MyFrame::MyFrame");
    mainFrame.store(this);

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
    }
    driveStatusBar_->SetMinSize(barSize);
    sizer->Add(driveStatusBar_, 0);
    logTimeMark(", after left status bar MyFrame::MyFrame");

    if (!settings_.minMaxFile.empty()) limits_.read(settings_.minMaxFile);
    progress.advance();

    notebook_ = new wxNotebook(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, 0, "notebook");
    applyLook(settings_.looks[kLookNoteBook], notebook_, true);
    tabImages_ = std::make_unique<wxImageList>(kTabImageWidth, kTabImageHeight, true);
    notebook_->SetImageList(tabImages_.get());

    buildBuiltInPages(progress, pageContext);

    buildDescribedPages(progress);
    buildNotebookOrder(progress);

    logFlush();
    progress.atLeast(90);
    progress.setLabel("FIL Oscillo");

    setFileStringVariable("registers", getRegisterDataDirectory() + "/" + getRegisterDataFilename());

    sizer->Add(notebook_, 1, wxEXPAND);
    SetSizerAndFit(sizer);
    progress.setLabel("");
    progress.atLeast(100);
    sharedProgress_->showDisplay(false);

    tools_ = std::make_unique<MyFrameTools>(*this);
    bindEvents();
    connection_ = std::make_unique<MyFrameConnection>(*this);
    setShellServices(this);
    // The register windows save through this frame and keep the track list in the preferences.
    setRegisterSaveRequest([this](bool all) { queueEvent(EVT_SAVE_REGISTER_FILE, all ? 1 : 0, {}); });
    setTrackListStore(&trackListPreference);
    scriptShell_ = std::make_unique<WindowScriptShell>([this](std::shared_ptr<ScriptFileRequest> request) {
        return handOff_->post([this, request] { answerScriptFileRequest(request); });
    });
    setStateMachineShell(scriptShell_.get());
    logTimeMark(", finished MyFrame::MyFrame");
}

MyFrame::~MyFrame() {
    connection_.reset();  // joins its threads while the pages still exist
    workers_.stopAll();  // closing did it already; a frame destroyed otherwise still joins first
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
    statusLine_ = new BlinkingStatusBar(this, wxID_ANY, wxSTB_SIZEGRIP | wxFULL_REPAINT_ON_RESIZE, "status_line");
    if (settings_.colourStatusBarText.isSet()) statusLine_->SetForegroundColour(toWxColour(settings_.colourStatusBarText));
    if (settings_.colourStatusBarBack.isSet()) statusLine_->SetBackgroundColour(toWxColour(settings_.colourStatusBarBack));
    statusLine_->attachTo(this, kStatusFields);
    applyLook(settings_.looks[kLookStatusBar], statusLine_, true);
    setStatusField(0, TranslateString("Drive is offline."));
    setStatusField(1, TranslateString("Firmware:") + " -");
    setStatusField(2, TranslateString("Achse:") + " -");
}

void MyFrame::setStatusField(int field, const std::string& text) {
    if (statusLine_ != nullptr && field >= 0 && field < kStatusFields) statusLine_->setFieldText(text, field);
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
        BuiltInPage* page = createBuiltInPage(step.which, notebook_, context);
        if (page != nullptr) page->Hide();
        builtInPages_[step.which] = page;
        logTimeMark(step.mark);
        if (step.which == kPageOscilloscope) progress.advance();
        else progress.advanceQuarters((quarter++ % 4) + 1);
    }
}

void MyFrame::buildDescribedPages(ProgressStepper& progress) {
    // Each page's elements go to "temp/<page>_include.*" when that folder exists.
    WidgetListsLogFiles::enableIncludeDump();
    const auto& pages = settings_.describedPages();
    const int32_t count = int32_t(pages.size());
    for (int32_t index = 0; index < count; ++index) {
        DescribedPage& page = *pages[size_t(index)];
        progress.setLabel("BLD " + page.name());
        logGuiStart(page.name().c_str());
        WidgetListsLogFiles dumps;
        dumps.open(page.name());
        WidgetListsLogFiles::makeCurrent(&dumps, true);
        // The page links again once its windows stand, and reports a missing parent then.
        linkElementsToParents(page.description.elements, false);
        wxWindow* window = createDescribedPage(notebook_, page, session_->port());
        if (window != nullptr) window->Hide();
        WidgetListsLogFiles::makeCurrent(nullptr, false);
        dumps.csvDump.close();
        dumps.textDump.close();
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
        BuiltInPage* page = builtInPages_[size_t(fixed)];
        if (fixed != kPageFeedback && (page == nullptr || recordIndexOf(page) < 0))
            settings_.page(FixedPage(fixed)).frozen = true;
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (recordIndexOf(describedWindows_[i]) < 0) pages[i]->description.frozen = true;
    }
    if (selected >= 0 && size_t(selected) < notebook_->GetPageCount()) notebook_->SetSelection(size_t(selected));
    logTimeMark(", after notebook pages MyFrame::MyFrame");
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
}

// ---------------------------------------------------------------- start

bool MyFrame::start() {
    // The shared variables are published before the page conditions first read them.
    connection_->refreshVisibility(true);
    std::fprintf(stderr, "MainThread id=%ld\n", static_cast<long>(syscall(SYS_gettid)));
    // The refresh threads and the drop target register with workers_ when they start.
    updateRegisterDependentLabels(session_->port());
    initialSize_ = GetClientSize();
    tools_->startScaling();
    connection_->start();
    return postInitInfo(false);
}

// ---------------------------------------------------------------- title and menus

void MyFrame::setTitleText(const std::string& text) {
    titleText_ = text;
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

bool MyFrame::runMenuAction(const std::string& action, bool queued) {
    // The interpreter of menu actions (scripts, machine commands, Extras items) comes in here.
    logPrintf("INFO  menu action (%s)%s: no interpreter yet\n", action.c_str(), queued ? " queued" : "");
    return false;
}

bool MyFrame::postInitInfo(bool force) {
    if (!force && !getInitInfoStore().takeChanged()) return false;
    queueEvent(EVT_INIT_INFO, 0, std::string());
    return true;
}

// ---------------------------------------------------------------- events

void MyFrame::bindEvents() {
    Bind(wxEVT_CLOSE_WINDOW, &MyFrame::onClose, this);
    Bind(wxEVT_MENU, &MyFrame::onExit, this, wxID_EXIT);
    Bind(wxEVT_MENU, &MyFrame::onExit, this, kMenuExit);
    Bind(wxEVT_MENU, &MyFrame::onChangeLanguage, this, kMenuChangeLanguage);
    // Connecting, going offline and the baud rate: the connection control takes these.
    Bind(wxEVT_MENU, &MyFrame::onConnectionCommand, this, kMenuOffline, kMenuCom1 + kMenuComPortCount - 1);
    Bind(wxEVT_MENU, &MyFrame::onConnectionCommand, this, kMenuBaud9600, kMenuBaud115200);
    Bind(wxEVT_MENU, &MyFrame::onConnectionCommand, this, kMenuConnectCAN);
    tools_->bind();
    Bind(wxEVT_MENU, &MyFrame::onConnectionCommand, this, kMenuSerialBoot);
    // File, help and Extras commands whose windows come later.
    for (int id : {int(kMenuPrintRegisters), int(kMenuPrintSelection)}) {
        Bind(wxEVT_MENU, &MyFrame::onLaterCommand, this, id);
    }
    Bind(wxEVT_MENU, &MyFrame::onLaterCommand, this, kMenuExtrasFirst, kMenuExtrasLast);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { queueEvent(EVT_LOAD_REGISTER_FILE, 0, {}); }, kMenuLoadRegisters);
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { queueEvent(EVT_SAVE_REGISTER_FILE, 1, {}); }, kMenuSaveRegisters);
    // "Execute script" stays disabled until the script picker exists: no handler for it yet.
    Bind(wxEVT_MENU, [this](wxCommandEvent&) { queueEvent(EVT_EXECUTE_COMMAND_FILE, 0, {}); }, kMenuExecuteCommandFile);
    Bind(EVT_LOG_TEXT, &MyFrame::onLogText, this);
    Bind(EVT_RUN_MENU_ACTION, &MyFrame::onRunMenuAction, this);
    Bind(EVT_READ_ONLY_DONE, &MyFrame::onReadOnlyDone, this);
    Bind(EVT_FOCUS_WIDGET, &MyFrame::onFocusWidget, this);
    Bind(EVT_PAGE_MACHINE_CALL, &MyFrame::onIncValue, this);
    // The Info window opens on its own when start-up warnings came; it is the menu's Info.
    Bind(EVT_INIT_INFO, [this](wxCommandEvent&) {
        wxCommandEvent info(wxEVT_MENU, kMenuInfo);
        ProcessWindowEvent(info);
    });
    Bind(EVT_FILE_DIALOG_REQUEST, &MyFrame::onFileDialogRequest, this);
}

void MyFrame::queueEvent(wxEventType type, int32_t value, const std::string& text) {
    queueProgramEvent(this, type, value, text);
}

void MyFrame::onClose(wxCloseEvent& /*event*/) {
    logFlush();
    getLogFile().setFlushPeriod(1);
    // Every worker and timer ends before a window goes: none may post to or read a page
    // that is being destroyed.
    connection_->shutdown();
    workers_.stopAll();
    if (session_->connectionState() != DriveSession::kOffline) session_->closeCom("", "OnClose", false);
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
    // The CAN window's values count from the next CAN connect on.
    if (event.GetId() == kMenuConnectCAN) tools_->takeCanParameters();
    connection_->onConnectionMenu(event.GetId());
}

void MyFrame::onLaterCommand(wxCommandEvent& event) {
    if (event.GetId() == kMenuPrintRegisters || event.GetId() == kMenuPrintSelection) {
        printRegisters(this, session_->port(), event.GetId() == kMenuPrintRegisters, titleText_);
        return;
    }
    logPrintf("INFO  menu command %d: its window is not built yet\n", event.GetId());
}

void MyFrame::onLogText(wxCommandEvent& event) {
    logWrite(expandEscapes(toStdString(event.GetString())), true);
    postInitInfo(false);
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
    if (record->describedItems == nullptr) return;
    for (const auto& element : record->describedItems->elements) {
        wxWindow* window = element->widget.value;
        if (element->layout.name == name && window != nullptr && window->IsShown() && window->IsEnabled()) {
            window->SetFocus();
            return;
        }
    }
    logPrintf("WARN  setFocus(%s): no such element on the selected page\n", name.c_str());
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

// ---------------------------------------------------------------- ShellServices

bool MyFrame::executeScriptFile(const std::string& fileName) { return session_->executeScriptFile(fileName); }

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
    // The writer is the page (or none for a script): no control of it is spared the re-read.
    notice->writerWidget = pageLink;
    connection_->control().notifyRegisterWritten(*notice);
}

void MyFrame::postFileDialogRequest(FileDialogRequest& request) {
    connection_->answerFileDialog(request);
}

void MyFrame::commandFileOutput(const std::string& text) { session_->commandFileOutput(text); }

bool MyFrame::openHelpFile(const std::string& /*fileName*/) { return false; }

void MyFrame::resetReadOnlyTick() { connection_->control().resetReadOnlyTick(); }

void MyFrame::resetStatusBarTick() { connection_->control().resetStatusBarTick(); }

UiHandOff& MyFrame::handOff() { return *handOff_; }

bool MyFrame::isMainThread() const { return std::this_thread::get_id() == uiThread_; }

ZolmarPort& MyFrame::port() { return session_->port(); }

// ---------------------------------------------------------------- process-wide services

MyFrame* getMainFrame() { return mainFrame.load(); }

void postToMainFrame(const wxEvent& event) {
    if (MyFrame* frame = getMainFrame()) wxQueueEvent(frame, event.Clone());
}

bool isMainThread() {
    MyFrame* frame = getMainFrame();
    return frame != nullptr && frame->isMainThread();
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
