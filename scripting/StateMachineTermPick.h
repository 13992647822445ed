#pragma once
// The file pick of a pick statement: posts a ScriptFileRequest to the main window and keeps
// the machine waiting (isWaiting) until the user answered; then the chosen file name, made
// relative to the working folder, or the empty text for a cancelled dialog, lands in the
// statement's target variable. A step never blocks on the dialog.

#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTerm.h"

#include <memory>

class StateMachineTermPick : public StateMachineTerm {
public:
    // `params` and `variables` are the statement's, handed to the target's setText.
    StateMachineTermPick(const std::string& name, StateMachineTerm* target, const StateMachineParameters* params,
                         ExpressionItemList* variables)
        : StateMachineTerm(name), target_(target), params_(params), variables_(variables) {}

    // Posts a new file dialog (open when `load`, else save) with the message and default
    // folder; true when the main window took it.
    bool request(const std::string& message, const std::string& folder, bool load, StateMachineTerm* target);
    // The same for a register file.
    bool requestRegisterFile(const std::string& message, bool load, StateMachineTerm* target);

    bool hasPendingRequest() const { return request_ != nullptr; }
    const std::shared_ptr<ScriptFileRequest>& pendingRequest() const { return request_; }

    // True while the dialog is open; once answered, stores the answer and is false.
    bool isWaiting() override;
    // The last answer.
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;

private:
    bool post(ScriptFileRequest::Kind kind, const std::string& message, const std::string& folder,
              StateMachineTerm* target);

    std::shared_ptr<ScriptFileRequest> request_;
    std::string result_;
    StateMachineTerm* target_;
    const StateMachineParameters* params_;
    ExpressionItemList* variables_;
};
