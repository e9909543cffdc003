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
    // Arguments that the ANSI code page could not hold (Windows), each with its
    // UTF-8 form: the argument is a stand-in for it.
    std::map<std::string, std::string> outsideCodePage;
};

// The whole program for the arguments after its name: texts and JSON on
// `out`, messages on `err`. Returns the exit status: 1 also when `out` cannot
// be written (a full disk).
int runSetconvert(const std::vector<std::string>& args, ProgramStreams& streams);

// The same with nothing to read and no names outside the code page.
int runSetconvert(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                  bool terminal);

}  // namespace orvane::setconvert
