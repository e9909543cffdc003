#pragma once

#include <functional>

namespace orvane::setconvert {

// Ctrl-C (SIGINT, on Windows also Ctrl-Break) asks a run to stop after the
// file in hand, instead of ending the program in the middle of a call: the
// working folder is removed and the files done are reported. A second Ctrl-C,
// SIGTERM or SIGHUP (on Windows the console closing, a logoff, a shutdown)
// ends the program soon: it waits (at most two seconds) for the file in hand,
// writes the report of the files done, runs the abort's clean-up (the run's
// working folder goes) and exits with 128 + the signal's number (130 for
// Ctrl-C); before a run has anything for an abort to do (a file in hand, a
// report, a clean-up, files in other processes' hands: FileInHand and the
// setAbort* below), it exits so at once. Installed by the program, as its first step, not by the
// tests; the thread that carries an abort out starts with the first such task.
void installStopRequestHandler();

// Whether a stop was asked for.
bool stopRequested();

// Asks for a stop, as Ctrl-C does.
void requestStop();

// Forgets a stop asked for.
void clearStopRequest();

// Held while a file is converted and its working files cleared: an abort
// waits for it, so that it never removes files under a conversion. Once an
// abort has begun, no next file is taken up.
class FileInHand {
  public:
    FileInHand();
    ~FileInHand();
    FileInHand(const FileInHand&) = delete;
    FileInHand& operator=(const FileInHand&) = delete;
};

// What an abort runs before the program ends, once the file in hand is done
// (it gives up waiting for one that hangs); empty for nothing.
void setAbortCleanup(std::function<void()> cleanup);

// What an abort runs first, before it waits for the file in hand: a batch
// whose files are in the hands of processes that work for it stops handing
// out files and waits (at most about two seconds) for those in hand, so that
// the report names them. Empty for nothing.
void setAbortDrain(std::function<void()> drain);

// What an abort writes before the program ends, whether or not the file in
// hand is done (after waiting for it as for the clean-up): the report of the
// files done. Empty for nothing. Setting it waits for an abort that is
// writing it.
void setAbortReport(std::function<void()> report);

}  // namespace orvane::setconvert
