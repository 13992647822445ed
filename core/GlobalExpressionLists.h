#pragma once
// The two process-wide expression lists. The global list holds the application's shared
// variables (what pages, widgets, conditions, unit conversions and scripts read and write
// by name) and every expression item of the description files, widgets and units; the
// internal list holds named constants that scripts may read. Start-up enters the variables
// and constants below; the refresh threads, the main frame and the oscilloscope page keep
// them up to date through the list's setters.

#include "core/ExpressionItemList.h"

#include <cstdint>

// Created on first call (from any thread), destroyed at process exit.
ExpressionItemList& getGlobalExpressionItemList();
ExpressionItemList& getInternExpressionItemList();

// Enters the shared variables of the global list with their initial values, one "add" log
// line each: pi, e, true, false, tApp, driveOnline, ..., oscilloScaleChannelMode.
void enterSharedVariables();
// "machineCREATED" 0, "machineERROR" 1, "machineRUNNING" 2, "machineIDLE" 3, without log lines.
void addMachineStateConstants();
// "REGID_TYPE_UNKNOWN" 0 to "REGID_TYPE_READONLYEXTRA" 7 (no 6) and "REGID_KERN_VERSION" 27.
void enterInternConstants();

// The settings that start-up copies into shared variables once "settings.txt" has been
// read. The settings store fills this in; the defaults are the settings' own defaults.
struct SharedVariableSettings {
    int32_t comDebug = 0;             // "COMDebug="
    int32_t defaultFirmware = 0;      // "defaultFirmware=", becomes "internalFirmware"
    int32_t systemUnits = 0;          // "systemUnits="
    int32_t verboseRegisterFile = 1;  // "verboseRegisterFile="
    double versionRegisterFile = 1.0; // "versionRegisterFile="
    int32_t comTiming = 0;            // "COMTiming="
    int32_t comFair = 1;              // "COMFair="
    int32_t inFieldUnits = 0;         // "inFieldUnits="
};
// Sets the variables taken from the settings ("set" log lines) and adds "inFieldUnits".
void applySettingsToSharedVariables(const SharedVariableSettings& settings);
