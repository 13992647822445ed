#pragma once
// What the fuzz targets that read files share: a temporary folder of their own, in memory
// where the system offers one, and a plain write of a whole file into it.

#include <string>

// The folder, made on first use and removed with its files at exit.
const std::string& fuzzFolder();
// Writes the bytes as the whole file `path`; nothing when it cannot be opened.
void writeWholeFile(const std::string& path, const std::string& bytes);
