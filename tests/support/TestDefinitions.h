#pragma once
// Register definitions for a test: installs a "regid=" list built from a few lines, and
// optionally the built-in register table, for the life of the test, and removes both
// afterwards so tests do not see each other's definitions.

#include "drive/MorvexSettingsRegList.h"

#include <cstdint>
#include <initializer_list>
#include <string>

class TestDefinitions {
public:
    // Each line is a whole "regid=" line, e.g. "regid=0x20 is32Bit=0 type=RW firmware=0-4095".
    TestDefinitions(std::initializer_list<std::string> lines, bool withParaTab);
    ~TestDefinitions();
    TestDefinitions(const TestDefinitions&) = delete;
    TestDefinitions& operator=(const TestDefinitions&) = delete;

    void add(const std::string& line);
    MorvexSettingsRegList& list() { return list_; }

private:
    MorvexSettingsRegList list_;
};

class SimulatedDrive;

// Defines every register of the built-in register table on the drive at the table's width,
// holding builtInRegisterValue, so that a drive can be saved and loaded through the table.
void defineBuiltInRegisters(SimulatedDrive& drive);
uint32_t builtInRegisterValue(int32_t number, bool is32Bit);
