#include "dialogs/ManualRegisterAccess.h"

#include "core/MessageFunction.h"
#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

namespace {

void errorBox(const char* text) { messageFunction(TranslateString(text), TranslateString("Error"), kMessageErrorStyle); }

bool checkOpen(ZolmarPort& port) {
    if (port.isOpen()) return true;
    errorBox("Drive is offline!");
    return false;
}

// The whole text must name the register: "0x31x" is no register, not 0x31.
std::optional<Regid> registerOfText(const std::string& text) {
    Regid regid;
    std::string problem;
    if (!Regid::fromWholeText(text, regid, problem)) {
        errorBox("Wrong ID register!");
        return std::nullopt;
    }
    return regid;
}

// The value text as the register holds it: a decimal number of the register's range, or a
// "0x" bit pattern of its width (0xffff is -1 on a signed 16-bit register). Anything else
// gives an error box and none.
std::optional<int32_t> registerValueOfText(const RegistersInfo& info, const Regid& regid, const std::string& text) {
    int64_t value = 0;
    if (!parseWholeNumber(text, NumberForm::DecimalOrHexadecimal, INT32_MIN, UINT32_MAX, value)) {
        messageFunction(TranslateString("Wrong value!"), TranslateString("Error"), kMessageErrorStyle);
        return std::nullopt;
    }
    const bool pattern = text.size() > 1 && (text[1] == 'x' || text[1] == 'X');
    const RegisterRange held = registerRange(regid, info);
    const RegisterRange accepted = pattern ? RegisterRange{0, held.highest - held.lowest} : held;
    if (const std::string problem = registerRangeProblem(value, regid, accepted); !problem.empty()) {
        messageFunction(problem, TranslateString("Error"), kMessageErrorStyle);
        return std::nullopt;
    }
    if (value > held.highest) value -= accepted.highest + 1;  // the pattern's signed value
    return int32_t(uint32_t(uint64_t(value)));
}

}  // namespace

std::string manualReadText(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw) {
    const bool wide = info.is32Bit(regid);
    if (info.isUnsigned(regid)) return stringPrintf(wide ? "%u\n(0x%08x)" : "%u\n(0x%04x)", raw, raw);
    // The signed value for both: a negative 16-bit value shows eight hexadecimal digits.
    return stringPrintf(wide ? "%d\n(0x%08x)" : "%d\n(0x%04x)", int(value), uint32_t(value));
}

std::optional<std::string> manualRead(ZolmarPort& port, const std::string& idText) {
    if (!checkOpen(port)) return std::nullopt;
    std::optional<Regid> regid = registerOfText(idText);
    if (!regid) return std::nullopt;
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(*regid, value, raw, true)) return std::nullopt;
    return manualReadText(port, *regid, value, raw);
}

std::optional<Regid> manualWrite(ZolmarPort& port, const std::string& idText, const std::string& valueText) {
    if (!checkOpen(port)) return std::nullopt;
    std::optional<Regid> regid = registerOfText(idText);
    if (!regid) return std::nullopt;
    std::optional<int32_t> value = registerValueOfText(port, *regid, valueText);
    if (!value) return std::nullopt;
    port.writeAndVerify(*regid, *value, false, true);
    return regid;
}
