#pragma once
// Recursive mutex base of every shared list (expression item lists, the log): the same
// thread may lock it again, which those lists rely on when one operation calls another.

#include <mutex>

class ZolmarClassNonCopy {
protected:
    ZolmarClassNonCopy() = default;
    ~ZolmarClassNonCopy() = default;
    ZolmarClassNonCopy(const ZolmarClassNonCopy&) = delete;
};

class ZolmarClassNonAssign {
protected:
    ZolmarClassNonAssign() = default;
    ~ZolmarClassNonAssign() = default;
    ZolmarClassNonAssign& operator=(const ZolmarClassNonAssign&) = delete;
};

class ZolmarClassNonCopyOrAssign {
protected:
    ZolmarClassNonCopyOrAssign() = default;
    ~ZolmarClassNonCopyOrAssign() = default;
    ZolmarClassNonCopyOrAssign(const ZolmarClassNonCopyOrAssign&) = delete;
    ZolmarClassNonCopyOrAssign& operator=(const ZolmarClassNonCopyOrAssign&) = delete;
};

class ZolmarMutex : private ZolmarClassNonCopyOrAssign {
public:
    void lock() { mutex_.lock(); }
    void unlock() { mutex_.unlock(); }
    bool try_lock() { return mutex_.try_lock(); }

private:
    std::recursive_mutex mutex_;
};
