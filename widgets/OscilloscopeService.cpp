/*
 * Keeps one process-wide pointer to the current service without owning it, so whoever installs a
 * service must clear the pointer before destroying it.
 */
#include "widgets/OscilloscopeService.h"

#include <atomic>

namespace {
std::atomic<OscilloscopeService*> installed{nullptr};
}

void setOscilloscopeService(OscilloscopeService* service) { installed.store(service); }

OscilloscopeService* getOscilloscopeService() { return installed.load(); }

void stopOscilloscopeStepGenerator() {
    if (OscilloscopeService* service = installed.load()) service->stopStepGenerator();
}
