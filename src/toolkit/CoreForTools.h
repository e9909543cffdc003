#pragma once

// What the command-line tools take from the core above its platform layer:
// the conversion call (the one the library's export makes), reading and
// diagnosing a settings file, the chain of steps of a version, the library's
// version text and the texts of the result text. Files, folders, paths and
// system errors the tools take from the platform layer (src/platform), as the
// library does. A tool links the core once, through this header, and
// converts in its own process: no shared library is loaded, no environment
// variable or descriptor is redirected to reach it.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/ConversionCall.h"
#include "settingsfile/SettingsFileProblem.h"

namespace orvane::toolkit {

// The conversion call: a request in, an outcome out; nothing on standard
// error, nothing thrown. Calls must not overlap within one process.
using orvane::ConversionFailure;
using orvane::ConversionOutcome;
using orvane::ConversionRequest;
using orvane::convertSettingsFile;

// Why the library refuses a file, in the order in which its reader checks:
// orvane::SettingsFileProblem (settingsfile/SettingsFileProblem.h).
using orvane::SettingsFileProblem;

// The text with which the library refuses a file for `refusal` ("Invalid
// settings file", "Wrong CRC"), as a conversion call reports it.
const char* refusalMessage(SettingsFileProblem refusal);

// A known software version, as the catalogue gives it.
struct VersionFacts {
    std::int32_t id = 0;
    std::string name;
    std::int32_t family = 0;
    std::int32_t headerSize = 0;      // offset of the settings data block
    std::int32_t settingsSize = 0;    // length of the settings data block
    std::int32_t checksumWidth = 0;   // the checksum field that ends the block
    bool hasExtraHeaderInfo = false;  // the header holds the extra header info field
    std::size_t measInfoOffset = 0;   // end of the settings data block
};

// The catalogue version named exactly `name`; nullopt for any other text.
std::optional<VersionFacts> findVersion(const std::string& name);

struct Explanation;

// The library's conversion steps, built once and read without converting.
class VersionChains {
  public:
    VersionChains();
    ~VersionChains();
    VersionChains(const VersionChains&) = delete;
    VersionChains& operator=(const VersionChains&) = delete;

    // The versions a conversion of `version` passes, `version` first and the
    // version it ends at last; just `version` when no step starts from it.
    std::vector<std::string> chain(const VersionFacts& version) const;

    // Whether `version` is where its family's steps end (2.17, N1.08, 2.59,
    // 3.28), as opposed to a version that no step leads from or to (1.77.02).
    bool isNewest(const VersionFacts& version) const;

  private:
    friend Explanation explainConversion(const std::string& path, const VersionChains& chains,
                                         const std::string& upTo);
    struct Steps;
    std::unique_ptr<Steps> steps_;
};

// The name of the last working file that a conversion of a file named
// `fileName` along `chain` (its versions, the file's first) writes, the
// longest of them: named as the library names its working files.
std::string lastWorkingFileName(const std::string& fileName, const std::vector<std::string>& chain);

// What a settings file holds and whether the library accepts it, found by the
// reader's own reads and checks, so that the refusal named is always the one
// for which the library refuses the file.
struct FileDiagnosis {
    SettingsFileProblem refusal = SettingsFileProblem::None;
    std::uintmax_t fileSize = 0;
    std::string versionText;  // the version field as read, known or not
    std::string deviceName;
    std::string deviceId;

    // Known versions only.
    std::optional<VersionFacts> version;
    std::optional<std::string> extraHeaderInfo;  // when the version's header holds it
    std::uint16_t storedChecksum = 0;
    std::uint16_t computedChecksum = 0;
    std::uintmax_t measInfoSize = 0;
};

// Diagnoses the file at `path` (a narrow text), which must be a regular file
// that opens. Writes nothing.
FileDiagnosis diagnoseFile(const std::string& path);

// What one rule of a conversion step did to a file's settings block, found
// by applying the rule itself to the block as the rules before it left it.
// Offsets count from the first byte of the block.
struct RuleEffect {
    enum class Kind { Insert, Set, Copy };
    Kind kind = Kind::Insert;
    std::size_t offset = 0;  // insert: in front of which byte; set, copy: the first written
    std::size_t size = 0;    // the bytes inserted, set or copied
    std::size_t source = 0;  // copy: the first byte read
    bool applied = true;     // insert: false when the offset lies beyond the block
    std::string type;        // set: "uint32_t", "uint16_t", "uint8_t", "float" or "char*"
    std::string value;       // set: the value as the rule table gives it
    std::vector<std::uint8_t> before;  // set, copy: the bytes written over
    std::vector<std::uint8_t> after;   // set, copy: the bytes written
};

// One step of a conversion: its versions, the block's size and stored
// checksum before and after, and each rule in the order it is applied.
struct StepEffect {
    std::string from;
    std::string to;
    std::size_t sizeBefore = 0;
    std::size_t sizeAfter = 0;
    std::uint16_t checksumBefore = 0;
    std::uint16_t checksumAfter = 0;
    std::vector<RuleEffect> rules;
};

// Where a run of the input's settings bytes (its checksum field left out)
// stands in the output.
struct MovedBytes {
    std::size_t inputOffset = 0;
    std::size_t outputOffset = 0;
    std::size_t size = 0;
};

// A run of the input's settings bytes whose value the conversion changed,
// with the step and the rule (their index; a rule index one past the step's
// last rule is the step's checksum) that changed their value last.
struct ResetBytes {
    std::size_t inputOffset = 0;
    std::size_t outputOffset = 0;
    std::vector<std::uint8_t> before;
    std::vector<std::uint8_t> after;
    std::size_t step = 0;
    std::size_t rule = 0;
};

// What a conversion of a file does, step by step and rule by rule, and to
// the device's own settings: the diagnosis of the file (a refused file has
// no steps), the steps (none: nothing to convert), the input's bytes whose
// value changed, where the input's bytes stand in the output, and the
// output's settings block. Nothing is written.
struct Explanation {
    FileDiagnosis diagnosis;
    std::vector<StepEffect> steps;
    std::vector<ResetBytes> reset;
    std::vector<MovedBytes> moved;
    std::vector<std::uint8_t> settings;
};

// Explains the conversion of the file at `path` (a narrow text) with the
// library's own rules, applied to the file's block; with `upTo` (a version
// of the file's chain) only the steps up to that version.
Explanation explainConversion(const std::string& path, const VersionChains& chains,
                              const std::string& upTo = "");

// A settings file to be written: the header's texts, the settings bytes before
// the checksum field (settingsSize - checksumWidth bytes of the version) and
// the measInfo block.
struct NewSettingsFile {
    std::string version;  // a catalogue name
    std::string deviceName;
    std::string deviceId;
    std::string extraHeaderInfo;  // written only where the version's header holds it
    std::vector<std::uint8_t> settings;
    std::vector<std::uint8_t> measInfo;
};

// Writes `file` to `path` with the core's writer, its checksum stored as a
// conversion stores it; `path` takes the file only once it is complete.
// Throws std::invalid_argument for an unknown version, a text longer than its
// field or settings bytes of the wrong length, std::runtime_error naming the
// path when it cannot be written.
void writeSettingsFile(const std::string& path, const NewSettingsFile& file);

// The library's version text ("v" and the project version).
const char* libraryVersionText();

// The texts of the result text: the beginnings of its lines 1, 2, 3 and (after
// a step) 5, and line 5 when no step was made.
extern const char* const kFoundVersionPrefix;
extern const char* const kDeviceNamePrefix;
extern const char* const kDeviceIdPrefix;
extern const char* const kConvertedPrefix;
extern const char* const kNotConvertedLine;

// The file name of the log that the library appends to in every output folder.
extern const char* const kLogFileName;

// The size of the caller's result buffer that the export's contract names.
std::size_t resultTextBufferSize();

}  // namespace orvane::toolkit
