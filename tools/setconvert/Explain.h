#pragma once

#include <ostream>

#include "Inputs.h"

namespace orvane::setconvert {

// --explain: for every file, what its conversion would do, from the
// library's own rules applied to the file's settings block
// (toolkit::explainConversion): the device's own settings that it would
// reset first (marked "*"), then each step and each rule with the bytes
// before and after, then where the settings would move; or why the file is
// not converted. Text for a person (offsets in decimal with hex beside), or
// one JSON document. Writes no file and no log. Returns 0 when every file is
// valid, 1 otherwise (a file refused or unreadable, a folder unreadable).
int runExplain(const InputList& inputs, bool json, std::ostream& out, std::ostream& err);

}  // namespace orvane::setconvert
