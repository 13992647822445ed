#pragma once
// A drive worker installed as the program's for one test: the controls' writes go to it, and
// at the end of the scope it finishes its work and is uninstalled, so that no later test finds
// it.

#include "widgets/DriveWorker.h"

class InstalledDriveWorker {
public:
    InstalledDriveWorker() { setDriveWorker(&worker_); }
    ~InstalledDriveWorker() {
        worker_.stopAndJoin();
        setDriveWorker(nullptr);
    }
    InstalledDriveWorker(const InstalledDriveWorker&) = delete;
    InstalledDriveWorker& operator=(const InstalledDriveWorker&) = delete;

    DriveWorker& worker() { return worker_; }

private:
    DriveWorker worker_;
};
