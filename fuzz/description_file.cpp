// Description files ("settings.txt" with an include file and a CSV table): the input is
// cut at lines "====" into settings.txt, inc.txt and t.csv in a temporary folder, then read
// as at start-up (built-in lines, pre-read, full read) into a new store for each input.
// Include names are confined to that folder: inputs whose include lines could name
// anything outside it are skipped.

#include "core/ExpressionItemList.h"
#include "fuzz/support/FuzzFiles.h"
#include "settings/DescriptionReader.h"
#include "settings/MorvexSettings.h"

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>  // access

namespace {

const char* const kFileNames[] = {"settings.txt", "inc.txt", "t.csv", "settings.sqs"};

void writeFile(const std::string& name, const std::string& bytes) { writeWholeFile(fuzzFolder() + "/" + name, bytes); }

// The three files as the last input left them. A mutation mostly changes one part of the
// input, so only the files whose part changed are written again.
struct WrittenFile {
    std::string bytes;
    bool present = false;
};
WrittenFile written[3];

void writeIfChanged(size_t index, const std::string& bytes) {
    WrittenFile& file = written[index];
    if (file.present && file.bytes == bytes) return;
    writeFile(kFileNames[index], bytes);
    file.bytes = bytes;
    file.present = true;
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

// The built-in lines fill the Feedback page and otherwise leave the store as new, so what
// they made can only be met by an input that selects that page: one holding "feedback" in
// any letter case, or an entity ("&...;") that could spell it. For every other input they
// would repeat the same work, a good part of a short input's time.
bool mayMeetBuiltInLines(const std::string& input) {
    if (input.find('&') != std::string::npos) return true;
    static constexpr std::string_view kPage = "feedback";
    return std::search(input.begin(), input.end(), kPage.begin(), kPage.end(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != input.end();
}

// Reads the file as start-up does (the built-in lines where they matter, the pre-read, the
// full read) or with the full read alone, into a store made in one place kept for the whole
// run and destroyed right after the read. Destroyed only before the next input, the store
// would hold memory allocated by this one, and libFuzzer would take every input that grows
// it for a leak and run it again to check.
void readAndReset(const std::string& fileName, bool asAtStartUp, bool builtInLines) {
    static std::optional<MorvexSettings>& settings = *new std::optional<MorvexSettings>;
    settings.emplace();
    {
        ExpressionItemList expressions;
        DescriptionReader reader(*settings, expressions);
        if (asAtStartUp) {
            if (builtInLines) reader.interpretBuiltInLines();
            reader.interpretFile(fileName, {"iniFile=", "logFile=", "vendor=", "app=", "outputOptions="}, false);
        }
        reader.interpretFile(fileName, {}, true);
    }
    settings.reset();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    if (includeLeavesFolder(input)) return 0;

    size_t start = 0;
    for (size_t index = 0; index < 3; ++index) {
        const size_t cut = start <= input.size() ? input.find("\n====\n", start) : std::string::npos;
        writeIfChanged(index, start <= input.size() ? input.substr(start, cut == std::string::npos ? cut : cut - start)
                                                    : "");
        start = cut == std::string::npos ? input.size() + 1 : cut + 6;
    }

    const std::string main = fuzzFolder() + "/" + kFileNames[0];
    readAndReset(main, true, mayMeetBuiltInLines(input));

    // The twin, when the full read wrote one, is read back in place of the file. Most inputs
    // write none.
    const std::string twin = fuzzFolder() + "/" + kFileNames[3];
    if (::access(twin.c_str(), F_OK) != 0) return 0;
    std::remove(main.c_str());
    written[0].present = false;
    readAndReset(main, false, false);
    std::remove(twin.c_str());
    return 0;
}
