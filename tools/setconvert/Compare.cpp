/*
 * Compares two settings files part by part and gives the outcome as text or JSON, with an exit
 * status that tells same from different. runCompare inspects both paths, stops at the first it
 * cannot use, and turns each inspection into a Side; A's settings may come from a conversion in
 * memory instead of from the file. The Sides then go through a comparison of header fields, which
 * takes in the measInfo block, and one of settings bytes. Both output forms are written from these
 * two lists, and the files are identical when both are empty.
 */
#include "Compare.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <vector>

#include "ByteText.h"
#include "CoreForTools.h"
#include "ExitStatus.h"
#include "Inspect.h"
#include "JsonText.h"
#include "Shown.h"
#include "platform/FileSystem.h"

namespace orvane::setconvert {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One side of a comparison: its header texts, settings block and measInfo
// block, as the file holds them or as its conversion in memory gives them.
struct Side {
    std::string path;
    std::string version;
    std::string deviceName;
    std::string deviceId;
    std::optional<std::string> extraHeaderInfo;
    Bytes settings;
    Bytes measInfo;
};

// A file that cannot be opened gives an empty vector and no error, so sideOf has to clamp its
// offsets to what was read.
Bytes fileBytes(const std::string& path) {
    std::ifstream file(systemPath(path), std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// An empty upTo takes the settings as the file holds them. The inspection must have its version,
// since the layout is read from it with no check.
Side sideOf(const Inspection& inspection, const toolkit::VersionChains& chains,
            const std::string& upTo) {
    Side side;
    side.path = inspection.file;
    side.version = inspection.versionText;
    side.deviceName = inspection.deviceName;
    side.deviceId = inspection.deviceId;
    side.extraHeaderInfo = inspection.extraHeaderInfo;
    const Bytes bytes = fileBytes(inspection.file);
    const auto start = static_cast<std::size_t>(inspection.version->headerSize);
    // The file may be shorter than its version's layout. With a header of 60 bytes, measInfo at
    // 200 and a file of 150, end is 150: the settings are 90 bytes and measInfo is empty. A file
    // that ends inside its header has start after end, so start is clamped below as well.
    const std::size_t end = std::min(bytes.size(), inspection.version->measInfoOffset);
    side.measInfo.assign(bytes.begin() + static_cast<std::ptrdiff_t>(end), bytes.end());
    if (upTo.empty()) {
        side.settings.assign(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(start, end)),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
    } else {
        // Converted in memory as the library converts it: the header of the
        // target version with the file's own texts.
        side.settings = toolkit::explainConversion(inspection.file, chains, upTo).settings;
        // The side now stands for the converted file, so the version step itself is not reported
        // as a difference.
        side.version = upTo;
    }
    return side;
}

// Whether a file of A's version converts to B's: B's version lies on A's
// chain, after A's own.
bool convertsTo(const Inspection& a, const Inspection& b) {
    // The size is tested first because an empty chain has no begin() + 1. The search skips the
    // first entry, so files of the same version give false and are compared as they are.
    return a.chain.size() > 1 &&
           std::find(a.chain.begin() + 1, a.chain.end(), b.versionText) != a.chain.end();
}

// The bytes of one side of a run, "(none)" where its block ended before.
std::string sideText(const Bytes& bytes) { return bytes.empty() ? "(none)" : hexText(bytes); }

struct FieldDifference {
    const char* field;
    std::string a;
    std::string b;
};

// A run of neighbouring settings bytes that differ, its offset counted from the start of the
// settings block, not of the file. Both sides are equally long except in the run past the shorter
// block, where one is empty.
struct ByteDifference {
    std::size_t offset = 0;
    Bytes a;  // shorter than the run where A ends first
    Bytes b;
};

std::vector<FieldDifference> headerDifferences(const Side& a, const Side& b) {
    std::vector<FieldDifference> found;
    auto differ = [&found](const char* field, const std::string& x, const std::string& y) {
        if (x != y) found.push_back({field, x, y});
    };
    differ("version", a.version, b.version);
    differ("deviceName", a.deviceName, b.deviceName);
    differ("deviceId", a.deviceId, b.deviceId);
    if (a.extraHeaderInfo || b.extraHeaderInfo) {
        // A missing text is compared as an empty one, so missing against empty is no difference.
        differ("extraHeaderInfo", a.extraHeaderInfo.value_or(""), b.extraHeaderInfo.value_or(""));
    }
    // The bytes decide, but only the sizes are shown: two blocks of 512 bytes that differ read
    // "512 bytes" and "512 bytes, other bytes". This entry alone is enough to make the files not
    // identical.
    if (a.measInfo != b.measInfo) {
        found.push_back({"measInfo", std::to_string(a.measInfo.size()) + " bytes",
                         std::to_string(b.measInfo.size()) + " bytes, other bytes"});
    }
    return found;
}

// The runs of settings bytes that differ; past the end of the shorter block,
// one run of what only the longer holds.
std::vector<ByteDifference> settingsDifferences(const Bytes& a, const Bytes& b) {
    std::vector<ByteDifference> found;
    const std::size_t common = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (a[i] == b[i]) continue;
        // A run grows only when it ends right before i. For 01 02 03 04 against 01 09 08 04 05,
        // byte 1 opens a run, byte 2 joins it (1 + 1 == 2), and the tail is a run at offset 4 with
        // nothing in a and 05 in b.
        if (!found.empty() && found.back().offset + found.back().a.size() == i) {
            found.back().a.push_back(a[i]);
            found.back().b.push_back(b[i]);
        } else {
            found.push_back({i, {a[i]}, {b[i]}});
        }
    }
    // The tail stays a run of its own even when the run before it ends exactly at common.
    if (a.size() != b.size()) {
        ByteDifference tail;
        tail.offset = common;
        tail.a.assign(a.begin() + static_cast<std::ptrdiff_t>(common), a.end());
        tail.b.assign(b.begin() + static_cast<std::ptrdiff_t>(common), b.end());
        found.push_back(std::move(tail));
    }
    return found;
}

}  // namespace

int runCompare(const std::string& aPath, const std::string& bPath, bool json, std::ostream& out,
               std::ostream& err) {
    const toolkit::VersionChains chains;
    const Inspection a = inspectSettingsFile(aPath, chains);
    const Inspection b = inspectSettingsFile(bPath, chains);
    for (const Inspection* side : {&a, &b}) {
        // A name too long for the working files is no reason not to compare.
        if (!side->valid() && side->failure != InspectionFailure::NameTooLong) {
            err << "setconvert: " << shown(side->file) << ": not compared: " << shown(side->reason)
                << '\n';
            return kUsageError;
        }
    }
    // Only A is ever converted. When B is the older one, both are compared as they stand and the
    // version appears among the header differences.
    const bool convertA = convertsTo(a, b);
    const Side left = sideOf(a, chains, convertA ? b.versionText : "");
    const Side right = sideOf(b, chains, "");
    const std::vector<FieldDifference> header = headerDifferences(left, right);
    const std::vector<ByteDifference> settings = settingsDifferences(left.settings, right.settings);
    const bool identical = header.empty() && settings.empty();
    if (json) {
        Json document{{"a", jsonText(aPath)},
                      {"b", jsonText(bPath)},
                      {"version", jsonText(right.version)},
                      {"convertedA", convertA}};
        Json fields = Json::array();
        for (const FieldDifference& field : header) {
            fields.push_back(
                {{"field", field.field}, {"a", jsonText(field.a)}, {"b", jsonText(field.b)}});
        }
        document["header"] = fields;
        Json bytes = Json::array();
        for (const ByteDifference& run : settings) {
            bytes.push_back({{"offset", run.offset},
                             {"size", std::max(run.a.size(), run.b.size())},
                             {"a", hexText(run.a)},
                             {"b", hexText(run.b)}});
        }
        document["differences"] = bytes;
        document["identical"] = identical;
        writeJson(out, document);
        return identical ? kSuccess : kFileFailed;
    }
    if (convertA) {
        out << shown(aPath) << " converted to " << shown(right.version) << " and compared with "
            << shown(bPath) << '\n';
    } else {
        out << shown(aPath) << " compared with " << shown(bPath) << '\n';
    }
    if (header.empty()) {
        out << "  header: the same\n";
    } else {
        for (const FieldDifference& field : header) {
            out << "  " << field.field << ": \"" << shown(field.a) << "\" in A, \""
                << shown(field.b) << "\" in B\n";
        }
    }
    if (settings.empty()) {
        out << "  settings: the same (" << right.settings.size() << " bytes)\n";
    } else {
        std::size_t count = 0;
        // Each run counts by its longer side, since the tail has bytes on one side only.
        for (const ByteDifference& run : settings) count += std::max(run.a.size(), run.b.size());
        out << "  settings: " << count << (count == 1 ? " byte differs" : " bytes differ") << '\n';
        for (const ByteDifference& run : settings) {
            out << "    " << rangeText(run.offset, std::max(run.a.size(), run.b.size())) << ": "
                << sideText(run.a) << " in A, " << sideText(run.b) << " in B\n";
        }
    }
    out << (identical ? "  identical\n" : "  they differ\n");
    return identical ? kSuccess : kFileFailed;
}

}  // namespace orvane::setconvert
