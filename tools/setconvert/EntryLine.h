#pragma once

#include <string>

#include "FileConversion.h"

namespace orvane::setconvert {

// The name of an outcome in the JSON document and the CSV report:
// "converted", "already-newest", "no-step", "kept", "failed".
const char* outcomeName(Outcome outcome);

// The line that reports `entry`, its texts shown with control characters
// escaped.
std::string entryLine(const BatchEntry& entry, bool dryRun);

}  // namespace orvane::setconvert
