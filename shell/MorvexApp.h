#pragma once
// Start-up and exit of the program: the fixed order in which the log, the shared variables,
// the settings, the version gate, the units and the preferences come up, and the batch
// mode that runs when the program is started with arguments. app/main.cpp calls
// runMorvexApp; the result is the process exit status.
#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

inline constexpr const char* kVersionText = "V3.03.67";
// The id of this build (its source's commit) that the window program sets at its start; the
// About box shows it where the settings name none ("aboutBuildId="). Empty until set.
void setBuildId(const std::string& id);
const std::string& buildId();
inline constexpr int32_t kVersionNumber = 30367;  // major * 10000 + minor * 100 + patch

// Exit status of the batch mode: 0 after "OKAY", 1 after "ERROR"; 1 too when the version
// gate stops the window program.
inline constexpr int kExitOkay = 0;
inline constexpr int kExitError = 1;
inline constexpr int kExitNoWindow = 2;

// The batch mode (with arguments). Without arguments the window program (shell/wx/MyApp)
// runs instead; this library alone then says so and ends with kExitNoWindow.
int runMorvexApp(int argc, const char* const* argv);

// Runs `program` (either mode's main) and turns an exception that escapes it into the
// start-up error line on standard error and kExitError, so neither program ends in a
// bare terminate.
template <typename Program>
int runReportingEscapedErrors(Program&& program);

// Start-up shared by both modes, in its fixed order: pre-read, log, shared variables and
// constants, full settings read, register definitions logged, version gate, settings-backed
// shared variables, units, preferences name. False when the version gate stops start-up;
// `versionGate` then holds its text (already logged).
bool runCommonStartUp(std::string& versionGate);
// The maker lines of the register and oscilloscope data files written from now on: the
// translations of "RegisterFileHeaderPrefix" and "OscilloFileHeaderPrefix" where the
// language has them, each cut or padded with blanks to the 32 characters of the built-in line
// so that the files keep their identifier's length.
void applyTranslatedFileHeaderPrefixes();
// The register-table dumps into an existing "temp" folder, then the time mark.
void writeRegisterTableDumps(int32_t firmwareVersion);
void closeProgramLog();

// The text of the version gate, or empty when `softwareVersion` (major * 10000 + minor *
// 100 + patch) does not exceed the program's own version.
std::string versionGateText(int32_t softwareVersion);

template <typename Program>
int runReportingEscapedErrors(Program&& program) {
    try {
        return program();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "MyApp::OnInit catch(const std::exception &e) e.what(): \"%s\"\n",
                     e.what() != nullptr ? e.what() : "NULL");
    } catch (const int& e) {
        std::fprintf(stderr, "MyApp::OnInit catch (const int &e) e: 0x%08x\n", unsigned(e));
    }
    return kExitError;
}
