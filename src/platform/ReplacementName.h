#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvane {

// The names under which a ReplacementFile writes a new file beside its target:
// ".~sfc.<process id, 8 hex digits>.<8 random hex digits>", 23 characters
// whatever the target's name, so that no valid name becomes too long.
inline constexpr const char* kReplacementNamePrefix = ".~sfc.";

// A fresh name for a new file of this process. Names made one after the other
// differ; the random part keeps them from being guessed.
std::string makeReplacementName();

// The first name tried for the new file of an output whose last element is
// `outputName`: ".~sfc." and 16 hex digits of a hash of that name (64-bit
// FNV-1a), 22 characters whatever the output's name. The next conversion to
// the same output finds a new file that a killed writer left there from the
// output's name alone, without listing its folder.
std::string outputNewFileName(const std::string& outputName);

// Whether `name` is one that makeReplacementName() or outputNewFileName()
// gives.
bool isReplacementName(const std::string& name);

// The process id in `name` when it is a name that makeReplacementName() gives,
// nothing for any other name.
std::optional<std::uint32_t> replacementNameProcess(const std::string& name);

// This process's id, as makeReplacementName() writes it.
std::uint32_t currentProcessId();

// Random bits from the system's own source (getrandom on Linux, rand_s on
// Windows) into `value`; false when the source failed.
bool drawSystemRandom(std::uint32_t& value);

}  // namespace orvane
