#pragma once
// The drive side of line scripts: the four register operations the interpreter calls for
// "read", "write", "speed" and "result", the block read that a write of register 23 starts
// (the drive's captured values fetched into a buffer that "result" hands out one by one),
// and the compile command of "qvs" sources. Every operation takes the port the interpreter
// was opened with and answers false without one.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

class ZolmarPort;
struct ZolmarScriptHooks;

// The values of the last block read. Each interpreter owns one, so two scripts running at
// once never hand out each other's values.
struct ScriptBlockBuffer {
    std::vector<int32_t> values;  // its size is the capacity
    size_t readIndex = 0;         // the next value to hand out
    size_t count = 0;             // valid values
};

// The capture register: a write asks the drive for its captured values.
constexpr int32_t kScriptBlockRegister = 23;
// Request values of the block read: the number of captured values, the most values one
// request fetches, and the flag that continues where the previous chunk ended.
constexpr uint16_t kScriptBlockCountRequest = 0x4001;
constexpr int32_t kScriptBlockChunk = 50;
constexpr uint16_t kScriptBlockContinue = 0x8000;

bool scriptHostIsOnline(ZolmarPort* port);
// A number with bit 31 set is a 32-bit regid code; the value is signed or unsigned as the
// register's definition says.
bool scriptHostReadRegister(ZolmarPort* port, int32_t registerNumber, int32_t& value);
// How a value bound for the drive stands in a line script: a number written in decimal or
// in hexadecimal (bits), or a value of the language, whose numbers are 32-bit words.
enum class ScriptValueForm { Decimal, Hexadecimal, Word };
// Why the drive cannot take `value` in register `registerNumber` as its definitions give the
// register's width and sign, naming register and value; empty when it fits. A word fits any
// 32-bit register and the numbers of a 16-bit register's range. The capture register takes
// requests, not values: nothing to check.
std::string scriptHostWriteProblem(ZolmarPort* port, int32_t registerNumber, int64_t value, ScriptValueForm form);
// Register 23 starts a block read into `buffer`; any other register is written.
bool scriptHostWriteRegister(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t registerNumber,
                             int32_t value);
// The next block value; 0 and false when the buffer is exhausted or there is no port.
bool scriptHostNextValue(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t& value);
// Empties the buffer and makes room for `n` values; false when it cannot.
bool scriptHostReserveValues(ScriptBlockBuffer& buffer, int32_t n);
// The block read itself: `request` 0x4000 or 0x4001 keeps only the number of values the
// drive holds, any other positive value fetches them all in chunks of 50, and 0 or less only
// empties the buffer. False when the drive did not answer (or there is no port).
bool scriptHostBlockRead(ZolmarPort* port, ScriptBlockBuffer& buffer, int32_t request);

// The words joined for a message, a word holding a blank wrapped in double quotes.
std::string joinCommandWords(const std::vector<std::string>& words);
// Runs the program `words[0]` with the other words as its arguments, without a shell, and
// waits for it. -1 when it cannot be started, else its exit status (128 + signal when a
// signal ended it).
int runCommandWords(const std::vector<std::string>& words);

// Opens a data file of a line script: a name without a folder part lies in the folder of the
// script file; any other name is opened as given. None without a name or a mode.
FILE* openScriptDataFile(const std::string& scriptFileName, const std::string& name, const std::string& mode);
// A register operand written as a quoted identifier ("0x21", "0x805[3]", "0x05 L"): its
// register number, half flags included; the cursor moves past the closing quote. False,
// the cursor unmoved, for a text that does not begin with a double quote; false with
// `refused` set (the cursor past the quote) for a quoted text that is not wholly a register.
bool readQuotedRegid(const char*& cursor, int32_t& value, std::string& refused);
// Installs the file opener and the quoted-register resolver above, for every host that runs
// line scripts (the script window and batch mode).
void installScriptHostHooks(ZolmarScriptHooks& hooks, const std::string& scriptFileName);
