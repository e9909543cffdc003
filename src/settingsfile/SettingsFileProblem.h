#pragma once

// Why the reader refuses a settings file: the one list of the reasons, shared
// by the reader, its diagnosis, the conversion call's outcome and the tools.
// Self-contained, so that the tools' header of the core can hand it on.
namespace orvane {

// In the order in which the reader checks: the version first, then the
// checksum, then whether the file holds the whole settings data block.
enum class SettingsFileProblem {
    None,
    UnknownVersion,          // the version field names no catalogue version
    WrongChecksum,           // stored and computed checksum differ
    IncompleteSettingsData,  // the file ends inside its settings data block
};

}  // namespace orvane
