/*
 * One static SRW lock serialises the calls, and the plain flag in keepLibraryLoaded relies on it
 * being held.
 */
#include <windows.h>

#include "platform/CallLock.h"

namespace orvane {
namespace {

SRWLOCK callLock = SRWLOCK_INIT;

}  // namespace

CallLock::CallLock() { AcquireSRWLockExclusive(&callLock); }

CallLock::~CallLock() { ReleaseSRWLockExclusive(&callLock); }

void keepLibraryLoaded() {
    static bool pinned = false;
    if (pinned) {
        return;
    }
    HMODULE self = nullptr;
    // A failed pin leaves the flag false, so the next call tries again.
    pinned =
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                           reinterpret_cast<LPCWSTR>(&keepLibraryLoaded), &self) != 0;
}

}  // namespace orvane
