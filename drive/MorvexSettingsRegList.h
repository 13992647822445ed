#pragma once
// The register definitions of one kind ("regid=", "sharedDropDown=", "extraOsciDropDown="
// or "extraTrackDropDown=" lines), selected by firmware version. The settings store owns
// four of these; RegistersInfo asks the "regid=" list on every register read and write,
// so plain registers are answered from a 512-slot table built once per firmware version.
//
// Threads: lookups may run on any number of threads at once. Adding definitions and
// changing the drive table must not overlap lookups: the settings store fills the lists
// at start-up, and whoever refills the drive table does so while no refresh runs.

#include "drive/MorvexSettingsReg.h"
#include "drive/Regid.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class MorvexSettingsRegList {
public:
    // `cacheDisabled` for the lists whose lookups keep a regid's half flags and always
    // search ("extraOsciDropDown=", "extraTrackDropDown=").
    explicit MorvexSettingsRegList(bool cacheDisabled = false);
    ~MorvexSettingsRegList();
    MorvexSettingsRegList(const MorvexSettingsRegList&) = delete;
    MorvexSettingsRegList& operator=(const MorvexSettingsRegList&) = delete;

    // Reads the line into a new definition and appends it, after invalidating the cache.
    int32_t addFromLine(const std::string& line, const UnitsNameMap& unitsNames);
    // Reads the line into a new definition, warns about overlaps with earlier definitions
    // of the same id, appends it and logs it; returns its position.
    int32_t add(const std::string& line, const UnitsNameMap& unitsNames);

    // Position of the first definition of the regid's id (half flags included) from
    // `start`; with `useFilter` only one whose firmware ranges contain `version`. -1: none.
    static int32_t findIndex(const Regid& regid, const std::vector<MorvexSettingsReg>& sequence,
                             int32_t version, bool useFilter, int32_t start);
    // Whether lookups at `version` are answered from the cache (building it if needed).
    bool prepareCache(int32_t version);
    // The definition of the register for the firmware version, or null. The pointer
    // stays valid until the list is changed.
    const MorvexSettingsReg* findDefinition(const Regid& regid, int32_t version);

    // Writes "INFO  MorvexSettingsRegList" and one line per definition; returns the count.
    int32_t addLog() const;

    const std::vector<MorvexSettingsReg>& definitions() const { return definitions_; }
    // Definitions read from the drive's own register table; when not empty they replace
    // the "regid=" definitions for cached lookups.
    const std::vector<MorvexSettingsReg>& driveTable() const { return driveTable_; }
    void clearDriveTable();
    void appendToDriveTable(const MorvexSettingsReg& definition);

    bool cacheDisabled() const { return cacheDisabled_; }

private:
    // The lookup table for one firmware version; never changed once published.
    struct FirmwareCache {
        int32_t version = -1;
        const std::vector<MorvexSettingsReg>* source = nullptr;
        bool useFilter = true;
        int32_t firstHighPosition = 0;  // first definition with an id of 0x200 or more
        std::array<int32_t, 512> slots{};
    };

    const FirmwareCache* cacheFor(int32_t version);
    void invalidateCache();

    std::vector<MorvexSettingsReg> definitions_;
    // Positions in `definitions_` of each id in list order, so that the overlap check of a
    // new definition looks only at its own id instead of the whole list.
    std::unordered_map<int32_t, std::vector<int32_t>> positionsById_;
    std::vector<MorvexSettingsReg> driveTable_;
    const bool cacheDisabled_;

    // Lookups read `lastUsed_` without a lock; a cache is built completely under
    // `cacheLock_` before it is published, and freed only when the list changes.
    std::atomic<const FirmwareCache*> lastUsed_{nullptr};
    std::mutex cacheLock_;
    std::vector<std::unique_ptr<FirmwareCache>> caches_;
};
