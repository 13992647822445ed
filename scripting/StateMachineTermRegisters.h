#pragma once
// A register-set variable of a script: a complete set of register values (RegisterMaps)
// loaded from the drive or a register file, the firmware version they belong to, the status
// of the last load (shown in the term's text variable; "FAILED ..." after a failed load),
// and one current row of register facts (id, size, value, type, isSigned, isHighLow,
// version) that the find statement fills and scripts read and write by field name. Field
// names that do not exist are never an error: reads give 0.0, writes are ignored.

#include "drive/RegisterMaps.h"
#include "drive/RegistersInfo.h"
#include "scripting/StateMachineTerm.h"

#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

struct MorvexSettingsReg;

// Where each register id 0..511 is defined for one firmware version: the position of its
// first definition in the list's drive table (when it has one) or else of its first
// "regid=" definition valid for the firmware; -1 for none.
struct RegisterDefinitionIndex {
    static constexpr int32_t kSlots = 512;
    MorvexSettingsRegList* list = nullptr;
    const std::vector<MorvexSettingsReg>* source = nullptr;
    int32_t firmware = -1;
    std::array<int32_t, kSlots> entries{};
    // The number of leading definitions whose id is at most 511.
    int32_t count = 0;

    void reset();
    void rebuild(MorvexSettingsRegList* definitions, int32_t firmwareVersion);
    bool isValid() const { return list && source; }
    // The definition of a plain id (half flags cleared), or null.
    const MorvexSettingsReg* definitionOf(int32_t id) const;
};

class StateMachineTermRegisters : public StateMachineTerm {
public:
    enum Field : size_t { kId, kSize, kValue, kType, kIsSigned, kIsHighLow, kVersion, kFieldCount };
    static const std::array<const char*, kFieldCount> kFieldNames;

    explicit StateMachineTermRegisters(const std::string& name);

    RegisterMaps& maps() { return maps_; }
    RegistersInfo& info() { return info_; }
    const std::string& status() const { return status_; }
    const RegisterDefinitionIndex& definitionIndex() const { return index_; }
    double rowEntry(Field field) const { return row_[field]; }
    void setRowEntry(Field field, double value) { row_[field] = value; }
    // Position of a field name (letter case ignored); -1 when it is none.
    static int32_t fieldPosition(const std::string& name);

    // After a load statement filled the maps: the status, the firmware version from
    // register 0x1B, and the definition index (or an empty set after a failure). Returns ok.
    bool onFrom(const std::string& statusText, bool ok);
    // The row of one register; "version" stays.
    void setRow(int32_t id, int32_t size, uint32_t value, int32_t type, bool isSigned, bool isHighLow);
    // The find statement: the row of the register `value` names ("id" is the only field that
    // can be searched); false when the set does not hold it.
    bool find(const std::string& field, double value);

    // ---- transfers between the drive and the maps ----
    // A transfer of the set runs where the shell puts drive work (the window's drive worker;
    // at once without a window). `work` gets the maps to write or to fill; the statement that
    // started it waits (isWaiting) until the shell hands the result back, then runs again and
    // takes the result. Read maps replace the set's once the result is taken.
    void startTransfer(const void* statement, bool toDrive, std::function<bool(RegisterMaps&)> work);
    // The result of the transfer `statement` started, once it is back (taken once); none
    // while it runs or when that statement started none.
    std::optional<bool> takeTransferResult(const void* statement);
    bool isWaiting() override;
    // The transfer may still run; its result goes nowhere.
    void dropOwedAnswer() override { transfer_.reset(); }

    void refresh(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                 const std::string& argument) override;
    std::string getText(const StateMachineParameters* params, ExpressionItemList* variables, int32_t what) override;
    // The row entry the first parameter names.
    double getNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;
    // Sets the row entry the first parameter names; "value" also changes the register in the
    // maps (16-bit registers keep the low 16 bits). Returns x.
    double setNumber(const StateMachineParameters* params, ExpressionItemList* variables, double x,
                     const std::string& text) override;

private:
    void changeFirmware(int32_t version, const char* reason);

    RegisterMaps maps_;
    RegistersInfo info_;
    std::string status_;
    RegisterDefinitionIndex index_;
    std::array<double, kFieldCount> row_{};

    // Shared with the work and its hand-back, which may outlive the term.
    struct Transfer {
        const void* statement = nullptr;
        bool toDrive = false;
        RegisterMaps maps;  // the worker's alone until done
        std::mutex mutex;   // guards done and ok
        bool done = false;
        bool ok = false;
    };
    std::shared_ptr<Transfer> transfer_;
};
