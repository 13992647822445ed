// Linked into every fuzz target.
//
// Every input allocates and frees blocks by the thousand. With the sanitizer's default
// quarantine (256 MB) freed memory comes back only after many inputs, so each input touches
// fresh pages (and the sanitizer fills them); 16 MB still holds far more than one input
// frees, so a use after free within an input is still caught.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }
