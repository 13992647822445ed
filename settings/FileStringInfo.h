#pragma once
// File-name templates of clickable controls and menu actions: a template text such as
// 'registers=%registers.path\%backup_%date%_%time%.qrf overwrite=1' gives one template per
// file kind, expanded with the date and time the text was read and with parts of the
// file names last used (the process-wide file-name variables "registers" and "oscillo",
// set by the main frame and the oscilloscope). The action language and the main frame's
// load and save handlers use it. A template "dialog" means: ask the user instead.

#include "core/TimeStamp.h"

#include <ctime>
#include <string>
#include <utility>
#include <vector>

class FileStringInfo {
public:
    // The wall clock read by set(); tests fix it. Null restores the system clock.
    using Clock = std::time_t (*)();
    static void setClock(Clock clock);

    // Reads "oscillo=", "registers=" and "overwrite=" items one after the other. True when
    // the whole text was read; an unrecognised item is logged and stops reading (the pairs
    // read so far stay).
    bool set(const std::string& specification);
    // The file name for `fileTemplate`; `kind` ("registers" or "oscillo") names the variable
    // that "%filename...%" placeholders take.
    std::string expand(const std::string& fileTemplate, const std::string& kind) const;

    // (kind, template) in order of appearance.
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }
    const TimeStamp& time() const { return time_; }
    bool overwrite() const { return overwrite_; }

private:
    std::vector<std::pair<std::string, std::string>> entries_;
    TimeStamp time_;
    bool overwrite_ = false;
};

// A template "dialog" (letter case ignored) is not expanded: the caller asks the user for the file.
bool isDialogTemplate(const std::string& fileTemplate);

// The process-wide file-name variables. Reading a name that is not there gives an empty
// text (and enters the name).
std::string getFileStringVariable(const std::string& name);
void setFileStringVariable(const std::string& name, const std::string& text);

// Replaces the placeholders "%v%", "%v.path%", "%v.path\%", "%v.name%", "%v.ext%",
// "%v.nameext%" and "%v.path\name%" of the variable v in `text` with the parts of
// `fileName` (folders separated by "\" or "/").
void expandFileStringParts(std::string& text, const std::string& variable, const std::string& fileName);

// Every "%" and every ":" of `text` replaced by `replacement`.
std::string replacePercentAndColon(const std::string& text, const std::string& replacement);
