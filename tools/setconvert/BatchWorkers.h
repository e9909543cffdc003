#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "FileConversion.h"
#include "Inputs.h"

namespace orvane::setconvert {

// The hidden argument that starts setconvert as a worker of a batch.
inline constexpr const char* kBatchWorkerArgument = "--batch-worker";

// One file of a batch for a worker: the input and its output.
struct BatchFile {
    const Input* input = nullptr;
    std::string output;
};

// What a batch converted side by side asks of its caller.
struct SideBySide {
    // Called on the calling thread for every file done, in the order of the
    // files, as each is done; when it returns false (Ctrl-C, a full disk),
    // no further file is handed out, the files in hand are finished and
    // told, and the rest is left.
    std::function<bool(BatchEntry&)> tell;
    // Converts a file in the run's own process, on the calling thread: the
    // files that no worker is left to take (none could be started, or each
    // ended).
    std::function<BatchEntry(const BatchFile&)> convertHere;
    // An abort (a second Ctrl-C, SIGTERM, SIGHUP) tells no more files: it
    // gives each file done but not told to this, in order.
    std::function<void(BatchEntry&)> keepForAbort;
    // A line for the user (standard error), said once each: fewer workers
    // than asked for, fewer files at a time for the temporary folder.
    std::function<void(const std::string&)> notice;
};

// Converts files of a batch in processes of this program that work for it
// (`jobs` of them, each with a run folder of its own, so that they never wait
// for one another's working folder), handing each the next file as it is
// done with one, and tells them in order (`run`). Workers that cannot be
// started mean fewer (said once), down to none: the run's own process then
// converts the files. A file that fails because the temporary folder filled
// while others were converted beside it is tried again with fewer at a time
// (said once each time), down to one; only a full disk at one file at a time
// (or on an output's disk) stops the run, and no file is handed out once it
// is known. A worker that ends before it said what became of its file fails
// it alone, as what it left on the disk says (entryOfCutOffConversion). An
// abort meanwhile waits a moment for the files in hand, then kills the
// workers that still have one, tells what each left, and gives the files
// done but not told to `keepForAbort`. Every file done is told; after a stop
// those not handed out by then are left (not started).
void convertInWorkers(unsigned jobs, const ConversionSettings& settings,
                      const std::vector<BatchFile>& files, const SideBySide& run);

// The worker's side: ends with the process that started it, reads the
// settings and then one file after another from the standard input,
// converts each into its run folder of its own and writes what became of it
// to the standard output, until the input ends. Returns the program's exit
// status.
int runBatchWorker();

}  // namespace orvane::setconvert
