#pragma once
// What the connection control asks of the main window: the status line's three fields, the
// menus' check marks and enabled states, the title text, queued menu commands, the modal
// file dialog and the window's part of the read-only cycle. Every call comes on the
// user-interface thread (workers' requests are posted there first). The main window
// implements it; tests use a fake that records what it was told.

#include "shell/MenuCommands.h"
#include "widgets/ShellServices.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class ShellWindowSide {
public:
    // Status line fields.
    enum StatusField : int32_t { kConnectionField = 0, kFirmwareField = 1, kAxisField = 2 };
    // The menu commands' ids (shell/MenuCommands.h), named as the control's own.
    using enum MenuId;

    virtual ~ShellWindowSide() = default;

    virtual void setStatusText(StatusField field, const std::string& text) = 0;
    // A text that stands for a longer one (a failure with the short form of its reason): the
    // status line shows `text` and offers `whole` where the user can read it (its tool tip);
    // an empty `whole` is the same as setStatusText.
    virtual void setStatusTextWithWhole(StatusField field, const std::string& text, const std::string& whole) {
        (void)whole;
        setStatusText(field, text);
    }
    // The status line blinks while offline and while a file is shown.
    virtual void setStatusBlinking(bool blinking) = 0;
    // Of the items 3..12 and 28 exactly `id` is checked.
    virtual void checkConnectionMenu(int32_t id) = 0;
    virtual void checkMenuItem(int32_t id, bool checked) = 0;
    virtual void enableMenuItem(int32_t id, bool enabled) = 0;
    // The window title's text part (empty: the program's name alone).
    virtual void setTitleText(const std::string& text) = 0;
    // The whole window title as given, the stored title text unchanged (after a load).
    virtual void setWindowTitle(const std::string& title) = 0;
    // Queues the menu command `id` on the main window (it runs after the current handler).
    virtual void postMenuCommand(int32_t id) = 0;
    // The modal file dialog; fills `request.chosenPath` and answers true on OK.
    virtual bool showFileDialog(FileDialogRequest& request) = 0;
    virtual void setBusy(bool busy) { (void)busy; }

    // The window's part of the read-only cycle's user-interface phase: shared variables, the
    // global element list and the selected page's described items, energy saving. `relabel`:
    // register-dependent labels changed since the connection.
    virtual void readOnlyUiPhase(bool online, bool relabel) { (void)online, (void)relabel; }
    // Program-wide shared variables from the drive state (any thread).
    virtual void refreshSharedVariables() {}
    // The shared variables that scripts set, into the settings and the port, and the full
    // refresh or units change they ask for (the read-only cycle's user-interface phase).
    virtual void applySharedVariables() {}
    // Re-evaluates which described pages are shown and hands the new page list over.
    virtual void refreshVisibility(bool withExpressions) { (void)withExpressions; }
    // After a connection or when a file is shown: the pages the firmware has; when
    // register-dependent labels changed, the window calls ConnectionControl::setRelabelPending.
    virtual void updatePageSet() {}
    // A connect went online: labels that name register values follow the drive.
    virtual void driveConnected() {}
    // After a full refresh, with "refreshPageAfterConnect=": the selected page is painted
    // again (its background kept).
    virtual void repaintSelectedPage() {}
    // Before the port closes: the oscilloscope's step generator ends with its 0 and its capture
    // is joined. User-interface thread.
    virtual void stopOscilloscope() {}
    // The full refresh's progress (0..100) and stage label.
    virtual void showProgress(int32_t percent, const std::string& label) { (void)percent, (void)label; }
    // A register-file transfer on the drive worker: its progress dialog opens with `title`
    // (user-interface thread), follows the percentage (any thread) and closes at its end
    // (user-interface thread); the window goes on answering meanwhile.
    virtual void transferStarted(const std::string& title) { (void)title; }
    virtual void transferProgress(int32_t percent) { (void)percent; }
    virtual void transferEnded() {}
    // Without a drive worker (no windows: batch mode, tests): the caller waits here while the
    // transfer runs on a thread of its own, until `finished` holds; `percent` follows it.
    virtual void waitForTransfer(const std::string& title, const std::atomic<int32_t>& percent,
                                 const std::function<bool()>& finished) {
        (void)title, (void)percent;
        while (!finished()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};
