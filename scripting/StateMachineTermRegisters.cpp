/*
 * Loads, holds and edits one set of drive registers. startTransfer passes the drive work to the
 * shell, takeTransferResult brings the finished maps into the set, and onFrom then derives the
 * firmware version and the definition index from them. find relies on that index for the sign and
 * half-order facts and copies one register into row_. getNumber and setNumber work on row_ by
 * field name, and a write to "value" also goes through to the maps.
 */
#include "scripting/StateMachineTermRegisters.h"

#include "scripting/StateMachineShell.h"

#include "drive/MorvexSettingsRegList.h"

#include "core/TextFunctions.h"

// ---- definition index ----

void RegisterDefinitionIndex::reset() {
    list = nullptr;
    source = nullptr;
    firmware = -1;
    entries.fill(-1);
    count = 0;
}

// The index keeps a pointer into the list's own table and positions in it, so the list must
// outlive the index, and a changed table needs a new rebuild.
void RegisterDefinitionIndex::rebuild(MorvexSettingsRegList* definitions, int32_t firmwareVersion) {
    reset();
    if (!definitions) return;
    list = definitions;
    firmware = firmwareVersion;
    // The drive's own table wins when it has one; the "regid=" lines are filtered by firmware.
    const bool fromDrive = !definitions->driveTable().empty();
    source = fromDrive ? &definitions->driveTable() : &definitions->definitions();
    // count covers only the unbroken run of in-range ids at the start: ids 3, 7, 600, 8 give a
    // count of 2, although 8 still gets its slot.
    bool leading = true;
    for (size_t i = 0; i < source->size(); ++i) {
        const MorvexSettingsReg& definition = (*source)[i];
        const int32_t id = definition.regid.id();
        if (id < 0 || id >= kSlots) {
            leading = false;
            continue;
        }
        if (leading) ++count;
        // The test for a negative slot lets the first matching definition win; later duplicates of
        // an id change nothing.
        if (entries[id] < 0 && (fromDrive || definition.matchesFirmware(firmwareVersion)))
            entries[id] = static_cast<int32_t>(i);
    }
}

const MorvexSettingsReg* RegisterDefinitionIndex::definitionOf(int32_t id) const {
    if (!isValid()) return nullptr;
    if (id >= 0 && id < kSlots) return entries[id] < 0 ? nullptr : &(*source)[entries[id]];
    // Ids outside the slots are searched for on each call, with the same firmware rule as rebuild:
    // the filter applies to the "regid=" definitions, not to the drive's table.
    const bool filtered = source == &list->definitions();
    int32_t position = MorvexSettingsRegList::findIndex(Regid(id), *source, firmware, filtered, 0);
    return position < 0 ? nullptr : &(*source)[position];
}

// ---- register set ----

const std::array<const char*, StateMachineTermRegisters::kFieldCount> StateMachineTermRegisters::kFieldNames = {
    "id", "size", "value", "type", "isSigned", "isHighLow", "version"};

// The slots start zero-filled, and 0 is a valid position, so reset has to write -1 into them.
StateMachineTermRegisters::StateMachineTermRegisters(const std::string& name) : StateMachineTerm(name) {
    index_.reset();
}

int32_t StateMachineTermRegisters::fieldPosition(const std::string& name) {
    for (size_t i = 0; i < kFieldNames.size(); ++i)
        if (equalsNoCase(name, kFieldNames[i]))
            return static_cast<int32_t>(i);
    return -1;
}

void StateMachineTermRegisters::changeFirmware(int32_t version, const char* reason) {
    // The old version must be read before it is overwritten, because the change notice takes it as
    // its argument.
    const int32_t previous = info_.firmwareVersion();
    info_.setFirmwareVersion(version, reason);
    info_.firmwareVersionChanged(previous);
}

void StateMachineTermRegisters::startTransfer(const void* statement, bool toDrive,
                                              std::function<bool(RegisterMaps&)> work) {
    // Both callbacks hold the Transfer by shared pointer and never touch the term, so the term may
    // drop it or start another while the work still runs.
    auto transfer = std::make_shared<Transfer>();
    transfer->statement = statement;
    transfer->toDrive = toDrive;
    if (toDrive) transfer->maps = maps_;  // the worker writes a copy: the script may change the set meanwhile
    transfer_ = transfer;
    // The work leaves its outcome here without locking; the hand-back publishes it together with
    // done.
    auto result = std::make_shared<bool>(false);
    stateMachineShell().runDriveWork([transfer, result, work = std::move(work)] { *result = work(transfer->maps); },
                                     [transfer, result] {
                                         std::lock_guard<std::mutex> lock(transfer->mutex);
                                         transfer->ok = *result;
                                         transfer->done = true;
                                     });
}

std::optional<bool> StateMachineTermRegisters::takeTransferResult(const void* statement) {
    // Only the statement that started the transfer can take its result; another one gets none and
    // leaves it in place.
    if (!transfer_ || transfer_->statement != statement) return std::nullopt;
    bool ok = false;
    {
        // The lock ends with this block, before transfer_.reset() below, which may destroy the
        // Transfer and its mutex.
        std::lock_guard<std::mutex> lock(transfer_->mutex);
        if (!transfer_->done) return std::nullopt;
        ok = transfer_->ok;
    }
    // Once done has been seen, the work has finished with the maps, so they can be moved without
    // the lock. This also happens when ok is false; onFrom clears them after a failure.
    if (!transfer_->toDrive) maps_ = std::move(transfer_->maps);
    transfer_.reset();
    return ok;
}

bool StateMachineTermRegisters::isWaiting() {
    if (!transfer_) return false;
    std::lock_guard<std::mutex> lock(transfer_->mutex);
    return !transfer_->done;
}

bool StateMachineTermRegisters::onFrom(const std::string& statusText, bool ok) {
    status_ = ok ? statusText : "FAILED " + statusText;
    if (!ok) {
        maps_.clear();
        info_.setRawVersionValue(0);
        if (info_.firmwareVersion() != 0) changeFirmware(0, RegistersInfo::kSourceReset);
        index_.reset();
    } else {
        const Regid versionRegister(0x1b);
        // When register 0x1B is in neither map, raw stays 0 and the set counts as having no known
        // firmware.
        int32_t raw = 0;
        if (auto it = maps_.values16.find(versionRegister); it != maps_.values16.end())
            raw = it->second;
        else if (auto it32 = maps_.values32.find(versionRegister); it32 != maps_.values32.end())
            raw = static_cast<int32_t>(it32->second);
        info_.setRawVersionValue(raw);
        // The version is the low 12 bits, while info_ keeps the whole word: raw 0x5123 gives
        // version 0x123. An unchanged version sends no change notice.
        if ((raw & 0xfff) != info_.firmwareVersion()) changeFirmware(raw & 0xfff, "StateMachineTermRegisters::onFrom");
        // This must follow the version update, since the version selects the definitions.
        index_.rebuild(stateMachineExtern().registerList(), info_.firmwareVersion());
    }
    setBoundText(status_);
    return ok;
}

void StateMachineTermRegisters::setRow(int32_t id, int32_t size, uint32_t value, int32_t type, bool isSigned,
                                       bool isHighLow) {
    row_[kId] = id;
    row_[kSize] = size;
    row_[kValue] = value;
    row_[kType] = type;
    row_[kIsSigned] = isSigned ? 1 : 0;
    row_[kIsHighLow] = isHighLow ? 1 : 0;
}

bool StateMachineTermRegisters::find(const std::string& field, double value) {
    if (fieldPosition(field) != kId) return false;
    const uint32_t halves = Regid::kLowHalf | Regid::kHighHalf;
    // The half flags are removed, so a number that names one half of a register finds the whole
    // register.
    const int32_t id = static_cast<int32_t>(scriptNumberToRegisterWord(value) & ~halves);
    const Regid regid(id);
    // These values stand for a register without a definition: signed, and not high-low.
    bool isSigned = true, isHighLow = false;
    if (const MorvexSettingsReg* definition = index_.definitionOf(regid.id())) {
        isSigned = definition->isSigned;
        isHighLow = definition->isHighLow;
    }
    // A type stored with the set comes first; info_ is asked only when the firmware is known, and
    // otherwise the type is 0.
    int32_t type = 0;
    if (auto it = maps_.types.find(regid); it != maps_.types.end())
        type = it->second;
    else if (info_.firmwareVersion() != 0)
        type = info_.registerType(regid);
    if (auto it = maps_.values16.find(regid); it != maps_.values16.end()) {
        setRow(id, 2, it->second, type, isSigned, isHighLow);
        return true;
    }
    if (auto it = maps_.values32.find(regid); it != maps_.values32.end()) {
        setRow(id, 4, it->second, type, isSigned, isHighLow);
        return true;
    }
    // row_ is untouched here, so it still describes the register found before.
    return false;
}

void StateMachineTermRegisters::refresh(const StateMachineParameters*, ExpressionItemList*, double,
                                        const std::string&) {
    value().setText(status_);
}

std::string StateMachineTermRegisters::getText(const StateMachineParameters*, ExpressionItemList*, int32_t what) {
    return what == 1 ? value().text() : status_;
}

double StateMachineTermRegisters::getNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                            double, const std::string&) {
    if (!params || params->count() == 0) return 0.0;
    const int32_t position = fieldPosition(params->textAt(0, variables));
    // An unknown field name leaves the status text in the value record, with its length as the
    // whole number, while the numeric answer is 0.0.
    if (position < 0) {
        value().type = ExpressionResult::kText;
        value().setText(status_);
        value().intValue = static_cast<int32_t>(status_.size());
        return 0.0;
    }
    value().setDouble(row_[static_cast<size_t>(position)], true);
    return row_[static_cast<size_t>(position)];
}

double StateMachineTermRegisters::setNumber(const StateMachineParameters* params, ExpressionItemList* variables,
                                            double x, const std::string&) {
    if (!params || params->count() == 0) return x;
    const int32_t position = fieldPosition(params->textAt(0, variables));
    if (position < 0) return x;
    row_[static_cast<size_t>(position)] = x;
    // The target register comes from the row's "id", so a script that sets "id" and then "value"
    // redirects the write without a find. The other fields change the row only.
    if (position == kValue) {
        // A row id with bit 31 set is the 32-bit code of an indexed register.
        const Regid regid(static_cast<int32_t>(scriptNumberToRegisterWord(row_[kId])));
        // For the word 0x12345 a 16-bit register stores 0x2345, while row_ keeps x unshortened. A
        // register in neither map is not created.
        const uint32_t word = scriptNumberToRegisterWord(x);
        if (auto it = maps_.values16.find(regid); it != maps_.values16.end())
            it->second = static_cast<uint16_t>(word & 0xffff);
        else if (auto it32 = maps_.values32.find(regid); it32 != maps_.values32.end())
            it32->second = word;
    }
    return x;
}
