#include "RunReport.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <map>
#include <sstream>

#include "BatchEntryFields.h"
#include "EntryLine.h"
#include "Shown.h"
#include "XlsxReport.h"
#include "platform/tools/DurableFiles.h"

namespace orvane::setconvert {
namespace {

// The run's per-file outcomes, as --json prints them and --report keeps them:
// the fields that entryFields() reports, in its order.
Json entriesJson(const std::vector<BatchEntry>& entries) {
    Json list = Json::array();
    for (const BatchEntry& entry : entries) {
        Json item = Json::object();
        for (std::size_t i = 0; i < entryFieldCount(); ++i) {
            const EntryField& field = entryFields()[i];
            if (field.reported == Reported::Never) continue;
            if (isReported(field, entry)) {
                item[field.name] = jsonText(field.get(entry));
            } else if (field.reported != Reported::WhenSet) {
                item[field.name] = Json();
            }
        }
        list.push_back(item);
    }
    return list;
}

// The fields of the CSV report, in the order of its columns.
std::vector<const EntryField*> csvColumns() {
    std::vector<const EntryField*> columns;
    for (std::size_t i = 0; i < entryFieldCount(); ++i) {
        if (entryFields()[i].csvColumn >= 0) columns.push_back(&entryFields()[i]);
    }
    std::sort(columns.begin(), columns.end(),
              [](const EntryField* a, const EntryField* b) { return a->csvColumn < b->csvColumn; });
    return columns;
}

Json unreadableJson(const std::vector<UnreadablePlace>& places) {
    Json list = Json::array();
    for (const UnreadablePlace& place : places) {
        list.push_back({{"path", jsonText(place.path)}, {"reason", jsonText(place.reason)}});
    }
    return list;
}

// One field of a CSV line, of a UTF-8 text: a text that a spreadsheet would take
// for a formula (one that begins with =, +, -, @, a tab or a CR) gets a
// leading apostrophe, so that the cell shows the text as it is; quoted when it
// holds a comma, a quote or a line end, its quotes doubled.
std::string csvField(std::string text) {
    if (!text.empty() && std::string("=+-@\t\r").find(text.front()) != std::string::npos) {
        text.insert(0, 1, '\'');
    }
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string quoted = "\"";
    for (const char ch : text) {
        quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    }
    return quoted + "\"";
}

// Whether `path` ends in `suffix` (lower case), of either case.
bool endsWith(const std::string& path, const std::string& suffix) {
    if (path.size() < suffix.size()) return false;
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(path[path.size() - suffix.size() + i])) !=
            suffix[i]) {
            return false;
        }
    }
    return true;
}

// The rows of the CSV and the workbook, their texts in UTF-8 as they are:
// the header, a row a file, then a row a place that could not be read (its
// path as the input, "unreadable" as the outcome, why as the reason).
std::vector<ReportRow> reportRows(const std::vector<BatchEntry>& entries,
                                  const std::vector<UnreadablePlace>& unreadable) {
    const std::vector<const EntryField*> columns = csvColumns();
    std::vector<ReportRow> rows;
    rows.reserve(1 + entries.size() + unreadable.size());
    const auto addRow = [&rows, &columns](const auto& cell) {
        ReportRow& row = rows.emplace_back();
        row.reserve(columns.size());
        for (const EntryField* column : columns) row.push_back(utf8Text(cell(*column)));
    };
    addRow([](const EntryField& field) { return std::string(field.name); });
    for (const BatchEntry& entry : entries) {
        addRow([&entry](const EntryField& field) {
            return isReported(field, entry) ? field.get(entry) : std::string();
        });
    }
    for (const UnreadablePlace& place : unreadable) {
        addRow([&place](const EntryField& field) {
            const std::string name = field.name;
            return name == "input"     ? place.path
                   : name == "outcome" ? std::string("unreadable")
                   : name == "reason"  ? place.reason
                                       : std::string();
        });
    }
    return rows;
}

// The report's bytes: a workbook when `path` ends in .xlsx, CSV when it ends
// in .csv, else the JSON document.
std::string reportBytes(const std::string& path, const Json& document,
                        const std::vector<BatchEntry>& entries,
                        const std::vector<UnreadablePlace>& unreadable) {
    if (endsWith(path, ".xlsx")) {
        return xlsxWorkbook(reportRows(entries, unreadable));
    }
    std::ostringstream text;
    if (!endsWith(path, ".csv")) {
        writeJson(text, document);
        return text.str();
    }
    // UTF-8 with its byte-order mark, by which spreadsheets know it. Joined
    // by position: an empty first cell keeps its comma.
    text << "\xEF\xBB\xBF";
    for (const ReportRow& row : reportRows(entries, unreadable)) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            text << (i == 0 ? "" : ",") << csvField(row[i]);
        }
        text << "\r\n";
    }
    return text.str();
}

}  // namespace

Json RunDocument::json(const std::vector<BatchEntry>& entries, Stop stop,
                       const std::string& fullDiskFolder) const {
    std::map<Outcome, std::size_t> counts;
    for (const BatchEntry& entry : entries) {
        ++counts[entry.outcome];
    }
    Json summary{{"files", files.size()},
                 {"converted", counts[Outcome::Converted]},
                 {"alreadyNewest", counts[Outcome::AlreadyNewest]},
                 {"noStep", counts[Outcome::NoStep]},
                 {"failed", counts[Outcome::Failed]}};
    if (counts[Outcome::Kept] != 0) summary["kept"] = counts[Outcome::Kept];
    if (!unreadable.empty()) summary["unreadable"] = unreadable.size();
    if (stop != Stop::None) summary["notStarted"] = files.size() - entries.size();
    if (stop == Stop::DiskFull) summary["diskFullIn"] = jsonText(fullDiskFolder);
    const bool inPlace = settings.conversion.inPlace;
    Json document{{"outDir", inPlace ? Json() : jsonText(settings.outDir)}};
    if (inPlace) document["inPlace"] = true;
    if (settings.conversion.dryRun) document["dryRun"] = true;
    document["files"] = entriesJson(entries);
    document["unreadable"] = unreadableJson(unreadable);
    document["summary"] = summary;
    return document;
}

std::optional<std::string> reportProblem(const std::string& path) {
    if (endsWith(path, ".xlsx")) return workbookProblem();
    return std::nullopt;
}

// Writes the report file as an output is written: under a name of its own,
// put on the disk, then moved over the old report, so that `path` holds the
// old report or the whole new one whenever the run ends. False, said on
// `err`, when it cannot be written.
bool writeReport(const std::string& path, const Json& document,
                 const std::vector<BatchEntry>& entries,
                 const std::vector<UnreadablePlace>& unreadable, std::ostream& err) {
    try {
        replaceFileWith(path, reportBytes(path, document, entries, unreadable));
        return true;
    } catch (const std::exception& e) {
        err << "setconvert: --report " << shown(path) << ": cannot be written: " << shown(e.what())
            << '\n';
        return false;
    }
}

void printSummary(std::ostream& out, const SummaryOf& run) {
    std::map<Outcome, std::size_t> counts;
    for (const BatchEntry& entry : run.entries) {
        ++counts[entry.outcome];
    }
    const std::size_t notStarted = run.files - run.entries.size();
    const std::size_t unreadable = run.unreadable.size();
    out << '\n'
        << run.files << (run.files == 1 ? " file" : " files")
        << (run.dryRun ? " (dry run, nothing written): " : ": ") << counts[Outcome::Converted]
        << (run.dryRun ? " to convert, " : " converted, ") << counts[Outcome::AlreadyNewest]
        << " already newest, ";
    if (counts[Outcome::NoStep] != 0) {
        out << counts[Outcome::NoStep] << " without a conversion step, ";
    }
    if (counts[Outcome::Kept] != 0) {
        out << counts[Outcome::Kept] << " kept, ";
    }
    out << counts[Outcome::Failed] << (run.dryRun ? " to fail" : " failed");
    if (unreadable != 0) {
        out << ", " << unreadable << " unreadable";
    }
    if (run.stop == Stop::CtrlC || run.stop == Stop::Aborted) {
        out << "; stopped, " << notStarted << " not started";
    } else if (run.stop == Stop::DiskFull) {
        out << "; stopped: disk full in " << shown(run.fullDiskFolder) << "; " << notStarted
            << " not started";
    }
    out << '\n';
    if (!run.quiet) {
        for (const BatchEntry& entry : run.entries) {
            if (entry.outcome == Outcome::Failed) {
                out << "  failed: " << shown(entry.input) << ": " << shown(entry.reason) << '\n';
            }
        }
    }
    for (const UnreadablePlace& place : run.unreadable) {
        out << "  unreadable: " << shown(place.path) << ": " << shown(place.reason) << '\n';
    }
}

}  // namespace orvane::setconvert
