// Statement execution: performs a parsed statement by its kind.
#include "scripting/StateMachineExpression.h"

#include "core/MessageFunction.h"
#include "core/TextFunctions.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "scripting/ScriptTextFormat.h"
#include "scripting/ScriptVocabulary.h"
#include "scripting/StateMachineShell.h"
#include "scripting/StateMachineTermFile.h"
#include "scripting/StateMachineTermIndexedVariable.h"
#include "scripting/StateMachineTermList.h"
#include "scripting/StateMachineTermPick.h"
#include "scripting/StateMachineTermRegid.h"
#include "scripting/StateMachineTermRegisters.h"
#include "scripting/StateMachineTermShadowed.h"
#include "scripting/StateMachineTermValueMap.h"
#include "scripting/StateMachineTermWindow.h"

namespace V = ScriptVocabulary;

namespace {
// The cast to unsigned long matches the %lx format on every platform. A word of 255 prints as
// 0xff, the form used in the error texts below.
std::string hexWord(uint32_t word) { return stringPrintf("0x%lx", static_cast<unsigned long>(word)); }
}  // namespace

// Runs one pass of the statement: load the shadows, perform the kind, write the shadows back. A
// drive statement may need two passes. The first starts the request, returns 0.0 and leaves
// awaitingWork_ set, and a later one takes the answer. The returned 0.0 therefore means nothing
// until awaitingWork() is false and firstError() has been read.
double StateMachineExpression::execute(ZolmarPort* port, double x) {
    awaitingWork_ = false;
    // The shadows stand in for array elements inside expressions, so they must be refreshed before
    // performKind evaluates any operand. Otherwise the expressions would calculate with the
    // element values of an earlier pass.
    for (StateMachineTermShadowed* shadow : termsRead_) shadow->refresh(params_.get(), &variables_, x, std::string());
    for (const auto& shadow : termsRhs_) shadow->refresh(params_.get(), &variables_, x, std::string());

    // Stays true unless finishWriteRead has filled the target map itself. It guards only
    // termsLhs_; the terms in termsWrite_ are assigned in either case.
    bool keepWriteBack = true;
    double result = performKind(port, x, keepWriteBack);

    ExpressionResult empty;
    empty.setNumber(0, false);
    if (keepWriteBack)
        for (const auto& shadow : termsLhs_) shadow->assignFrom(params_.get(), &variables_, empty);
    for (StateMachineTerm* term : termsWrite_) term->assignFrom(params_.get(), &variables_, empty);
    return result;
}

// A null term or a term that is not a file falls through the cast without effect, so callers can
// pass their operand unchecked.
void StateMachineExpression::reportFileFailure(StateMachineTerm* term) {
    // A file that could not be written whole or read (a line over the bound) fails the
    // statement, so the machine does not carry on as if nothing was lost.
    if (auto* file = dynamic_cast<StateMachineTermFile*>(term)) setFirstError(file->takeFailure());
}

// Binds the statement's parameters, variables and statementText_ to the free function of the same
// name; without the leading :: this would call itself. The operand's text lands in statementText_,
// so each further operand read may replace the text of the one before.
double StateMachineExpression::readOperand(StateMachineTerm* term, double x) {
    return ::readOperand(term, params_.get(), &variables_, x, statementText_);
}

std::string StateMachineExpression::wordText(size_t index) { return params_->textAt(index, &variables_); }

// Operands are chained: the number from rhs_ is handed to extra_ as its x, and the last number
// becomes the statement's value. Failures set firstError_ and mostly return 0.0, which is also a
// valid value, so the error text has to be checked as well as the number.
double StateMachineExpression::performKind(ZolmarPort* port, double x, bool& keepWriteBack) {
    StateMachineParameters* params = params_.get();
    ExpressionItemList* variables = &variables_;
    double v = 0.0, result = 0.0;
    switch (kind_) {
    case kNoAssign:
    case kAssign:
        if (rhsIsExpression_ && !extra_) {
            // The expression's value is assigned whole and its number reads no text: the text
            // of the value (a number printed) would serve nobody.
            v = rhs_->getNumber(params, variables, x, statementText_);
            return assignResult(lhs_, params, variables, v, rhs_, statementText_);
        }
        // If rhs_ yields 5, extra_ is evaluated with x = 5 and its result is what gets assigned.
        // This path also keeps the operand text, which the shortcut above goes without.
        v = readOperand(rhs_, x);
        v = readOperand(extra_, v);
        return assignResult(lhs_, params, variables, v, rhs_, statementText_);
    case kOpenForRead:
        // The three open kinds share one helper and differ only in the mode and the keyword they
        // pass.
        return openFileStatement(lhs_, params, variables, rhs_, extra_, statementText_, V::kForRead,
                                 V::kFileOpenForRead, firstError_);
    case kOpenForWrite:
        return openFileStatement(lhs_, params, variables, rhs_, extra_, statementText_, V::kForWrite,
                                 V::kFileOpenForWrite, firstError_);
    case kOpenForAppend:
        return openFileStatement(lhs_, params, variables, rhs_, extra_, statementText_, V::kForAppend,
                                 V::kFileOpenForAppend, firstError_);
    case kStringFormat:
        v = readOperand(rhs_, 0.0);
        result = readOperand(extra_, v);
        // Word 0 is the format. The formatted text replaces the operand text in statementText_ and
        // goes to the left-hand side, while the statement itself returns the unformatted number.
        statementText_ = formatScriptText(wordText(0), result, extra_ != nullptr, statementText_, variables, true);
        if (lhs_) lhs_->setText(params, variables, statementText_);
        return result;
    case kStringScan: {
        v = readOperand(rhs_, 0.0);
        result = readOperand(extra_, v);
        // A format that finds nothing still assigns: the whole number 0.
        ExpressionResult value;
        value.setNumber(0, true);
        // Word 0 and word 1 are the scan's inputs and the scanned value goes only to the left-hand
        // side. The statement returns the operand number, not what was scanned.
        scanScriptText(wordText(0), wordText(1), value);
        if (lhs_) lhs_->assignFrom(params, variables, value);
        return result;
    }
    case kFlush:
    case kClose:
        if (!rhs_) {
            setFirstError(kind_ == kFlush ? ".flush: missing var" : ".close: missing var");
            return 0.0;
        }
        // The success flag, 1 or 0, is passed on as x to extra_, so a trailing expression can work
        // with it. The file's failure text is collected first, straight after the call that may
        // have caused it.
        v = (kind_ == kFlush ? rhs_->flush() : rhs_->close()) ? 1.0 : 0.0;
        reportFileFailure(rhs_);
        return readOperand(extra_, v);
    case kNextline:
        v = obj_ && obj_->nextLine() ? 1.0 : 0.0;
        reportFileFailure(obj_);
        // When rhs_ is the file object itself, reading it as an operand would replace the success
        // flag in v, so it is skipped. kSize does the same to keep the size.
        if (rhs_ != obj_) v = readOperand(rhs_, v);
        return readOperand(extra_, v);
    case kRead:
        return fileRead(result);
    case kWrite:
    case kWriteln:
        if (extra_) {
            v = extra_->getNumber(params, variables, 0.0, statementText_);
            statementText_ = extra_->getText(params, variables, 1);
        }
        v = readOperand(extra_, v);
        if (rhs_) {
            // The term does the writing and hands back the number that becomes the statement's
            // value. A problem with the write is left in the term's own error text, which has to
            // be copied to the statement to be seen by the stepper.
            v = rhs_->setNumber(params, variables, v, statementText_);
            if (!rhs_->error().empty()) setFirstError(rhs_->error());
        }
        if (lhs_) lhs_->setNumber(params, variables, v, statementText_);
        // The line is ended before the failure is collected, so the one check below covers both
        // the write and the line end.
        if (kind_ == kWriteln && rhs_) rhs_->nextLine();
        reportFileFailure(rhs_);
        return v;
    case kSize:
        v = obj_ ? obj_->size() : 0.0;
        if (rhs_ != obj_) v = readOperand(rhs_, v);
        result = readOperand(extra_, v);
        if (lhs_) lhs_->setNumber(params, variables, result, statementText_);
        return result;
    case kDriveRead:
        return driveRead(port);
    case kDriveWrite:
        return driveWrite(port);
    case kDriveWriteRead:
        return driveWriteRead(port, keepWriteBack);
    case kPopup:
        // Without a format word there is nothing to show, so the operands are not evaluated
        // either.
        if (params_->count() < 1) return 0.0;
        v = readOperand(rhs_, 0.0);
        result = readOperand(extra_, v);
        externPrefixedMessageBox(formatScriptText(wordText(0), result, rhs_ || extra_, statementText_, variables, true));
        return result;
    case kSystem:
        v = readOperand(extra_, 0.0);
        if (!rhs_) return v;
        // The function always takes its words: the statement text only holds the last operand.
        result = rhs_->getNumber(params, variables, v, std::string());
        statementText_ = rhs_->getText(params, variables, 1);
        if (!rhs_->error().empty()) setFirstError(rhs_->error());
        return result;
    case kRegistersFromDrive:
        return registersFromDrive(port);
    case kRegistersToDrive:
        return registersToDrive(port);
    case kRegistersFromFile:
        return registersFromFile();
    case kRegistersToFile:
        return registersToFile(port);
    case kFind: {
        StateMachineTermRegisters* set = requireRegisters(rhs_, "find");
        if (set) {
            // The search value defaults to the x given to execute and is only evaluated once the
            // set is known to be a register set. Without a set, result stays 0 and is still
            // assigned to the left-hand side.
            v = readOperand(extra_, x);
            result = set->find(wordText(0), v) ? 1.0 : 0.0;
        }
        if (lhs_) lhs_->setNumber(params, variables, result, statementText_);
        return result;
    }
    case kAt:
        if (requireRegisters(rhs_, "at")) readOperand(extra_, x);
        if (lhs_) lhs_->setNumber(params, variables, 0.0, statementText_);
        return 0.0;
    case kPickLoadRegisterFile:
    case kPickSaveRegisterFile: {
        StateMachineTermPick* pick =
            requirePick(rhs_, kind_ == kPickLoadRegisterFile ? "loadRegisterFile" : "saveRegisterFile");
        if (!pick) return 0.0;
        // The left-hand side is handed to the pick instead of being assigned here, because the
        // user has yet to choose. The 1 or 0 tells whether the request was accepted, not which
        // file was picked.
        return pick->requestRegisterFile(wordText(0), kind_ == kPickLoadRegisterFile, lhs_) ? 1.0 : 0.0;
    }
    case kPickLoadFile:
    case kPickSaveFile: {
        StateMachineTermPick* pick = requirePick(rhs_, kind_ == kPickLoadFile ? "loadFile" : "saveFile");
        if (!pick) return 0.0;
        return pick->request(wordText(0), wordText(1), kind_ == kPickLoadFile, lhs_) ? 1.0 : 0.0;
    }
    case kWindowProgress:
        return windowProgress();
    case kReadln:
    case kReadrest:
        // Clearing first makes a statement without a file assign an empty text instead of the text
        // left by an earlier operand.
        statementText_.clear();
        if (rhs_) {
            statementText_ = rhs_->getText(params, variables, 3);
            // The text must be taken before nextLine moves the file on, or the line just read
            // would be lost. Only readln advances and returns that success; readrest returns 0.
            if (kind_ == kReadln) result = rhs_->nextLine() ? 1.0 : 0.0;
            reportFileFailure(rhs_);
        }
        if (lhs_) lhs_->setText(params, variables, statementText_);
        return kind_ == kReadln ? result : 0.0;
    case kPagesRead:
        return pagesRead();
    case kPagesWrite:
        return pagesWrite();
    case kPagesWriteRead:
        return pagesWriteRead(keepWriteBack);
    }
    // Every kind of the enum returns inside the switch; this only gives the function a value on
    // the path the compiler cannot rule out.
    return 0.0;
}

// Reads from rhs_, then decides from the text and from both value types whether the left-hand side
// receives a number or a text. The returned number is the same in both cases.
double StateMachineExpression::fileRead(double& result) {
    double v = 0.0;
    if (rhs_) {
        v = rhs_->getNumber(params_.get(), &variables_, 0.0, statementText_);
        statementText_ = rhs_->getText(params_.get(), &variables_, 1);
    }
    result = readOperand(extra_, v);
    if (!lhs_) return result;
    // Text wins if nothing was read, if the source yields text or if the variable already holds
    // text. Reading 12 into a variable that holds a number stores a number; into one that holds
    // text it stores the text "12".
    bool textValue = statementText_.empty() || (rhs_ && rhs_->value().type == ExpressionResult::kText) ||
                     lhs_->value().type == ExpressionResult::kText;
    if (!textValue && (isHexNumberText(statementText_) || isNumberTextSimple(statementText_, true, true)))
        lhs_->setNumber(params_.get(), &variables_, result, statementText_);
    else
        lhs_->setText(params_.get(), &variables_, statementText_);
    return result;
}

// ---- operand checks ----

bool StateMachineExpression::requireVariable(StateMachineTerm* term, const std::string& keyword) {
    // An empty keyword makes this check silent: the caller gets the answer but no error is set.
    // requirePick and requireRegisters follow the same rule.
    if (term) return true;
    if (!keyword.empty()) setFirstError(keyword + ": variable expected");
    return false;
}

StateMachineTermPick* StateMachineExpression::requirePick(StateMachineTerm* term, const std::string& keyword) {
    auto* pick = dynamic_cast<StateMachineTermPick*>(term);
    // The message tells a missing operand from one of the wrong type. In both cases the result is
    // null, so the caller must stop before using it.
    if (!pick && !keyword.empty()) setFirstError(keyword + (term ? ": pick variable expected" : ": variable expected"));
    return pick;
}

StateMachineTermRegisters* StateMachineExpression::requireRegisters(StateMachineTerm* term,
                                                                    const std::string& keyword) {
    auto* set = dynamic_cast<StateMachineTermRegisters*>(term);
    if (!set && !keyword.empty())
        setFirstError(keyword + (term ? ": registers variable expected" : ": variable expected"));
    return set;
}

// With wanted false, as the register-set transfers call it, no access is recorded, since they do
// not concern one single register.
bool StateMachineExpression::checkPortAndRegid(ZolmarPort* port, const std::string& keyword, bool wanted) {
    if (!::checkPortAndRegid(port, regid_.get(), params_.get(), &variables_, keyword, wanted, firstError_))
        return false;
    // The record is filled after the checks pass but before the request is sent, so a status
    // report can name an access that then fails on the drive. driveAccess_ may be null, and the
    // script can switch recording off.
    if (wanted && driveAccess_ && driveAccess_->enabled) {
        driveAccess_->sourceName = sourceName_;
        driveAccess_->line = line_;
        driveAccess_->operation = keyword;
        driveAccess_->regid = regid_ ? regid_->regid() : Regid();
    }
    return true;
}

bool StateMachineExpression::checkRegid(const std::string& keyword) {
    // Used by the page statements, which go through the shell and therefore need a register but no
    // port.
    return ::checkRegid(regid_.get(), params_.get(), &variables_, keyword, true, firstError_);
}

// ---- drive ----

// The statement's drive request runs where the shell runs the machines' drive requests (the
// window's drive worker for a machine the window ticks): the ticking thread never waits for
// the drive. The statement waits for the answer and runs again once it is back, taking it
// then (at once where the shell ran the request in place).
std::optional<StateMachineTermRegid::DriveAnswer> StateMachineExpression::driveAnswer(
    std::function<void(StateMachineTermRegid::DriveAnswer&)> request) {
    // Starting and then taking at once covers both ways of running. If the shell ran the request
    // in place, the answer is there and the statement finishes in this pass; otherwise
    // awaitingWork_ makes the caller run it again.
    regid_->startRequest(std::move(request));
    std::optional<StateMachineTermRegid::DriveAnswer> answer = regid_->takeAnswer();
    awaitingWork_ = !answer;
    return answer;
}

double StateMachineExpression::driveRead(ZolmarPort* port) {
    const std::string keyword = V::kDriveRead;
    // An answer from an earlier pass is taken before anything else. This is what keeps the second
    // pass from checking again and sending the same request twice.
    std::optional<StateMachineTermRegid::DriveAnswer> answer = regid_ ? regid_->takeAnswer() : std::nullopt;
    if (!answer) {
        if (!checkPortAndRegid(port, keyword, true)) return 0.0;
        if (!regid_->validForDrive()) {
            setFirstError(keyword + ": readRegister failed regid=" + regid_->regid().toString());
            return 0.0;
        }
        // The request may run on another thread after execute has returned, so it captures the
        // register by value and writes only to out. It must not touch the statement, its terms or
        // its variables. The port is captured as a pointer and has to outlive the request.
        answer = driveAnswer([port, regid = regid_->regid()](StateMachineTermRegid::DriveAnswer& out) {
            out.regid = regid;
            out.ok = StateMachineTermRegid::readNumber(*port, regid, out.number);
        });
        if (!answer) return 0.0;
    }
    if (!answer->ok) {
        // The register comes from the answer, so the text names the one that was really asked for,
        // even if the operand would give another by now.
        setFirstError(keyword + ": readRegister failed regid=" + answer->regid.toString());
        return 0.0;
    }
    // Assigned only once the answer is in; while the statement waits, the variable keeps its old
    // value.
    if (lhs_) lhs_->setNumber(params_.get(), &variables_, answer->number, statementText_);
    return answer->number;
}

double StateMachineExpression::driveWrite(ZolmarPort* port) {
    const std::string keyword = V::kDriveWrite;
    double v = 0.0;
    if (rhs_) {
        v = rhs_->getNumber(params_.get(), &variables_, 0.0, statementText_);
        statementText_ = rhs_->getText(params_.get(), &variables_, 1);
    }
    std::optional<StateMachineTermRegid::DriveAnswer> answer = regid_ ? regid_->takeAnswer() : std::nullopt;
    if (!answer) {
        // A failed check returns the operand's number, not 0.0, so only the error text shows that
        // nothing was written.
        if (!checkPortAndRegid(port, keyword, true)) return v;
        const uint32_t word = scriptNumberToRegisterWord(v);
        if (!regid_->validForDrive()) {
            setFirstError(keyword + ": writeRegister failed regid=" + regid_->regid().toString() + " value=" +
                          hexWord(word));
            return 0.0;
        }
        answer = driveAnswer([port, regid = regid_->regid(), word, v](StateMachineTermRegid::DriveAnswer& out) {
            out.regid = regid;
            out.word = word;
            // The number travels with the request. The pass that takes the answer evaluates the
            // operand anew, yet assigns and returns the number that was actually sent.
            out.number = v;
            out.ok = StateMachineTermRegid::writeWord(*port, regid, word);
        });
        if (!answer) return 0.0;
    }
    if (!answer->ok) {
        setFirstError(keyword + ": writeRegister failed regid=" + answer->regid.toString() + " value=" +
                      hexWord(answer->word));
        return 0.0;
    }
    // Called only after the drive has confirmed the write, and from the thread that ticks the
    // script, not from inside the request.
    stateMachineShell().notifyRegisterWritten(answer->regid);
    if (lhs_) lhs_->setNumber(params_.get(), &variables_, answer->number, statementText_);
    return answer->number;
}

bool StateMachineExpression::checkReadCount(const std::string& keyword, const Regid& regid, uint32_t word,
                                            int32_t count) {
    // The count comes from the script: it sizes a buffer and travels as 16 bits.
    const char* problem = count < 1 ? ": readN<=0 regid=" : count > kMaxReadCount ? ": readN>65535 regid=" : nullptr;
    // 1 and 65535 pass; 0 and 65536 are refused. The callers rely on this before they convert the
    // count to size_t, where a negative number would become a huge buffer size.
    if (!problem) return true;
    setFirstError(keyword + problem + regid.toString() + " value=" + hexWord(word) + stringPrintf(" readN=%d", count));
    return false;
}

double StateMachineExpression::driveWriteRead(ZolmarPort* port, bool& keepWriteBack) {
    const std::string keyword = V::kDriveWriteRead;
    double v = 0.0;
    if (rhs_) {
        v = rhs_->getNumber(params_.get(), &variables_, 0.0, statementText_);
        statementText_ = rhs_->getText(params_.get(), &variables_, 1);
    }
    std::optional<StateMachineTermRegid::DriveAnswer> answer = regid_ ? regid_->takeAnswer() : std::nullopt;
    if (!answer) {
        if (!checkPortAndRegid(port, keyword, true)) return v;
        uint32_t word = scriptNumberToRegisterWord(v);
        // The count is evaluated only when the request is made. The later pass takes it from the
        // size of the answer's buffer.
        int32_t count = scriptNumberToInt(readOperand(extra_, 0.0));
        const Regid regid = regid_->regid();
        if (!checkReadCount(keyword, regid, word, count)) return 0.0;
        answer = driveAnswer([port, regid, word, count](StateMachineTermRegid::DriveAnswer& out) {
            out.regid = regid;
            out.word = word;
            // The buffer belongs to the answer, so it stays valid while the statement waits and
            // comes back together with the received count.
            out.words.assign(static_cast<size_t>(count), 0);
            // Only the low 16 bits are sent: a word of 0x12345 goes out as 0x2345, while an error
            // text would show the full word.
            out.received = port->writeNbitRead16(regid, static_cast<uint16_t>(word), out.words.data(), count);
        });
        if (!answer) return 0.0;
    }
    return finishWriteRead(answer->regid, answer->word, answer->words, int32_t(answer->words.size()), answer->received,
                           keyword, keepWriteBack);
}

// Common end of the drive and page forms. The words go to a whole map, to a map from an index on,
// or to a plain variable if there is just one; without a left-hand side only the count is
// returned.
double StateMachineExpression::finishWriteRead(const Regid& regid, uint32_t word, const std::vector<int32_t>& words,
                                               int32_t count, int32_t received, const std::string& keyword,
                                               bool& keepWriteBack) {
    std::string counts = stringPrintf(" readN=%d gotN=%d", count, received);
    // A partial delivery counts as a failure: with 8 words asked for and 5 received, nothing is
    // copied and the error shows both counts.
    if (received != count) {
        setFirstError(keyword + ": write16bitRead failed regid=" + regid.toString() + " value=" + hexWord(word) +
                      counts);
        return 0.0;
    }
    if (!lhs_) return received;
    if (auto* map = dynamic_cast<StateMachineTermValueMap*>(lhs_)) {
        map->fillNumbers(words.data(), words.size(), 0);
    } else if (auto* element = dynamic_cast<StateMachineTermIndexedVariable*>(lhs_)) {
        if (!element->map()) {
            setFirstError(keyword + ": map missing,  left hand side=" + lhs_->describe());
            return 0.0;
        }
        if (!element->indexTerm()) {
            setFirstError(keyword + ": index missing,  left hand side=" + lhs_->describe());
            return 0.0;
        }
        // The index is evaluated here, at assignment, and serves as the start position for the
        // block. An index of 4 hands the first word to position 4.
        int32_t start = scriptNumberToInt(readOperand(element->indexTerm(), 0.0));
        element->map()->fillNumbers(words.data(), words.size(), start);
        // The words are already in the map. If execute still wrote the shadows back, the element's
        // older value could replace the word just stored there.
        keepWriteBack = false;
    } else if (received == 1) {
        // Going through uint32_t first keeps the word unsigned: a stored -1 is assigned as
        // 4294967295. checkReadCount guarantees at least one word, so words[0] exists.
        lhs_->setNumber(params_.get(), &variables_, static_cast<double>(static_cast<uint32_t>(words[0])),
                        statementText_);
    } else {
        setFirstError(keyword + ": cannot copy result to  left hand side=" + lhs_->describe() + " regid=" +
                      regid.toString() + " value=" + hexWord(word) + counts);
        return 0.0;
    }
    return received;
}

// ---- register sets ----

std::string StateMachineExpression::fileNameOperand() {
    // A file name given as an expression takes precedence. Otherwise the words are joined again
    // with single spaces, so "my" and "data.txt" become "my data.txt". With no words the name is
    // empty, which the callers report.
    if (extra_) return extra_->getText(params_.get(), &variables_, 0);
    std::string name;
    for (size_t i = 0; i < params_->count(); ++i) {
        if (i > 0) name += ' ';
        name += wordText(i);
    }
    return name;
}

// A set's transfer runs where the program runs drive work that lasts (the window's drive
// worker), never holding the drive on the thread that ticks the machine; the statement waits
// for it and runs again once the result is back, which it then takes.
std::optional<bool> StateMachineExpression::transferResult(StateMachineTermRegisters& set, bool toDrive,
                                                           std::function<bool(RegisterMaps&)> work) {
    // A result waiting from an earlier pass is taken first, otherwise each pass would start a new
    // transfer. Passing this ties the transfer to the statement that started it, as several
    // statements can use the same set.
    if (std::optional<bool> ok = set.takeTransferResult(this)) return ok;
    set.startTransfer(this, toDrive, std::move(work));
    std::optional<bool> ok = set.takeTransferResult(this);  // the shell ran it at once
    awaitingWork_ = !ok;
    return ok;
}

double StateMachineExpression::registersFromDrive(ZolmarPort* port) {
    const std::string keyword = V::kRegistersFromDrive;
    StateMachineTermRegisters* set = requireRegisters(lhs_, keyword);
    if (!set) return 0.0;
    if (!checkPortAndRegid(port, keyword, false)) return 0.0;
    // registersFromFile puts the version read from the file in this row; a set loaded from the
    // drive gets 0 instead.
    set->setRowEntry(StateMachineTermRegisters::kVersion, 0.0);
    // The work fills the maps it is given and touches neither the set nor the statement, because
    // it may run on the drive worker. A return code of 0 from the load becomes true.
    std::optional<bool> ok = transferResult(*set, false, [port](RegisterMaps& maps) {
        std::vector<Regid> list;
        ZolmarLoadSave::selectRegisters(*port, list, true, true, true);
        return ZolmarLoadSave::registersFromDriveToMaps(*port, list, maps, 0) == 0;
    });
    // Still under way: onFrom must wait for the pass that has the result.
    if (!ok) return 0.0;
    return set->onFrom("fromDrive", *ok) ? 1.0 : 0.0;
}

double StateMachineExpression::registersToDrive(ZolmarPort* port) {
    const std::string keyword = "registers.toDrive";
    StateMachineTermRegisters* set = requireRegisters(rhs_, keyword);
    if (!set) return 0.0;
    if (!checkPortAndRegid(port, keyword, false)) return 0.0;
    std::optional<bool> ok = transferResult(*set, true, [port](RegisterMaps& maps) {
        return ZolmarLoadSave::registersFromMapsToDrive(*port, maps, 0) == 0;
    });
    // A transfer still running and a failed one both give 0.0 here; awaitingWork() tells them
    // apart.
    return ok && *ok ? 1.0 : 0.0;
}

double StateMachineExpression::registersFromFile() {
    StateMachineTermRegisters* set = requireRegisters(lhs_, V::kRegistersFromFile);
    // The name is checked even if the set is missing. The statement keeps its first error, so the
    // message about the set, being set earlier, is the one that stays.
    std::string name = fileNameOperand();
    if (name.empty()) {
        setFirstError("filename missing");
        return 0.0;
    }
    if (!set) return 0.0;
    double version = 0.0;
    // File transfers run in place on the ticking thread, so there is no second pass. The version
    // starts at 0.0 and is stored in the set before onFrom is told the outcome.
    int rc = ZolmarLoadSave::registersFromFileToMaps(name, set->maps(), &version);
    set->setRowEntry(StateMachineTermRegisters::kVersion, version);
    return set->onFrom(name, rc == 0) ? 1.0 : 0.0;
}

double StateMachineExpression::registersToFile(ZolmarPort* port) {
    StateMachineTermRegisters* set = requireRegisters(rhs_, "registers.toFile");
    std::string name = fileNameOperand();
    if (name.empty()) {
        setFirstError(" filename missing");
        return 0.0;
    }
    if (!set) return 0.0;
    // The version row is reset before the maps are written, so it agrees with the version 0.0
    // passed to the file.
    set->setRowEntry(StateMachineTermRegisters::kVersion, 0.0);
    return ZolmarLoadSave::registersFromMapsToFile(name, set->maps(), 0.0, port) == 0 ? 1.0 : 0.0;
}

// ---- windows and pages ----

double StateMachineExpression::windowProgress() {
    const std::string keyword = "progress";
    if (!requireVariable(lhs_, keyword)) return 0.0;
    auto* window = dynamic_cast<StateMachineTermWindow*>(lhs_);
    if (!window) {
        setFirstError(keyword + ": window variable expected");
        return 0.0;
    }
    std::string text = formatScriptText(wordText(0), 0.0, rhs_ != nullptr, statementText_, &variables_, true);
    std::unique_ptr<ScriptProgressWindow> progress = stateMachineShell().createProgressWindow(text);
    // The shell may return no window; the statement then still succeeds and stores a null one.
    // Showing has to come before the move below, which hands ownership to the window term and
    // leaves progress empty.
    if (progress) progress->show(true);
    window->replaceWindow(std::move(progress));
    return 1.0;
}

double StateMachineExpression::pagesRead() {
    const std::string keyword = V::kPagesRead;
    if (!checkRegid(keyword)) return 0.0;
    int32_t value = 0;
    uint32_t raw = 0;
    bool isUnsigned = false;
    // Unlike the drive forms, the page calls answer directly, so these statements finish in one
    // pass and never set awaitingWork_.
    if (!stateMachineShell().pagesRead(regid_->regid(), value, raw, isUnsigned)) {
        setFirstError(keyword + ": pagesRead failed regid=" + regid_->regid().toString());
        return 0.0;
    }
    // The page tells which reading applies: a raw word of 0xFFFFFFFF gives 4294967295 for an
    // unsigned register, while a signed value of -1 stays -1.
    double number = isUnsigned ? static_cast<double>(raw) : static_cast<double>(value);
    if (lhs_) lhs_->setNumber(params_.get(), &variables_, number, statementText_);
    return number;
}

double StateMachineExpression::pagesWrite() {
    const std::string keyword = V::kPagesWrite;
    double v = readOperand(rhs_, 0.0);
    if (!checkRegid(keyword)) return v;
    uint32_t word = scriptNumberToRegisterWord(v);
    // The shell receives the number both as a signed integer and as a register word. The operand
    // was read before the register check, so a failed check returns its number instead of 0.0.
    if (!stateMachineShell().pagesWrite(regid_->regid(), scriptNumberToInt(v), word)) {
        setFirstError(keyword + ": pagesWrite failed regid=" + regid_->regid().toString() + " value=" + hexWord(word));
        return 0.0;
    }
    if (lhs_) lhs_->setNumber(params_.get(), &variables_, v, statementText_);
    return v;
}

double StateMachineExpression::pagesWriteRead(bool& keepWriteBack) {
    const std::string keyword = V::kPagesWriteRead;
    double v = readOperand(rhs_, 0.0);
    if (!checkRegid(keyword)) return v;
    uint32_t word = scriptNumberToRegisterWord(v);
    int32_t count = scriptNumberToInt(readOperand(extra_, 0.0));
    const Regid regid = regid_->regid();
    if (!checkReadCount(keyword, regid, word, count)) return 0.0;
    // Allocated only after checkReadCount has bounded the count. A local buffer is enough here
    // because the shell fills it before the call returns.
    std::vector<int32_t> words(static_cast<size_t>(count), 0);
    int32_t delivered = stateMachineShell().pagesWriteRead(regid, word, words.data(), count);
    return finishWriteRead(regid, word, words, count, delivered, keyword, keepWriteBack);
}
