#pragma once

#include <ostream>
#include <vector>

#include "Inspect.h"
#include "JsonText.h"

namespace orvane::setconvert {

// What --inspect --summary shows of many files: for each software version
// found, how many files hold it, how many of them are valid and what a
// conversion would make of them; then the totals.
class InspectionSummary {
  public:
    void add(const Inspection& inspection);

    // The table, one line a version (known versions in the catalogue's order
    // of their families, then unknown version texts, then the files that
    // could not be read), and a line of totals.
    void print(std::ostream& out) const;

    // {"files", "valid", "toConvert", "unchanged", "toFail", "versions": [...]}.
    Json json() const;

  private:
    struct Row {
        std::string version;      // the version text as read
        bool unreadable = false;  // the files that could not be read at all
        bool known = false;
        int family = 0;
        int id = 0;
        std::size_t files = 0;
        std::size_t valid = 0;
        std::string endsAt;   // valid files: the version a conversion ends at
        bool newest = false;  // valid files: already the newest
        std::string refusal;  // the reason of the first file that is not valid
    };

    std::vector<Row> ordered() const;

    std::vector<Row> rows_;
};

}  // namespace orvane::setconvert
