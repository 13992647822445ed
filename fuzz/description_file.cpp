// Description files ("settings.txt" with an include file and a CSV table): the input is
// cut at lines "====" into settings.txt, inc.txt and t.csv in a temporary folder, then read
// by a fresh store with the pre-read and the full read. Include names are confined to that
// folder: inputs whose include lines could name anything outside it are skipped.

#include "core/ExpressionItemList.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

const std::string& folder() {
    static const std::string path = [] {
        char pattern[] = "/tmp/morvex-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return path;
}

void writeFile(const std::string& name, const std::string& bytes) {
    if (FILE* file = std::fopen((folder() + "/" + name).c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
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

    const char* names[] = {"settings.txt", "inc.txt", "t.csv"};
    size_t start = 0;
    for (const char* name : names) {
        const size_t cut = start <= input.size() ? input.find("\n====\n", start) : std::string::npos;
        writeFile(name, start <= input.size() ? input.substr(start, cut == std::string::npos ? cut : cut - start) : "");
        start = cut == std::string::npos ? input.size() + 1 : cut + 6;
    }
    std::remove((folder() + "/settings.sqs").c_str());

    MorvexSettings settings;
    ExpressionItemList expressions;
    DescriptionReader reader(settings, expressions);
    reader.interpretBuiltInLines();
    const std::string main = folder() + "/settings.txt";
    reader.interpretFile(main, {"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="}, false);
    reader.interpretFile(main, {}, true);

    // The twin, when the full read wrote one, is read back in place of the file. Most inputs
    // write none: a second store (most of an input's time) is built only for a twin.
    if (::access((folder() + "/settings.sqs").c_str(), F_OK) != 0) return 0;
    std::remove(main.c_str());
    MorvexSettings fromTwin;
    ExpressionItemList twinExpressions;
    DescriptionReader twinReader(fromTwin, twinExpressions);
    twinReader.interpretFile(main, {}, true);
    return 0;
}
