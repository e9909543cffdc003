#pragma once

#include <cstddef>
#include <ostream>
#include <string>

#include "FileConversion.h"

namespace orvane::setconvert {

// The name of an outcome in the JSON document and the CSV report:
// "converted", "already-newest", "no-step", "kept", "failed".
const char* outcomeName(Outcome outcome);

// The line that reports `entry`, its texts shown with control characters
// escaped.
std::string entryLine(const BatchEntry& entry, bool dryRun);

// The result text of `entry` with the control characters of its header
// texts escaped: the library's five lines, each field shown (what IN OUT
// prints).
std::string shownResultText(const BatchEntry& entry);

// The progress line of a batch on a terminal, "[3/40] field/pump_7.set",
// written over by the next and cleared before anything else is printed.
class ProgressLine {
  public:
    ProgressLine(bool shown, std::ostream& err) : shown_(shown), err_(err) {}
    void show(std::size_t done, std::size_t total, const std::string& file);
    void clear();

  private:
    bool shown_;
    std::ostream& err_;
    std::size_t width_ = 0;
};

}  // namespace orvane::setconvert
