#pragma once

namespace orvane {

// Holds the process-wide lock of the export's calls for the lifetime of the
// object. A call owns the logger "main" of the process from opening to
// closing its log, so calls from several host threads run one after the
// other. The lock is a constant initialised at compile time: loading the
// library runs nothing for it, and unloading has nothing to release
// (Windows: an SRW lock, which needs no handle; elsewhere a statically
// initialised mutex).
class CallLock {
  public:
    CallLock();
    ~CallLock();
    CallLock(const CallLock&) = delete;
    CallLock& operator=(const CallLock&) = delete;
};

// Keeps the library loaded until the process ends, from its first call on.
// On Windows the C++ runtime linked into the DLL sets up per-load state that
// unloading cannot release (a thread-local-storage index, two handles and the
// exception emergency pool, about 19 KB): a host that loads, calls and frees
// the DLL for every file would lose that at every turn, and run out of
// thread-local-storage indexes, which aborts the process, after about a
// thousand. Pinned, a later LoadLibrary or FreeLibrary only counts.
// Elsewhere nothing. Called under the CallLock, so at most once at a time.
void keepLibraryLoaded();

}  // namespace orvane
