#pragma once

#include <ostream>
#include <string>

namespace orvane::setconvert {

// --compare A B: the header fields that differ between the settings files A
// and B, and the settings bytes that differ, as runs with both values. When A
// is of an older version of B's family, A is converted in memory to B's
// version first (toolkit::explainConversion, the library's own rules) and the
// comparison says so: with B a device's converted file, this checks that B is
// exactly A's conversion. Text, or one JSON document. Writes no file and no
// log. Returns 0 when the header texts and the settings are the same, 1 when
// they differ, 2 when the library refuses A or B (the reason named on `err`).
int runCompare(const std::string& a, const std::string& b, bool json, std::ostream& out,
               std::ostream& err);

}  // namespace orvane::setconvert
