/*
 * Turns a BatchEntry into named text fields and back through one table, so that a worker's message
 * and the run's reports draw on the same list. Each row pairs a getter with a setter that reverses
 * it, and adds the rule by which isReported decides, from the entry's outcome and texts, whether
 * the field is shown. The table is constant and shared; callers walk it by pointer and count.
 */
#include "BatchEntryFields.h"

#include <iterator>

#include "EntryLine.h"

namespace orvane::setconvert {
namespace {

constexpr const char* kSet = "1";
constexpr const char* kUnset = "0";

// A text member of a BatchEntry as a field.
template <std::string BatchEntry::*Member>
std::string getText(const BatchEntry& entry) {
    return entry.*Member;
}
// Takes whatever text it is given, empty included, so it never refuses a message.
template <std::string BatchEntry::*Member>
bool setText(BatchEntry& entry, std::string text) {
    entry.*Member = std::move(text);
    return true;
}

// A flag as "1" or "0".
template <bool BatchEntry::*Member>
std::string getFlag(const BatchEntry& entry) {
    return entry.*Member ? kSet : kUnset;
}
template <bool BatchEntry::*Member>
bool setFlag(BatchEntry& entry, std::string text) {
    // Text other than "1" or "0" still clears the flag before false is returned, so a caller must
    // not use the entry after a refusal.
    entry.*Member = text == kSet;
    return text == kSet || text == kUnset;
}

// The outcome by its name.
std::string getOutcome(const BatchEntry& entry) { return outcomeName(entry.outcome); }
bool setOutcome(BatchEntry& entry, std::string text) {
    // An outcome left out of this list could be written by getOutcome but not read back. With an
    // unknown name the entry keeps the outcome it had.
    for (const Outcome outcome : {Outcome::Converted, Outcome::AlreadyNewest, Outcome::NoStep,
                                  Outcome::Kept, Outcome::Failed}) {
        if (text == outcomeName(outcome)) {
            entry.outcome = outcome;
            return true;
        }
    }
    return false;
}

// A text and a flag member as a field.
template <std::string BatchEntry::*Member>
EntryField textField(const char* name, Reported reported, int csvColumn) {
    // The member is a template argument, so each field gets plain functions of its own, which fit
    // the function pointers of EntryField.
    return {name, &getText<Member>, &setText<Member>, reported, csvColumn};
}
template <bool BatchEntry::*Member>
EntryField flagField(const char* name) {
    return {name, &getFlag<Member>, &setFlag<Member>, Reported::Never, -1};
}

// Row order and CSV column are independent: reason comes before backup here, yet takes column 8
// and backup column 7. Moving a row changes the message and the document, not the CSV.
const EntryField kFields[] = {
    textField<&BatchEntry::input>("input", Reported::Always, 0),
    textField<&BatchEntry::output>("output", Reported::UnlessFailed, 1),
    {"outcome", &getOutcome, &setOutcome, Reported::Always, 2},
    textField<&BatchEntry::foundVersion>("foundVersion", Reported::WhenRead, 3),
    textField<&BatchEntry::version>("version", Reported::WhenDone, 4),
    textField<&BatchEntry::deviceName>("deviceName", Reported::WhenRead, 5),
    textField<&BatchEntry::deviceId>("deviceId", Reported::WhenRead, 6),
    textField<&BatchEntry::reason>("reason", Reported::WhenFailed, 8),
    textField<&BatchEntry::backup>("backup", Reported::WhenSet, 7),
    textField<&BatchEntry::resultText>("resultText", Reported::Never, -1),
    flagField<&BatchEntry::outputExisted>("outputExisted"),
    flagField<&BatchEntry::diskFull>("diskFull"),
    textField<&BatchEntry::failedFile>("failedFile", Reported::Never, -1),
};

}  // namespace

const EntryField* entryFields() { return kFields; }

std::size_t entryFieldCount() { return std::size(kFields); }

bool isReported(const EntryField& field, const BatchEntry& entry) {
    switch (field.reported) {
        case Reported::Always:
            return true;
        case Reported::UnlessFailed:
            return entry.outcome != Outcome::Failed;
        case Reported::WhenDone:
            // Leaves Converted, AlreadyNewest and NoStep, so version is reported for these three.
            return entry.outcome != Outcome::Failed && entry.outcome != Outcome::Kept;
        case Reported::WhenRead:
            // A failed file's header texts are set only when its header was
            // read (FileConversion.cpp); a kept file is not read.
            return entry.outcome == Outcome::Failed ? !entry.foundVersion.empty()
                                                    : entry.outcome != Outcome::Kept;
        case Reported::WhenFailed:
            return entry.outcome == Outcome::Failed;
        case Reported::WhenSet:
            return !field.get(entry).empty();
        case Reported::Never:
            return false;
    }
    return false;
}

}  // namespace orvane::setconvert
