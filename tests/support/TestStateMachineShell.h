/*
 * Answers script statements from public fields that a test sets beforehand, and appends what it
 * was asked to public vectors that the test inspects afterwards. The shell registers itself on
 * construction and unregisters on destruction, so it has to outlive the script work that reaches
 * it. Progress windows are handed to the caller, while their state lives in records shared with
 * the shell, which keeps them readable after a window is gone.
 */
#pragma once
// A stand-in for the windows, pages and desktop that script statements reach: records every
// call (posted file picks, progress windows, actions, started files, tested folders,
// wake-ups, register notifications) and answers as the test sets it up. Installed for the
// life of the test. Header-only.

#include "drive/Regid.h"
#include "scripting/StateMachineShell.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TestProgressWindow : public ScriptProgressWindow {
public:
    // Shared between the window and the shell's list, so a test can still check the final text,
    // value and closed flag once the script has destroyed its window.
    struct Record {
        std::string text;
        bool visible = false;
        bool closed = false;
        double value = 0;
    };
    TestProgressWindow(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    bool show(bool visible) override {
        record_->visible = visible;
        return true;
    }
    void setValue(double value) override { record_->value = value; }
    void close() override { record_->closed = true; }
    // The record's address serves as the dialog's identity: distinct for each window and
    // comparable with the pointers in the shell's list.
    const void* dialog() const override { return record_.get(); }

private:
    std::shared_ptr<Record> record_;
};

class TestStateMachineShell : public StateMachineShell {
public:
    TestStateMachineShell() { setStateMachineShell(this); }
    ~TestStateMachineShell() override { setStateMachineShell(nullptr); }
    TestStateMachineShell(const TestStateMachineShell&) = delete;
    TestStateMachineShell& operator=(const TestStateMachineShell&) = delete;

    bool postFileDialogRequest(std::shared_ptr<ScriptFileRequest> request) override {
        // A refused request is not recorded, so the list holds accepted ones only.
        if (!acceptRequests) return false;
        requests.push_back(std::move(request));
        return true;
    }
    std::unique_ptr<ScriptProgressWindow> createProgressWindow(const std::string& text) override {
        auto record = std::make_shared<TestProgressWindow::Record>();
        record->text = text;
        windows.push_back(record);
        return std::make_unique<TestProgressWindow>(record);
    }
    bool verifyAction(const ScriptActionTexts& texts) override {
        // Recorded before answering, so a refused action shows up here too.
        verified.push_back(texts);
        return acceptActions;
    }
    bool runActionItem(const ScriptActionTexts& texts) override {
        ran.push_back(texts);
        return runResult;
    }
    bool startFile(const std::string& path) override {
        startedFiles.push_back(path);
        return true;
    }
    bool testAllScriptFiles(const std::string& folder) override {
        testedFolders.push_back(folder);
        // A folder without an entry passes. The count check comes first because operator[] alone
        // would insert false for an unknown folder and so report a failure.
        return folderResults.count(folder) ? folderResults[folder] : true;
    }
    std::string scriptDataFolder() override { return dataFolder; }
    bool wakeMainWindow(bool force) override {
        wakeUps.push_back(force);
        return true;
    }
    void notifyRegisterWritten(const Regid& regid) override { written.push_back(regid.toString()); }
    bool pagesRead(const Regid& regid, int32_t& value, uint32_t& raw, bool& isUnsigned) override {
        auto found = pageRegisters.find(regid.id());
        if (found == pageRegisters.end()) return false;
        raw = found->second;
        // The same 32 bits are handed out twice: a stored 0xffffffff gives raw 0xffffffff and
        // value -1, whatever the unsigned flag says.
        value = static_cast<int32_t>(found->second);
        isUnsigned = pageUnsigned;
        return true;
    }
    // Page writes are refused and leave no record.
    bool pagesWrite(const Regid&, int32_t, uint32_t) override { return false; }
    int32_t pagesWriteRead(const Regid&, uint32_t word, int32_t* words, int32_t count) override {
        lastPageWord = word;
        // Copies no more than the caller asked for or the test supplied: with count 4 and two
        // words set, two are written, 2 is returned and the rest of the buffer stays untouched.
        int32_t n = std::min<int32_t>(count, static_cast<int32_t>(pageWords.size()));
        for (int32_t i = 0; i < n; ++i) words[i] = pageWords[static_cast<size_t>(i)];
        return n;
    }

    bool acceptRequests = true;
    std::vector<std::shared_ptr<ScriptFileRequest>> requests;
    std::vector<std::shared_ptr<TestProgressWindow::Record>> windows;
    bool acceptActions = true;
    bool runResult = true;
    std::vector<ScriptActionTexts> verified;
    std::vector<ScriptActionTexts> ran;
    std::vector<std::string> startedFiles;
    std::map<std::string, bool> folderResults;
    std::vector<std::string> testedFolders;
    std::string dataFolder = "data/Scripts";
    std::vector<bool> wakeUps;
    std::vector<std::string> written;
    std::map<int32_t, uint32_t> pageRegisters;
    bool pageUnsigned = false;
    std::vector<int32_t> pageWords;
    uint32_t lastPageWord = 0;
};
