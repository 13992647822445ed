#include "dialogs/RegisterLines.h"

#include "core/LogFile.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/DriveValueFile.h"
#include "drive/MorvexSettingsRegList.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"
#include "settings/LabelUnitLayout.h"
#include "settings/MorvexSettings.h"
#include "settings/RegisterTextLookup.h"

#include <algorithm>
#include <map>

namespace {

// A regid carries its index in 7 bits.
constexpr int32_t kIndexLimit = 128;

void replaceAll(std::string& text, char from, const char* to) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == from) {
            out += to;
        } else {
            out += c;
        }
    }
    text.swap(out);
}

// Length of the UTF-8 sequence that starts with `lead`, 0 for a byte that cannot start one.
size_t utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xe0) == 0xc0) return lead >= 0xc2 ? 2 : 0;
    if ((lead & 0xf0) == 0xe0) return 3;
    if ((lead & 0xf8) == 0xf0) return lead <= 0xf4 ? 4 : 0;
    return 0;
}

// Byte offsets where each character starts; empty when the text is not valid UTF-8 (then
// it is Windows-1252, one byte a character, as the toolkit boundary reads it).
bool utf8CharacterStarts(const std::string& text, std::vector<size_t>& starts) {
    for (size_t i = 0; i < text.size();) {
        size_t length = utf8SequenceLength(static_cast<unsigned char>(text[i]));
        if (length == 0 || i + length > text.size()) return false;
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xc0) != 0x80) return false;
        }
        starts.push_back(i);
        i += length;
    }
    return true;
}

const std::vector<MorvexSettingsReg>* listedDefinitions(bool& filter) {
    MorvexSettingsRegList* list = RegistersInfo::definitionList();
    if (list == nullptr) return nullptr;
    // The drive's own table, when read, replaces the "regid=" lines unfiltered.
    filter = list->driveTable().empty();
    return filter ? &list->definitions() : &list->driveTable();
}

}  // namespace

std::string registerLinePrefix(const Regid& regid) {
    if (regid.isIndexed() && regid.index() != 0) return stringPrintf("[%3d]", int(regid.index()));
    if (uint32_t(regid.id()) < 0x100U) return stringPrintf("0x%02x ", uint32_t(regid.id()));
    return stringPrintf("0x%03x", uint32_t(regid.id()));
}

std::string escapeControlChars(const std::string& text) {
    std::string out = text;
    replaceAll(out, '\n', "[LF]");
    replaceAll(out, '\r', "[CR]");
    replaceAll(out, '\t', "[TAB]");
    return out;
}

std::string registerCommentText(const Regid& regid) {
    // As the register's tool tip reads it: a configuration without a catalogue comments its
    // registers in its "translation=" lines.
    return keyTranslation(stringPrintf("RegComment_0x%02x", uint32_t(regid.idWithoutHalf())));
}

std::string registerDisplayText(const Regid& regid) {
    bool found = false;
    std::string text = lookupRegisterText("Text reg ", regid, "", true, &found);
    return found ? text : std::string();
}

std::string registerNameText(const Regid& regid) {
    return catalogueTranslation(stringPrintf("RegName_0x%02x", uint32_t(regid.idWithoutHalf())));
}

RegisterValueTexts registerValueTexts(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw) {
    RegisterValueTexts texts;
    texts.hex = stringPrintf(info.is32Bit(regid) ? "0x%08x" : "0x%04x", raw);
    texts.decimal = info.isUnsigned(regid) ? stringPrintf("%u", raw) : stringPrintf("%d", int(value));
    return texts;
}

std::string registerLineText(const RegisterLine& line, const RegisterValueTexts& values) {
    return escapeControlChars(registerLinePrefix(line.regid) +
                              stringPrintf("(%s): %-10s %-11s %-20s : %s", line.accessType.c_str(),
                                           values.hex.c_str(), values.decimal.c_str(),
                                           line.displayText.c_str(), line.comment.c_str()));
}

int32_t listedArrayElements(const MorvexSettingsReg& definition) {
    const int32_t base = definition.regid.isIndexed() ? definition.regid.index() : 0;
    const int32_t bound = std::clamp(std::min(definition.array, kIndexLimit - base), 0, kIndexLimit);
    const int32_t wanted = std::max(definition.show, 0);
    if (wanted > bound) {
        logPrintf("WARN  register list: %s show=%d array=%d lists only %d elements\n",
                  definition.regid.toString().c_str(), int(definition.show), int(definition.array), int(bound));
        return bound;
    }
    return wanted;
}

std::vector<Regid> allRegistersRegids(int32_t firmware) {
    std::vector<Regid> regids;
    regids.reserve(256);
    for (int32_t id = 0; id < 0x100; ++id) regids.emplace_back(id);
    bool filter = true;
    const std::vector<MorvexSettingsReg>* definitions = listedDefinitions(filter);
    if (definitions == nullptr) return regids;
    for (const MorvexSettingsReg& definition : *definitions) {
        if (filter && !definition.matchesFirmware(firmware)) continue;
        Regid regid = definition.regid;
        regid.setExpansion(nullptr);  // listed with the index the definition names
        if (definition.array > 0) {
            const int32_t count = listedArrayElements(definition);
            const int32_t base = regid.isIndexed() ? regid.index() : 0;
            regid.setIndexed(true);
            for (int32_t j = 0; j < count; ++j) {
                regid.setIndex(base + j);
                regids.push_back(regid);
            }
        } else if (regid.idWithoutHalf() >= 0x100 || regid.isIndexed()) {
            regids.push_back(regid);
        }
    }
    return regids;
}

std::vector<Regid> listFileRegids(const std::string& fileName, std::string* problem) {
    std::vector<Regid> regids;
    if (readRegisterListFile(fileName, regids, problem) != 0) regids.clear();
    return regids;
}

std::vector<RegisterLine> buildRegisterLines(const RegistersInfo& info, const std::vector<Regid>& regids) {
    std::vector<RegisterLine> lines;
    lines.reserve(regids.size());
    for (const Regid& regid : regids) {
        const int32_t type = info.registerType(regid);
        if (type == kRegisterTypeWriteOnly) continue;
        RegisterLine line;
        line.regid = regid;
        line.accessType = registerTypeName(type);
        line.displayText = registerDisplayText(regid);
        // A register without a text of its own (one whose pages caption its bits instead)
        // is listed with the name its definition gives it.
        if (line.displayText.empty())
            if (const MorvexSettingsReg* definition = info.findDefinition(regid)) line.displayText = definition->name;
        line.comment = registerCommentText(regid);
        lines.push_back(std::move(line));
    }
    return lines;
}

std::vector<Regid> registerListRegids(const RegistersInfo& info, bool allRegisters, std::string* problem) {
    return allRegisters ? allRegistersRegids(info.firmwareVersion())
                        : listFileRegids(getMorvexSettings().regListFile, problem);
}

std::string fitToCharacters(const std::string& text, size_t count) {
    std::vector<size_t> starts;
    std::string out;
    size_t characters = 0;
    if (utf8CharacterStarts(text, starts)) {
        characters = std::min(count, starts.size());
        out = characters < starts.size() ? text.substr(0, starts[characters]) : text;
    } else {
        characters = std::min(count, text.size());
        out = text.substr(0, characters);
    }
    out.append(count - characters, ' ');
    return out;
}

std::vector<std::string> registerPrintoutLines(ZolmarPort& port, const std::vector<Regid>& regids,
                                               const std::function<bool(size_t done, size_t total)>& progress,
                                               std::string* endedWhy) {
    // Write-only registers get no line and are not asked; the progress counts them all the same.
    std::vector<Regid> listed;
    std::vector<size_t> positions;  // of each listed register in `regids`
    for (size_t i = 0; i < regids.size(); ++i) {
        if (port.registerType(regids[i]) == kRegisterTypeWriteOnly) continue;
        listed.push_back(regids[i]);
        positions.push_back(i);
    }
    size_t told = 0;   // registers of `regids` the progress heard of
    size_t ended = 0;  // listed registers whose reads ended
    bool goOn = true;
    auto tell = [&](size_t upTo) {
        while (goOn && told < upTo) {
            ++told;
            if (progress) goOn = progress(told, regids.size());
        }
        return goOn;
    };
    // Read as the saves read: a value is printed once the line proved its reading, and a
    // drive that stopped answering or a line that floods ends the reads rather than costing a
    // read time-out for each register left.
    std::map<Regid, uint32_t, RegidCodeOrder> values;
    std::vector<Regid> missing;
    std::string why;
    ZolmarLoadSave::readRegisters(
        port, listed, [&](const Regid& regid, uint32_t raw) { values.emplace(regid, raw); }, missing,
        [&](size_t done, size_t) {
            ended = std::max(ended, done);
            return tell(done < positions.size() ? positions[done] : regids.size());
        },
        nullptr, &why);
    if (listed.empty()) tell(regids.size());
    if (endedWhy) *endedWhy = why;

    std::vector<std::string> lines;
    lines.reserve(listed.size());
    for (size_t j = 0; j < listed.size(); ++j) {
        // A stop ends the printout after the register it was told of.
        if (!goOn && positions[j] >= told) break;
        const Regid& regid = listed[j];
        std::string text = registerLinePrefix(regid) + stringPrintf("(%s): ", registerTypeName(port.registerType(regid)).c_str());
        const auto value = values.find(regid);
        // A register the port does not ask (register 0, one the firmware lacks) reads as 0
        // without a request: that is no value of the drive.
        if (value != values.end() && !port.isSkipped(regid)) {
            const uint32_t raw = value->second;
            const bool whole32 = port.is32Bit(regid) && !regid.isLowHalf() && !regid.isHighHalf();
            const RegisterValueTexts texts =
                registerValueTexts(port, regid, whole32 ? int32_t(raw) : int32_t(int16_t(raw & 0xffff)), raw);
            text += stringPrintf("%-10s %-11s %-20s (%s) %s", texts.hex.c_str(), texts.decimal.c_str(),
                                 registerDisplayText(regid).c_str(), fitToCharacters(registerNameText(regid), 13).c_str(),
                                 registerCommentText(regid).c_str());
        } else if (value != values.end() || j < ended || !why.empty()) {
            // Asked and not answered, never asked, or left unasked by the silence or the flood.
            text += "unable to read";
        } else {
            // The port had closed (a silent drive's connection given up) before its turn.
            text += "offline";
        }
        lines.push_back(std::move(text));
    }
    return lines;
}
