#pragma once
// Message boxes recorded instead of shown, each as "(caption) text" and answered OK, whichever
// thread of the code under test shows them. Install recordMessageBox as the message function;
// the message function is a plain function, so the record is the program's.

#include "core/MessageFunction.h"

#include <mutex>
#include <string>
#include <vector>

namespace recordedboxes {
inline std::mutex& lock() {
    static std::mutex mutex;
    return mutex;
}
inline std::vector<std::string>& list() {
    static std::vector<std::string> boxes;
    return boxes;
}
inline int32_t& lastStyle() {
    static int32_t style = 0;
    return style;
}
}  // namespace recordedboxes

inline int32_t recordMessageBox(const std::string& message, const std::string& caption, int32_t style) {
    std::lock_guard<std::mutex> hold(recordedboxes::lock());
    recordedboxes::list().push_back("(" + caption + ") " + message);
    recordedboxes::lastStyle() = style;
    return kMessageOk;
}

// The style bits (icon and buttons) of the box recorded last.
inline int32_t lastRecordedMessageBoxStyle() {
    std::lock_guard<std::mutex> hold(recordedboxes::lock());
    return recordedboxes::lastStyle();
}

// The boxes recorded so far, oldest first.
inline std::vector<std::string> recordedMessageBoxes() {
    std::lock_guard<std::mutex> hold(recordedboxes::lock());
    return recordedboxes::list();
}

// The same, and the record starts afresh.
inline std::vector<std::string> takeRecordedMessageBoxes() {
    std::lock_guard<std::mutex> hold(recordedboxes::lock());
    std::vector<std::string> taken;
    taken.swap(recordedboxes::list());
    return taken;
}
