/*
 * Does the work behind line scripts: register reads and writes on the port it is given, data
 * files, and external commands. A write to register 23 becomes a block read, which asks the drive
 * for a count, fetches the values in chunks and leaves them in the caller's buffer, to be handed
 * out one per call. The buffer's count is raised only once everything has arrived, so a read that
 * fails midway leaves nothing to hand out.
 */
#include "scripting/ZolmarScriptHost.h"

#include "core/FileUtil.h"
#include "drive/ZolmarPort.h"
#include "drive/Regid.h"
#include "platform/Path.h"
#include "platform/ProcessLauncher.h"
#include "scripting/ZolmarScript.h"

#include <cstring>

#include <algorithm>
#include <cerrno>

bool scriptHostIsOnline(ZolmarPort* port) { return port != nullptr && port->isOpen(); }

bool scriptHostReadRegister(ZolmarPort* port, int32_t registerNumber, int32_t& value) {
    if (port == nullptr) return false;
    int32_t read = 0;
    uint32_t raw = 0;
    const Regid regid(registerNumber);
    // `value` is assigned only after a successful read, so on failure the caller keeps the number
    // it had.
    if (!port->readRegisterLocked(regid, read, raw, false)) return false;
    value = port->readingNumber(regid, read, raw);
    return true;
}

std::string scriptHostWriteProblem(ZolmarPort* port, int32_t registerNumber, int64_t value, ScriptValueForm form) {
    if (port == nullptr || registerNumber == kScriptBlockRegister) return {};
    const Regid regid(registerNumber);
    switch (form) {
        case ScriptValueForm::Hexadecimal:
            return port->valueProblem(regid, value, RegistersInfo::ValueForm::Bits);
        case ScriptValueForm::Word:
            // A whole 32-bit register takes any word, so there is nothing to check. Half of a
            // register, or a narrower one, goes on to the number check.
            if (!regid.isLowHalf() && !regid.isHighHalf() && port->is32Bit(regid)) return {};
            [[fallthrough]];
        default:
            return port->valueProblem(regid, value, RegistersInfo::ValueForm::Number);
    }
}

bool scriptHostWriteRegister(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t registerNumber,
                             int32_t value) {
    if (port == nullptr) return false;
    // Here `value` is the request of the block read and is not written to the register.
    if (registerNumber == kScriptBlockRegister) return scriptHostBlockRead(port, buffer, value);
    return port->writeRegisterLocked(Regid(registerNumber), value, false);
}

bool scriptHostNextValue(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t& value) {
    // The limit is `count`, not the vector's size: the storage may be larger than the last read
    // and still hold older values.
    if (port == nullptr || buffer.readIndex >= buffer.count) {
        value = 0;
        return false;
    }
    value = buffer.values[buffer.readIndex++];
    return true;
}

bool scriptHostReserveValues(ScriptBlockBuffer& buffer, int32_t n) {
    buffer.readIndex = 0;
    buffer.count = 0;
    if (n < 0) return false;
    // The storage only grows: after 120 values, a request for 30 keeps all 120 elements. `count`
    // stays 0 until the caller has filled them.
    if (buffer.values.size() < size_t(n)) buffer.values.assign(size_t(n), 0);
    return true;
}

bool scriptHostBlockRead(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t request) {
    buffer.readIndex = 0;
    buffer.count = 0;
    if (port == nullptr) return false;
    if (request <= 0) return true;  // only empties the buffer: nothing to ask the drive
    const Regid capture(kScriptBlockRegister);
    int32_t reply = 0;
    if (port->writeNbitRead16(capture, kScriptBlockCountRequest, &reply, 1) != 1) return false;
    // The count comes as one 16-bit word; it is a number of values, never negative.
    const int32_t n = int32_t(uint16_t(reply));
    if (n == 0) return true;
    // The count itself becomes the single buffered value, so the next value handed out is the
    // number of values the drive holds.
    if (request == 0x4000 || request == 0x4001) {
        if (!scriptHostReserveValues(buffer, 1)) return false;
        buffer.values[0] = n;
        buffer.count = 1;
        return true;
    }
    if (!scriptHostReserveValues(buffer, n)) return false;
    for (int32_t done = 0; done < n;) {
        const int32_t chunk = std::min(n - done, kScriptBlockChunk);
        // The first chunk goes without the continue flag, which starts the transfer afresh. For n
        // = 120 the requests are 50, then 0x8032 (50 more), then 0x8014 (the last 20).
        const uint16_t chunkRequest = uint16_t(done == 0 ? chunk : chunk | kScriptBlockContinue);
        // A short answer counts as failure. `count` is still 0 here, so the chunks already stored
        // are not handed out.
        if (port->writeNbitRead16(capture, chunkRequest, buffer.values.data() + done, chunk) != chunk) return false;
        done += chunk;
    }
    buffer.count = size_t(n);
    return true;
}

std::string joinCommandWords(const std::vector<std::string>& words) {
    std::string text;
    for (const std::string& word : words) {
        if (!text.empty()) text += ' ';
        bool blank = word.find_first_of(" \t") != std::string::npos;
        text += blank ? "\"" + word + "\"" : word;
    }
    return text;
}

int runCommandWords(const std::vector<std::string>& words) {
    std::string error;
    return platform::runProcess(words, error);
}

FILE* openScriptDataFile(const std::string& scriptFileName, const std::string& name, const std::string& mode) {
    if (name.empty() || mode.empty()) return nullptr;
    std::string path = name;
    // With the script "logs/a.qvx", the name "out.bin" becomes "logs/out.bin". A colon also counts
    // as a folder part, so a name with a drive letter stays as given.
    if (name.find_first_of("/\\:") == std::string::npos) {
        const size_t slash = scriptFileName.find_last_of("/\\");
        if (slash != std::string::npos) path = scriptFileName.substr(0, slash + 1) + name;
    }
    const std::string resolved = platform::resolvePath(path);
    // A data file must be a regular file or a new one: a FIFO would stop the script for good.
    return openRegularFile(resolved, mode.c_str());
}

bool readQuotedRegid(const char*& cursor, int32_t& value, std::string& refused) {
    if (cursor == nullptr || *cursor != '"') return false;
    const char* text = cursor + 1;
    const char* close = std::strchr(text, '"');
    const std::string inside = close ? std::string(text, close) : std::string(text);
    // Empty quotes leave both the cursor and `refused` as they were, unlike a text that names no
    // register.
    if (inside.empty()) return false;
    // The cursor moves before the text is checked, so a refused text is consumed too. Without a
    // closing quote, everything up to the end of the string is taken.
    cursor = close ? close + 1 : text + inside.size();
    // The whole text is the register: "0x21x" names none (its start would reach 0x21), and
    // "0x05 L" is the low half of 0x05.
    if (const char* why = Regid::unreadPart(inside)) {
        refused = "\"" + inside + "\" is no register: " + why;
        return false;
    }
    value = Regid::fromText(inside).id();
    return true;
}

void installScriptHostHooks(ZolmarScriptHooks& hooks, const std::string& scriptFileName) {
    // The lambda keeps its own copy of the script name, as the hook may be called after the
    // caller's string is gone.
    hooks.fileOpener = [scriptFileName](const std::string& name, const std::string& mode) {
        return openScriptDataFile(scriptFileName, name, mode);
    };
    hooks.quotedValue = readQuotedRegid;
}
