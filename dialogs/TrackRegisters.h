#pragma once
// The track window's logic: six registers chosen in drop-down lists, read in list order on
// each refresh and shown as " value (0xhex)". The user-interface thread copies each list's
// selection into a TrackSelections whenever it changes, so that the refresh worker never
// touches a window; the values go back through a post function. The "TrackList"
// preference keeps the six choices between runs.

#include "drive/Regid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class RegistersInfo;
class ZolmarPort;

inline constexpr size_t kTrackCount = 6;

// The six selections as register codes; written by the user-interface thread, read by any.
class TrackSelections {
public:
    TrackSelections();
    // None: the list has no selection.
    void set(size_t index, std::optional<uint32_t> code);
    std::optional<Regid> get(size_t index) const;

private:
    static constexpr int64_t kNone = -1;
    std::array<std::atomic<int64_t>, kTrackCount> codes_;
};

// The preference text: the six identifiers (Regid::toString) joined by ";"; a list without
// a selection or on "--Off--" gives register 0.
std::string trackListText(const TrackSelections& selections);
// The code each list selects for a preference text; 0 ("--Off--") for missing parts.
std::array<uint32_t, kTrackCount> trackListCodes(const std::string& text);

// " %u (0x%x)" / " %d (0x%x)"; a 16-bit register shows its low 16 bits in hexadecimal.
std::string trackValueText(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw);
inline constexpr const char* kTrackOffText = " -";

// Any thread. Reads list `index`'s register and posts its text; "--Off--" posts " -"; no
// selection posts nothing. False only when the read failed (nothing is posted then).
using TrackPost = std::function<void(size_t index, const std::string& text)>;
bool readTrackedValue(ZolmarPort& port, const TrackSelections& selections, size_t index, const TrackPost& post);
// The same for the register `regid` chosen in line `index` (none: nothing), with values only, for
// a read handed to the drive worker.
bool readTrackedValue(ZolmarPort& port, const std::optional<Regid>& regid, size_t index, const TrackPost& post);
// All six in list order; false at the first failed read.
bool updateTrackedValues(ZolmarPort& port, const TrackSelections& selections, const TrackPost& post);

// Which font a value label takes: texts up to 20 characters the large one.
enum class TrackFont { None, Large, Small };
TrackFont trackFontFor(const std::string& text);
// A value font's height at a scale: base x factor (truncated), one less with `reduce` when
// that differs from the base.
int32_t scaledTrackFontHeight(int32_t baseHeight, double factorY, bool reduce);

// Where the "TrackList" preference is kept: the shell installs its preferences file; without
// one the text lives in memory for the run.
class TrackListStore {
public:
    virtual ~TrackListStore() = default;
    virtual std::string read() = 0;
    virtual void write(const std::string& text) = 0;
};
void setTrackListStore(TrackListStore* store);
std::string readTrackListPreference();
void writeTrackListPreference(const std::string& text);
