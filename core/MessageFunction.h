#pragma once
// The one process-wide message function through which every message box of the program is
// shown: (message, caption, style bits) -> answer. The main frame installs the window's
// modal box or its own message list, the batch mode the console printer. Texts of the
// description language ask through messageBoxFromText, whose prefix picks the kind and
// whose optional level digit is compared with "popupLevel=".

#include <cstdint>
#include <string>

// Style bits and answers (the toolkit's message-box values).
enum MessageStyle : int32_t {
    kMessageYes = 0x2,
    kMessageOk = 0x4,
    kMessageNo = 0x8,
    kMessageCancel = 0x10,
    kMessageIconExclamation = 0x100,
    kMessageIconHand = 0x200,
    kMessageIconQuestion = 0x400,
    kMessageIconInformation = 0x800,
    kMessageStayOnTop = 0x8000,
    // Every error box: the error icon with the Cancel bit, which the toolkit shows as a
    // single OK button.
    kMessageErrorStyle = kMessageIconHand | kMessageCancel,
};

using MessageFunction = int32_t (*)(const std::string& message, const std::string& caption, int32_t style);

// Calls the installed message function; once the program's close has begun
// (core/ProgramClose.h) it logs the message and gives the cautious answer instead.
int32_t messageFunction(const std::string& message, const std::string& caption, int32_t style);
// Installs `function` (the default one when null) and returns the one it replaces. Called on
// the user-interface thread during start-up, or by tests.
MessageFunction setMessageFunction(MessageFunction function);

// Until a window installs its box: logs the message as "WARN  message box (%s) %s" and
// answers without asking, taking the cautious choice: Cancel, else No, else OK.
int32_t defaultMessageFunction(const std::string& message, const std::string& caption, int32_t style);
// The answer of a box nobody sees: Cancel, else No, else OK.
int32_t cautiousMessageAnswer(int32_t style);
// The batch mode's printer: " (%s) %s\n" with caption and message on standard output; OK.
int32_t consoleMessageFunction(const std::string& message, const std::string& caption, int32_t style);
// Installs the console printer for the rest of the process.
void useConsoleMessages();
bool isConsoleMessageMode();

// "[digit:]prefix:message" with the prefixes "question:", "warning:", "info:" and "error:"
// (letter case ignored); empty texts and texts below the level threshold answer Yes unseen.
int32_t messageBoxFromText(const std::string& text);
inline int32_t messageBoxFromWxText(const std::string& text) { return messageBoxFromText(text); }
// messageBoxFromText answered Yes.
bool askQuestion(const std::string& text);
// Empty, or (after an optional "<digit>:") beginning with one of the four prefixes.
bool isMessageBoxText(const std::string& text);

// Script-host forwarders: an error box with both texts translated (style 0x210), and a
// prefixed text.
int32_t externErrorBox(const std::string& message, const std::string& caption);
inline int32_t externPrefixedMessageBox(const std::string& text) { return messageBoxFromWxText(text); }
