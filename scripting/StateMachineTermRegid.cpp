/*
 * Turns id and index terms into a register and carries its reads and writes to the drive. A
 * statement refreshes the term, usually through the checks at the end, and then either accesses
 * the port directly or starts a request. The request and its completion share a Pending block with
 * the term, so the ticking thread polls isWaiting and collects the result with takeAnswer.
 */
#include "scripting/StateMachineTermRegid.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "drive/ZolmarPort.h"
#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTermImmediate.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermVariable.h"

// A null or changeable id term is kept and read on each refresh; only a fixed one is resolved
// here.
StateMachineTermRegid::StateMachineTermRegid(const std::string& name, StateMachineTerm* idTerm,
                                             StateMachineTerm* indexTerm)
    : StateMachineTerm(name), idTerm_(idTerm), indexTerm_(indexTerm) {
    auto* variable = dynamic_cast<StateMachineTermVariable*>(idTerm);
    bool fixed = dynamic_cast<StateMachineTermImmediate*>(idTerm) || (variable && variable->isDefined());
    if (!fixed) return;
    std::string text = idTerm->value().text();
    // A fixed id without text is written as hexadecimal so that the text parser can read it: 32
    // becomes "0x20", and with an index term "0x20[0]". That 0 is a placeholder which refresh
    // replaces with the index term's number.
    if (text.empty()) text = stringPrintf("0x%x", static_cast<uint32_t>(scriptNumberToInt(idTerm->value().number())));
    if (indexTerm_) text += "[0]";
    setRegidFromText(text);
    regid_.setCacheAllowed(false);
    // Without an id term, refresh leaves the register id alone and updates only the index.
    idTerm_ = nullptr;
}

void StateMachineTermRegid::setRegidFromText(const std::string& text) {
    refused_.clear();
    if (const char* why = Regid::unreadPart(text)) {
        // The previous register is cleared so that a refused text cannot leave the statement
        // working on the register of an earlier run.
        regid_ = Regid();
        refused_ = text + " (" + why + ")";
        logPrintf("ERROR bad regid %s - %s\n", text.c_str(), why);
        return;
    }
    // A regid that reads whole but is out of range is refused by the drive access itself.
    regid_ = Regid::fromText(text);
}

std::string StateMachineTermRegid::describe() {
    if (!idTerm_ && !indexTerm_) return regid_.toString();
    std::string text;
    if (idTerm_) text += "/term:" + idTerm_->describe();
    if (indexTerm_) text += "/index:" + indexTerm_->describe();
    return text;
}

void StateMachineTermRegid::refresh(const StateMachineParameters* params, ExpressionItemList* variables, double,
                                    const std::string&) {
    if (idTerm_) {
        double n = idTerm_->getNumber(params, variables, 0.0, std::string());
        // With an index term the id is taken as a number, so there is no text to refuse and an
        // earlier refusal is cleared. Without one the term's text is parsed, which lets it carry
        // more than a plain number.
        if (indexTerm_) {
            regid_ = Regid(scriptNumberToInt(n));
            refused_.clear();
        } else {
            value().setText(idTerm_->getText(params, variables, 1));
            setRegidFromText(value().text());
        }
    }
    if (indexTerm_) {
        regid_.setIndex(scriptNumberToInt(indexTerm_->getNumber(params, variables, 0.0, std::string())));
        regid_.setIndexed(true);
    }
    // Repeated on each refresh, because the branches above may have replaced regid_ with a new
    // object.
    regid_.setCacheAllowed(false);
}

double StateMachineTermRegid::getNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                        double x, const std::string&) {
    refresh(params, variables, x, std::string());
    return value().number();
}

bool StateMachineTermRegid::validForDrive() {
    std::string invalid = regid_.validate();
    if (!invalid.empty()) return setError(invalid, 0.0), false;
    return true;
}

bool StateMachineTermRegid::readNumber(ZolmarPort& port, const Regid& regid, double& number) {
    // A read that a line fault spoiled (a late or a repeated answer) is asked again once the
    // line fell quiet, as the window's own reads are, rather than failing the machine.
    ZolmarPort::ReaskFailedReads reask;
    int32_t reading = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(regid, reading, raw, false)) return false;
    // Signedness decides how the bits are read: 0xFFFFFFFF is 4294967295 when unsigned and -1 when
    // signed.
    number = port.isUnsigned(regid) ? static_cast<double>(raw) : static_cast<double>(reading);
    return true;
}

bool StateMachineTermRegid::writeWord(ZolmarPort& port, const Regid& regid, uint32_t word) {
    return port.writeRegisterLocked(regid, static_cast<int32_t>(word), false);
}

bool StateMachineTermRegid::readFromDrive(ZolmarPort& port, double& number) {
    return validForDrive() && readNumber(port, regid_, number);
}

bool StateMachineTermRegid::writeToDrive(ZolmarPort& port, double value, uint32_t& word) {
    // The word is computed before the range check, so the caller gets it even when nothing is
    // written.
    word = scriptNumberToRegisterWord(value);
    return validForDrive() && writeWord(port, regid_, word);
}

// Starting a request replaces pending_, so the answer to an earlier one can no longer be taken.
// The callbacks capture the shared block and not this term, which may be destroyed before they
// run.
void StateMachineTermRegid::startRequest(std::function<void(DriveAnswer&)> request) {
    auto pending = std::make_shared<Pending>();
    pending_ = pending;
    stateMachineShell().runDriveRequest(
        [pending, request = std::move(request)] {
            DriveAnswer answer;
            request(answer);
            // The lock covers only the hand-over of the answer; holding it during the request
            // would block isWaiting on the ticking thread for the length of the drive access.
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->answer = std::move(answer);
        },
        [pending] {
            std::lock_guard<std::mutex> lock(pending->mutex);
            pending->done = true;
        });
}

std::optional<StateMachineTermRegid::DriveAnswer> StateMachineTermRegid::takeAnswer() {
    if (!pending_) return std::nullopt;
    std::optional<DriveAnswer> answer;
    {
        // The inner scope releases the lock before pending_.reset(), which may destroy the block
        // together with its mutex.
        std::lock_guard<std::mutex> lock(pending_->mutex);
        if (!pending_->done) return std::nullopt;
        answer = std::move(pending_->answer);
    }
    pending_.reset();
    return answer;
}

bool StateMachineTermRegid::isWaiting() {
    if (!pending_) return false;
    std::lock_guard<std::mutex> lock(pending_->mutex);
    return !pending_->done;
}

bool checkRegid(StateMachineTermRegid* term, const StateMachineParameters* params, ExpressionItemList* variables,
                const std::string& keyword, bool wanted, std::string& firstError) {
    if (!wanted) return true;
    if (term) {
        term->refresh(params, variables, 0.0, std::string());
        // A register id of 0 counts as invalid. The range is not checked here; validForDrive does
        // that at the access.
        if (term->regid().id() != 0) return true;
    }
    setFirstError(firstError, keyword + ": regid is invalid " + (term ? term->shownRegister() : "null"));
    return false;
}

// The order fixes which error is reported: a missing port, then a bad register, then a closed
// port. A bad register on a closed port is therefore reported as the register's error.
bool checkPortAndRegid(ZolmarPort* port, StateMachineTermRegid* term, const StateMachineParameters* params,
                       ExpressionItemList* variables, const std::string& keyword, bool wanted,
                       std::string& firstError) {
    if (!port) return setFirstError(firstError, keyword + ": port is not defined"), false;
    if (wanted && !checkRegid(term, params, variables, keyword, true, firstError)) return false;
    if (!port->isOpen()) return setFirstError(firstError, keyword + ": port is not open"), false;
    return true;
}
