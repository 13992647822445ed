/*
 * Holds the chosen registers as atomic codes, converts them to and from the preference text, and
 * reads their values for display. A refresh runs through updateTrackedValues(), which loads one
 * selection at a time, reads its register through the port and hands the formatted text to the
 * post function. Each code is loaded on its own, so a selection changed during a pass can show up
 * in the later lines of that pass. The preference text goes to the installed store, or to one in
 * memory.
 */
#include "dialogs/TrackRegisters.h"

#include "core/TextFunctions.h"
#include "core/WidgetHelperText.h"
#include "drive/RegidTextList.h"
#include "drive/ZolmarPort.h"

#include <algorithm>
#include <mutex>

namespace {

// The mutex keeps a write on one thread from replacing the string while read() copies it on
// another.
class MemoryTrackListStore : public TrackListStore {
public:
    std::string read() override {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }
    void write(const std::string& text) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_ = text;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

MemoryTrackListStore memoryStore;
// Not owned: an installed store must outlive its use here, and installing null goes back to
// memoryStore.
std::atomic<TrackListStore*> installedStore{nullptr};

TrackListStore& trackListStore() {
    TrackListStore* store = installedStore.load();
    return store != nullptr ? *store : memoryStore;
}

}  // namespace

TrackSelections::TrackSelections() {
    for (auto& code : codes_) code.store(kNone);
}

void TrackSelections::set(size_t index, std::optional<uint32_t> code) {
    if (index >= kTrackCount) return;
    // The 64-bit slot keeps "no selection" apart from each 32-bit code: 0xffffffff is stored as
    // 4294967295, not as -1.
    codes_[index].store(code ? int64_t(*code) : kNone);
}

std::optional<Regid> TrackSelections::get(size_t index) const {
    if (index >= kTrackCount) return std::nullopt;
    const int64_t code = codes_[index].load();
    if (code == kNone) return std::nullopt;
    return Regid(int32_t(uint32_t(code)));
}

std::string trackListText(const TrackSelections& selections) {
    std::string text;
    for (size_t i = 0; i < kTrackCount; ++i) {
        if (i > 0) text += ';';
        text += selections.get(i).value_or(Regid(0)).toString();
    }
    return text;
}

std::array<uint32_t, kTrackCount> trackListCodes(const std::string& text) {
    std::array<uint32_t, kTrackCount> codes{};
    if (text.empty()) return codes;
    const std::vector<std::string> parts = splitString(text, ";");
    // Extra parts are ignored and missing ones stay 0: two parts fill codes 0 and 1 and leave the
    // other four at 0.
    for (size_t i = 0; i < kTrackCount && i < parts.size(); ++i) codes[i] = regidFromText(parts[i]).code32();
    return codes;
}

std::string trackValueText(const RegistersInfo& info, const Regid& regid, int32_t value, uint32_t raw) {
    const bool wide = info.is32Bit(regid);
    if (info.isUnsigned(regid)) return stringPrintf(" %u (0x%x)", raw, wide ? raw : raw & 0xffffU);
    const uint32_t bits = uint32_t(value);
    // The mask drops the sign extension of a 16-bit value: -2 has the bits 0xfffffffe and shows as
    // " -2 (0xfffe)".
    return stringPrintf(" %d (0x%x)", int(value), wide ? bits : bits & 0xffffU);
}

bool readTrackedValue(ZolmarPort& port, const TrackSelections& selections, size_t index, const TrackPost& post) {
    return readTrackedValue(port, selections.get(index), index, post);
}

bool readTrackedValue(ZolmarPort& port, const std::optional<Regid>& regid, size_t index, const TrackPost& post) {
    if (!regid) return true;
    if (regid->id() == 0) {
        post(index, kTrackOffText);
        return true;
    }
    int32_t value = 0;
    uint32_t raw = 0;
    if (!port.readRegisterLocked(*regid, value, raw, false)) return false;
    post(index, trackValueText(port, *regid, value, raw));
    return true;
}

bool updateTrackedValues(ZolmarPort& port, const TrackSelections& selections, const TrackPost& post) {
    for (size_t i = 0; i < kTrackCount; ++i) {
        if (!readTrackedValue(port, selections, i, post)) return false;
    }
    return true;
}

TrackFont trackFontFor(const std::string& text) { return text.size() <= 20 ? TrackFont::Large : TrackFont::Small; }

int32_t scaledTrackFontHeight(int32_t baseHeight, double factorY, bool reduce) {
    // With a base of 20 and a factor of 1.25 the height is 25, or 24 with reduce; at factor 1.0 it
    // stays 20 either way.
    int32_t height = int32_t(double(baseHeight) * factorY);
    if (reduce && height != baseHeight) --height;
    return height;
}

void setTrackListStore(TrackListStore* store) { installedStore.store(store); }
std::string readTrackListPreference() { return trackListStore().read(); }
void writeTrackListPreference(const std::string& text) { trackListStore().write(text); }
