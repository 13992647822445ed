#pragma once
// The window in which a line script ("qvx", or a "qvs" source compiled first) runs: a
// one-column output grid and the buttons Clear, Start, Stop, Pause, Continue, Key and
// Save As. The run starts as soon as the window is made; a file dropped on it while it is
// idle becomes its script and runs.
//
// Threads: one joinable worker per run steps the interpreter (and compiles a "qvs" source
// first, so a slow compile command never blocks the windows). The worker and the window share
// only atomic flags (stop, pause, pending key, waiting for a key) and the output queue; the
// script holder belongs to the worker while it runs and to the window otherwise. Output
// reaches the grid in batches posted through the window's hand-off. Closing the window stops
// the run and destroys the window once its worker has ended; destroying it stops and joins
// the worker first.

#include "dialogs/ScriptOutput.h"
#include "scripting/ZolmarScript.h"

#include <wx/dialog.h>
#include <wx/dnd.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>

class RegisterScript;
class WindowHandOff;
class ZolmarPort;
class wxButton;
class wxGrid;

class DialogScript : public wxDialog, private ZolmarScriptOutput {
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
    void stop();
    void setPaused(bool paused);
    // A run is going on: a worker exists or the holder runs.
    bool isRunning() const;
    bool isWaitingForKey() const { return waitingForKey_.load(); }
    // Hands a key to a script that waits for one (0 is ignored).
    void deliverKey(int32_t key);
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

    void scriptOutput(const std::string& text, bool lineEnd) override;
    void output(const std::string& text, bool lineEnd, bool always = false);
    void flushOutput();
    void updateButtons();
    void postButtonUpdate();
    void workerRun();
    void finish();
    void workerEnded();
    void newHolder();
    int32_t pollKey();

    void onButton(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);
    void onCharHook(wxKeyEvent& event);

    std::unique_ptr<RegisterScript> holder_;
    std::unique_ptr<WindowHandOff> handOff_;
    ZolmarPort* port_;
    wxGrid* grid_ = nullptr;
    wxButton* buttons_[kButtonCount] = {};
    std::string fileName_;
    std::string endText_;
    ScriptOutputQueue queue_;
    ScriptOutputCells cells_;
    std::thread worker_;
    std::atomic<bool> workerActive_{false};  // from the start of a run until its worker is joined
    std::atomic<bool> stop_{false};
    std::atomic<bool> pause_{false};
    std::atomic<int32_t> pendingKey_{0};
    std::atomic<bool> waitingForKey_{false};
    std::atomic<bool> buttonUpdatePosted_{false};
    bool nameSet_ = false;  // the holder took this window's file name
    bool closing_ = false;  // closed: destroyed once the worker has ended
};
