/*
 * Builds the texts that tell a user what became of a file: a line for each entry, the result text,
 * and a progress line that is drawn over itself. The texts of an entry pass through shown before
 * they are joined with fixed words. Whether an entry was converted in place is read from its
 * backup name, which both the wording and the overwriting note depend on.
 */
#include "EntryLine.h"

#include "CoreForTools.h"
#include "Shown.h"

namespace orvane::setconvert {
namespace {

std::string overwriting(const BatchEntry& entry) {
    // An in-place output exists because it is the input itself, and its content stays in the
    // backup, so nothing is reported as overwritten.
    return entry.outputExisted && entry.backup.empty() ? ", overwriting the file there" : "";
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Converted:
            return "converted";
        case Outcome::AlreadyNewest:
            return "already-newest";
        case Outcome::NoStep:
            return "no-step";
        case Outcome::Kept:
            return "kept";
        case Outcome::Failed:
            return "failed";
    }
    // Reached only by a value that is none of the enumerators.
    return "failed";
}

std::string entryLine(const BatchEntry& entry, bool dryRun) {
    const std::string input = shown(entry.input);
    const std::string output = shown(entry.output);
    const std::string found = shown(entry.foundVersion);
    const std::string version = shown(entry.version);
    const std::string reason = shown(entry.reason);
    const bool inPlace = !entry.backup.empty();
    const std::string where =
        inPlace ? " in place, the original kept as " + shown(entry.backup) : ", " + output;
    // planInstead clears the backup of an in-place file with nothing to write, which leaves equal
    // paths and no backup. The unescaped paths are compared.
    const bool leftAsItIs = entry.input == entry.output && !inPlace;
    if (dryRun) {
        switch (entry.outcome) {
            case Outcome::Converted:
                // For a.set going from 1 to 2 into out/a.set, which exists: "a.set: would convert
                // 1 -> 2, out/a.set, overwriting the file there".
                return input + ": would convert " + found + " -> " + version + where +
                       overwriting(entry);
            case Outcome::AlreadyNewest:
                return leftAsItIs ? input + ": already the newest (" + version +
                                        "), would be left as it is"
                                  : input + ": would copy, already the newest (" + version +
                                        "), to " + output + overwriting(entry);
            case Outcome::NoStep:
                return leftAsItIs ? input + ": no conversion step from " + version +
                                        ", would be left as it is"
                                  : input + ": would copy, no conversion step from " + version +
                                        ", to " + output + overwriting(entry);
            case Outcome::Kept:
                return input + ": would keep " + output + ", it exists";
            case Outcome::Failed:
                return input + ": would fail, " + reason;
        }
    }
    switch (entry.outcome) {
        case Outcome::Converted:
            return input + ": converted " + found + " -> " + version + where;
        case Outcome::AlreadyNewest:
            return leftAsItIs
                       ? input + ": already the newest (" + version + "), left as it is"
                       : input + ": already the newest (" + version + "), copied to " + output;
        case Outcome::NoStep:
            return leftAsItIs
                       ? input + ": no conversion step from " + version + ", left as it is"
                       : input + ": no conversion step from " + version + ", copied to " + output;
        case Outcome::Kept:
            return input + ": kept, exists, " + output;
        case Outcome::Failed:
            return input + ": failed, " + reason;
    }
    return input;
}

std::string shownResultText(const BatchEntry& entry) {
    // Every outcome but Converted gets the not-converted line, a failed one too. The text ends
    // without a newline.
    return toolkit::kFoundVersionPrefix + shown(entry.foundVersion) + "\n" +
           toolkit::kDeviceNamePrefix + shown(entry.deviceName) + "\n" + toolkit::kDeviceIdPrefix +
           shown(entry.deviceId) + "\n\n" +
           (entry.outcome == Outcome::Converted ? toolkit::kConvertedPrefix + shown(entry.version)
                                                : std::string(toolkit::kNotConvertedLine));
}

void ProgressLine::show(std::size_t done, std::size_t total, const std::string& file) {
    if (!shown_) return;
    std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + file;
    // Must run while width_ still holds the old line's length, or the tail of a longer line would
    // stay visible.
    clear();
    err_ << text << std::flush;
    // "[3/40] a.set" gives 12, so the next clear writes 12 spaces between two carriage returns.
    width_ = text.size();
}

void ProgressLine::clear() {
    // A width of 0 means that no progress line stands, so a repeated clear writes nothing.
    if (!shown_ || width_ == 0) return;
    err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
    width_ = 0;
}

}  // namespace orvane::setconvert
