#pragma once
// The one path helper used wherever a file is opened, listed or created. Settings written
// on Windows name files like "Images\Led_Red.BMP": both "\" and "/" are accepted as
// separators, and when the exact path does not exist each component is looked up again
// ignoring letter case.

#include <string>

namespace platform {

// The path with "/" separators; when it does not exist as written, the first existing
// match found component by component ignoring case; otherwise the "/" form as it stands
// (so a file about to be created keeps the name the caller asked for).
std::string resolvePath(const std::string& name);

}  // namespace platform
