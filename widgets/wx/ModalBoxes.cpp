#include "widgets/wx/ModalBoxes.h"

#include "core/LogFile.h"
#include "core/ProgramClose.h"
#include "widgets/WindowMotions.h"
#include "widgets/wx/WxText.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/toplevel.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace {

// GTK's message boxes run a loop of their own (gtk_dialog_run), which the toolkit's EndModal
// does not reach: their answer is given to GTK directly. So do the dialogs GTK runs without a
// window of the toolkit around them (the print dialog inside gtk_print_operation_run) and
// GTK's own boxes inside a dialog (a file chooser's "The folder contents could not be
// displayed"). The entry points by name from the process, as the rest of the program's few
// GTK calls.
using DialogResponse = void (*)(void* dialog, int response);
using TypeOf = unsigned long (*)();
using IsInstanceOf = int (*)(void* instance, unsigned long type);
using WidgetFlag = int (*)(void* widget);
using WindowCall = void (*)(void* window);
struct GList {
    void* data;
    GList* next;
    GList* prev;
};
using ListToplevels = GList* (*)();
using FreeList = void (*)(GList* list);
constexpr int kGtkResponseCancel = -6;

template <typename Function>
Function lookUp(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

struct Gtk {
    DialogResponse respond = lookUp<DialogResponse>("gtk_dialog_response");
    TypeOf dialogType = lookUp<TypeOf>("gtk_dialog_get_type");
    IsInstanceOf isA = lookUp<IsInstanceOf>("g_type_check_instance_is_a");
    ListToplevels toplevels = lookUp<ListToplevels>("gtk_window_list_toplevels");
    FreeList freeList = lookUp<FreeList>("g_list_free");
    WidgetFlag modal = lookUp<WidgetFlag>("gtk_window_get_modal");
    WidgetFlag visible = lookUp<WidgetFlag>("gtk_widget_get_visible");
    WindowCall close = lookUp<WindowCall>("gtk_window_close");

    bool found() const {
        return respond && dialogType && isA && toplevels && freeList && modal && visible && close;
    }
    bool isDialog(void* widget) const { return isA(widget, dialogType()) != 0; }
};

const Gtk& gtk() {
    static const Gtk entries;
    return entries;
}

void endModal(wxDialog* dialog) {
    if (dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    void* widget = dialog->GetHandle();
    if (widget != nullptr && gtk().found() && gtk().isDialog(widget)) gtk().respond(widget, kGtkResponseCancel);
}

// The modal windows on the screen that no window of the toolkit stands for: GTK's own.
std::vector<void*> toolkitOwnModalWindows(const std::vector<wxDialog*>& open) {
    std::vector<void*> found;
    if (!gtk().found()) return found;
    std::vector<void*> known;
    for (wxWindow* window : wxTopLevelWindows) known.push_back(window->GetHandle());
    for (wxDialog* dialog : open) known.push_back(dialog->GetHandle());
    GList* list = gtk().toplevels();
    for (GList* item = list; item != nullptr; item = item->next) {
        if (std::find(known.begin(), known.end(), item->data) != known.end()) continue;
        if (gtk().modal(item->data) != 0 && gtk().visible(item->data) != 0) found.push_back(item->data);
    }
    gtk().freeList(list);
    return found;
}

// Cancel for a dialog, a close request for any other window: either ends its loop.
void endToolkitOwnModal(void* window) {
    if (gtk().isDialog(window))
        gtk().respond(window, kGtkResponseCancel);
    else
        gtk().close(window);
}

// The box asked for while the program closes, for the log: its title and, for a message box,
// its text.
std::string describeBox(wxDialog* dialog) {
    // Appended piece by piece: a literal put in front of a temporary string ("(" + text)
    // makes GCC 12 warn of an overlapping copy that cannot happen (-Wrestrict).
    auto parenthesised = [](const wxString& title) {
        std::string text = "(";
        text += toStdString(title);
        text += ")";
        return text;
    };
    // A file dialog keeps its title as its message.
    if (auto* chooser = dynamic_cast<wxFileDialogBase*>(dialog)) return parenthesised(chooser->GetMessage());
    std::string text = parenthesised(dialog->GetTitle());
    if (auto* box = dynamic_cast<wxMessageDialogBase*>(dialog)) {
        text += " ";
        text += toStdString(box->GetMessage());
    }
    return text;
}

class ModalBoxWatch : public wxModalDialogHook {
public:
    size_t open() const { return open_.size(); }
    const std::vector<wxDialog*>& dialogs() const { return open_; }

    void closeAllThen(std::function<void()> then) {
        pending_.push_back(std::move(then));
        closing_ = true;
        const std::vector<void*> toolkitOwn = toolkitOwnModalWindows(open_);
        logPrintf("INFO  closing %d modal boxes and %d of the toolkit's own\n", int(open_.size()),
                  int(toolkitOwn.size()));
        // GTK's own first: a box inside a dialog runs its loop above the dialog's, and ending
        // the dialog alone would leave its loop waiting under the box's.
        for (void* window : toolkitOwn) endToolkitOwnModal(window);
        // Innermost first: each loop returns into the one below it. A file dialog is entered
        // twice (its own show and the dialog's under it) and ended once.
        std::vector<wxDialog*> ended;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
            if (std::find(ended.begin(), ended.end(), *it) != ended.end()) continue;
            ended.push_back(*it);
            endModal(*it);
        }
        if (open_.empty()) postPending();
    }

protected:
    int Enter(wxDialog* dialog) override {
        // A box that would open while the close waits for the others, or once the program's
        // close has begun, is answered at once: nobody would answer it before the window goes.
        if (closing_ || programClosing()) {
            logPrintf("WARN  box not shown, the program is closing: %s\n", describeBox(dialog).c_str());
            return wxID_CANCEL;
        }
        stopWindowMotions();
        open_.push_back(dialog);
        return wxID_NONE;
    }
    void Exit(wxDialog* dialog) override {
        auto found = std::find(open_.begin(), open_.end(), dialog);
        if (found != open_.end()) open_.erase(found);
        if (closing_ && open_.empty()) postPending();
    }

private:
    // Posted: it runs from the main loop, once the returning loops have unwound.
    void postPending() {
        if (wxTheApp == nullptr) return;
        wxTheApp->CallAfter([this] {
            std::vector<std::function<void()>> work;
            work.swap(pending_);
            for (auto& then : work) then();
            closing_ = !pending_.empty();
        });
    }

    std::vector<wxDialog*> open_;
    std::vector<std::function<void()>> pending_;
    bool closing_ = false;
};

// Never destroyed: the toolkit keeps its hooks in a static list of its own.
ModalBoxWatch* watch = nullptr;

}  // namespace

void installModalBoxWatch() {
    if (watch != nullptr) return;
    watch = new ModalBoxWatch;
    watch->Register();
}

size_t openModalBoxes() { return watch == nullptr ? 0 : watch->open(); }

size_t openToolkitOwnModalWindows() {
    return toolkitOwnModalWindows(watch == nullptr ? std::vector<wxDialog*>() : watch->dialogs()).size();
}

void closeModalBoxesThen(std::function<void()> then) {
    installModalBoxWatch();
    watch->closeAllThen(std::move(then));
}
