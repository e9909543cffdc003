#include "StopRequest.h"

#include <atomic>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <csignal>
#endif

namespace orvane::setconvert {
namespace {

std::atomic<bool> stop{false};

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;
    }
    if (stop.exchange(true)) {
        return FALSE;  // the second: the default handler ends the program
    }
    return TRUE;
}
#else
void onInterrupt(int) {
    stop = true;
    // The second Ctrl-C ends the program.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(SIGINT, &fallback, nullptr);
}
#endif

}  // namespace

void installStopRequestHandler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the call in hand goes on undisturbed
    sigaction(SIGINT, &action, nullptr);
#endif
}

bool stopRequested() { return stop; }

void requestStop() { stop = true; }

void clearStopRequest() { stop = false; }

}  // namespace orvane::setconvert
