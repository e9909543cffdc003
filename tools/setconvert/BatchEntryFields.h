#pragma once

#include <cstddef>
#include <string>

#include "FileConversion.h"

namespace orvane::setconvert {

// When a field of a BatchEntry is in the run's document (--json, a JSON
// report) and its CSV report: a field that is not is null in the document
// (left out when WhenSet) and an empty cell in the CSV.
enum class Reported {
    Always,
    UnlessFailed,  // a failed file has no output
    WhenDone,      // the file was converted or copied: neither failed nor kept
    WhenRead,      // the file's header was read: not kept, and not failed before it
    WhenFailed,
    WhenSet,  // not empty
    Never,    // between the processes of a batch alone
};

// One field of a BatchEntry, as text.
struct EntryField {
    const char* name;  // in the document, the CSV's header and a worker's message
    std::string (*get)(const BatchEntry& entry);
    // False when `text` is no value of the field.
    bool (*set)(BatchEntry& entry, std::string text);
    Reported reported;
    int csvColumn;  // its column in the CSV report; -1 for none
};

// Every field of a BatchEntry but its log errors (a list, which a worker's
// message carries after them), once: in the order of a worker's message and
// of the run's document.
const EntryField* entryFields();
std::size_t entryFieldCount();

// Whether the field is reported for `entry`.
bool isReported(const EntryField& field, const BatchEntry& entry);

}  // namespace orvane::setconvert
