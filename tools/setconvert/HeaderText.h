#pragma once

#include <string>

namespace orvane::setconvert {

// The narrow text of a text field of a settings file's header. Devices write
// their header texts in Windows-1252 (the ANSI code page of the systems that
// they and their software run on), one byte a character: the text is read as
// that on every system, so that a name shows, and goes into JSON and CSV, as
// the same characters everywhere. On Windows the result is in the ANSI code
// page (the bytes as they are where that is 1252); a character the code page
// lacks leaves the bytes as they are. Elsewhere it is UTF-8. The five bytes
// that 1252 leaves undefined read as the control characters of their value,
// as Windows reads them.
std::string headerText(const std::string& bytes);

}  // namespace orvane::setconvert
