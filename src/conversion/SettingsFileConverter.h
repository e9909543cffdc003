#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "conversion/ConvertRule.h"
#include "settingsfile/ByteVector.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SoftwareVersion.h"

namespace orvane {

// One conversion step of one device family: from a source version to the next
// version of the family, by the step's rule list. A conversion changes nothing
// of the converter, so it can serve any number of conversions; its rule list
// may still grow until the first one (a builder appends the rules of the
// 2.16->2.17 step after it has made that step's converter).
class SettingsFileConverter {
  public:
    // Builds both versions from their catalogue ids and takes ownership of the
    // rule list. It keeps the list itself, not a copy: rules appended to the
    // list afterwards are applied too. Logs "SettingsFileConverter construct
    // from {} to {}" with the two ids.
    SettingsFileConverter(std::int32_t fromId, std::int32_t toId, Owned<RuleList> rules);

    // Deletes the rules in list order, then the list.
    ~SettingsFileConverter();

    SettingsFileConverter(const SettingsFileConverter&) = delete;
    SettingsFileConverter& operator=(const SettingsFileConverter&) = delete;

    // Applies the rules in list order to the file's settings data block, stores
    // the block's new checksum as the target version computes it (storeChecksum:
    // as many copies, low byte first, as its checksum field holds) and returns a copy
    // of the converted block, which also stays in `file`. The measInfo block is
    // not touched. Throws std::out_of_range ("invalid vector<T> subscript")
    // when a rule or the checksum store reaches outside the block.
    ByteVector convert(SettingsFile& file) const;

    // Writes the file of the target version to `path`, replacing what was
    // there: the block converted by convert() goes to a SettingsFileWriter
    // with a new header and the measInfo block unchanged. The file is a
    // working file (private, never written through a link) and takes the name
    // `path` only once it is complete; on any failure `path` keeps what it held.
    // Throws std::runtime_error, after logging the same text, when `path`
    // cannot be opened or written, or when the converted block does not have
    // the target version's settings data size; NotRegularFileError's text when
    // a FIFO, socket or device stands at `path`; std::out_of_range as
    // convert() does.
    void writeToFile(const std::string& path, SettingsFile& file) const;

    const SoftwareVersion& fromVersion() const { return fromVersion_; }
    const SoftwareVersion& toVersion() const { return toVersion_; }
    const RuleList& rules() const { return *rules_; }

  private:
    SoftwareVersion fromVersion_;
    SoftwareVersion toVersion_;
    Owned<RuleList> rules_;
};

}  // namespace orvane
