#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "FileConversion.h"
#include "Inputs.h"

namespace orvane::setconvert {

// What a batch prints and how.
struct BatchSettings {
    std::string outDir;  // empty: in place, or the one output below
    std::string output;  // IN OUT: the path of the one input's output (a batch of one)
    // Files dropped onto the program: each output goes into a folder of this
    // name beside its input (tank.set -> converted/tank.set).
    std::string besideInputs;
    ConversionSettings conversion;
    bool json = false;
    bool quiet = false;  // failures and the summary only
    // A failure told on its line alone, neither on `err` nor again in the
    // summary (files dropped onto the program: one window shows both).
    bool failuresOnTheirLinesAlone = false;
    bool progress = false;  // a progress line on `err` (a terminal) for more than a few files
    std::string keepWorkingFiles;
    // A file for the per-file outcomes: a workbook when it ends in .xlsx, CSV
    // when in .csv, else JSON.
    std::string report;
    // How many files are converted at a time, each in a process of this
    // program that works for the run (BatchWorkers.h); 1: one after another in
    // this process, as always in a dry run and with keepWorkingFiles.
    unsigned jobs = 1;
};

// The result text of `entry` with the control characters of its header
// texts escaped: the library's five lines, each field shown.
std::string shownResultText(const BatchEntry& entry);

// Converts every input into `outDir` (made when missing), or in place, going
// on past a file that fails, `jobs` files at a time, and stops after the
// files in hand when a stop is asked for (StopRequest.h) or when a disk is
// full. Before the first file an
// output that is its own input, or an output folder that cannot be written,
// stops the run. Prints each file's line on `out` as it is done, failures
// also on `err`, then a summary (or, with json, one document at the end).
// Returns 0 when no file failed and every folder could be read, 1 otherwise
// (also when an output folder cannot be written), 2 when `outDir` is no
// folder, an output would be its own input or two inputs would share an
// output (nothing is converted then), 130 when stopped.
//
// With `output` (IN OUT, one input) the run is a batch of one that speaks as
// the library's call does: its output's folder is made when missing (and
// said so) but not tried first, and it prints the result text of the call
// instead of a line and a summary (a dry run, or an output kept, the line);
// an output that is a folder fails (1), one that is the input itself is
// refused (2), each with its own words.
int runBatch(const BatchSettings& settings, const InputList& inputs, std::ostream& out,
             std::ostream& err);

}  // namespace orvane::setconvert
