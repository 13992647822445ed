#pragma once
// Reading and writing the registers of a field through the port, without any window: a
// register with an optional bit selection, up to six registers through one format text,
// and a register holding characters. Reads give the text a field shows; writes take the
// text the user entered, write it, read it back, give the text the field shows now, and
// warn through the message function when the drive kept another value. All drive access
// goes through the port's locked operations; nothing here holds a lock of its own.

#include "widgets/BitSelection.h"
#include "widgets/FieldFormatText.h"
#include "widgets/RegisterValueFormat.h"

#include "drive/Regid.h"
#include "drive/RegisterWriteWatch.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class MorvexSettingsUnits;
class RegisterMinMax;
class ZolmarPort;

inline constexpr const char* kValueChangedText = "Value changed by the Drive (%s -> %s)!";
// An entry beyond the register's (or bits') range, cut by the program before the write.
inline constexpr const char* kValueLimitedText = "Value limited to the register's range (%s -> %s)!";
inline constexpr const char* kTooManyCharactersText = "Zuviele Zeichen (max %d)!";
inline constexpr const char* kCharacterNotAllowedText = "Zeichen nicht erlaubt: %s";
inline constexpr int32_t kWarningStyle = 0x104;

// Everything a field hands to its register I/O besides the port and the text.
struct FieldRegisters {
    RegidList regids;                           // the first one is the field's register
    RegisterValueFormat* format = nullptr;      // for one register; none: plain decimal
    const BitField* bits = nullptr;             // none: the whole register
    const MorvexSettingsUnits* units = nullptr;  // the field's units definition, or none
    const FieldFormatText* formatText = nullptr;  // for two or more registers
    const RegisterMinMax* limits = nullptr;     // entered values are checked against them
};

// `value` clamped into the range the register (or its bit selection) can hold: a whole
// 32-bit register without bit selection its signed or unsigned 32-bit range.
int64_t clampToFieldRange(int64_t value, const Regid& regid, const RegistersInfo& info, const BitField* bits);

// Whether a reading of `regid` (narrowed to `bits`) is unsigned: a bit selection says so
// itself, else the register's definition. The port widens a 16-bit word as signed, so the
// unsigned number of such a reading is its raw word.
bool readsUnsigned(const RegistersInfo& info, const Regid& regid, const BitField* bits);
// Reads `regid` and narrows it to `bits`. Id 0: true with the outputs unchanged.
// `missing` (when given) is set when the offline drive does not hold the register.
bool readRegisterBits(ZolmarPort& port, const Regid& regid, int32_t& value, uint32_t& raw, bool showErr,
                      const BitField* bits, bool* missing = nullptr);
// Reads `regid` as the number its signedness says: an unsigned 16-bit register's number is
// its raw word (40000, not -25536).
bool readRegisterNumber(ZolmarPort& port, const Regid& regid, int32_t& number, bool showErr);
// Any thread: writes `value` to `regid` (a box when it fails) and reads its number back as
// readRegisterNumber does; the number is none when the write or the read failed. For a window
// that shows the register its own way and hands this to the drive worker.
struct NumberWrite {
    bool written = false;
    std::optional<int32_t> readBack;
};
NumberWrite writeAndReadNumber(ZolmarPort& port, const Regid& regid, int32_t value);
// Reads `regid` narrowed to `bits` as the number readsUnsigned says. Id 0: true, `number`
// unchanged.
bool readRegisterBitsNumber(ZolmarPort& port, const Regid& regid, const BitField* bits, int32_t& number);
// The text of one register (the regid text when the offline drive lacks it). Id 0: true,
// `text` unchanged.
bool readRegisterText(ZolmarPort& port, const Regid& regid, const FieldRegisters& field, std::string& text);
// One register through readRegisterText; two or more (the first six) through the format
// text, a "u" conversion taking the unsigned value.
bool readRegistersText(ZolmarPort& port, const FieldRegisters& field, std::string& text);
// The register's bytes, lowest first up to a zero byte, as Windows-1252 characters.
bool readRegisterChars(ZolmarPort& port, const Regid& regid, std::string& text);

// The warning box "Value changed by the Drive (%s -> %s)!" followed by " id=" and the regid.
void warnValueChanged(const std::string& before, const std::string& after, const Regid& regid);
// The box of an entry that the register's range cut before it was written.
void warnValueLimited(const std::string& before, const std::string& after, const Regid& regid);
// Writes `value` into the selected bits only (the drive's other bits stay), or the whole
// register. False when the port is not open or the write failed.
bool writeRegisterBits(ZolmarPort& port, int32_t value, const Regid& regid, const BitField* bits);
// Parses `entered`, writes it, reads back into `shown`. False (nothing written when the
// entry was refused) after a message box.
bool writeRegisterText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                       const std::string& entered, std::string& shown);
// One register through writeRegisterText; several: the numbers of `entered` scanned with
// the format text go to their registers. An entry with fewer numbers than registers to
// write is refused and nothing is written.
bool writeRegistersText(ZolmarPort& port, const FieldRegisters& field, const std::string& prefix,
                        const std::string& entered, std::string& shown);
// At most 2 characters (16-bit register) or 4 (32-bit), padded with blanks, the first in the
// lowest byte. Characters without a Windows-1252 byte are refused.
bool writeRegisterChars(ZolmarPort& port, const Regid& regid, const std::string& entered, std::string& shown);

// A field's write in its three halves, so that a window asks the drive on a worker: what is
// written is decided first (parsing, range, the boxes that refuse an entry), then the drive's
// part runs with value types only (the field's window may go away meanwhile), then the text
// the field shows is made and a kept value other than the entry is warned about.

// One register as the drive answered, narrowed to the field's bit selection.
struct RegisterReading {
    int32_t value = 0;
    uint32_t raw = 0;
    bool missing = false;  // the offline drive does not hold the register
};

// What a field's write or read asks of the drive.
struct FieldDriveJob {
    enum class Kind { Number, Registers, Characters };
    Kind kind = Kind::Number;
    RegidList regids;              // a Registers field reads its first six
    std::optional<BitField> bits;  // a Number field's bit selection
    bool readsRegisters = true;    // false: a Registers field without a format text reads nothing
    std::vector<int32_t> writes;   // to regids in order, before the read; none: only read
    bool readsAfterFailure = false;  // a failed write still reads what the drive holds
};

struct FieldDriveResult {
    bool written = false;  // every write went out
    std::optional<std::vector<RegisterReading>> readings;  // none: not read, or reading failed
};

// An entry decided before the drive is asked.
struct FieldEntry {
    FieldDriveJob job;
    bool refused = false;  // a box said why; nothing is written
    std::string entered;
    std::string prefix;  // of the boxes: the field's tool tip
    // A Number field: the number as entered, cut to the register's range, and the word written.
    int64_t entry = 0;
    int64_t limited = 0;
    int32_t written = 0;
    bool hexEntry = false;
    bool cut = false;
    std::string padded;  // a Characters field: the characters written, with their blanks
};

// The drive's part of reading a field (its registers as readRegistersText or readRegisterChars
// read them).
FieldDriveJob fieldReadJob(const FieldRegisters& field, bool characters);
// Any thread: the writes, then the read when they went out (or `readsAfterFailure`, the port
// open). Boxes it asks are error boxes.
FieldDriveResult runFieldDriveJob(ZolmarPort& port, const FieldDriveJob& job);
// What a read of `regid` gives while its whole register holds `whole` (a write the drive
// took), without the drive: a half's 16 bits, the bit selection applied as a read applies
// it. None for a half of a 16-bit register, which only the drive answers.
std::optional<RegisterReading> readingOfTaken(const RegistersInfo& info, const Regid& regid, const TakenWrite& whole,
                                              const BitField* bits);
// The readings `job` would give, from the values of its whole registers (`valueOf` answers
// null for a register whose value is not known); none when one is not known.
std::optional<std::vector<RegisterReading>> jobReadingsOf(
    const RegistersInfo& info, const FieldDriveJob& job, const std::function<const TakenWrite*(const Regid&)>& valueOf);
// The text of a field's readings; no drive access.
std::string fieldReadingText(const RegistersInfo& info, const FieldRegisters& field, bool characters,
                             const std::vector<RegisterReading>& readings);
// Parses and checks `entered` (boxes for a refused entry); `port` only for register facts.
FieldEntry prepareFieldEntry(ZolmarPort& port, const FieldRegisters& field, bool characters,
                             const std::string& prefix, const std::string& entered);
// After the drive's part: `shown` is the read-back text (unchanged for regid 0) and the
// warning box tells of a kept value other than the entry. False when the entry was refused,
// a write or the read-back failed.
bool finishFieldEntry(ZolmarPort& port, const FieldRegisters& field, const FieldEntry& entry,
                      const FieldDriveResult& result, std::string& shown);

// UTF-8 text <-> Windows-1252 bytes. Encoding fails on the first character that has no
// byte (`bad` receives it).
bool utf8ToWindows1252(const std::string& text, std::string& bytes, std::string* bad = nullptr);
std::string windows1252ToUtf8(const std::string& bytes);
