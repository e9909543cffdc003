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

// One file of a batch for a worker: the input, its output and, in a dry run,
// why its output's folder could not be written.
struct BatchFile {
    const Input* input = nullptr;
    std::string output;
};

// Converts files of a batch in processes of this program that work for it
// (`jobs` of them, each with a run folder of its own, so that they never wait
// for one another's working folder), handing each the next file as it is
// done with one. `tell` is called on the calling thread for every file in
// the order of `files`, as each is done; when it returns false (Ctrl-C, a
// full disk), no further file is handed out, the files in hand are finished
// and told, and the rest is left. Returns how many files were told: fewer
// than all when a stop was asked for, or when no worker was left to convert
// the rest (a worker that ends unexpectedly fails its file in hand), which
// the caller converts itself. An abort meanwhile (a second Ctrl-C, SIGTERM,
// SIGHUP) tells no more files: it waits for those in hand, as for a file of
// its own, and gives each file done but not told to `keepForAbort`, in
// order, for its report.
std::size_t convertInWorkers(unsigned jobs, const ConversionSettings& settings,
                             const std::vector<BatchFile>& files,
                             const std::function<bool(BatchEntry&)>& tell,
                             const std::function<void(BatchEntry&)>& keepForAbort);

// The worker's side: reads the settings and then one file after another
// from the standard input, converts each into its run folder of its own and
// writes what became of it to the standard output, until the input ends.
// Returns the program's exit status.
int runBatchWorker();

}  // namespace orvane::setconvert
