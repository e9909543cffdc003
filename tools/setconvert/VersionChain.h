#pragma once

#include <memory>
#include <string>
#include <vector>

#include "rulesets/ConverterMap.h"
#include "settingsfile/VersionCatalogue.h"

namespace orvane::setconvert {

// The library's conversion steps, built once and read without converting.
// Building them writes no log: the tool never registers the log "main".
class VersionChains {
  public:
    VersionChains();
    ~VersionChains();
    VersionChains(const VersionChains&) = delete;
    VersionChains& operator=(const VersionChains&) = delete;

    // The versions a conversion of `version` passes, `version` first and the
    // version it ends at last; just `version` when no step starts from it.
    std::vector<std::string> chain(const VersionEntry& version) const;

    // Whether `version` is where its family's steps end (2.17, N1.08, 2.59,
    // 3.28), as opposed to a version that no step leads from or to (1.77.02).
    bool isNewest(const VersionEntry& version) const;

  private:
    std::unique_ptr<ConverterMapsByFamily> maps_;
};

// "2.08 -> 2.10 -> ... -> 2.17".
std::string joinChain(const std::vector<std::string>& chain);

}  // namespace orvane::setconvert
