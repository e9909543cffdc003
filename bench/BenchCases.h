#pragma once

// What the benchmark programs measure, written once for both: the cases (a
// small file of each device family, 2.08 with large measInfo blocks), the
// files of each case, a call of the library through its export, and the
// floor of that call: the same opens, reads, writes and log bytes, made with
// plain stdio and nothing else. A call can cost less than its floor only by
// doing less work than the floor (fewer passes of the bytes through user
// space); it cannot do its job without those file operations.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

// What the floor does with its files: only writes them, as a plain program
// would; also puts its output on the disk before returning, as the library
// does (Synced); or writes every file in the library's own pattern
// (LibraryPattern): a working file rewritten at its own name; the output
// written under a new name beside it, put on the disk, moved over the old one, and its folder
// put on the disk.
// LibraryCalls makes the library's own system calls for the same pattern,
// without its checks, lock and records: each read opens its file, takes its
// size, reads at its offset and closes it; a working file is written in its
// three parts; the two copies are the system's (copy_file_range on Linux);
// the log is appended in one write. What the library spends above it is its
// own work, in user space and in the calls of its safety.
enum class FloorOutput { Written, Synced, LibraryPattern, LibraryCalls };

struct Case {
    std::string name;     // "2.08/64B/new": version, measInfo size, outputs
    std::string version;  // the input's version
    std::size_t measInfoSize = 0;
    bool newFiles = false;               // outputs and working files removed before each call
    std::string inputName = "tank.set";  // the input's name, also the outputs'
};

// The small files of each family (measInfo 0 and 64 bytes, outputs
// overwritten and new), then 2.08 with measInfo of 64 KiB, 1, 16 and 64 MiB,
// in that order (ascending memory use).
std::vector<Case> allCases();

// The files of one case under `root` (made, and emptied of earlier runs'
// files): the input, and for the library and for the floor each a temporary
// folder and an output folder of its own.
class CaseFiles {
  public:
    CaseFiles(const std::filesystem::path& root, const Case& benchCase);
    // Removes the case's folder: the largest case holds about 1.2 GB of
    // working files, which must not stay behind (on /dev/shm, in memory).
    ~CaseFiles();
    CaseFiles(const CaseFiles&) = delete;
    CaseFiles& operator=(const CaseFiles&) = delete;

    // Before each call: when the case asks for new files, removes the
    // outputs and working files that the last call left.
    void prepareLibraryCall() const;
    void prepareFloorCall() const;

    // One call of the library's export; throws std::runtime_error with the
    // library's failure when it fails. Points the library's temporary folder
    // (TMPDIR; TMP and TEMP on Windows) at this case's folder first.
    void callLibrary() const;

    // The case's first calls, before the floor runs: one whose added resident
    // memory it returns (its peak less the size before it; memory that the
    // process kept of earlier cases is not the call's), then one more whose log
    // records tell the floor how much to append. Before the first
    // callFloor().
    std::uint64_t startCase();

    // The floor of one call, with plain stdio. Throws std::runtime_error when
    // a file cannot be opened or written.
    void callFloor(FloorOutput output = FloorOutput::Written) const;

    const Case& benchCase() const { return case_; }
    const std::filesystem::path& libraryTemporary() const { return libraryTemporary_; }
    const std::filesystem::path& libraryOutputFolder() const { return libraryOutputFolder_; }
    const std::filesystem::path& input() const { return input_; }

    // One call of the library's export from `input` to `output`, with this
    // case's temporary folder.
    void callLibrary(const std::string& input, const std::string& output) const;

  private:
    struct FileShape {
        std::size_t headerSize;
        std::size_t settingsSize;
    };

    void removeNewFiles(const std::filesystem::path& temporary,
                        const std::filesystem::path& output) const;
    void callFloorInSystemCalls() const;

    Case case_;
    std::filesystem::path folder_;
    std::filesystem::path input_;
    std::filesystem::path libraryTemporary_;
    std::filesystem::path libraryOutputFolder_;
    std::filesystem::path floorTemporary_;
    std::filesystem::path floorOutputFolder_;
    std::vector<std::string> floorWorking_;  // paths, first copy first
    std::vector<FileShape> shapes_;          // of each working file
    std::string libraryOutput_;
    std::string floorOutput_;
    std::string floorLog_;
    std::size_t logRecords_ = 0;  // what one call appends to the log
    std::size_t logBytes_ = 0;
};

// Makes `count` empty files in `folder` ("other-000001.dat" ...): the files of
// others that a call must not pay for.
void fillFolder(const std::filesystem::path& folder, std::size_t count);

// Resident memory of this process in bytes, now and at its peak. On Linux
// resetPeakMemory() starts the peak again from the current size; on Windows
// the peak cannot be reset, and the cases run in ascending memory use for
// that reason.
void resetPeakMemory();
std::uint64_t residentMemory();
std::uint64_t peakMemory();

// Points the temporary folder of this process and of the programs it starts
// (TMPDIR; TMP and TEMP on Windows) at `folder`.
void useTemporaryFolder(const std::filesystem::path& folder);

// User-space CPU time of this process, in microseconds.
double userCpuMicroseconds();

// The median of `values` (not empty).
double median(std::vector<double> values);

}  // namespace bench
