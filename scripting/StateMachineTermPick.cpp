/*
 * Follows one file dialog from posting to answer through request_, which is non-null exactly while
 * an answer is owed. Both request methods go through post, and repeated isWaiting calls then poll
 * the request's state and deliver the result once.
 */
#include "scripting/StateMachineTermPick.h"

bool StateMachineTermPick::request(const std::string& message, const std::string& folder, bool load,
                                   StateMachineTerm* target) {
    return post(load ? ScriptFileRequest::Kind::kLoadFile : ScriptFileRequest::Kind::kSaveFile, message, folder,
                target);
}

bool StateMachineTermPick::requestRegisterFile(const std::string& message, bool load, StateMachineTerm* target) {
    return post(load ? ScriptFileRequest::Kind::kLoadRegisterFile : ScriptFileRequest::Kind::kSaveRegisterFile,
                message, std::string(), target);
}

bool StateMachineTermPick::post(ScriptFileRequest::Kind kind, const std::string& message, const std::string& folder,
                                StateMachineTerm* target) {
    target_ = target;
    // A request still pending is left to the main window; only the newest answer counts.
    request_ = std::make_shared<ScriptFileRequest>(kind, message, folder);
    // Set before the hand-over, because afterwards the main window shares the request and a later
    // write here could replace its answer.
    request_->setState(ScriptFileRequest::kPosted);
    if (stateMachineShell().postFileDialogRequest(request_)) return true;
    // A refused request is dropped, so isWaiting does not wait for it; result_ keeps the last
    // answer.
    request_.reset();
    return false;
}

bool StateMachineTermPick::isWaiting() {
    if (!request_) return false;
    switch (request_->state()) {
    case ScriptFileRequest::kAccepted:
        result_ = request_->chosenFileName();
        stateMachineExtern().makeRelativePath(result_);
        break;
    case ScriptFileRequest::kCancelled:
        result_.clear();
        break;
    default:
        return true;
    }
    if (target_ && params_ && variables_) target_->setText(params_, variables_, result_);
    // Dropping the request keeps later polls from writing the target again.
    request_.reset();
    return false;
}

std::string StateMachineTermPick::getText(const StateMachineParameters*, ExpressionItemList*, int32_t) {
    return result_;
}
