// Description files ("settings.txt" with an include file and a CSV table): the input is
// cut at lines "====" into settings.txt, inc.txt and t.csv in a temporary folder, then read
// with the pre-read and the full read into a store that is reset before each input. Include
// names are confined to that folder: inputs whose include lines could name anything outside
// it are skipped.

#include "core/ExpressionItemList.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

const char* const kFileNames[] = {"settings.txt", "inc.txt", "t.csv", "settings.sqs"};

const std::string& folder();

void removeFolder() {
    for (const char* name : kFileNames) std::remove((folder() + "/" + name).c_str());
    ::rmdir(folder().c_str());
}

// In memory where the system offers it: on a disk every input's rewrite of the files (and
// the twin's fsync) waits for the device. Never destroyed, as the exit handler uses it.
const std::string& folder() {
    static const std::string& path = *new std::string([] {
        for (const char* base : {"/dev/shm", "/tmp"}) {
            std::string pattern = std::string(base) + "/morvex-fuzz-XXXXXX";
            if (::mkdtemp(pattern.data())) {
                std::atexit(removeFolder);
                return pattern;
            }
        }
        return std::string("/tmp");
    }());
    return path;
}

// Unbuffered: a stream would allocate (and the sanitizer fill) a buffer per file and input.
void writeFile(const std::string& name, const std::string& bytes) {
    const int file = ::open((folder() + "/" + name).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (file < 0) return;
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(file, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    ::close(file);
}

// An include value that could leave the folder: a path separator, a drive letter, a parent
// folder, or an entity that could spell one.
bool includeLeavesFolder(const std::string& input) {
    for (size_t at = input.find("include"); at != std::string::npos; at = input.find("include", at + 1)) {
        const size_t end = input.find_first_of("\r\n", at);
        const std::string rest = input.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (rest.find_first_of("/\\:&") != std::string::npos || rest.find("..") != std::string::npos) return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (includeLeavesFolder(input)) return 0;

    size_t start = 0;
    for (const char* name : {kFileNames[0], kFileNames[1], kFileNames[2]}) {
        const size_t cut = start <= input.size() ? input.find("\n====\n", start) : std::string::npos;
        writeFile(name, start <= input.size() ? input.substr(start, cut == std::string::npos ? cut : cut - start) : "");
        start = cut == std::string::npos ? input.size() + 1 : cut + 6;
    }
    const std::string twin = folder() + "/" + kFileNames[3];
    std::remove(twin.c_str());

    // One store for the whole run, as a reader of many descriptions keeps it.
    static MorvexSettings& settings = *new MorvexSettings;
    settings.reset();
    ExpressionItemList expressions;
    DescriptionReader reader(settings, expressions);
    reader.interpretBuiltInLines();
    const std::string main = folder() + "/" + kFileNames[0];
    reader.interpretFile(main, {"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="}, false);
    reader.interpretFile(main, {}, true);

    // The twin, when the full read wrote one, is read back in place of the file. Most inputs
    // write none: the second store reads only a twin.
    if (::access(twin.c_str(), F_OK) != 0) return 0;
    std::remove(main.c_str());
    static MorvexSettings& fromTwin = *new MorvexSettings;
    fromTwin.reset();
    ExpressionItemList twinExpressions;
    DescriptionReader twinReader(fromTwin, twinExpressions);
    twinReader.interpretFile(main, {}, true);
    return 0;
}
