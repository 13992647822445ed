#include "dialogs/wx/DialogScript.h"

#include "core/FileUtil.h"
#include "core/FormatCheck.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/ZolmarPort.h"
#include "platform/Path.h"
#include "scripting/RegisterScript.h"
#include "settings/MorvexSettings.h"
#include "widgets/wx/Looks.h"
#include "widgets/wx/UiThread.h"
#include "widgets/wx/WxText.h"

#include <wx/button.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include <chrono>
#include <filesystem>
#include <system_error>

namespace {

const char* const kButtonLabels[DialogScript::kButtonCount] = {"Clear", "Start",  "Stop",   "Pause",
                                                               "Continue", "Key", "Save As"};
// The order the row shows them in.
const DialogScript::Button kButtonOrder[] = {DialogScript::kClear, DialogScript::kStart, DialogScript::kStop,
                                             DialogScript::kPause, DialogScript::kContinue, DialogScript::kKey,
                                             DialogScript::kSaveAs};
constexpr int32_t kKeyButtonCode = 97;  // the character "a"
// Passes of the stepping loop between two 1 ms sleeps.
constexpr int32_t kPassesPerSleep = 102;
constexpr auto kPausedSlice = std::chrono::milliseconds(10);

std::function<bool(std::string& path)> saveDialogRunner;

}  // namespace

class DialogScript::DropTarget : public wxFileDropTarget {
public:
    explicit DropTarget(DialogScript& dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        // Of several files only the first can start: the others find the run going on.
        bool taken = false;
        for (const wxString& name : names) taken = dialog_.takeFile(toStdString(name)) || taken;
        return taken;
    }

private:
    DialogScript& dialog_;
};

void DialogScript::setSaveDialogRunner(std::function<bool(std::string& path)> runner) {
    saveDialogRunner = std::move(runner);
}

DialogScript::DialogScript(wxWindow* parent, const wxPoint& position, const wxSize& gridSize,
                           const std::string& fileName, ZolmarPort* port, long style)
    : wxDialog(parent, wxID_ANY, toWxString(TranslateString("Script: ") + fileName), position, wxDefaultSize,
               style | wxWANTS_CHARS, "dialog"),
      handOff_(std::make_unique<WindowHandOff>(this)),
      port_(port),
      fileName_(fileName) {
    MorvexSettings& settings = getMorvexSettings();
    applyLook(settings.looks[kLookDialogBox], this, true);
    applyLook(settings.dialogScript, this, true);

    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* gridRow = new wxBoxSizer(wxHORIZONTAL);
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, gridSize, wxWANTS_CHARS, "grid");
    grid_->CreateGrid(kScriptOutputRows, 1);
    grid_->SetColSize(0, std::max(gridSize.GetWidth() - 100, 10));
    grid_->SetColLabelValue(0, toWxString(TranslateString("output")));
    // Output only: a typed letter must not start editing a cell.
    grid_->EnableEditing(false);
    gridRow->Add(grid_, 1, wxALL | wxEXPAND, 5);
    box->Add(gridRow, 1, wxEXPAND);
    auto* buttonRow = new wxBoxSizer(wxHORIZONTAL);
    for (Button which : kButtonOrder) {
        buttons_[which] = new wxButton(this, wxID_ANY, toWxString(TranslateString(kButtonLabels[which])));
        buttonRow->Add(buttons_[which], 0, wxALL, 2);
    }
    box->Add(buttonRow, 0, wxALIGN_CENTER_HORIZONTAL);
    SetSizerAndFit(box);

    Bind(wxEVT_BUTTON, &DialogScript::onButton, this);
    Bind(wxEVT_CLOSE_WINDOW, &DialogScript::onClose, this);
    Bind(wxEVT_CHAR_HOOK, &DialogScript::onCharHook, this);
    SetDropTarget(new DropTarget(*this));

    Show();
    newHolder();
    run();
}

DialogScript::~DialogScript() {
    stopAndJoin();
    handOff_.reset();
    if (holder_) holder_->release();
}

// ---------------------------------------------------------------- running

bool DialogScript::isRunning() const { return workerActive_.load(); }

void DialogScript::newHolder() {
    if (holder_) {
        holder_->attachInterpreter(nullptr);
        holder_->release();
    }
    holder_ = std::make_unique<RegisterScript>(RegisterScript::kExecute);
    nameSet_ = false;
}

bool DialogScript::run() {
    if (isRunning()) return false;
    pendingKey_ = 0;
    waitingForKey_ = false;
    output(TranslateString("DialogScript load ") + fileName_, false);

    holder_->attachInterpreter(nullptr);
    if (holder_->fileName() != fileName_ || !nameSet_) {
        holder_->setFileName(fileName_);
        nameSet_ = true;
        holder_->release();
    }
    std::error_code error;
    const bool exists = std::filesystem::is_regular_file(platform::resolvePath(fileName_), error);
    if (!exists) {
        output(TranslateString(" failed "), false);
    } else {
        holder_->attachInterpreter(std::make_unique<ZolmarScript>());
        output(TranslateString(" = ") + ZolmarScript::statusName(ZolmarScript::kOk), false);
    }
    output("", true);
    if (!exists) {
        postButtonUpdate();
        return false;
    }
    ZolmarScriptHooks& hooks = holder_->interpreter()->hooks;
    installScriptHostHooks(hooks, fileName_);
    hooks.output = this;
    hooks.keyPoll = [this] { return pollKey(); };
    hooks.stopRequested = [this] { return stop_.load(); };
    output(TranslateString("DialogScript start"), true);

    stop_ = false;
    pause_ = false;
    workerActive_ = true;
    try {
        worker_ = std::thread([this] { workerRun(); });
    } catch (const std::system_error&) {
        workerActive_ = false;
        holder_->attachInterpreter(nullptr);
        output("ERROR thread->Run() failed", true);
    }
    postButtonUpdate();
    return workerActive_.load();
}

void DialogScript::workerRun() {
    // The compile step of a "qvs" source runs here, off the user-interface thread.
    const int started = holder_->execute(port_);
    if (!holder_->errorMessage().empty()) output("ERROR " + holder_->errorMessage(), true);
    if (started == 0 && holder_->running()) {
        int32_t passes = 0;
        holder_->runLineScript([this, &passes] {
            while (pause_.load() && !stop_.load()) std::this_thread::sleep_for(kPausedSlice);
            if (++passes % kPassesPerSleep == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return stop_.load();
        });
        finish();
    }
    if (port_ != nullptr) port_->driveLock().removeThread();
    handOff_->post([this] { workerEnded(); });
}

void DialogScript::finish() {
    const std::string endText =
        TranslateString(stop_.load() ? "DialogScript stopped " : "DialogScript finished ");
    output("", true, true);
    output(endText + ZolmarScript::statusName(holder_->lastStatus()), true, true);
    output("", true, true);
}

void DialogScript::workerEnded() {
    if (worker_.joinable()) worker_.join();
    holder_->attachInterpreter(nullptr);
    workerActive_ = false;
    waitingForKey_ = false;
    if (closing_) {
        Destroy();
        return;
    }
    updateButtons();
}

void DialogScript::stop() {
    if (!isRunning()) return;
    stop_ = true;
    postButtonUpdate();
}

void DialogScript::stopAndJoin() {
    stop_ = true;
    if (worker_.joinable()) worker_.join();
}

void DialogScript::setPaused(bool paused) {
    pause_ = paused;
    postButtonUpdate();
}

void DialogScript::deliverKey(int32_t key) {
    if (key != 0 && waitingForKey_.load()) pendingKey_ = key;
}

int32_t DialogScript::pollKey() {
    const int32_t key = pendingKey_.exchange(0);
    if (key != 0 || !waitingForKey_.load()) {
        waitingForKey_ = key == 0;
        postButtonUpdate();
    }
    return key;
}

bool DialogScript::takeFile(const std::string& fileName) {
    if (isRunning()) return false;
    fileName_ = fileName;
    SetTitle(toWxString(TranslateString("Script: ") + fileName_));
    newHolder();
    run();
    return true;
}

// ---------------------------------------------------------------- output

void DialogScript::scriptOutput(const std::string& text, bool lineEnd) { output(text, lineEnd); }

void DialogScript::output(const std::string& text, bool lineEnd, bool always) {
    if (queue_.push(text, lineEnd, always)) handOff_->post([this] { flushOutput(); });
}

void DialogScript::flushOutput() {
    std::vector<ScriptOutputPiece> pieces = queue_.take();
    if (pieces.empty()) return;
    std::vector<int32_t> changed;
    for (const ScriptOutputPiece& piece : pieces) cells_.apply(piece, changed);
    grid_->BeginBatch();
    if (cells_.rowCount() > grid_->GetNumberRows()) grid_->AppendRows(cells_.rowCount() - grid_->GetNumberRows());
    int32_t last = -1;
    for (int32_t row : changed) {
        if (row == last) continue;
        grid_->SetCellValue(row, 0, toWxString(cells_.cell(row)));
        last = row;
    }
    grid_->EndBatch();
    const int32_t row = std::min(cells_.row(), grid_->GetNumberRows() - 1);
    if (row >= 0 && !grid_->IsVisible(row, 0, true)) grid_->MakeCellVisible(row, 0);
}

bool DialogScript::saveOutput(const std::string& path) {
    std::string error;
    if (writeFileReplacing(path, cells_.savedText(), &error)) {
        logPrintf("INFO  script output saved to %s\n", path.c_str());
        return true;
    }
    logPrintf("ERROR script output not saved to %s: %s\n", path.c_str(), error.c_str());
    const std::string message =
        stringPrintf(checkedFormat(TranslateString("Unable to open file '%s' for writing!"),
                                   "Unable to open file '%s' for writing!")
                         .c_str(),
                     path.c_str());
    messageFunction(message, TranslateString("Error"), kMessageIconHand | kMessageOk);
    return false;
}

// ---------------------------------------------------------------- buttons and keys

void DialogScript::postButtonUpdate() {
    if (!buttonUpdatePosted_.exchange(true)) handOff_->post([this] {
            buttonUpdatePosted_ = false;
            updateButtons();
        });
}

void DialogScript::updateButtons() {
    const bool running = isRunning();
    const bool paused = pause_.load();
    buttons_[kStart]->Enable(!running);
    buttons_[kStop]->Enable(running);
    buttons_[kPause]->Enable(running && !paused);
    buttons_[kContinue]->Enable(running && paused);
    buttons_[kKey]->Enable(running && waitingForKey_.load() && pendingKey_.load() == 0);
    buttons_[kSaveAs]->Enable(true);
}

void DialogScript::onButton(wxCommandEvent& event) {
    const wxObject* source = event.GetEventObject();
    if (source == buttons_[kClear]) {
        queue_.restart();
        cells_.clear();
        grid_->ClearGrid();
        if (grid_->GetNumberRows() > kScriptOutputRows)
            grid_->DeleteRows(kScriptOutputRows, grid_->GetNumberRows() - kScriptOutputRows);
        grid_->MakeCellVisible(0, 0);
    } else if (source == buttons_[kStart]) {
        run();
    } else if (source == buttons_[kStop]) {
        stop();
    } else if (source == buttons_[kPause]) {
        setPaused(true);
    } else if (source == buttons_[kContinue]) {
        setPaused(false);
    } else if (source == buttons_[kKey]) {
        pendingKey_ = kKeyButtonCode;
    } else if (source == buttons_[kSaveAs]) {
        std::string path;
        bool chosen = false;
        if (saveDialogRunner) {
            chosen = saveDialogRunner(path);
        } else {
            wxFileDialog dialog(this, toWxString(TranslateString("Save Dialog Script Output")), wxEmptyString,
                                wxEmptyString, toWxString(TranslateString("Text File (*.txt)|*.txt")),
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            chosen = dialog.ShowModal() == wxID_OK;
            if (chosen) path = toStdString(dialog.GetPath());
        }
        if (chosen) saveOutput(path);
    } else {
        event.Skip();
        return;
    }
    postButtonUpdate();
}

void DialogScript::onCharHook(wxKeyEvent& event) {
    int32_t key = int32_t(event.GetUnicodeKey());
    if (key == WXK_NONE) key = event.GetKeyCode() == WXK_ESCAPE ? 27 : 0;
    if (key != 0 && waitingForKey_.load()) {
        pendingKey_ = key;
        postButtonUpdate();
        return;
    }
    // Escape would close (hide) the window in the middle of a run.
    if (event.GetKeyCode() == WXK_ESCAPE) return;
    event.Skip();
}

void DialogScript::onClose(wxCloseEvent& /*event*/) {
    stop();
    Hide();
    closing_ = true;
    if (!isRunning()) Destroy();
}
