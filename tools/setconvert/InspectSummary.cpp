/*
 * Gathers inspections into rows as they arrive and shows them as a text table or a JSON document.
 * add() finds or creates a file's row and updates its counts. print() and json() both go through
 * ordered(), which sorts a copy, so either can be called repeatedly with more files added in
 * between. Both derive the totals from the rows: unchanged is valid minus converted, failed is
 * files minus valid.
 */
#include "InspectSummary.h"

#include <algorithm>
#include <tuple>

#include "Shown.h"

namespace orvane::setconvert {
namespace {

// What a conversion makes of a row's valid files, in words.
std::string conversionOf(std::size_t valid, const std::string& endsAt, bool newest) {
    // Checked first, because the other two arguments mean something only once a valid file has set
    // them. print() relies on the empty text to leave out its "; ".
    if (valid == 0) return "";
    if (!endsAt.empty()) return "converts to " + endsAt;
    return newest ? "already the newest" : "no conversion step, copied unchanged";
}

std::string padded(std::string text, std::size_t width) {
    if (text.size() < width) text.resize(width, ' ');
    return text;
}

std::string rightAligned(std::size_t number, std::size_t width) {
    std::string text = std::to_string(number);
    // The comparison keeps the unsigned subtraction from wrapping: 12 in a width of 5 gets three
    // spaces, 123456 gets none and widens the line.
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

}  // namespace

void InspectionSummary::add(const Inspection& inspection) {
    const bool unreadable = inspection.failure == InspectionFailure::Unreadable;
    const std::string version = unreadable ? "" : inspection.versionText;
    // Unreadable files share one row; the flag keeps it apart from readable files whose version
    // text is empty.
    auto row = std::find_if(rows_.begin(), rows_.end(), [&](const Row& r) {
        return r.unreadable == unreadable && r.version == version &&
               r.known == inspection.version.has_value();
    });
    if (row == rows_.end()) {
        Row added;
        added.version = version;
        added.unreadable = unreadable;
        added.known = !unreadable && inspection.version.has_value();
        if (added.known) {
            added.family = inspection.version->family;
            added.id = inspection.version->id;
        }
        rows_.push_back(added);
        // push_back may have moved the rows, so the iterator is taken anew.
        row = rows_.end() - 1;
    }
    ++row->files;
    if (inspection.valid()) {
        ++row->valid;
        // The chain starts with the file's own version, so 2.08, 2.10, 2.17 ends at 2.17, while a
        // chain of one means no step.
        if (inspection.chain.size() > 1) row->endsAt = inspection.chain.back();
        row->newest = inspection.newest;
    } else if (row->refusal.empty()) {
        row->refusal = inspection.reason;
    }
}

std::vector<InspectionSummary::Row> InspectionSummary::ordered() const {
    std::vector<Row> rows = rows_;
    // Known versions by family and catalogue id, unknown texts by text, the
    // unreadable files last.
    const auto rank = [](const Row& r) {
        // Rows that are not known keep family and id at 0, so the version text decides among them.
        return std::make_tuple(r.known ? 0 : r.unreadable ? 2 : 1, r.family, r.id, r.version);
    };
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const Row& a, const Row& b) { return rank(a) < rank(b); });
    return rows;
}

void InspectionSummary::print(std::ostream& out) const {
    constexpr std::size_t kVersionWidth = 14;
    constexpr std::size_t kCountWidth = 5;
    out << padded("version", kVersionWidth) << "files  valid  a conversion\n";
    std::size_t files = 0;
    std::size_t valid = 0;
    std::size_t toConvert = 0;
    for (const Row& row : ordered()) {
        files += row.files;
        valid += row.valid;
        toConvert += row.endsAt.empty() ? 0 : row.valid;
        std::string name = row.unreadable ? "(unreadable)"
                           : row.known    ? row.version
                                          : "\"" + row.version + "\"";
        std::string what = conversionOf(row.valid, row.endsAt, row.newest);
        // With 5 files, 3 of them valid and ending at 2.17, the text becomes "converts to 2.17; 2
        // would fail (first reason, ...)"; a single failure gets no dots.
        if (row.valid < row.files) {
            what += (what.empty() ? "" : "; ") + std::to_string(row.files - row.valid) +
                    " would fail (" + row.refusal + (row.files - row.valid > 1 ? ", ..." : "") +
                    ")";
        }
        out << padded(shown(name), kVersionWidth - 1) << ' ' << rightAligned(row.files, kCountWidth)
            << "  " << rightAligned(row.valid, kCountWidth) << "  " << shown(what) << '\n';
    }
    out << '\n'
        << files << (files == 1 ? " file, " : " files, ") << valid
        << " valid: a conversion would convert " << toConvert << ", copy " << valid - toConvert
        << " unchanged and fail " << files - valid << '\n';
}

Json InspectionSummary::json() const {
    std::size_t files = 0;
    std::size_t valid = 0;
    std::size_t toConvert = 0;
    Json versions = Json::array();
    for (const Row& row : ordered()) {
        files += row.files;
        valid += row.valid;
        toConvert += row.endsAt.empty() ? 0 : row.valid;
        Json item;
        item["version"] = row.unreadable ? Json() : jsonText(row.version);
        // Null marks the unreadable files; an empty string is a version text that was read as
        // empty.
        item["knownVersion"] = row.known;
        item["deviceFamily"] = row.known ? Json(row.family) : Json();
        item["files"] = row.files;
        item["valid"] = row.valid;
        item["convertsTo"] = row.valid != 0 && !row.endsAt.empty() ? jsonText(row.endsAt) : Json();
        item["alreadyNewest"] = row.valid != 0 && row.newest;
        item["firstReason"] = row.refusal.empty() ? Json() : jsonText(row.refusal);
        versions.push_back(item);
    }
    return Json{{"files", files},          {"valid", valid},
                {"toConvert", toConvert},  {"unchanged", valid - toConvert},
                {"toFail", files - valid}, {"versions", versions}};
}

}  // namespace orvane::setconvert
