#include "StopRequest.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <unistd.h>

#    include <cerrno>
#    include <csignal>
#endif

namespace orvane::setconvert {
namespace {

std::atomic<bool> stop{false};
std::atomic<bool> aborting{false};

// Makes sure that an abort can be carried out, as a run has something for
// it to do from now on (below).
void watchForAborts();

std::timed_mutex& fileInHandLock() {
    static std::timed_mutex lock;
    return lock;
}

std::mutex& cleanupMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<void()>& abortCleanup() {
    static std::function<void()> cleanup;
    return cleanup;
}

std::function<void()>& abortDrain() {
    static std::function<void()> drain;
    return drain;
}

std::function<void()>& abortReport() {
    static std::function<void()> report;
    return report;
}

// Waits for the file in hand, writes the report, runs the clean-up and ends
// the program.
[[noreturn]] void abortRun(int status) {
    aborting = true;
    std::function<void()> drain;
    {
        const std::lock_guard<std::mutex> lock(cleanupMutex());
        drain = abortDrain();
    }
    if (drain) {
        drain();
    }
    std::unique_lock<std::timed_mutex> inHand(fileInHandLock(), std::defer_lock);
    const bool idle = inHand.try_lock_for(std::chrono::seconds(2));
    {
        const std::lock_guard<std::mutex> lock(cleanupMutex());
        if (abortReport()) {
            abortReport()();
        }
        if (idle && abortCleanup()) {
            abortCleanup()();
        }
    }
    // A call that hangs (a share that does not answer) keeps its folder: the
    // next run removes it, since the lock goes with the process.
    std::_Exit(status);
}

#ifdef _WIN32
BOOL WINAPI onConsoleControl(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        if (!stop.exchange(true)) {
            return TRUE;
        }
        abortRun(130);
    }
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
        abortRun(143);
    }
    return FALSE;
}
#else
// The signal handler only writes the signal's number into a pipe; a thread
// of its own does the rest, where locks and file removal are allowed.
int abortPipe[2] = {-1, -1};
// Whether that thread runs: it starts once a run has something for an abort
// to do, and a limit of processes (which counts threads) may refuse it.
std::atomic<bool> watching{false};

void onSignal(int signal) {
    if (signal == SIGINT && !stop.exchange(true)) {
        return;  // the first Ctrl-C: stop after the file in hand
    }
    if (!watching.load()) {
        // Nothing of a run stands yet (or no thread could be had for its
        // abort): the program ends at once, with the status an abort gives.
        _exit(128 + signal);
    }
    const auto number = static_cast<unsigned char>(signal);
    const ssize_t written = write(abortPipe[1], &number, 1);
    (void)written;
}

void watchForAbort();

// Starts the thread that carries an abort out, the first time a run has
// something for it to do; a limit of processes may refuse the thread, and an
// abort then ends the program at once.
void startAbortWatch() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (pipe(abortPipe) != 0) {
            return;
        }
        try {
            std::thread(watchForAbort).detach();
            watching = true;
        } catch (const std::system_error&) {
            // No thread to be had: SIGTERM, SIGHUP and a second Ctrl-C end
            // the program at once.
        }
    });
}

void watchForAbort() {
    unsigned char number = 0;
    for (;;) {
        const ssize_t got = read(abortPipe[0], &number, 1);
        if (got == 1) {
            abortRun(128 + number);
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return;
    }
}
#endif

}  // namespace

void installStopRequestHandler() {
#ifdef _WIN32
    SetConsoleCtrlHandler(onConsoleControl, TRUE);
#else
    // A standard output that the program reading it closed (a pipe into
    // head) fails its writes instead of ending the program: the run stops
    // as a stop does, with its report.
    ::signal(SIGPIPE, SIG_IGN);
    // The handler only sets the flag of a first Ctrl-C, and ends the program
    // at once on an abort, until a run has something for an abort to do
    // (startAbortWatch): no thread is started for a run that never needs one.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // the call in hand goes on undisturbed
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        sigaction(signal, &action, nullptr);
    }
#endif
}

bool stopRequested() { return stop; }

void requestStop() { stop = true; }

void clearStopRequest() { stop = false; }

FileInHand::FileInHand() {
    // A file in hand is what an abort waits for.
    watchForAborts();
    while (aborting) {
        // The abort ends the process: the next file never starts.
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    fileInHandLock().lock();
}

FileInHand::~FileInHand() { fileInHandLock().unlock(); }

namespace {

// On POSIX systems the thread that carries an abort out; on Windows the
// console's handler runs on a thread of the system's.
void watchForAborts() {
#ifndef _WIN32
    startAbortWatch();
#endif
}

}  // namespace

void setAbortCleanup(std::function<void()> cleanup) {
    if (cleanup) watchForAborts();
    const std::lock_guard<std::mutex> lock(cleanupMutex());
    abortCleanup() = std::move(cleanup);
}

void setAbortDrain(std::function<void()> drain) {
    if (drain) watchForAborts();
    const std::lock_guard<std::mutex> lock(cleanupMutex());
    abortDrain() = std::move(drain);
}

void setAbortReport(std::function<void()> report) {
    if (report) watchForAborts();
    const std::lock_guard<std::mutex> lock(cleanupMutex());
    abortReport() = std::move(report);
}

}  // namespace orvane::setconvert
