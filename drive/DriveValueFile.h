#pragma once
// The old drive value file ("qvd"), the register list file and the operation that loads a
// value file of either kind and writes its read-write registers to the drive. The File
// menu's "Import old Drive File", the register windows and printouts and the batch mode
// use them. Results are codes; the caller reports them.
//
// Drive value file, little-endian: the version word (1), then 256 32-bit values of the
// registers 0 to 255. Register list file: one regid text a line; lines beginning with "#"
// are comments, empty lines are skipped.

#include "drive/RegisterMaps.h"
#include "drive/ZolmarLoadSave.h"
#include "drive/Regid.h"

#include <cstdint>
#include <string>
#include <vector>

class RegistersInfo;
class ZolmarPort;

inline constexpr int32_t kDriveValueCount = 256;

// 0 success, 1 cannot open, 2 no version word, 3 version 0, 4 fewer than 256 values, 5 a
// version this reader does not know. Only the registers that are read-write at firmware 0
// are kept (32-bit ones in values32, others' low 16 bits in values16).
// `unreadable` (may be null) receives why a file could not be read (code 1).
int readDriveValueFile(const std::string& fileName, RegisterMaps& maps, std::string* unreadable = nullptr);
int readDriveValueBytes(const std::string& bytes, RegisterMaps& maps);
// What a code of readDriveValueFile means, with where in the file.
std::string driveValueFileProblem(int code);

// Appends the regid of every line; 0, or 1 when the file exists but cannot be read or a line
// does not read whole as one register (then the list is empty, the reason in `problem`, which
// may be null, and in the log). A missing file gives an empty list and 0.
int readRegisterListFile(const std::string& fileName, std::vector<Regid>& regids, std::string* problem = nullptr);
// The lines of a list file's text: 0, or the number of the first line that is no register
// (the list empty, "line N: ..." in `problem`, which may be null).
int readRegisterListText(const std::string& text, std::vector<Regid>& regids, std::string* problem = nullptr);

// The codes of ZolmarLoadSave::registersFromFileToMaps; `problem` (may be null) says why a
// file was refused.
int loadDriveDataFile(const std::string& fileName, RegisterMaps& maps, std::string* problem = nullptr);

// Writes the registers that are read-write at the port's firmware, twice over, each write
// under the drive-access lock: as ZolmarLoadSave::registersFromMapsToDrive, whatever access
// type the file gave.
int writeMapsToDrive(ZolmarPort& port, const RegisterMaps& maps, std::string* problem = nullptr,
                     const ZolmarLoadSave::GoOn& goOn = {}, ZolmarLoadSave::LoadReport* report = nullptr);

// Reads a drive value file (oldFormat) or a register data file whole into fresh maps and
// only then writes them to the drive: 0, 1 the file could not be read (nothing written;
// `problem`, may be null, says why), else as writeMapsToDrive. A load that ended after its
// first write says in `problem` how much of the file reached the drive.
int loadRegisterFileToDrive(ZolmarPort& port, const std::string& fileName, bool oldFormat,
                            std::string* problem = nullptr, const ZolmarLoadSave::GoOn& goOn = {});
