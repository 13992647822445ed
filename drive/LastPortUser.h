#pragma once
// The program's final close of the port: once every worker and refresh cycle has ended, the
// thread that closes is the port's only user and waits for nobody. Within a LastPortUserScope
// the test programs' watch of the window thread (reportRefusedDriveCalls) does not count the
// calling thread's port calls.

class LastPortUserScope {
public:
    LastPortUserScope();
    ~LastPortUserScope();
    LastPortUserScope(const LastPortUserScope&) = delete;
    LastPortUserScope& operator=(const LastPortUserScope&) = delete;
};
