/*
 * Publishes the active settings source through one atomic pointer; passing null puts the built-in
 * defaults back in place.
 */
#include "core/UiTextSettings.h"

#include <atomic>

namespace {

const UiTextSettings builtInDefaults;
std::atomic<const UiTextSettings*> installed{&builtInDefaults};

}  // namespace

const UiTextSettings& uiTextSettings() { return *installed.load(std::memory_order_acquire); }

void setUiTextSettings(const UiTextSettings* settings) {
    installed.store(settings ? settings : &builtInDefaults, std::memory_order_release);
}
