/*
 * Brings message texts to one replaceable function and returns its answer. messageBoxFromText
 * takes off the level digit and the prefix, picks caption and buttons from a table, translates
 * both texts and calls messageFunction. That function calls the installed one, or answers by
 * itself once the program is closing. At first the installed function only logs and gives the
 * cautious answer; useConsoleMessages swaps in a printer.
 */
#include "core/MessageFunction.h"

#include "core/LogFile.h"
#include "core/ProgramClose.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "core/UiTextSettings.h"

#include <atomic>
#include <cstdio>

namespace {

// Never null: it starts with the default function, and setMessageFunction puts that one in place
// of a null. Callers can therefore call it unchecked.
std::atomic<MessageFunction> installed{&defaultMessageFunction};
std::atomic<bool> consoleMode{false};

struct MessageKind {
    const char* prefix;
    const char* caption;
    int32_t style;
};

constexpr MessageKind kKinds[] = {
    {"question:", "Question", kMessageIconQuestion | kMessageCancel | kMessageNo | kMessageYes},  // 0x41A
    {"warning:", "Warning", kMessageIconExclamation | kMessageCancel | kMessageNo | kMessageYes},  // 0x11A
    {"info:", "Info", kMessageIconInformation | kMessageCancel | kMessageOk},                      // 0x814
    {"error:", "Error", kMessageErrorStyle},                                        // 0x210
};
// Stands apart from the table because isMessageBoxText searches the table, and an empty prefix
// there would match every text.
constexpr MessageKind kUnprefixed = {"", "Warning", kMessageIconExclamation | kMessageCancel | kMessageNo | kMessageYes};

// The level digit and its ":" at the start of a text, when present.
bool hasLevel(const std::string& text) {
    // Just one digit counts: "3:info:Done" has a level, "12:Done" has none.
    return text.size() >= 2 && text[0] >= '0' && text[0] <= '9' && text[1] == ':';
}

}  // namespace

int32_t messageFunction(const std::string& message, const std::string& caption, int32_t style) {
    // Messages name files and quote their text: the console and the boxes show control
    // characters written out.
    if (programClosing()) {
        // Nobody would answer: the window is going, and a box shown now would stand alone.
        logPrintf("WARN  message box not shown, the program is closing: (%s) %s\n", caption.c_str(), message.c_str());
        return cautiousMessageAnswer(style);
    }
    MessageFunction function = installed.load(std::memory_order_acquire);
    if (!hasControlCharacters(message) && !hasControlCharacters(caption)) return function(message, caption, style);
    return function(escapeControlCharacters(message), escapeControlCharacters(caption), style);
}

MessageFunction setMessageFunction(MessageFunction function) {
    return installed.exchange(function ? function : &defaultMessageFunction, std::memory_order_acq_rel);
}

int32_t defaultMessageFunction(const std::string& message, const std::string& caption, int32_t style) {
    logPrintf("WARN  message box (%s) %s\n", caption.c_str(), message.c_str());
    return cautiousMessageAnswer(style);
}

int32_t cautiousMessageAnswer(int32_t style) {
    // The order of the tests makes the choice: a question offers Cancel, No and Yes and gets
    // Cancel. A style with neither Cancel nor No gets OK, even without the OK bit.
    if (style & kMessageCancel) return kMessageCancel;
    if (style & kMessageNo) return kMessageNo;
    return kMessageOk;
}

// Answers OK whatever the style, so askQuestion returns false for a text printed here.
int32_t consoleMessageFunction(const std::string& message, const std::string& caption, int32_t) {
    const std::string line = " (" + caption + ") " + message + "\n";
    // The line goes out in one call, so that lines of several threads do not mix, and is flushed
    // to appear at once in a pipe too.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
    return kMessageOk;
}

void useConsoleMessages() {
    // Stays set even if another message function is installed later.
    consoleMode = true;
    setMessageFunction(&consoleMessageFunction);
}

bool isConsoleMessageMode() { return consoleMode; }

int32_t messageBoxFromText(const std::string& text) {
    if (text.empty()) return kMessageYes;
    std::string rest = text;
    if (hasLevel(rest)) {
        // With a popup level of 5, "3:info:Done" is answered Yes unseen; with a level of 3 it is
        // shown.
        if (rest[0] - '0' < uiTextSettings().popupLevel()) return kMessageYes;
        rest.erase(0, 2);
    }
    const MessageKind* kind = &kUnprefixed;
    for (const MessageKind& candidate : kKinds) {
        if (auto after = startsWithNoCase(rest, candidate.prefix)) {
            kind = &candidate;
            rest = *after;
            break;
        }
    }
    return messageFunction(TranslateString(rest), TranslateString(kind->caption), kind->style);
}

// Texts that are answered unseen, empty ones included, count as agreed.
bool askQuestion(const std::string& text) { return messageBoxFromText(text) == kMessageYes; }

bool isMessageBoxText(const std::string& text) {
    if (text.empty()) return true;
    const std::string rest = hasLevel(text) ? text.substr(2) : text;
    for (const MessageKind& kind : kKinds) {
        if (startsWithNoCase(rest, kind.prefix)) return true;
    }
    // Texts without a prefix end here, although messageBoxFromText would show them as a warning.
    return false;
}

// The message is not searched for a level or prefix, so a text beginning with "info:" is still an
// error box.
int32_t externErrorBox(const std::string& message, const std::string& caption) {
    return messageFunction(TranslateString(message), TranslateString(caption), kMessageErrorStyle);
}
