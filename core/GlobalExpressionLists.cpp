/*
 * Keeps two expression lists as function-local statics and fills them with named starting values
 * through the lists' setters. Three of the functions write to the global list and one to the
 * internal list, each reaching its list through the getter. Order matters between
 * enterSharedVariables and applySettingsToSharedVariables: they write seven of the same names, so
 * the settings have to be applied second, or the starting values replace them.
 */
#include "core/GlobalExpressionLists.h"

// Because the static sits inside the function, the list is built when control first gets here, so
// even code running during static initialisation of another source file can use it.
ExpressionItemList& getGlobalExpressionItemList() {
    static ExpressionItemList list;
    return list;
}

ExpressionItemList& getInternExpressionItemList() {
    static ExpressionItemList list;
    return list;
}

// The seven names that the settings also supply start with the same values as the defaults in
// SharedVariableSettings, for example "COMFair" 1 and "versionRegisterFile" 1.
void enterSharedVariables() {
    ExpressionItemList& list = getGlobalExpressionItemList();
    list.setSharedDouble("pi", 3.141592653589793, true);
    list.setSharedDouble("e", 2.718281828459045, true);
    list.setSharedNumber("true", 1, true);
    list.setSharedNumber("false", 0, true);
    list.setSharedDouble("tApp", 0, true);
    list.setSharedNumber("driveOnline", 0, true);
    list.setSharedNumber("debugWindows", 0, true);
    list.setSharedNumber("enableStepGenerator", 1, true);
    list.setSharedNumber("COMDebug", 0, true);
    list.setSharedNumber("internalFirmware", 0, true);
    list.setSharedNumber("systemUnits", 0, true);
    list.setSharedString("currentPageName", "", true);
    list.setSharedNumber("verboseRegisterFile", 1, true);
    list.setSharedDouble("versionRegisterFile", 1, true);
    list.setSharedNumber("COMTiming", 0, true);
    list.setSharedNumber("COMFair", 1, true);
    list.setSharedNumber("oscilloCapturing", 0, true);
    list.setSharedNumber("oscilloStepping", 0, true);
    list.setSharedString("registerFileName", "", true);
    list.setSharedNumber("registerFileLoads", 0, true);
    list.setSharedNumber("registerFileSaves", 0, true);
    list.setSharedString("oscilloFileName", "", true);
    list.setSharedNumber("oscilloFileLoads", 0, true);
    list.setSharedNumber("oscilloFileSaves", 0, true);
    list.setSharedNumber("oscilloScaleChannelMode", 0, true);
}

// The false in the last argument is what keeps these entries out of the log.
void addMachineStateConstants() {
    ExpressionItemList& list = getGlobalExpressionItemList();
    list.setSharedNumber("machineCREATED", 0, false);
    list.setSharedNumber("machineERROR", 1, false);
    list.setSharedNumber("machineRUNNING", 2, false);
    list.setSharedNumber("machineIDLE", 3, false);
}

void enterInternConstants() {
    ExpressionItemList& list = getInternExpressionItemList();
    list.setSharedNumber("REGID_TYPE_UNKNOWN", 0, true);
    list.setSharedNumber("REGID_TYPE_READONLY", 1, true);
    list.setSharedNumber("REGID_TYPE_WRITEONLY", 2, true);
    list.setSharedNumber("REGID_TYPE_READWRITE", 3, true);
    list.setSharedNumber("REGID_TYPE_FUNCTION", 4, true);
    list.setSharedNumber("REGID_TYPE_SPECIAL", 5, true);
    list.setSharedNumber("REGID_TYPE_READONLYEXTRA", 7, true);
    list.setSharedNumber("REGID_KERN_VERSION", 27, true);
}

void applySettingsToSharedVariables(const SharedVariableSettings& settings) {
    ExpressionItemList& list = getGlobalExpressionItemList();
    list.setSharedNumber("COMDebug", settings.comDebug, true);
    list.setSharedNumber("internalFirmware", settings.defaultFirmware, true);
    list.setSharedNumber("systemUnits", settings.systemUnits, true);
    list.setSharedNumber("verboseRegisterFile", settings.verboseRegisterFile, true);
    list.setSharedDouble("versionRegisterFile", settings.versionRegisterFile, true);
    list.setSharedNumber("COMTiming", settings.comTiming, true);
    list.setSharedNumber("COMFair", settings.comFair, true);
    // enterSharedVariables does not enter this name, so unlike the seven above it has no starting
    // value before this call.
    list.setSharedNumber("inFieldUnits", settings.inFieldUnits, true);
}
