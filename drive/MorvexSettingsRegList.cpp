#include "drive/MorvexSettingsRegList.h"

#include "core/LogFile.h"

#include <algorithm>
#include <utility>

namespace {

// Ids below 0x200 are answered from the slot table; larger ones (indexed ids, halves that
// keep their flag) are searched.
constexpr int32_t kSlotCount = 0x200;

// A plain regid below 0x100 looks up its whole register.
int32_t lookupId(const Regid& regid) {
    if (!regid.isIndexed() && regid.idWithoutHalf() < 0x100) return regid.idWithoutHalf();
    return regid.id();
}

int32_t findIndexOfId(int32_t id, const std::vector<MorvexSettingsReg>& sequence, int32_t version,
                      bool useFilter, int32_t start) {
    for (size_t i = std::max(start, 0); i < sequence.size(); ++i) {
        const MorvexSettingsReg& definition = sequence[i];
        if (definition.regid.id() == id && (!useFilter || definition.matchesFirmware(version)))
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool indexSpansIntersect(const Regid& a, const Regid& b) {
    return a.index() <= b.arrayLimit() && b.index() <= a.arrayLimit();
}

bool firmwareIntersects(const MorvexSettingsReg& a, const MorvexSettingsReg& b) {
    for (const FirmwareRange& range : a.firmware)
        for (const FirmwareRange& other : b.firmware)
            if (range.intersects(other)) return true;
    return false;
}

}  // namespace

MorvexSettingsRegList::MorvexSettingsRegList(bool cacheDisabled) : cacheDisabled_(cacheDisabled) {}

MorvexSettingsRegList::~MorvexSettingsRegList() = default;

int32_t MorvexSettingsRegList::addFromLine(const std::string& line, const UnitsNameMap& unitsNames) {
    return add(line, unitsNames);  // add() drops the caches before the list changes
}

int32_t MorvexSettingsRegList::add(const std::string& line, const UnitsNameMap& unitsNames) {
    MorvexSettingsReg definition;
    definition.interpret(line, unitsNames);
    std::vector<int32_t>& sameId = positionsById_[definition.regid.id()];
    for (int32_t earlier : sameId) {
        const MorvexSettingsReg& old = definitions_[size_t(earlier)];
        if (!firmwareIntersects(definition, old)) continue;
        if (!definition.regid.isIndexed() || !old.regid.isIndexed() || indexSpansIntersect(definition.regid, old.regid))
            logWrite("WARN  MorvexSettingsRegList::add(" + line + ") overlaps this: " + old.dumpText(), true);
    }
    // A cache built before this definition would not know it.
    invalidateCache();
    definitions_.push_back(std::move(definition));
    int32_t position = static_cast<int32_t>(definitions_.size()) - 1;
    sameId.push_back(position);
    std::string logLine = "INFO  MorvexSettingsRegList::add " + std::to_string(position) + ": ";
    logLine += definitions_.back().dumpText();
    logWrite(logLine, true);
    return position;
}

int32_t MorvexSettingsRegList::findIndex(const Regid& regid, const std::vector<MorvexSettingsReg>& sequence,
                                         int32_t version, bool useFilter, int32_t start) {
    return findIndexOfId(regid.id(), sequence, version, useFilter, start);
}

// A version of 0 or less (no drive has told its own yet) is not a cached version, but its
// lookups still go through a table: they would otherwise walk the whole list several times
// on every register read.
bool MorvexSettingsRegList::prepareCache(int32_t version) { return version > 0 && cacheFor(version) != nullptr; }

const MorvexSettingsRegList::FirmwareCache* MorvexSettingsRegList::cacheFor(int32_t version) {
    if (cacheDisabled_) return nullptr;
    const FirmwareCache* last = lastUsed_.load(std::memory_order_acquire);
    if (last && last->version == version) return last;

    std::lock_guard<std::mutex> guard(cacheLock_);
    for (const auto& cache : caches_)
        if (cache->version == version) {
            lastUsed_.store(cache.get(), std::memory_order_release);
            return cache.get();
        }

    auto cache = std::make_unique<FirmwareCache>();
    cache->version = version;
    // Without a version the drive table is filtered too, as a search from the start is.
    cache->useFilter = driveTable_.empty() || version <= 0;
    cache->source = driveTable_.empty() ? &definitions_ : &driveTable_;
    const std::vector<MorvexSettingsReg>& source = *cache->source;
    cache->slots.fill(-1);
    cache->firstHighPosition = static_cast<int32_t>(source.size());
    // One pass in list order gives each slot the first matching definition, as a search
    // from the start would.
    for (size_t i = 0; i < source.size(); ++i) {
        int32_t id = source[i].regid.id();
        if (id >= kSlotCount && cache->firstHighPosition == static_cast<int32_t>(source.size()))
            cache->firstHighPosition = static_cast<int32_t>(i);
        if (id >= 0 && id < kSlotCount && cache->slots[id] < 0 &&
            (!cache->useFilter || source[i].matchesFirmware(version)))
            cache->slots[id] = static_cast<int32_t>(i);
    }
    caches_.push_back(std::move(cache));
    lastUsed_.store(caches_.back().get(), std::memory_order_release);
    return caches_.back().get();
}

void MorvexSettingsRegList::invalidateCache() {
    std::lock_guard<std::mutex> guard(cacheLock_);
    lastUsed_.store(nullptr, std::memory_order_release);
    caches_.clear();
}

const MorvexSettingsReg* MorvexSettingsRegList::findDefinition(const Regid& regid, int32_t version) {
    int32_t id = cacheDisabled_ ? regid.id() : lookupId(regid);
    if (const FirmwareCache* cache = cacheFor(version)) {
        const std::vector<MorvexSettingsReg>& source = *cache->source;
        int32_t position = id >= 0 && id < kSlotCount
                               ? cache->slots[id]
                               : findIndexOfId(id, source, version, cache->useFilter, cache->firstHighPosition);
        return position < 0 ? nullptr : &source[position];
    }
    const std::vector<MorvexSettingsReg>& source = driveTable_.empty() ? definitions_ : driveTable_;
    int32_t position = findIndexOfId(id, source, version, true, 0);
    return position < 0 ? nullptr : &source[position];
}

int32_t MorvexSettingsRegList::addLog() const {
    logWrite("INFO  MorvexSettingsRegList", true);
    for (size_t i = 0; i < definitions_.size(); ++i) {
        std::string line = std::to_string(i) + ": ";
        line += definitions_[i].dumpText();
        logWrite(line, true);
    }
    return static_cast<int32_t>(definitions_.size());
}

void MorvexSettingsRegList::clearDriveTable() {
    invalidateCache();
    driveTable_.clear();
}

void MorvexSettingsRegList::appendToDriveTable(const MorvexSettingsReg& definition) {
    invalidateCache();
    driveTable_.push_back(definition);
}
