#pragma once
// The register list that the all-registers window shows and the register printout prints:
// which registers are listed (every plain register 0x00..0xFF and the array, extended and
// indexed registers of the definitions, or the registers of the register list file), and
// how one register becomes one text line. No window here: the window and the printout only
// show these texts.

#include "drive/Regid.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class RegistersInfo;
class ZolmarPort;
struct MorvexSettingsReg;

// One listed register with the texts that do not change while the list lives.
struct RegisterLine {
    Regid regid;
    std::string accessType;   // "UK", "RO", "RW", ...
    std::string displayText;  // the register's description text, else its definition's name
    std::string comment;      // "RegComment_0x.." translated, else the key
};

// The register column: "[%3d]" for an indexed regid with an index, else "0x%02x " below
// 0x100 and "0x%03x" above (the id as stored, half flags included).
std::string registerLinePrefix(const Regid& regid);
// Line feeds, carriage returns and tabs made visible, so that a line stays one line.
std::string escapeControlChars(const std::string& text);
// "RegComment_0x%02x" of the id without half flags through the settings' translation table and
// the catalogue, else the key itself.
std::string registerCommentText(const Regid& regid);
// The catalogue's "RegName_0x%02x" of the id without half flags, else the key itself.
std::string registerNameText(const Regid& regid);
// The register's "Text reg 0x.." translation; empty without one.
std::string registerDisplayText(const Regid& regid);

// The value columns; "-" before a read and after a failed one.
struct RegisterValueTexts {
    std::string hex = "-";
    std::string decimal = "-";
};
RegisterValueTexts registerValueTexts(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw);

// The window's text of one line.
std::string registerLineText(const RegisterLine& line, const RegisterValueTexts& values);

// How many elements of an array definition are listed: its "show=" count, bounded by the
// array size and by the largest index a regid can carry (127); a cut count is logged.
int32_t listedArrayElements(const MorvexSettingsReg& definition);

// The registers of the "all registers" list for a firmware version, in display order.
std::vector<Regid> allRegistersRegids(int32_t firmware);
// The registers of the register list file in file order; none when it cannot be read or a
// line names no register (why in `problem`, which may be null).
std::vector<Regid> listFileRegids(const std::string& fileName, std::string* problem = nullptr);

// The lines for the registers (write-only registers get none).
std::vector<RegisterLine> buildRegisterLines(const RegistersInfo& info, const std::vector<Regid>& regids);
// The regids of either variant: all registers at the port's firmware, or the list file named
// by "regListFile=".
std::vector<Regid> registerListRegids(const RegistersInfo& info, bool allRegisters, std::string* problem = nullptr);

// The printout's lines, reading every register from the drive now as a save reads them (no
// error boxes): "offline" when the port was closed before the register's turn, "unable to
// read" for a failed read and for the registers left once the drive stopped answering or the
// line flooded, which `endedWhy` (may be null) names. `progress` hears after each register
// how many of the registers are done; false from it stops the reading there (the lines read
// so far are returned).
std::vector<std::string> registerPrintoutLines(ZolmarPort& port, const std::vector<Regid>& regids,
                                               const std::function<bool(size_t done, size_t total)>& progress = {},
                                               std::string* endedWhy = nullptr);
// The first `count` characters of a text (UTF-8 characters when the text is valid UTF-8,
// else bytes), padded with blanks to `count` characters.
std::string fitToCharacters(const std::string& text, size_t count);
