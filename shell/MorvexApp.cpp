#include "shell/MorvexApp.h"

#include "core/FileUtil.h"
#include "core/GlobalExpressionLists.h"
#include "core/LogFile.h"
#include "core/MessageFunction.h"
#include "core/Stopwatch.h"
#include "core/TextFunctions.h"
#include "core/TranslateString.h"
#include "drive/RegistersInfo.h"
#include "drive/ZolmarLoadSave.h"
#include "platform/HeapReserve.h"
#include "platform/Path.h"
#include "platform/ShutdownSignals.h"
#include "scope/OscilloFile.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"
#include "settings/MorvexSettingsGUIElement.h"
#include "settings/MorvexSettingsUnits.h"
#include "shell/DriveSession.h"
#include "shell/InitInfoStore.h"
#include "shell/Preferences.h"
#include "shell/ProgramStateMachineShell.h"
#include "widgets/ActionLanguage.h"
#include "widgets/TextPlaceholders.h"

#include <cstdio>
#include <ctime>
#include <sys/stat.h>

namespace {

constexpr const char* kSettingsFile = "settings.txt";
constexpr int32_t kDelayedFlushOption = 64;

// "logFile=", else "app=", else the application class name, with the extension "log".
std::string logFileName(const MorvexSettings& settings) {
    std::string name = !settings.logFile.empty() ? settings.logFile : !settings.app.empty() ? settings.app : "MyApp";
    size_t dot = name.find_last_of('.');
    size_t slash = name.find_last_of("/\\");
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) name.erase(dot);
    return name + ".log";
}

// The records read from a settings file take about twenty times its size in memory; below
// a huge page's worth the heap grows page by page as usual.
constexpr size_t kHeapPerSettingsByte = 24;
constexpr size_t kSmallestHeapReserve = size_t(2) << 20;

void reserveHeapForSettings() {
    struct stat info {};
    if (stat(platform::resolvePath(kSettingsFile).c_str(), &info) != 0 || info.st_size <= 0) return;
    if (uint64_t(info.st_size) > kMaxTextFileBytes) return;  // refused by the reader
    const size_t bytes = size_t(info.st_size) * kHeapPerSettingsByte;
    if (bytes >= kSmallestHeapReserve) platform::reserveHeap(bytes);
}

// Why the log was not opened when its name stands for a FIFO, a device or a folder: nothing
// a log can be written to. Empty otherwise (a log that could not be created, in a folder
// without write permission say, is simply not kept).
std::string logRefusal;

void openProgramLog(LogFile& log, const std::string& name) {
    logRefusal.clear();
    if (log.openUnshared(name, true)) return;
    bool optional = false;
    const std::string shown = stripOptionalMarker(name, &optional);
    struct stat info {};
    if (optional || ::stat(platform::resolvePath(shown).c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
    logRefusal = "log file " + shown + " not opened: " + whyNotReadable(shown);
    log.writeLine("ERROR " + logRefusal, true);  // reaches the window's Info window, no file
}

void printOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void enterBatch() {
    useConsoleMessages();
    // Standard output stays as it is: nothing is attached or reopened here.
    printOut(stringPrintf("\nEntering command line mode, AttachConsole=%d, freopen=%d\n", 0, 0));
}

// "OKAY" or the ERROR line (also as the console's message) and the exit status.
int endBatch(const std::string& error) {
    if (error.empty()) {
        printOut("OKAY\n");
        return kExitOkay;
    }
    printOut("ERROR " + escapeControlCharacters(error) + "\n");
    messageFunction(std::string(kVersionText) + " ERROR " + error, TranslateString("Error"), kMessageErrorStyle);
    return kExitError;
}

int runBatch(int argc, const char* const* argv, DriveSession& session) {
    enterBatch();
    session.runArguments(argc, argv);
    return endBatch(session.errorText());
}

}  // namespace

namespace {
std::string theBuildId;
}

void setBuildId(const std::string& id) { theBuildId = id; }
const std::string& buildId() { return theBuildId; }

std::string versionGateText(int32_t softwareVersion) {
    if (kVersionNumber >= softwareVersion) return std::string();
    return std::string(kVersionText) +
           TranslateString(": This application is too old! The minimum version required is ") +
           stringPrintf("%d.%d.%d", int(softwareVersion / 10000), int(softwareVersion % 10000 / 100),
                        int(softwareVersion % 100));
}

bool runCommonStartUp(std::string& versionGate) {
    double t0 = secondsSinceStart();
    MorvexSettings& settings = getMorvexSettings();
    DescriptionReader& reader = getDescriptionReader();
    tzset();
    double t1 = secondsSinceStart();

    reader.interpretFile(kSettingsFile, {"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="}, false);
    double t2 = secondsSinceStart();

    LogFile& log = getLogFile();
    log.setLineCallback(initInfoLogCallback, 0);
    const int32_t flushPeriod = (settings.outputOptions & kDelayedFlushOption) != 0 ? 500 : 1;
    log.setFlushPeriod(flushPeriod);
    const std::string logName = logFileName(settings);
    openProgramLog(log, logName);
    logPrintf("INFO  %s\n", kVersionText);
    if (log.isOpen() && log.name() != logName)
        logPrintf("INFO  log file %s is held by another running program: this one logs to %s\n", logName.c_str(),
                  log.name().c_str());
    logTime(t0, ", t0 MyApp::__OnInit");
    logTime(t1, ", t1 MyApp::__OnInit");
    logTime(t2, ", t2 MyApp::__OnInit");
    logTimeMark(", log opened MyApp::__OnInit");

    enterSharedVariables();
    addMachineStateConstants();
    enterInternConstants();

    logTimeMark(", before settings.txt MyApp::__OnInit");
    // The read logs every line it reads; flushing each of them took longer than the reading
    // itself. They reach the file together when the read ends (or when the buffer fills).
    log.setFlushPeriod(0);
    reserveHeapForSettings();
    MorvexSettingsGUIElement::setActionVerifier(
        [](const std::string& action) { return ActionItemThings::verifyAction(action); });
    reader.interpretFile(kSettingsFile, {}, true);
    platform::endHeapReserve();
    log.setFlushPeriod(flushPeriod);
    logFlush();
    RegistersInfo::setDefinitionList(&settings.regList);

    // The timer resolution of "sleepGranularity=" needs nothing here: sleeps are precise.
    logTimeMark(", before sleepGranularity MyApp::__OnInit");
    logTimeMark(", before regList.addLog() MyApp::__OnInit");
    settings.regList.addLog();

    versionGate = versionGateText(settings.softwareVersion);
    if (!versionGate.empty()) {
        logPrintf("ERROR %s\n", versionGate.c_str());
        return false;
    }

    applySettingsToSharedVariables(settings.sharedVariableSettings());
    compileUnitsConversions(settings.units, getGlobalExpressionItemList());
    logTimeMark(", before log flush MyApp::__OnInit");
    logFlush();

    // The About box names the build where the settings name none.
    if (settings.aboutBuildId.empty()) settings.aboutBuildId = buildId();
    setPreferencesName(!settings.iniFile.empty() ? settings.iniFile : settings.app);
    setLanguageSource(languageFromConfig);
    installProgramScriptServices();
    return true;
}

void applyTranslatedFileHeaderPrefixes() {
    std::string prefix;
    if (lookupTranslation("RegisterFileHeaderPrefix", prefix)) ZolmarLoadSave::setMakerLine(prefix);
    if (lookupTranslation("OscilloFileHeaderPrefix", prefix)) {
        // The reader takes any maker line of the built-in line's length; an empty one, as for
        // register files, keeps the built-in line.
        if (!prefix.empty()) prefix.resize(std::char_traits<char>::length(kOscilloMakerLine), ' ');
        OscilloFileIdentifier::setMakerLine(prefix);
    }
}

void writeRegisterTableDumps(int32_t firmwareVersion) {
    MorvexSettings& settings = getMorvexSettings();
    settings.writeRegidTable("<optional>temp\\regidTable.csv", false, true, firmwareVersion);
    settings.writeRegidTable("<optional>temp\\regidTable.txt", false, false, firmwareVersion);
    settings.writeRegidTable("<optional>temp\\regidTableOverride.csv", true, true, firmwareVersion);
    settings.writeRegidTable("<optional>temp\\regidTableOverride.txt", true, false, firmwareVersion);
    logTimeMark(", after dumpRegidTable MyApp::__OnInit");
}

void closeProgramLog() { getLogFile().close(); }

int runMorvexApp(int argc, const char* const* argv) {
    bool batch = argc > 1;
    std::string tooOld;
    if (!runCommonStartUp(tooOld)) {
        // Nobody would see a box in the batch mode: the text goes to the console and the log.
        printOut(stringPrintf(" (%s) %s\n", TranslateString("Error").c_str(), tooOld.c_str()));
        printOut(stringPrintf("ERROR %s\n", tooOld.c_str()));
        closeProgramLog();
        return kExitError;
    }
    if (!batch) {
        printOut("Morvex: start the program without arguments through its window build; with arguments it runs the batch mode.\n");
        closeProgramLog();
        return kExitNoWindow;
    }

    // Settings read in part would drive with wrong register widths, and a log that is no
    // file would leave the run unrecorded: the run ends before any drive command. (The window
    // shows the same line in its Info window.)
    const std::string& unread = getDescriptionReader().readError();
    if (const std::string& refused = unread.empty() ? logRefusal : unread; !refused.empty()) {
        enterBatch();
        const int status = endBatch(refused);
        closeProgramLog();
        return status;
    }

    // The batch mode builds the connection without a window: no refresh thread, no timer
    // and no event loop exist, so nothing can outlive the run or act on missing windows.
    int status = kExitError;
    {
        DriveSession session(true);
        logTimeMark(", after new MyFrame(...) MyApp::__OnInit");
        writeRegisterTableDumps(session.port().firmwareVersion());
        // A signal ends the run as a close of the window ends a command file: before its next
        // option or step, the port then closed as after the last one.
        platform::ShutdownSignals signals(
            [&session](int signal) { session.requestStop(true, "stopped by " + platform::closeSignalName(signal)); });
        status = runBatch(argc, argv, session);
    }
    closeProgramLog();
    return status;
}
