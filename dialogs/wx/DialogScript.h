#pragma once
// The window in which a line script ("qvx", or a "qvs" source compiled first) runs: a
// one-column output grid and the buttons Clear, Start, Stop, Pause, Continue, Key and
// Save As. The run starts as soon as the window is made; a file dropped on it while it is
// idle becomes its script and runs.
//
// Threads: the run (LineScriptRun) has one joinable worker that compiles a "qvs" source and
// steps the interpreter; it shares only atomic flags and the output queue with the window.
// Output reaches the grid in batches posted through the window's hand-off. Closing the window stops
// the run and destroys the window once its worker has ended; destroying it stops and joins
// the worker first.

#include "dialogs/LineScriptRun.h"
#include "dialogs/ScriptOutput.h"

#include <wx/dialog.h>
#include <wx/dnd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class WindowHandOff;
class ZolmarPort;
class wxButton;
class wxGrid;

class DialogScript : public wxDialog {
public:
    enum Button { kClear, kStart, kStop, kPause, kContinue, kKey, kSaveAs, kButtonCount };

    // `gridSize`: the output grid's size (its column is 100 pixels narrower). Shows the window
    // and starts the run.
    DialogScript(wxWindow* parent, const wxPoint& position, const wxSize& gridSize, const std::string& fileName,
                 ZolmarPort* port, long style);
    ~DialogScript() override;

    // Starts a run of the current file; false while one runs (or the file is missing).
    bool run();
    // Asks the run to end; the worker finishes it and prints the end status.
    void stop() { run_->stop(); }
    void setPaused(bool paused) { run_->setPaused(paused); }
    bool isRestingInPause() const { return run_->restingInPause(); }
    // A run is going on: from its start until its worker was joined.
    bool isRunning() const { return run_->running(); }
    bool isWaitingForKey() const { return run_->waitingForKey(); }
    // A dropped or chosen file: refused while a run goes on, else it becomes the script.
    bool takeFile(const std::string& fileName);
    // Writes the output rows (up to the last non-empty one) beside `path`, then renames the
    // written file over it; an error box when that fails.
    bool saveOutput(const std::string& path);
    // Stops the run and waits for the worker to end (the main window's shutdown).
    void stopAndJoin();

    const std::string& fileName() const { return fileName_; }
    const ScriptOutputCells& output() const { return cells_; }
    wxGrid* grid() const { return grid_; }
    wxButton* button(Button which) const { return buttons_[which]; }

    // Tests answer the Save As dialog: the runner fills in the path (null: the toolkit's
    // file dialog).
    static void setSaveDialogRunner(std::function<bool(std::string& path)> runner);

private:
    class DropTarget;

    void flushOutput();
    void updateButtons();
    void postButtonUpdate();
    void workerEnded();

    void onButton(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onChar(wxKeyEvent& event);

    std::unique_ptr<WindowHandOff> handOff_;
    std::unique_ptr<LineScriptRun> run_;
    wxGrid* grid_ = nullptr;
    wxButton* buttons_[kButtonCount] = {};
    std::string fileName_;
    ScriptOutputCells cells_;
    std::atomic<bool> buttonUpdatePosted_{false};
    bool closing_ = false;  // closed: destroyed once the worker has ended
};
