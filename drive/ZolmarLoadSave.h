#pragma once
// Register data files ("qrf") and the moves of register sets between files, RegisterMaps
// and the drive. The application shell (register-file menus, e-mail of settings, the save
// after closing) and the batch mode ("-registersFileToMaps", "-registersMapsToPort",
// "-registersPortToMaps", "-registersMapsToFile") call these; results are codes, nothing is
// shown here.
//
// Binary form, numbers big-endian: a 48-byte identifier (a 32-character maker line, the
// version text "Drive data V1.0" or "Drive data V1.1" and a zero byte), then records of
// 16-bit register code, value length (2 or 4), the value and, in version 1.1, the access
// type byte. Text form: an "identifier=" line, then one "regid=... value=... size=..." line
// per register.

#include "drive/RegisterMaps.h"
#include "drive/Regid.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class RegistersInfo;
class ZolmarPort;

class ZolmarLoadSave {
public:
    static constexpr size_t kIdentifierSize = 48;
    static constexpr size_t kMakerLineSize = 32;
    static constexpr const char* kMakerLine = "Zolmar Antriebssteuerungen GmbH ";
    static constexpr const char* kVersion10Text = "Drive data V1.0";
    static constexpr const char* kVersion11Text = "Drive data V1.1";
    // File versions as the shell and the batch mode name them.
    static constexpr double kVersion10 = 1.0;
    static constexpr double kVersion11 = 1.1;
    // Record formats: 1 without, 2 with the access-type byte.
    static constexpr int32_t kFormatPlain = 1;
    static constexpr int32_t kFormatWithType = 2;

    // The maker line written into new files instead of the built-in one, cut or padded with
    // blanks to 32 characters (the translated "RegisterFileHeaderPrefix"). Set once at
    // start-up; an empty text restores the built-in line.
    static void setMakerLine(const std::string& text);

    // Version 1.1 gives format 2 and the V1.1 identifier, any other version format 1 and the
    // V1.0 identifier (47 characters without the zero byte).
    static bool getVersionInfo(double version, int32_t& format, std::string& identifier);

    // Distinct registers a file can name: the plain ids 1 to 0x3ff, the halves of the ids
    // 1 to 0xff (low, high and both flags) and 128 indexes of the ids 0x800 to 0x8ff.
    static constexpr size_t kRegisterCodes = 0x3ff + 3 * 0xff + 128 * 0x100;
    // No register file is larger: every register once, as a text line of at most 128
    // characters (the binary record takes at most 9 bytes). A larger file is refused before
    // it is read, so a huge or endless file cannot fill the memory.
    static constexpr uint64_t kLargestFileSize = kIdentifierSize + kRegisterCodes * 128;

    // The file is checked whole before the maps take anything: 0 success, 1 cannot be read
    // (missing, a folder, a device, larger than kLargestFileSize, a read error), 2 header
    // shorter than 48 bytes, 3 identifier not recognised, 4 record cut short, 5 a record that
    // does not check out (a value length other than 2 or 4, a code that names no register, a
    // type byte that is no access type, a text line that is no whole register line, no
    // register at all). On failure the maps are empty and `problem` (may be null) names the
    // file and the offset or line. The text form is tried first. `version` (may be null)
    // receives 1.0 or 1.1. A half register (a low or high half of a 32-bit one) carries 16
    // bits whatever its record's length: its value goes to `values16`, and a value wider
    // than 16 bits refuses the file. Whether a 4-byte value fits its register is the drive's
    // to say, at the transfer (valuesProblem).
    static int registersFromFileToMaps(const std::string& fileName, RegisterMaps& maps, double* version,
                                       std::string* problem = nullptr);
    // The same over the file's bytes; `problem` names the offset or line only.
    static int registersFromBytesToMaps(const std::string& bytes, RegisterMaps& maps, double* version,
                                        std::string* problem = nullptr);

    // Writes the plain registers 1 to 254 of the maps (a register in both maps once, as 16
    // bits), beside an existing file and renamed over it. The type byte of version 1.1 comes
    // from the maps' types, else from the definition at `info`'s firmware. A save code below
    // (kSaveComplete, kSavePartly or kSaveBeside for maps with unread registers,
    // kSaveNothingToWrite for empty maps, kSaveFileError), or 5 when no access type is known
    // for a register.
    static int registersFromMapsToFile(const std::string& fileName, const RegisterMaps& maps, double version,
                                       const RegistersInfo* info);
    // The file's bytes, or the code 5 in `result`.
    static std::string mapsToBytes(const RegisterMaps& maps, double version, const RegistersInfo* info,
                                   int& result);

    // The first value of the maps that the drive of `drive`'s definitions cannot take (a
    // 4-byte value too wide for a read-write register of 16 bits), naming register and
    // value; empty when every one fits. Asked before the first write of a transfer.
    static std::string valuesProblem(const RegistersInfo& drive, const RegisterMaps& maps);
    // How far a load got: the registers written at least once, of those it had to write.
    struct LoadReport {
        size_t reached = 0;
        size_t total = 0;
        std::optional<Regid> failed;  // the register whose write ended the load
    };
    // Asked before each register of a transfer; false stops it there (the program is closing).
    using GoOn = std::function<bool()>;
    // "42 of 230 registers of l1.qrf reached the drive before the load ended; ...; register
    // 0x30 was not written": what a load that ended early left in the drive and the register
    // it failed at (`fileName` may be empty).
    static std::string partialLoadText(const std::string& fileName, const LoadReport& report);

    // Writes the read-write registers of the maps to the drive, twice over, each write
    // holding the drive-access lock on its own. 0 success, 2 a 16-bit register failed, 3 a
    // 32-bit register failed, kValueRefused a value that does not fit its register
    // (valuesProblem, into `problem`): nothing written, kLoadStopped `goOn` said no. On a
    // failure or a stop after the first write, `problem` says how much reached the drive. On
    // success `problem` names the records left out, if any (a high half of a register the
    // drive keeps in 16 bits): a warning for the caller to show.
    // `progressWidth` characters of console progress (0: none).
    static constexpr int kValueRefused = 4;
    static constexpr int kLoadStopped = 5;
    static int registersFromMapsToDrive(ZolmarPort& port, const RegisterMaps& maps, int32_t progressWidth,
                                        std::string* problem = nullptr, const GoOn& goOn = {},
                                        LoadReport* report = nullptr);
    // Reads the listed registers into fresh maps: 0 when all were read, else the id (with
    // its half flags) of the first register whose read failed. A stop (`goOn`) leaves the
    // rest unread.
    static int32_t registersFromDriveToMaps(ZolmarPort& port, const std::vector<Regid>& regids, RegisterMaps& maps,
                                            int32_t progressWidth, const GoOn& goOn = {});

    // Whether registers of an access type belong in a saved set: RW and RE always, SP, UK and
    // RO when asked for, WO and FN never.
    static bool saveFilter(int32_t type, bool withRO, bool withSP, bool withUK);
    // The plain ids 0 to 254 whose access type passes the filter.
    static void selectRegisters(const RegistersInfo& info, std::vector<Regid>& regids, bool withRO, bool withSP,
                                bool withUK);
    // The plain ids 1 to 255 that pass the filter, then every array, extended or indexed
    // definition at the firmware that passes it (an array as one indexed regid per element).
    static void collectRegisterList(const RegistersInfo& info, std::vector<Regid>& regids, bool withRO, bool withSP,
                                    bool withUK);

    // Results of the saves straight from the drive. They are codes only, never a register
    // id: the registers that could not be read come back in `missing`.
    static constexpr int32_t kSaveComplete = 0;     // every register read and written
    // Registers missing and no file stood at the name: the name stays free, the registers
    // read are in the file incompleteFileName names.
    static constexpr int32_t kSavePartly = 1;
    static constexpr int32_t kSaveFileError = -1;   // the file could not be written; the old one stays
    static constexpr int32_t kSavePortClosed = -2;  // nothing read, nothing written
    static constexpr int32_t kSaveNothingRead = -3; // no register could be read: nothing written
    static constexpr int32_t kSaveNothingToWrite = -4;  // an empty set: nothing written
    static constexpr int32_t kSaveCancelled = -5;   // stopped by its caller: nothing written
    // Registers missing and a file stood at the name: it stays as it was, and the registers
    // read are in the file incompleteFileName names, as with kSavePartly.
    static constexpr int32_t kSaveBeside = 2;
    // Why a save gave `result` (one of the negative codes above), for its message; for
    // kSaveFileError the system's reason of the last save on this thread (with the name of
    // the file beside the asked one, when that was the one written). Empty for other codes.
    static std::string saveFailureText(int32_t result);
    static constexpr const char* kIncompleteMark = ".incomplete";
    // "name.qrf" -> "name.incomplete.qrf": where an incomplete save goes beside a file it
    // must not replace.
    static std::string incompleteFileName(const std::string& fileName);
    // "0x23, 0x24, 0x1a0[2]": every register by its text, in hex as every message names
    // registers (a decimal 10 would read as register 0x10).
    static std::string registerNames(const std::vector<Regid>& regids);
    // Called after each register: registers done, registers in all. False stops the save
    // (the program is closing): nothing is written and the old file stays as it was.
    using SaveProgress = std::function<bool(size_t done, size_t total)>;

    // Reads each register as the saves do: every reading proven before it is kept (a
    // doubted one asked again), a read that timed out asked once more (and again while the
    // drive keeps answering late), and the reads ended when the port closes, the line floods
    // or the drive stopped answering. `store` gets the proven readings (regid, raw value) in
    // order, `missing` the registers not read; `progress` as for a save (`cancelled`, may be
    // null, tells that it stopped the reads), and `endedWhy` (may be null) names the flood,
    // the silence or the late answers. Returns how many were stored.
    using StoreReading = std::function<void(const Regid& regid, uint32_t raw)>;
    static size_t readRegisters(ZolmarPort& port, const std::vector<Regid>& regids, const StoreReading& store,
                                std::vector<Regid>& missing, const SaveProgress& progress = {},
                                bool* cancelled = nullptr, std::string* endedWhy = nullptr);

    // Register data file straight from the drive ("txt" names in the text form). Reading stops
    // when the port closes meanwhile, the line floods or the drive stopped answering; the rest
    // counts as missing, and `endedWhy` (may be null) names the flood or the silence,
    // or the late answers that left registers out ("the drive answered late").
    static int32_t saveRegistersToFile(ZolmarPort& port, const std::string& fileName, const std::vector<Regid>& regids,
                                       double version, std::vector<Regid>* missing = nullptr,
                                       const SaveProgress& progress = {}, std::string* endedWhy = nullptr);
    static int32_t saveDriveRegistersToFile(ZolmarPort& port, const std::string& fileName, bool withRO, double version,
                                            bool withSP, bool withUK, std::vector<Regid>* missing = nullptr);
    static int32_t saveRegistersToTextFile(ZolmarPort& port, const std::string& fileName,
                                           const std::vector<Regid>& regids, std::vector<Regid>* missing = nullptr,
                                           const SaveProgress& progress = {}, std::string* endedWhy = nullptr);

    // One line of the text form.
    static std::string textLine(const RegistersInfo& info, const Regid& regid, uint32_t raw);

    // The console progress bar: `printed` counts the characters shown so far, `counter` the
    // steps done. Prints `ch` until width * counter / steps characters stand, and a newline
    // when the bar is full.
    struct Progress {
        int32_t printed = 0;
        int32_t counter = 0;
    };
    static void progressStep(Progress& progress, int32_t width, int32_t steps, char ch);
    // Where the progress goes: standard output unless the shell names another output.
    using OutputFunction = void (*)(const std::string& text);
    static void setProgressOutput(OutputFunction output);
};
