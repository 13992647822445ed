#pragma once
// The register operand of the drive statements (drive.read, drive.write, drive.writeRead):
// turns a constant, a variable or an expression, optionally with an index term, into a
// Regid each time the statement runs. A constant or a "#define"d variable fixes the register
// once, when the operand is made. Script register accesses always bypass the port's read
// caches, so that a script sees the drive's value. Also the checks the drive statements make
// on their register operand and port, and the reads and writes through the port with the
// script's number rules (register words from numbers truncated toward zero; readings signed
// or unsigned as the register's definition says).

#include "drive/Regid.h"
#include "scripting/StateMachineTerm.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class ZolmarPort;

class StateMachineTermRegid : public StateMachineTerm {
public:
    // The terms are the script's (owned by its term list); `idTerm` may be dropped at once.
    StateMachineTermRegid(const std::string& name, StateMachineTerm* idTerm, StateMachineTerm* indexTerm);

    const Regid& regid() const { return regid_; }
    // The register as the statement checks name it: a text that did not read whole as a
    // register, with why, or the regid's text form.
    std::string shownRegister() const { return refused_.empty() ? regid_.toString() : refused_; }
    StateMachineTerm* idTerm() const { return idTerm_; }
    StateMachineTerm* indexTerm() const { return indexTerm_; }

    std::string describe() override;
    // Recomputes the register from the id and index terms.
    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;

    // Reads the current register; `number` is the signed or the unsigned reading as the
    // register is signed or unsigned. False (number unchanged) when the register is out of
    // range (the term's error says why) or the port's read fails.
    bool readFromDrive(ZolmarPort& port, double& number);
    // Writes `value` as a register word (scriptNumberToRegisterWord), handed back in `word`.
    bool writeToDrive(ZolmarPort& port, double value, uint32_t& word);
    // False (with the term's error) when the current register cannot be asked of the drive.
    bool validForDrive();
    // The same reads and writes on any thread, with values only. A read spoiled by a line
    // fault is asked again as every read of the program is (ZolmarPort::ReaskFailedReads).
    static bool readNumber(ZolmarPort& port, const Regid& regid, double& number);
    static bool writeWord(ZolmarPort& port, const Regid& regid, uint32_t word);

    // A drive statement's request, run where the shell runs the machines' drive requests
    // (the drive worker for a machine the window ticks), never holding the drive on the
    // ticking thread. The statement waits (isWaiting) until the answer is back, then runs
    // again and takes it.
    struct DriveAnswer {
        Regid regid;
        bool ok = false;
        double number = 0.0;  // a read's reading, a write's value
        uint32_t word = 0;    // the word written
        std::vector<int32_t> words;
        int32_t received = 0;
    };
    // `request` runs on the worker with values only: the term may be gone by then.
    void startRequest(std::function<void(DriveAnswer&)> request);
    // The answer of the request started last, once it is back (taken once).
    std::optional<DriveAnswer> takeAnswer();
    bool isWaiting() override;
    // The request may still run; its answer goes nowhere.
    void dropOwedAnswer() override { pending_.reset(); }

private:
    // A text must read whole as one register: "0x20x" names none rather than register 0x20,
    // so a statement never reaches a register its script did not name.
    void setRegidFromText(const std::string& text);

    StateMachineTerm* idTerm_;
    StateMachineTerm* indexTerm_;
    Regid regid_;
    std::string refused_;  // the last text that did not read as a register, with why

    // Shared with the request and its hand-back, which may outlive the term.
    struct Pending {
        std::mutex mutex;  // guards done and answer
        bool done = false;
        DriveAnswer answer;
    };
    std::shared_ptr<Pending> pending_;
};

// The statement checks before a drive access. They set the statement's first error
// (keyword + ": regid is invalid " + regid text or "null", ": port is not defined",
// ": port is not open") and answer false. Without `wanted` the register is not checked.
// The register term is refreshed with the statement's parameters and variables first.
bool checkRegid(StateMachineTermRegid* term, const StateMachineParameters* params, ExpressionItemList* variables,
                const std::string& keyword, bool wanted, std::string& firstError);
bool checkPortAndRegid(ZolmarPort* port, StateMachineTermRegid* term, const StateMachineParameters* params,
                       ExpressionItemList* variables, const std::string& keyword, bool wanted,
                       std::string& firstError);
