/*
 * Turns values already read into the status bar's texts, decides whether a warnings and errors
 * state needs posting again, and parses the Test box's types. The connection text is built first,
 * because errorWordTexts puts it ahead of the error lines. LastPostedErrors then compares the word
 * and text with the previous pair under its mutex. The bit texts are shared by the process and
 * fixed after their first use.
 */
#include "pages/DriveStatusTexts.h"

#include "core/NumberText.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"

#include <vector>

std::string driveConnectionText(ErrorWordRead read, uint32_t readErrors, const std::string& portError,
                                const std::string& noReplyText, const std::string& noComText) {
    std::string text;
    if (read == ErrorWordRead::PortClosed) text = noComText + "\n";
    else if (read == ErrorWordRead::Failed) text = noReplyText + "\n";
    if (readErrors != 0) text += stringPrintf("Read errors %u\n", readErrors);
    if (!portError.empty()) text += portError + "\n";
    return text;
}

const StatusBitTexts& statusBitTexts() {
    static const StatusBitTexts texts = [] {
        StatusBitTexts made;
        for (int32_t bit = 0; bit < 16; ++bit) {
            // The key takes the bit as one upper-case hex digit, so bit 10 looks up WARNING_A.
            made.warnings[size_t(bit)] = TranslateString(stringPrintf("WARNING_%X", unsigned(bit)));
            made.errors[size_t(bit)] = TranslateString(stringPrintf("ERROR_%X", unsigned(bit)));
        }
        return made;
    }();
    return texts;
}

ErrorWordTexts errorWordTexts(uint32_t word, const std::string& connectionText, const StatusBitTexts& texts) {
    ErrorWordTexts result;
    result.errors = connectionText;
    for (int32_t bit = 0; bit < 16; ++bit) {
        // Warnings sit 16 bits above the errors: word 0x00010002 adds the texts WARNING_0 and
        // ERROR_1. The unsigned 1u keeps the shift to bit 31 well defined.
        if (word & (1u << (16 + bit))) result.warnings += texts.warnings[size_t(bit)] + "\n";
        if (word & (1u << bit)) result.errors += texts.errors[size_t(bit)] + "\n";
    }
    return result;
}

bool LastPostedErrors::takeIfChanged(uint32_t word, const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Comparing and storing happen under one lock, so two workers bringing the same new pair
    // cannot both get true.
    if (word == word_ && text == text_ && !forgotten_) return false;
    word_ = word;
    text_ = text;
    forgotten_ = false;
    return true;
}

void LastPostedErrors::forget() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A flag is used because clearing the pair would not do: word 0 with an empty text is a
    // possible state and would then compare as unchanged.
    forgotten_ = true;
}

FeedbackTestType FeedbackTestType::parse(const std::string& text) {
    FeedbackTestType type;
    const std::vector<std::string> fields = splitQuoted(text, ":");
    // Gives null past the last field, which leaves that member at its default.
    auto field = [&](size_t index) -> const std::string* { return index < fields.size() ? &fields[index] : nullptr; };
    if (const std::string* name = field(0)) type.name = *name;
    if (const std::string* reg = field(1); reg && !reg->empty()) type.regid = Regid::fromText(*reg);
    if (const std::string* minimum = field(2)) type.minimum = scanNumber(minimum->c_str());
    if (const std::string* maximum = field(3)) type.maximum = scanNumber(maximum->c_str());
    if (const std::string* parseError = field(4)) type.parseErrorText = *parseError;
    if (const std::string* rangeError = field(5)) type.rangeErrorText = *rangeError;
    if (const std::string* unit = field(6)) type.unitName = *unit;
    if (const std::string* system = field(7)) type.unitsSystem = scanNumber(system->c_str());
    return type;
}

std::string builtInTorqueTestText() {
    // Fields stand in the order parse reads them. With 0 to 32767 the maximum is not below the
    // minimum, so inRange really checks.
    return "Torque:" + Regid(0x90).toString() +
           ":0:32767:Wrong value for Test torque!:Torque must be between 0 and 32767!:torqueUnit:-1";
}

std::string builtInSpeedTestText() {
    return "Speed:" + Regid(0x31).toString() +
           ":0:32767:Wrong value for Test speed!:Speed must be between 0 and 32767!:speedUnit:-1";
}
