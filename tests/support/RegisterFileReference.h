#pragma once
// A small decoder of binary register data files written from the file layout alone, kept
// apart from the product's reader so that the two can be compared: the mutation test and the
// register-file fuzz target check that the product reads every file exactly as this decoder
// does, or refuses it where this decoder does.
//
// The layout: a 48-byte header (a 32-character maker line, "Drive data V1.0" or "Drive data
// V1.1", a zero byte; the identifier is the text up to the first zero and is 47 characters
// long), then one record after the other up to the very end of the file, at least one:
// 16-bit register code, 16-bit value length (2 or 4), the value, all big-endian, and in
// version 1.1 an access-type byte (0 to 5 or 7). A code with bit 15 set names an array
// element; any other code is a plain id from 1 to 0x3ff, or an id from 1 to 0xff with the
// low-half (0x1000) or the high-half (0x2000) flag; a code with both flags names no one half
// and refuses the file. A half carries 16 bits whatever its
// length: a 4-byte value of a half above 0xffff refuses the file, and a half's value of
// either length counts as a 2-byte value. The first value of a code wins, among the 2-byte
// values and among the 4-byte values alike; so does its first type byte.

#include "drive/RegisterMaps.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <type_traits>

struct ReferenceRegisters {
    enum class Outcome { Refused, Read, TextForm };
    Outcome outcome = Outcome::Refused;
    double version = 0;
    std::map<uint16_t, uint16_t> values16;  // by register code
    std::map<uint16_t, uint32_t> values32;
    std::map<uint16_t, uint8_t> types;
};

inline bool referenceCodeNamesARegister(uint32_t code) {
    if (code & 0x8000) return true;
    const uint32_t halves = code & 0x3000;
    const uint32_t id = code & ~uint32_t(0x3000);
    if (id == 0 || halves == 0x3000) return false;
    return halves == 0 ? id <= 0x3ff : id <= 0xff;
}

inline ReferenceRegisters referenceDecode(const std::string& bytes) {
    ReferenceRegisters result;
    // A first line holding "identifier=" (before any zero byte) makes a text file.
    const std::string firstLine = bytes.substr(0, bytes.find('\n'));
    const std::string beforeZero = firstLine.substr(0, firstLine.find('\0'));
    if (beforeZero.find("identifier=") != std::string::npos) {
        result.outcome = ReferenceRegisters::Outcome::TextForm;
        return result;
    }
    auto refused = [] { return ReferenceRegisters{}; };
    constexpr size_t kHeader = 48;
    if (bytes.size() <= kHeader) return refused();  // no header, or no record after it
    if (bytes[47] != '\0' || std::memchr(bytes.data(), 0, 47) != nullptr) return refused();
    const std::string versionText = bytes.substr(32, 15);
    bool withType = false;
    if (versionText == "Drive data V1.0") {
        result.version = 1.0;
    } else if (versionText == "Drive data V1.1") {
        result.version = 1.1;
        withType = true;
    } else {
        return refused();
    }
    auto byteAt = [&](size_t at) { return uint32_t(uint8_t(bytes[at])); };
    size_t at = kHeader;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4) return refused();
        const uint32_t code = byteAt(at) << 8 | byteAt(at + 1);
        const uint32_t length = byteAt(at + 2) << 8 | byteAt(at + 3);
        at += 4;
        if (length != 2 && length != 4) return refused();
        if (bytes.size() - at < length + (withType ? 1 : 0)) return refused();
        uint32_t value = 0;
        for (uint32_t i = 0; i < length; ++i) value = value << 8 | byteAt(at + i);
        at += length;
        if (!referenceCodeNamesARegister(code)) return refused();
        const uint16_t key = uint16_t(code);
        if (withType) {
            const uint32_t type = byteAt(at++);
            if (type > 7 || type == 6) return refused();
            result.types.emplace(key, uint8_t(type));
        }
        const bool half = (code & 0x8000) == 0 && (code & 0x3000) != 0;
        if (half && value > 0xffff) return refused();
        if (length == 2 || half) result.values16.emplace(key, uint16_t(value));
        else result.values32.emplace(key, value);
    }
    result.outcome = ReferenceRegisters::Outcome::Read;
    return result;
}

// ---- comparing the product's maps with the decoder's (the decoder above uses no product code) ----

// The maps the product read, keyed by register code as the decoder keys them.
inline bool sameAsReference(const RegisterMaps& maps, const ReferenceRegisters& reference) {
    auto byCode = [](const auto& map) {
        std::map<uint16_t, typename std::decay_t<decltype(map)>::mapped_type> out;
        for (const auto& [regid, value] : map) out.emplace(uint16_t(regid.code16()), value);
        return out;
    };
    return byCode(maps.values16) == reference.values16 && byCode(maps.values32) == reference.values32 &&
           byCode(maps.types) == reference.types && maps.values16.size() == reference.values16.size() &&
           maps.values32.size() == reference.values32.size() && maps.types.size() == reference.types.size();
}
