#include "widgets/wx/ModalBoxes.h"

#include "core/LogFile.h"
#include "widgets/WindowMotions.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/modalhook.h>

#include <dlfcn.h>

#include <algorithm>
#include <vector>

namespace {

// GTK's message boxes run a loop of their own (gtk_dialog_run), which the toolkit's EndModal
// does not reach: their answer is given to GTK directly. The entry points by name from the
// process, as the rest of the program's few GTK calls.
using DialogResponse = void (*)(void* dialog, int response);
using DialogType = unsigned long (*)();
using IsInstanceOf = int (*)(void* instance, unsigned long type);
constexpr int kGtkResponseCancel = -6;

template <typename Function>
Function lookUp(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_DEFAULT, name));
}

void endModal(wxDialog* dialog) {
    if (dialog->IsModal()) {
        dialog->EndModal(wxID_CANCEL);
        return;
    }
    static const auto respond = lookUp<DialogResponse>("gtk_dialog_response");
    static const auto dialogType = lookUp<DialogType>("gtk_dialog_get_type");
    static const auto isA = lookUp<IsInstanceOf>("g_type_check_instance_is_a");
    void* widget = dialog->GetHandle();
    if (widget == nullptr || respond == nullptr || dialogType == nullptr || isA == nullptr) return;
    if (isA(widget, dialogType()) != 0) respond(widget, kGtkResponseCancel);
}

class ModalBoxWatch : public wxModalDialogHook {
public:
    size_t open() const { return open_.size(); }

    void closeAllThen(std::function<void()> then) {
        pending_.push_back(std::move(then));
        closing_ = true;
        logPrintf("INFO  closing %d modal boxes\n", int(open_.size()));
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
        // A box that would open while the close waits for the others is answered at once.
        if (closing_) return wxID_CANCEL;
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

void closeModalBoxesThen(std::function<void()> then) {
    installModalBoxWatch();
    watch->closeAllThen(std::move(then));
}
