#pragma once
// The logic of LEDs that show the bits of a register, without any window: which LED is lit
// for a register value, when a refresh may change a LED's picture (not the first one after a
// click), the register operation of a LED click, and the label of each bit's LED.

#include "widgets/FieldEditor.h"

#include "drive/Regid.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class ZolmarPort;

// What a click on a LED does to its register ("clickable" of a bitList element).
enum class LedClick { kNone = 0, kToggle = 1, kSet = 2, kReset = 3, kWriteAlone = 4 };
// "clickable" values outside 0..4 are inert (no write).
LedClick ledClickOf(int32_t clickable);

// The raw register value a click writes, given what the drive holds; none for kNone. kWriteAlone
// writes the bit's mask whatever the register held.
std::optional<uint32_t> ledClickValue(LedClick kind, int32_t bit, uint32_t held);

// The picture state of one LED: a click shows its result at once and the next refresh
// (which may have read before the write) is skipped once.
class LedState {
public:
    // The state to show now, or none when the picture stays.
    std::optional<bool> set(bool on, bool byClick);
    std::optional<bool> shown() const { return shown_; }

private:
    std::optional<bool> shown_;
    bool clicked_ = false;
};

// A group of LEDs for the bits first..last of one register.
class LedGroup {
public:
    LedGroup(const Regid& regid, int32_t firstBit, int32_t bitCount);

    const Regid& regid() const { return regid_; }
    // A regid indexed by a shared variable follows it (reads and clicks alike); true when the
    // index changed.
    bool refreshRegidIndex();
    int32_t firstBit() const { return firstBit_; }
    int32_t lastBit() const { return lastBit_; }
    size_t size() const { return leds_.size(); }
    LedState& led(size_t index) { return leds_[index]; }

    bool bound() const { return regid_.id() != 0; }
    // Reads the group's register `regid` (without message, any thread, without the group:
    // its owner reads outside its lock); none on a failed read or for id 0.
    static std::optional<uint32_t> read(ZolmarPort& port, const Regid& regid);
    // The register's value to show: a reading still current, or a write's value.
    void showValue(uint32_t raw) { value_ = raw; }
    uint32_t value() const { return value_; }
    // For every LED whose picture must change: its index and the state to show.
    std::vector<std::pair<size_t, bool>> update();

    // A click on the LED of `index`: the register operation of `kind` through the port. A read
    // or write that fails writes nothing more and leaves the LED showing the drive's last
    // known state, without a box (an offline port's box says that it is offline); a failed
    // read never counts as 0. The notice only follows a write that succeeded.
    struct ClickResult {
        bool wrote = false;
        std::optional<bool> show;                   // the LED's new picture, when it changes
        std::optional<RegisterWrittenNotice> notice;
    };
    ClickResult click(ZolmarPort& port, size_t index, LedClick kind, const void* writer);

    // The same click in three steps, for a window that hands the drive work to a worker. The
    // drive's part holds values only and may run on any thread: it reads the register (not
    // from a refresh cycle's cache) and writes the changed bit in one go, so a click queued
    // behind it works on what this one wrote; the written value, none when either failed.
    struct ClickWrite {
        Regid regid;
        int32_t bit = 0;
        LedClick kind = LedClick::kNone;
        std::optional<uint32_t> run(ZolmarPort& port) const;
    };
    // User-interface thread, before the drive: none when the click writes nothing (offline the
    // port's box says so).
    std::optional<ClickWrite> beginClick(ZolmarPort& port, size_t index, LedClick kind) const;
    // After the drive: the LED's new picture and the notice when the write went through.
    ClickResult finishClick(size_t index, const ClickWrite& write, std::optional<uint32_t> written,
                            const void* writer);

private:
    Regid regid_;
    int32_t firstBit_;
    int32_t lastBit_;
    uint32_t value_ = 0;
    std::vector<LedState> leds_;
};

// The label of the LED of `bit`: `labelFormat` with "%02d" appended, formatted with the bit.
// A format from settings or a catalogue that does not take exactly that one number is not
// used as a format: the text is shown as it stands followed by the two-digit bit number.
std::string ledLabel(const std::string& labelFormat, int32_t bit);
