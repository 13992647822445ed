/*
 * Turns files into register maps or register lists, and sends such maps to the drive. Both value
 * formats end in the same RegisterMaps, so one write path serves them, and a file is parsed to its
 * end before the first register is written. Parsers work on bytes or text already in memory; the
 * file functions around them add the reading and the file name in the error text.
 */
#include "drive/DriveValueFile.h"

#include "core/FileUtil.h"
#include "core/LogFile.h"
#include "drive/MorvexSettingsReg.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/ZolmarPort.h"

namespace {

constexpr uint32_t kDriveValueVersion = 1;

// The caller makes sure that four bytes exist from `at` on. Each byte passes through uint8_t
// first, because a signed char such as 0x80 would otherwise spread its sign over the higher bytes.
uint32_t littleEndian32(const std::string& bytes, size_t at) {
    return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
           uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
}

}  // namespace

int readDriveValueFile(const std::string& fileName, RegisterMaps& maps, std::string* unreadable) {
    // Emptied before the read as well, so that a file that cannot be read leaves no values of an
    // earlier one behind.
    maps.values16.clear();
    maps.values32.clear();
    std::string bytes;
    // Its 1028 bytes are all that is read of it; a huge file is not read into memory first.
    if (readWholeFile(fileName, bytes, unreadable, ZolmarLoadSave::kLargestFileSize) != 0) return 1;
    return readDriveValueBytes(bytes, maps);
}

int readDriveValueBytes(const std::string& bytes, RegisterMaps& maps) {
    maps.values16.clear();
    maps.values32.clear();
    if (bytes.size() < 4) return 2;
    uint32_t version = littleEndian32(bytes, 0);
    if (version == 0) return 3;
    // A later layout cannot be read as this one: importing nothing must not look like success.
    if (version != kDriveValueVersion) return 5;
    // 4 + 4 * 256 = 1028 bytes are needed; what follows them is ignored.
    if (bytes.size() < 4 + 4 * size_t(kDriveValueCount)) return 4;
    const RegistersInfo definitions;  // firmware version 0
    for (int32_t id = 0; id < kDriveValueCount; ++id) {
        Regid regid(id);
        if (definitions.registerType(regid) != kRegisterTypeReadWrite) continue;
        // The position depends on the id alone, so skipped registers still take up their four
        // bytes: register 10 is at offset 44.
        uint32_t value = littleEndian32(bytes, 4 + 4 * size_t(id));
        if (definitions.is32Bit(regid)) {
            maps.values32.emplace(regid, value);
        } else {
            // 0x00012345 is kept as 0x2345.
            maps.values16.emplace(regid, uint16_t(value));
        }
    }
    return 0;
}

int readRegisterListFile(const std::string& fileName, std::vector<Regid>& regids, std::string* problem) {
    regids.clear();
    std::string text, reason;
    const int read = readWholeFile(fileName, text, &reason);
    // A missing file counts as an empty list; other read failures go on to the error return with
    // the reason already set.
    if (read == 1) return 0;
    dropByteOrderMark(text);
    if (read == 0 && readRegisterListText(text, regids, &reason) == 0) return 0;
    if (read == 0) logPrintf("ERROR %s, %s\n", fileName.c_str(), reason.c_str());
    if (problem) *problem = fileName + ", " + reason;
    return 1;
}

int readRegisterListText(const std::string& text, std::vector<Regid>& regids, std::string* problem) {
    regids.clear();
    int lineNumber = 0;
    for (const std::string& line : splitLines(text)) {
        // Comments and empty lines count too, so the number matches what an editor shows; starting
        // at 1 leaves 0 free for success.
        ++lineNumber;
        // Only a "#" in the first column makes a comment.
        if (line.empty() || line[0] == '#') continue;
        Regid regid;
        std::string why;
        if (!Regid::fromWholeText(line, regid, why)) {
            // Registers from the good lines before this one are dropped as well: a list is taken
            // whole or not at all.
            regids.clear();
            if (problem) *problem = "line " + std::to_string(lineNumber) + ": \"" + line + "\": " + why;
            return lineNumber;
        }
        regids.push_back(regid);
    }
    return 0;
}

int loadDriveDataFile(const std::string& fileName, RegisterMaps& maps, std::string* problem) {
    return ZolmarLoadSave::registersFromFileToMaps(fileName, maps, nullptr, problem);
}

int writeMapsToDrive(ZolmarPort& port, const RegisterMaps& maps, std::string* problem,
                     const ZolmarLoadSave::GoOn& goOn, ZolmarLoadSave::LoadReport* report) {
    // What the program's definitions call read-write is written, whatever type byte a file gave.
    RegisterMaps untyped = maps;
    // Done on a copy, so the caller's maps keep their types.
    untyped.types.clear();
    return ZolmarLoadSave::registersFromMapsToDrive(port, untyped, 0, problem, goOn, report);
}

int loadRegisterFileToDrive(ZolmarPort& port, const std::string& fileName, bool oldFormat, std::string* problem,
                            const ZolmarLoadSave::GoOn& goOn) {
    RegisterMaps maps;
    std::string unreadable;
    // The old format gives a code and perhaps a reason, made into text at the end; the other
    // reader fills `problem` itself.
    int read = oldFormat ? readDriveValueFile(fileName, maps, &unreadable) : loadDriveDataFile(fileName, maps, problem);
    if (read == 0) {
        ZolmarLoadSave::LoadReport reached;
        const int written = writeMapsToDrive(port, maps, problem, goOn, &reached);
        if (written == 0 || !problem) return written;
        if (written == ZolmarLoadSave::kValueRefused) *problem = fileName + ": " + *problem;
        else if (reached.reached > 0 || reached.failed) *problem = ZolmarLoadSave::partialLoadText(fileName, reached);
        return written;
    }
    // The system's reason goes before the general text of the code; code 4, for example, gives the
    // file name and "offset 4: fewer than 256 values".
    if (oldFormat && problem) *problem = fileName + ": " + (unreadable.empty() ? driveValueFileProblem(read) : unreadable);
    return 1;
}

// Code 0 and unknown codes give an empty text.
std::string driveValueFileProblem(int code) {
    switch (code) {
        case 1: return "cannot be read";
        case 2: return "offset 0: no version word";
        case 3: return "offset 0: version 0";
        case 4: return "offset 4: fewer than 256 values";
        case 5: return "offset 0: a version other than 1";
        default: return {};
    }
}
