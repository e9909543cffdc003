#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>

namespace orvane::setconvert {

// JSON objects keep their members in the order they were set.
using Json = nlohmann::ordered_json;

// A narrow text as a JSON string: on Windows the text is in the ANSI code page
// (paths, and the bytes of a settings file's header as a Windows program shows
// them) and becomes UTF-8, but for the names kept with keepUtf8Name, which
// pass as they are; elsewhere it passes as it is. Bytes that are still no
// UTF-8 become U+FFFD when the document is written (see writeJson).
Json jsonText(const std::string& narrow);

// Keeps `utf8Name`, a name that Windows gave the program (its wide command
// line, a list) and that the ANSI code page cannot hold: it stands in the
// run's narrow texts as its UTF-8 (an input that is refused, the reason that
// names it), which jsonText and utf8Text then give as it is, not as text of
// the code page. For the run's whole process; safe from any thread.
void keepUtf8Name(const std::string& utf8Name);

// `narrow` in UTF-8 as jsonText takes it, with every byte that is still no
// UTF-8 replaced by U+FFFD: a text for a file that must be UTF-8 throughout.
std::string utf8Text(const std::string& narrow);

// The length of the UTF-8 sequence at text[i] (no overlong form, no
// surrogate, nothing above U+10FFFF); 0 when none starts there.
std::size_t utf8SequenceAt(const std::string& text, std::size_t i);

// Whether `text` is UTF-8 throughout.
bool isUtf8(const std::string& text);

// Writes `document` indented, then a line end.
void writeJson(std::ostream& out, const Json& document);

}  // namespace orvane::setconvert
