/*
 * Binds the CAN library at run time and passes the program's calls on to it. Loading first drops
 * the old binding, then opens the library, looks up each entry point by name and sets the loaded
 * flag last. The call wrappers test that flag and jump through the stored pointers under the same
 * mutex, so loading, unloading and calls take turns.
 */
#include "platform/PcanBasic.h"

#include "platform/Path.h"

#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace platform {
namespace {

// The library's handle and its thirteen entry points; `loaded` only when all resolved.
struct Binding {
    void* library = nullptr;
    pcan::InitializeFunction initialize = nullptr;
    pcan::InitializeFdFunction initializeFd = nullptr;
    pcan::UninitializeFunction uninitialize = nullptr;
    pcan::ResetFunction reset = nullptr;
    pcan::GetStatusFunction getStatus = nullptr;
    pcan::ReadFunction read = nullptr;
    pcan::ReadFdFunction readFd = nullptr;
    pcan::WriteFunction write = nullptr;
    pcan::WriteFdFunction writeFd = nullptr;
    pcan::FilterMessagesFunction filterMessages = nullptr;
    pcan::GetValueFunction getValue = nullptr;
    pcan::SetValueFunction setValue = nullptr;
    pcan::GetErrorTextFunction getErrorText = nullptr;
    bool loaded = false;
    std::string message;
};

// Held for the whole library call, not just for the test of the flag: a slow call in one thread
// makes the others wait, status queries included.
std::mutex bindingMutex;
Binding binding;

// The function type comes from the field passed in, so each looked-up address is cast to the
// signature declared for that field. A missing name leaves the field null.
template <typename Function>
bool resolve(void* library, const char* name, Function& function) {
    function = reinterpret_cast<Function>(::dlsym(library, name));
    return function != nullptr;
}

// The caller holds bindingMutex; locking it again here would hang, as std::mutex is not recursive.
// Assigning a fresh Binding clears the pointers into the closed library together with the flag and
// the message.
void unloadLocked() {
    if (binding.library) ::dlclose(binding.library);
    binding = Binding();
}

}  // namespace

std::string pcanBasicLibraryName() {
    const char* file = std::getenv("MORVEX_PCANBASIC");
    // A file given by the variable goes through resolvePath, so "\" and other letter case are
    // accepted. The default name has no "/", which makes dlopen search the system's library
    // folders.
    if (file && *file) return resolvePath(file);
    return "libpcanbasic.so";
}

bool loadPcanBasic() {
    std::lock_guard<std::mutex> lock(bindingMutex);
    // The old binding goes before the new one is tried, so a failed load leaves nothing usable,
    // even if the earlier library worked.
    unloadLocked();
    // RTLD_NOW: a library whose own dependencies are missing fails here, not at a later call.
    const std::string name = pcanBasicLibraryName();
    binding.library = ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    // The messages name the library looked for on this system, so that the user knows what
    // to install or what MORVEX_PCANBASIC should name.
    if (!binding.library) {
        binding.message = "PCAN: Unable to load the library " + name + "!!";
        return false;
    }
    // Every one is tried (no short cut), so that all pointers are set or the binding is unusable.
    void* l = binding.library;
    bool all = resolve(l, "CAN_Initialize", binding.initialize);
    all &= resolve(l, "CAN_InitializeFD", binding.initializeFd);
    all &= resolve(l, "CAN_Uninitialize", binding.uninitialize);
    all &= resolve(l, "CAN_Reset", binding.reset);
    all &= resolve(l, "CAN_GetStatus", binding.getStatus);
    all &= resolve(l, "CAN_Read", binding.read);
    all &= resolve(l, "CAN_ReadFD", binding.readFd);
    all &= resolve(l, "CAN_Write", binding.write);
    all &= resolve(l, "CAN_WriteFD", binding.writeFd);
    all &= resolve(l, "CAN_FilterMessages", binding.filterMessages);
    all &= resolve(l, "CAN_GetValue", binding.getValue);
    all &= resolve(l, "CAN_SetValue", binding.setValue);
    all &= resolve(l, "CAN_GetErrorText", binding.getErrorText);
    // With an entry point missing the library stays open but unusable; the next load or unload
    // closes it.
    binding.loaded = all;
    if (!all) binding.message = "PCAN: Some functions could not be found in " + name + "!";
    return all;
}

void unloadPcanBasic() {
    std::lock_guard<std::mutex> lock(bindingMutex);
    unloadLocked();
}

bool pcanBasicLoaded() {
    std::lock_guard<std::mutex> lock(bindingMutex);
    return binding.loaded;
}

// Returns a copy made under the lock, so a later load can change the message without touching the
// caller's text.
std::string pcanBasicMessage() {
    std::lock_guard<std::mutex> lock(bindingMutex);
    return binding.message;
}

pcan::Status pcanInitialize(pcan::Handle channel, pcan::BitRateCode bitRate, pcan::HardwareType hardware,
                            uint32_t ioPort, uint16_t interrupt) {
    std::lock_guard<std::mutex> lock(bindingMutex);
    if (!binding.loaded) return pcan::kUnknown;
    return binding.initialize(channel, bitRate, hardware, ioPort, interrupt);
}

// Unloading does not make this call: a channel to be released through the library needs it before
// unloadPcanBasic, since afterwards the answer is only kUnknown.
pcan::Status pcanUninitialize(pcan::Handle channel) {
    std::lock_guard<std::mutex> lock(bindingMutex);
    if (!binding.loaded) return pcan::kUnknown;
    return binding.uninitialize(channel);
}

pcan::Status pcanRead(pcan::Handle channel, pcan::Frame* frame, pcan::Timestamp* timestamp) {
    std::lock_guard<std::mutex> lock(bindingMutex);
    if (!binding.loaded) return pcan::kUnknown;
    return binding.read(channel, frame, timestamp);
}

pcan::Status pcanWrite(pcan::Handle channel, pcan::Frame* frame) {
    std::lock_guard<std::mutex> lock(bindingMutex);
    if (!binding.loaded) return pcan::kUnknown;
    return binding.write(channel, frame);
}

pcan::Status pcanGetValue(pcan::Handle channel, pcan::Parameter parameter, void* buffer, uint32_t length) {
    std::lock_guard<std::mutex> lock(bindingMutex);
    if (!binding.loaded) return pcan::kUnknown;
    return binding.getValue(channel, parameter, buffer, length);
}

}  // namespace platform
