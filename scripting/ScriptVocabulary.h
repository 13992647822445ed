#pragma once
// The fixed vocabulary of the state-machine script language, each text once, so that the
// parser, the executor, the terms and the debug views compare against the same words.
// Keywords are matched ignoring letter case and must be followed by a blank, a tab or the
// end of the text (TextScanner::matchKeyword), except "system." (its 7 characters, no blank
// needed). The name prefixes are compared case-sensitively.
#include <cstdint>

namespace ScriptVocabulary {

// Statement keywords.
inline constexpr const char* kFileOpenForRead = "file.openForRead";
inline constexpr const char* kFileOpenForWrite = "file.openForWrite";
inline constexpr const char* kFileOpenForAppend = "file.openForAppend";
inline constexpr const char* kStringFormat = "string.format";
inline constexpr const char* kStringScan = "string.scan";
inline constexpr const char* kDriveRead = "drive.read";
inline constexpr const char* kDriveWrite = "drive.write";
inline constexpr const char* kDriveWriteRead = "drive.writeRead";
inline constexpr const char* kPopup = "popup";
inline constexpr const char* kSystemPrefix = "system.";
inline constexpr const char* kRegistersFromDrive = "registers.fromDrive";
inline constexpr const char* kRegistersFromFile = "registers.fromFile";
inline constexpr const char* kPickLoadRegisterFile = "pick.loadRegisterFile";
inline constexpr const char* kPickSaveRegisterFile = "pick.saveRegisterFile";
inline constexpr const char* kPickLoadFile = "pick.loadFile";
inline constexpr const char* kPickSaveFile = "pick.saveFile";
inline constexpr const char* kWindowProgress = "window.progress";
inline constexpr const char* kPagesRead = "pages.read";
inline constexpr const char* kPagesWrite = "pages.write";
inline constexpr const char* kPagesWriteRead = "pages.writeRead";

// File methods after a dotted name (the whole method name, letter case ignored).
inline constexpr const char* kMethodRead = "read";
inline constexpr const char* kMethodReadln = "readln";
inline constexpr const char* kMethodReadrest = "readrest";
inline constexpr const char* kMethodWrite = "write";
inline constexpr const char* kMethodWriteln = "writeln";
// Object methods after a dotted name.
inline constexpr const char* kMethodFlush = "flush";
inline constexpr const char* kMethodClose = "close";
inline constexpr const char* kMethodNextline = "nextline";
inline constexpr const char* kMethodSize = "size";
inline constexpr const char* kMethodFind = "find";
inline constexpr const char* kMethodAt = "at";
inline constexpr const char* kMethodToFile = "toFile";
inline constexpr const char* kMethodToDrive = "toDrive";
// The only field name of the find method.
inline constexpr const char* kFieldId = "id";

// Name prefixes: the program-wide global and internal lists, and the script's own names.
inline constexpr const char* kGlobalPrefix = "global_";
inline constexpr const char* kInternPrefix = "intern_";
inline constexpr const char* kScriptPrefix = "script_";
// How the compiler sees the prefixes written in a line.
inline constexpr const char* kGlobalDotted = "global.";
inline constexpr const char* kInternDotted = "intern.";
inline constexpr const char* kScriptDotted = "script.";

// The application log as a file term.
inline constexpr const char* kLogName = "log";
// File open modes.
inline constexpr const char* kForRead = "FORREAD";
inline constexpr const char* kForWrite = "FORWRITE";
inline constexpr const char* kForAppend = "FORAPPEND";
// The separator line of a CSV file (case-sensitive).
inline constexpr const char* kCsvSeparatorLine = "sep=";
// A file name with this prefix may be missing.
inline constexpr const char* kOptionalPrefix = "<optional>";
// Placeholders of the script text formatter.
inline constexpr const char* kRegidPlaceholder = "%regid%";
inline constexpr const char* kRegidNamePlaceholder = "%regid.name%";

// The name of a state machine's debug control value: -1 "none", 0 "run", 1 "stopped",
// 2 "step", 3 "state", 4 "return"; the empty text for any other value.
const char* debugControlName(int32_t value);

// The decimal text of n from -5 to 19, null for any other n.
const char* smallNumberText(int32_t n);

}  // namespace ScriptVocabulary
