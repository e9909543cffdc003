#pragma once

// What the command-line tools take from the core, and all they take from it:
// the conversion call (the one the library's export makes), reading and
// diagnosing a settings file, the chain of steps of a version, the library's
// version text, the texts of the result text, and the narrow texts of paths
// and headers. A tool links the core once, through this header, and converts
// in its own process: no shared library is loaded, no environment variable
// or descriptor is redirected to reach it.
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

// Why the library refuses a file, in the order in which its reader checks.
using Refusal = orvane::SettingsFileProblem;

// The text with which the library refuses a file for `refusal` ("Invalid
// settings file", "Wrong CRC"), as a conversion call reports it.
const char* refusalMessage(Refusal refusal);

// Removes the new files of outputs that a killed conversion left behind, as
// the next call in `workingFolder` (a caller's working folder, as the call
// makes it inside a temporary folder) would.
void removeAbandonedOutputs(const std::string& workingFolder);

// What became of a file that a tool had written: in place and on the disk
// when `problem` is empty; otherwise why not, and whether the disk (or the
// quota) was full.
struct FileWritten {
    std::string problem;
    bool diskFull = false;
};

// A backup: `destination`, which must not exist, becomes a byte copy of
// `source` with its permission bits, appearing only complete and on the disk
// (written under a name of its own beside it, flushed, moved where nothing
// stands, its folder flushed). problem is "it exists" when something stands
// at `destination`.
FileWritten copyToNewFile(const std::string& source, const std::string& destination);

// A report: `path` becomes `bytes`, replaced as the library replaces an
// output, so that it holds its old content or the whole new one, on the disk.
FileWritten replaceFileWith(const std::string& path, const std::string& bytes);

// Makes `folder` and the folders before it that are missing, as mkdir -p
// does, each one put on the disk before it returns (the folder it was made in
// flushed), so that outputs reported done in it survive a power cut with
// their folders. False with `error` telling why when it cannot.
bool makeFolders(const std::string& folder, std::string& error);

// The caller's working folder inside `temporaryFolder`, made as a call makes
// it; throws std::runtime_error naming it when it cannot be used.
std::string workingFolderIn(const std::string& temporaryFolder);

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
    Refusal refusal = Refusal::None;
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
FileDiagnosis diagnoseSettingsFile(const std::string& path);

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

// The system temporary folder, as the library finds it (TMPDIR, TMP, TEMP,
// TEMPDIR, else /tmp on Linux; GetTempPathW on Windows). Throws
// std::runtime_error naming the folder when it does not exist or is no folder.
std::filesystem::path systemTemporaryFolder();

// A system error number (errno; GetLastError() on Windows) in the words of
// the library's own messages: "permission denied", "disk full",
// "read-only file system", ...
std::string systemErrorText(int error);

// Whether a system error number says that the disk or the quota is full.
bool isDiskFull(int error);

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

// `text` (a narrow text: the ANSI code page on Windows) in UTF-8; nullopt when
// it is no valid text of the code page.
std::optional<std::string> utf8FromNarrow(const std::string& text);

// The path that a narrow text names, and back; both throw std::runtime_error
// naming the text for what the ANSI code page cannot hold.
std::filesystem::path pathFromText(const std::string& text);
std::string textOfPath(const std::filesystem::path& path);

}  // namespace orvane::toolkit
