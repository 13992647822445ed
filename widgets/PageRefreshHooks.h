#pragma once
// The hooks a page offers the main window's refresh machinery. Pages built in code, the
// oscilloscope page and the drive status bar implement them themselves; the main window wraps
// each described page in a small adapter. The connection control calls them in its fixed
// orders. Tests give fake pages. Every hook has a harmless default so a page implements only
// what it shows.

#include "widgets/FieldEditor.h"

#include <cstdint>
#include <string>

class PageRefreshHooks {
public:
    enum class Kind { Home, Settings, Logic, Position, Speed, Oscilloscope, Diagnosis, Bus, Monitor, StatusBar, Described };

    virtual ~PageRefreshHooks() = default;
    virtual Kind kind() const = 0;
    // A described page's name (the full refresh's progress label "UPD " + name).
    virtual std::string name() const { return ""; }

    // Worker thread of the read-only cycle: read the read-only values; false stops the cycle.
    virtual bool updateReadOnly() { return true; }
    // User-interface thread, the read-only cycle's user-interface phase: show what
    // updateReadOnly read (online), or what stands without the drive (offline).
    virtual void finishReadOnly(bool online) { (void)online; }
    // The full refresh, on the thread that asked for it: read everything.
    virtual bool updateAll(int32_t commErrorCount) { return (void)commErrorCount, true; }
    // User-interface thread, after updateAll ran on a worker and succeeded: shows what it read.
    // The read-only cycle waits until this ran.
    virtual void finishUpdateAll() {}
    // The status-bar cycle (drive status bar only), on its worker.
    virtual bool updateStatus(int32_t commErrorCount) { return (void)commErrorCount, true; }
    // User-interface thread: a control wrote registers.
    virtual void onRegisterWritten(const RegisterWrittenNotice& notice) { (void)notice; }
    // User-interface thread: the units mode changed; false stops the fan-out.
    virtual bool refreshUnits(int32_t unitsMode) { return (void)unitsMode, true; }
    // User-interface thread: the drive went online or offline.
    virtual void setOnlineControls(bool online) { (void)online; }
    // User-interface thread: the notebook shows this page now (true) or another one (false).
    // Pages that are not shown are not read by the read-only cycle.
    virtual void setShownInNotebook(bool shown) { (void)shown; }
};
