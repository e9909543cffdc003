#pragma once

#include <istream>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "ExitStatus.h"

namespace orvane::setconvert {

// What the program works with besides its arguments.
struct ProgramStreams {
    ProgramStreams(std::ostream& output, std::ostream& errors) : out(output), err(errors) {}

    std::ostream& out;
    std::ostream& err;
    std::istream* in = nullptr;  // for --files-from -; none: standard input is not read
    bool terminal = false;       // standard error is a terminal (the batch's progress line)
    // The program is the only process on its console (Windows): Explorer
    // started it, for files dropped onto it or a double click, and the
    // window closes when it ends.
    bool ownConsole = false;
    // Set by runSetconvert: the user should read what was printed before the
    // window closes (wait for a key).
    bool keepWindowOpen = false;
    // Arguments that the ANSI code page could not hold (Windows), each with its
    // UTF-8 form: the argument is a stand-in for it.
    std::map<std::string, std::string> outsideCodePage;
    // The program is setconvert itself, which can start itself again to
    // convert the files of a batch side by side (--jobs); a program that
    // runs setconvert inside it converts them one after another.
    bool canStartWorkers = false;
};

// The whole program for the arguments after its name: texts and JSON on
// `out`, messages on `err`. Returns the exit status: 1 also when `out` cannot
// be written (a full disk). With `ownConsole` and no option among the
// arguments every argument is an input, dropped onto the program: each file
// (and each file of a folder) is converted into the folder "converted" beside
// it, never over an original; the summary and a line that asks for a key
// follow, and keepWindowOpen is set. No argument at all: the help and how to
// drop files.
int runSetconvert(const std::vector<std::string>& args, ProgramStreams& streams);

// The same with nothing to read and no names outside the code page.
int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal);

}  // namespace orvane::setconvert
