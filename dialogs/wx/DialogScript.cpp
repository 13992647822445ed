/*
 * Runs a script file on a worker and shows its output in a one-column grid, with buttons and keys
 * to control the run. The worker's callbacks touch no control: they post to the window's thread
 * through handOff_, where flushOutput() moves queued pieces into cells_ and from there into the
 * grid. Button states are derived afresh from the run in updateButtons(). The constructor shows
 * the window and starts the script at once, and a dropped file can start another when none is
 * running. Closing during a run hides the window first and destroys it when the worker has ended.
 */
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
#include "widgets/SaveFileName.h"
#include "widgets/ShellServices.h"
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

// Indexed by Button value, so the labels must keep the enum's order; the order on screen comes
// from kButtonOrder alone.
const char* const kButtonLabels[DialogScript::kButtonCount] = {"Clear", "Start",  "Stop",   "Pause",
                                                               "Continue", "Key", "Save As"};
// The order the row shows them in.
const DialogScript::Button kButtonOrder[] = {DialogScript::kClear, DialogScript::kStart, DialogScript::kStop,
                                             DialogScript::kPause, DialogScript::kContinue, DialogScript::kKey,
                                             DialogScript::kSaveAs};
constexpr int32_t kKeyButtonCode = 97;  // the character "a"

// When set, it takes the place of the file dialog in "Save As": it fills in the path and returns
// whether one was chosen.
std::function<bool(std::string& path)> saveDialogRunner;

}  // namespace

class DialogScript::DropTarget : public wxFileDropTarget {
public:
    explicit DropTarget(DialogScript& dialog) : dialog_(dialog) {}
    bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
        // Of several files only the first can start: the others find the run going on.
        bool taken = false;
        // takeFile() stands before the "||", so each name is offered even after one has been
        // taken, and the drop counts as accepted if at least one was.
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
      fileName_(fileName) {
    // The worker only posts: the hand-off drops what arrives after the window has gone.
    LineScriptRun::Callbacks callbacks;
    // Runs on the worker and only queues the inner function, which does its work later on the
    // window's thread.
    callbacks.outputWaiting = [this] { handOff_->post([this] { flushOutput(); }); };
    callbacks.stateChanged = [this] { postButtonUpdate(); };
    callbacks.ended = [this] { handOff_->post([this] { workerEnded(); }); };
    if (ShellServices* shell = getShellServices()) callbacks.writes = shell->noticeOfEachWrite();
    run_ = std::make_unique<LineScriptRun>(port, std::move(callbacks));

    MorvexSettings& settings = getMorvexSettings();
    applyLook(settings.looks[kLookDialogBox], this, true);
    applyLook(settings.dialogScript, this, true);

    auto* box = new wxBoxSizer(wxVERTICAL);
    auto* gridRow = new wxBoxSizer(wxHORIZONTAL);
    grid_ = new wxGrid(this, wxID_ANY, wxDefaultPosition, gridSize, wxWANTS_CHARS, "grid");
    grid_->CreateGrid(kScriptOutputRows, 1);
    // Leaves 100 pixels of the grid's width for the row labels and scroll bar, but keeps at least
    // 10: a width of 400 gives 300, one of 50 gives 10.
    grid_->SetColSize(0, std::max(gridSize.GetWidth() - 100, 10));
    grid_->SetColLabelValue(0, toWxString(TranslateString("output")));
    // Output only: a typed letter must not start editing a cell.
    grid_->EnableEditing(false);
    // The rows in the window's font (the "dialogScript=" look).
    grid_->SetDefaultCellFont(GetFont());
    // A font 20 pixels high needs rows of at least 26; the grid's own default height stays when it
    // is larger.
    grid_->SetDefaultRowSize(std::max(grid_->GetDefaultRowSize(), GetFont().GetPixelSize().GetHeight() + 6), true);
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
    // A typed character comes to the control that has the focus (the grid, a button), and
    // char events do not rise to their parent: each control hands its own here.
    std::function<void(wxWindow*)> takeChars = [&](wxWindow* window) {
        window->Bind(wxEVT_CHAR, &DialogScript::onChar, this);
        for (wxWindow* child : window->GetChildren()) takeChars(child);
    };
    takeChars(this);
    // The window takes ownership of the drop target and deletes it, so no pointer is kept here.
    SetDropTarget(new DropTarget(*this));

    Show();
    run();
}

DialogScript::~DialogScript() {
    run_.reset();  // stops and joins the worker before the window's parts go
    // Goes after the run, because the worker's callbacks use handOff_ until the worker has been
    // joined.
    handOff_.reset();
}

// ---------------------------------------------------------------- running

bool DialogScript::run() { return run_->start(fileName_); }

// Comes through the hand-off, so the join happens on the window's thread and not on the worker,
// which could not join itself. If the window was closed during the run, this is where it is
// finally destroyed.
void DialogScript::workerEnded() {
    run_->join();
    if (closing_) {
        Destroy();
        return;
    }
    updateButtons();
}

// Blocks the caller until the worker has finished, unlike onClose(), which lets the end arrive as
// a posted call.
void DialogScript::stopAndJoin() {
    run_->stop();
    run_->join();
}

bool DialogScript::takeFile(const std::string& fileName) {
    if (isRunning()) return false;
    // Set before run(), which starts whatever fileName_ holds; a later press of "Start" then
    // repeats this file.
    fileName_ = fileName;
    SetTitle(toWxString(TranslateString("Script: ") + fileName_));
    run_->newHolder();
    run();
    return true;
}

// ---------------------------------------------------------------- output

void DialogScript::flushOutput() {
    std::vector<ScriptOutputPiece> pieces = run_->queue().take();
    // An earlier flush may already have taken the pieces this one was posted for.
    if (pieces.empty()) return;
    std::vector<int32_t> changed;
    for (const ScriptOutputPiece& piece : pieces) cells_.apply(piece, changed);
    grid_->BeginBatch();
    // The rows must exist before SetCellValue() is called on them, and the output can grow past
    // the rows the grid was created with.
    if (cells_.rowCount() > grid_->GetNumberRows()) grid_->AppendRows(cells_.rowCount() - grid_->GetNumberRows());
    int32_t last = -1;
    for (int32_t row : changed) {
        // Drops only repeats that follow each other: 3, 3, 4, 3 writes rows 3, 4 and 3. The second
        // write of row 3 changes nothing, as cells_ already holds the final text of the whole
        // batch.
        if (row == last) continue;
        grid_->SetCellValue(row, 0, toWxString(cells_.cell(row)));
        last = row;
    }
    grid_->EndBatch();
    // The output's current row can lie below the last grid row, so it is limited to a row that can
    // be scrolled to.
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
    // The translation is used as a printf format, so it is checked against the English text, whose
    // one "%s" takes the path.
    const std::string message =
        stringPrintf(checkedFormat(TranslateString("Unable to open file '%s' for writing!"),
                                   "Unable to open file '%s' for writing!")
                         .c_str(),
                     path.c_str());
    messageFunction(message, TranslateString("Error"), kMessageErrorStyle);
    return false;
}

// ---------------------------------------------------------------- buttons and keys

void DialogScript::postButtonUpdate() {
    // Many state changes in a row lead to one queued update: only the call that turns the flag
    // from false to true posts. The flag is cleared before the buttons are updated, so a change
    // that comes during the update posts a new one instead of being lost.
    if (!buttonUpdatePosted_.exchange(true)) handOff_->post([this] {
            buttonUpdatePosted_ = false;
            updateButtons();
        });
}

void DialogScript::updateButtons() {
    const bool running = isRunning();
    const bool paused = run_->paused();
    buttons_[kStart]->Enable(!running);
    buttons_[kStop]->Enable(running);
    buttons_[kPause]->Enable(running && !paused);
    buttons_[kContinue]->Enable(running && paused);
    // "Key" is off while an earlier key is still pending, so one wait can't be given a second
    // press from the button.
    buttons_[kKey]->Enable(running && run_->waitingForKey() && !run_->keyPending());
    buttons_[kSaveAs]->Enable(true);
}

void DialogScript::onButton(wxCommandEvent& event) {
    const wxObject* source = event.GetEventObject();
    if (source == buttons_[kClear]) {
        run_->queue().restart();
        cells_.clear();
        grid_->ClearGrid();
        // ClearGrid() empties the cells but keeps the rows, so those that flushOutput() added are
        // removed here: the grid returns to kScriptOutputRows rows.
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
        run_->pressKey(kKeyButtonCode);
    } else if (source == buttons_[kSaveAs]) {
        std::string path;
        bool chosen = false;
        if (saveDialogRunner) {
            chosen = saveDialogRunner(path);
        } else {
            const std::string wildcard = TranslateString("Text File (*.txt)|*.txt");
            wxFileDialog dialog(this, toWxString(TranslateString("Save Dialog Script Output")), wxEmptyString,
                                wxEmptyString, toWxString(wildcard), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
            chosen = dialog.ShowModal() == wxID_OK;
            // The chosen filter goes along with the path to complete the name; an empty result is
            // treated like a cancelled dialog.
            if (chosen) path = completeSavePath(toStdString(dialog.GetPath()), wildcard, dialog.GetFilterIndex());
            chosen = chosen && !path.empty();
        }
        if (chosen) saveOutput(path);
    } else {
        event.Skip();
        return;
    }
    // Reached after each of this window's buttons; an event from elsewhere has returned above.
    postButtonUpdate();
}

void DialogScript::onCharHook(wxKeyEvent& event) {
    // Escape would close (hide) the window in the middle of a run: it only goes to a script
    // waiting for a key. Other keys go on to become the focused control's characters.
    if (event.GetKeyCode() == WXK_ESCAPE) {
        if (run_->waitingForKey()) run_->pressKey(WXK_ESCAPE);
        return;
    }
    event.Skip();
}

void DialogScript::onChar(wxKeyEvent& event) {
    // The character as typed ("a" is 97), not the key's code (65 for that key).
    const wxChar typed = event.GetUnicodeKey();
    // A character is used up only while the script waits for one; otherwise it is skipped on, so
    // the focused control can still handle it.
    if (typed != WXK_NONE && typed != 0 && run_->waitingForKey()) {
        run_->pressKey(int32_t(typed));
        return;
    }
    event.Skip();
}

void DialogScript::onClose(wxCloseEvent& /*event*/) {
    stop();
    Hide();
    // Tells workerEnded() to destroy the window. With a run still going, the window stays alive
    // but hidden until then; with none, no such call would come, so it is destroyed here.
    closing_ = true;
    if (!isRunning()) Destroy();
}
