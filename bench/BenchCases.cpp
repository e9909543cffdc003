/*
 * Builds the benchmark's cases and their files, runs the library's conversion on them, and runs a
 * floor that repeats the conversion's file operations without its logic. The CaseFiles constructor
 * writes the input and works out the path and block sizes of each working file in the version
 * chain; the floor walks these two parallel lists from first to last. startCase() must run before
 * callFloor(), because it measures the log bytes and records that the floor appends. The floor has
 * two forms, one on stdio streams and one on SystemFile, a thin owner of a system handle defined
 * once per platform. The process-wide helpers at the end read memory and CPU time and set the
 * temporary folder.
 */
#include "BenchCases.h"

#include <OrvaneSettingsFileConverter.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <system_error>

#include "CoreForTools.h"

#ifdef _WIN32
#    include <windows.h>
#    include <io.h>
#    include <psapi.h>
#else
#    include <fcntl.h>
#    include <stdlib.h>
#    include <sys/file.h>
#    include <sys/resource.h>
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace bench {
namespace {

namespace fs = std::filesystem;

// These values end up in the header of the generated input. The extra info has 12 characters and
// so fills its 12-byte field exactly, while the name and the ID are shorter than theirs.
constexpr const char* kDeviceName = "TANK-NORTH";
constexpr const char* kDeviceId = "4711";
constexpr const char* kExtraHeaderInfo = "EXTRA-INFO12";
// Also the length of the pieces that the constructor appends as measInfo, so one constant sets the
// chunk size of both the copies and the input.
constexpr std::size_t kCopyBuffer = 64 * 1024;
// Header fields that a reader takes: offset and length of the version, the
// device name, the device ID and the extra header info (read in every file,
// as the library's reader does).
constexpr long kVersionOffset = 39;
// The fields do not overlap: the name takes bytes 0 to 23, the ID 26 to 37, the version 39 to 48
// and the extra info 50 to 61.
constexpr std::size_t kVersionLength = 10;
constexpr long kDeviceNameOffset = 0;
constexpr std::size_t kDeviceNameLength = 24;
constexpr long kDeviceIdOffset = 26;
constexpr std::size_t kDeviceIdLength = 12;
constexpr long kExtraHeaderInfoOffset = 50;
constexpr std::size_t kExtraHeaderInfoLength = 12;
// A log larger than this is removed between calls, so that a long run does
// not fill the disk; both logs are appended to otherwise.
constexpr std::uintmax_t kLogLimit = 16u << 20;

// Each entry must be known to findVersion(), or the CaseFiles constructor throws. The order here
// is the order of the small cases.
const std::vector<std::string> kOldestOfEachFamily = {"2.08", "N1.03", "2.53", "3.25"};
const std::vector<std::size_t> kSmallMeasInfo = {0, 64};
// Keep these ascending: where the peak cannot be reset, a large case run early would hide the
// memory use of the smaller ones after it.
const std::vector<std::size_t> kLargeMeasInfo = {64u << 10, 1u << 20, 16u << 20, 64u << 20};

// Gives the size part of a case name in the largest unit that fits, rounded down by the shift: 64
// gives "64B", 65536 gives "64KiB" and 16777216 gives "16MiB". Sizes that round to the same text
// would give equal case names, and so the same folder.
std::string sizeName(std::size_t bytes) {
    if (bytes >= (1u << 20)) {
        return std::to_string(bytes >> 20) + "MiB";
    }
    if (bytes >= (1u << 10)) {
        return std::to_string(bytes >> 10) + "KiB";
    }
    return std::to_string(bytes) + "B";
}

// Fills a block with a repeatable pattern, so that each run converts the same bytes. With step 31
// it begins 7, 38, 69. The pattern repeats after 256 bytes at the latest, so pieces of 64 KiB put
// end to end continue it without a break.
std::vector<std::uint8_t> patternBytes(std::size_t length, unsigned step) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * step + 7) & 0xFFu);
    }
    return bytes;
}

// The working file that follows `path`, named as the library names it.
std::string nextWorkingPath(const std::string& path, const std::string& version) {
    // Drops the last four characters, so the path must end in an extension of that length such as
    // ".set". With "tank.set" and version "2.08" the result is "tank_2_08.set"; a further call
    // adds the next version behind that, so names grow along the chain.
    std::string next = path.substr(0, path.size() - 4) + "_";
    for (const char ch : version) {
        next += ch == '.' ? '_' : ch;
    }
    return next + ".set";
}

// Removes by extension only, so the "other-*.dat" files of fillFolder() stay where they are.
// Throws when the folder cannot be read or a file cannot be removed.
void removeSetFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".set") {
            fs::remove(entry.path());
        }
    }
}

void limitLog(const fs::path& log) {
    std::error_code ignored;
    // When the log does not exist yet, file_size() returns the largest possible value and sets the
    // error code. The second test keeps that value from being taken for a huge log.
    if (fs::file_size(log, ignored) > kLogLimit && !ignored) {
        fs::remove(log, ignored);
    }
}

// Owns one stdio stream from construction to the end of its scope. When the opening fails the
// constructor throws, so the destructor never sees a null stream. Closing also flushes what is
// still buffered, which is why several callers use a block of their own to end the stream before
// the next step. Copying is disabled because two owners would close the same stream twice.
struct StdioFile {
    explicit StdioFile(const std::string& path, const char* mode)
        : file(std::fopen(path.c_str(), mode)) {
        if (file == nullptr) {
            throw std::runtime_error("floor: cannot open " + path);
        }
    }
    ~StdioFile() { std::fclose(file); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;
    FILE* file;
};

// Does the file work of reading one header field and drops the bytes. The buffer has 12 + 24 = 36
// bytes, enough for the longest field of 24; a longer field added later needs a larger buffer.
void readField(const std::string& path, long offset, std::size_t length) {
    char field[kExtraHeaderInfoLength + kDeviceNameLength];
    const StdioFile in(path, "rb");
    std::fseek(in.file, offset, SEEK_SET);
    (void)std::fread(field, 1, length, in.file);
}

// Holds the two blocks that a step carries over from one working file to the next. The header is
// not kept, since the next file gets a blank one.
struct Blocks {
    std::unique_ptr<char[]> settings;
    std::unique_ptr<char[]> measInfo;
    std::size_t measInfoSize = 0;
};

// The reads of the library's reader: the version field through a file that
// stays open, then each block and field through a file of its own.
Blocks readLikeTheReader(const std::string& path, std::size_t headerSize,
                         std::size_t settingsSize) {
    Blocks blocks;
    // Stays open until the function returns, so the later openings of the same path happen while
    // this one is still held.
    const StdioFile version(path, "rb");
    char versionField[kVersionLength];
    std::fseek(version.file, kVersionOffset, SEEK_SET);
    (void)std::fread(versionField, 1, kVersionLength, version.file);
    {
        const StdioFile in(path, "rb");
        blocks.settings.reset(new char[settingsSize]);
        std::fseek(in.file, static_cast<long>(headerSize), SEEK_SET);
        (void)std::fread(blocks.settings.get(), 1, settingsSize, in.file);
    }
    readField(path, kDeviceNameOffset, kDeviceNameLength);
    readField(path, kDeviceIdOffset, kDeviceIdLength);
    readField(path, kExtraHeaderInfoOffset, kExtraHeaderInfoLength);
    {
        const StdioFile in(path, "rb");
        std::fseek(in.file, 0, SEEK_END);
        // The position at the end of the file is its size. The measInfo block has no length of its
        // own here: it is whatever follows the header and settings, so with 1000 bytes of those a
        // file of 1064 bytes has 64.
        const auto size = static_cast<std::size_t>(std::ftell(in.file));
        const std::size_t start = headerSize + settingsSize;
        // The comparison comes before the subtraction because the values are unsigned: a file
        // shorter than its header and settings would otherwise wrap round to a huge size.
        blocks.measInfoSize = size > start ? size - start : 0;
        blocks.measInfo.reset(new char[blocks.measInfoSize + 1]);
        std::fseek(in.file, static_cast<long>(start), SEEK_SET);
        (void)std::fread(blocks.measInfo.get(), 1, blocks.measInfoSize, in.file);
    }
    return blocks;
}

// Treats a short write as a failure, so that a full disk ends the run instead of giving a time for
// less work. Being buffered, stdio may accept bytes here that reach the file only at a later flush
// or at the closing.
void writeAll(FILE* out, const char* bytes, std::size_t size, const std::string& path) {
    if (std::fwrite(bytes, 1, size, out) != size) {
        throw std::runtime_error("floor: cannot write " + path);
    }
}

// The bytes of an output on the disk before the call returns, as the
// library puts them there: the file, and on Linux its folder (on Windows the
// library moves the file with MOVEFILE_WRITE_THROUGH).
void syncToDisk(FILE* out, const fs::path& path) {
    // The flush must come first: the system's sync covers only bytes that have left the stdio
    // buffer.
    std::fflush(out);
#ifdef _WIN32
    _commit(_fileno(out));
    (void)path;
#else
    fsync(fileno(out));
    // The file's own sync does not cover its entry in the folder, so the folder is opened and
    // synced too. If it cannot be opened, this step is left out without an error.
    const int folder = ::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder >= 0) {
        fsync(folder);
        ::close(folder);
    }
#endif
}

// The name beside `path` under which the floor writes it in the library's
// pattern.
std::string newNameBeside(const std::string& path) {
    // The name lies in the output's own folder so that the later move is a rename within one file
    // system. Its extension is not ".set", so removeSetFiles() passes over it.
    return (fs::path(path).parent_path() / ".~floor.new").string();
}

void moveInto(const std::string& from, const std::string& to) {
    std::error_code error;
    // Replaces a file already at the target. The form with an error code is used so that the
    // failure is reported with the floor's own message.
    fs::rename(from, to, error);
    if (error) {
        throw std::runtime_error("floor: cannot move " + from + " to " + to);
    }
}

// Copies in chunks until a read gives nothing, so an empty source still creates or empties the
// target. A read error ends the loop just as the end of the file does.
void copyWithStdio(const std::string& from, const std::string& to, bool sync) {
    const StdioFile in(from, "rb");
    const StdioFile out(to, "wb");
    const std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
    for (;;) {
        const std::size_t got = std::fread(buffer.get(), 1, kCopyBuffer, in.file);
        if (got == 0) {
            break;
        }
        writeAll(out.file, buffer.get(), got, to);
    }
    if (sync) {
        // Has to happen while the stream is still open, since both the flush and the sync work
        // through it.
        syncToDisk(out.file, to);
    }
}

// The floor in the library's own system calls (FloorOutput::LibraryCalls).
// A read: the file opened, its size taken, the bytes read at their offset, the
// file closed, as the library's reader reads each field and block.
#ifdef _WIN32
class SystemFile {
  public:
    // Lets others read, write and delete the file while this handle is open. The reader depends on
    // sharing, because it keeps one handle on a file while it opens the same file again for each
    // block.
    SystemFile(const std::string& path, DWORD access, DWORD disposition)
        : handle_(CreateFileA(path.c_str(), access,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              disposition, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        if (handle_ == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("floor: cannot open " + path);
        }
    }
    ~SystemFile() { CloseHandle(handle_); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    std::uint64_t size() const {
        LARGE_INTEGER size{};
        GetFileSizeEx(handle_, &size);
        return static_cast<std::uint64_t>(size.QuadPart);
    }
    // Moves the handle's position and then reads, so reading changes where a later write through
    // the same handle would land. Returns the bytes obtained, 0 at the end of the file. The length
    // must fit in 32 bits; the largest block of the cases, 64 MiB, does.
    std::size_t readAt(char* into, std::size_t length, std::uint64_t offset) const {
        LARGE_INTEGER at{};
        at.QuadPart = static_cast<LONGLONG>(offset);
        SetFilePointerEx(handle_, at, nullptr, FILE_BEGIN);
        DWORD got = 0;
        ReadFile(handle_, into, static_cast<DWORD>(length), &got, nullptr);
        return got;
    }
    // An empty block makes no system call. A write that takes fewer bytes than asked counts as a
    // failure and is not continued.
    void write(const char* bytes, std::size_t size, const std::string& path) const {
        DWORD written = 0;
        if (size != 0 && (!WriteFile(handle_, bytes, static_cast<DWORD>(size), &written, nullptr) ||
                          written != size)) {
            throw std::runtime_error("floor: cannot write " + path);
        }
    }
    void sync() const { FlushFileBuffers(handle_); }
    // Cuts the file at its position, when it was `old` bytes long before and
    // the position lies before that.
    void cutIfShorterThan(std::uint64_t old) const {
        LARGE_INTEGER at{};
        LARGE_INTEGER position{};
        // A move by 0 from the current position moves nothing and only reports where the handle
        // stands.
        SetFilePointerEx(handle_, at, &position, FILE_CURRENT);
        if (static_cast<std::uint64_t>(position.QuadPart) < old) {
            SetEndOfFile(handle_);
        }
    }

  private:
    HANDLE handle_;
};

// The file must exist already; a missing one makes the constructor throw.
SystemFile openForReading(const std::string& path) {
    return SystemFile(path, GENERIC_READ, OPEN_EXISTING);
}
#else
// The same role as the Windows class, over a file descriptor. The mode matters only when the flags
// let the opening create a file, and O_CLOEXEC keeps programs started by this process from
// inheriting the descriptor.
class SystemFile {
  public:
    SystemFile(const std::string& path, int flags, mode_t mode = 0)
        : handle_(::open(path.c_str(), flags | O_CLOEXEC, mode)) {
        if (handle_ < 0) {
            throw std::runtime_error("floor: cannot open " + path);
        }
    }
    ~SystemFile() { ::close(handle_); }
    SystemFile(const SystemFile&) = delete;
    SystemFile& operator=(const SystemFile&) = delete;

    int handle() const { return handle_; }
    std::uint64_t size() const {
        struct stat status {};
        fstat(handle_, &status);
        return static_cast<std::uint64_t>(status.st_size);
    }
    // pread leaves the file position alone, so reads do not disturb writes or copies that use it.
    // An error and the end of the file both come back as 0.
    std::size_t readAt(char* into, std::size_t length, std::uint64_t offset) const {
        const ssize_t got = pread(handle_, into, length, static_cast<off_t>(offset));
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    // Writes at the current position, so successive calls put the header, settings and measInfo
    // one behind the other. As in the Windows class, an empty block makes no call and a short
    // write throws.
    void write(const char* bytes, std::size_t size, const std::string& path) const {
        if (size != 0 && ::write(handle_, bytes, size) != static_cast<ssize_t>(size)) {
            throw std::runtime_error("floor: cannot write " + path);
        }
    }
    void sync() const { fsync(handle_); }
    // Cuts the file at its position, when it was `old` bytes long before and
    // the position lies before that.
    void cutIfShorterThan(std::uint64_t old) const {
        const off_t position = lseek(handle_, 0, SEEK_CUR);
        // With an old size of 1000 and 900 bytes written, the file is cut to 900. With 1000 or
        // more written, nothing of the old content is left behind the position and the call is
        // saved.
        if (position >= 0 && static_cast<std::uint64_t>(position) < old) {
            (void)ftruncate(handle_, position);
        }
    }

  private:
    int handle_;
};

SystemFile openForReading(const std::string& path) { return SystemFile(path, O_RDONLY); }
#endif

// One read of the reader: its own opening, the size, `length` bytes at
// `offset` (none asked, none read), the closing.
void readOnce(const std::string& path, char* into, std::size_t length, std::uint64_t offset) {
    // Opens a handle of its own for each read, so the cost of opening and closing is counted every
    // time. The size is asked for the sake of the system call, and its result is not used.
    const SystemFile in = openForReading(path);
    (void)in.size();
    if (length != 0) {
        (void)in.readAt(into, length, offset);
    }
}

Blocks readWithSystemCalls(const std::string& path, std::size_t headerSize,
                           std::size_t settingsSize) {
    // Repeats the steps of readLikeTheReader() in the same order, with system calls in place of
    // stdio. The version's handle again stays open to the end, and the blocks come back in the
    // same form, so the two floors differ in how they reach the files and not in what they carry
    // over.
    Blocks blocks;
    const SystemFile version = openForReading(path);
    (void)version.size();
    char versionField[kVersionLength];
    (void)version.readAt(versionField, kVersionLength, kVersionOffset);
    blocks.settings.reset(new char[settingsSize]);
    readOnce(path, blocks.settings.get(), settingsSize, headerSize);
    char field[kExtraHeaderInfoLength + kDeviceNameLength];
    readOnce(path, field, kDeviceNameLength, kDeviceNameOffset);
    readOnce(path, field, kDeviceIdLength, kDeviceIdOffset);
    readOnce(path, field, kExtraHeaderInfoLength, kExtraHeaderInfoOffset);
    const SystemFile in = openForReading(path);
    const std::uint64_t size = in.size();
    const std::size_t start = headerSize + settingsSize;
    blocks.measInfoSize = size > start ? static_cast<std::size_t>(size - start) : 0;
    blocks.measInfo.reset(new char[blocks.measInfoSize + 1]);
    if (blocks.measInfoSize != 0) {
        (void)in.readAt(blocks.measInfo.get(), blocks.measInfoSize, start);
    }
    return blocks;
}

// A working file written as the library writes it: rewritten at its own
// name (opened without truncation, or made), `write` writing its parts, then
// cut to the length written.
template <typename Write>
void writeWorkingFile(const std::string& path, const Write& write) {
#ifdef _WIN32
    const SystemFile out(path, GENERIC_WRITE | DELETE, OPEN_ALWAYS);
    // The old size must be taken before anything is written. Afterwards it would already include
    // the new bytes, and a leftover tail could not be told apart.
    const std::uint64_t old = out.size();
    write(out);
    out.cutIfShorterThan(old);
#else
    // Without O_TRUNC the old content stays until it is overwritten, hence the cut at the end.
    // O_NOFOLLOW makes the opening fail on a symbolic link, and O_NONBLOCK keeps it from waiting
    // on a pipe without a reader. The lock is tried once without waiting, its result is ignored,
    // and closing the file releases it.
    const SystemFile out(path, O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0600);
    const std::uint64_t old = out.size();
    (void)flock(out.handle(), LOCK_EX | LOCK_NB);
    write(out);
    out.cutIfShorterThan(old);
#endif
}

// All of `from` into `to`: by the system on Linux, through one buffer on
// Windows, as the library copies.
void copyInto(const SystemFile& from, const SystemFile& to, const std::string& path) {
    // As the library does, up to the size that the opening found.
    const std::uint64_t size = from.size();
#ifdef _WIN32
    const std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
    // For a source of 150000 bytes the reads give 65536, 65536 and 18928. A read of nothing before
    // the size is reached means that the source shrank or failed, and throws instead of looping
    // for ever.
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t got = from.readAt(buffer.get(), kCopyBuffer, offset);
        if (got == 0) {
            throw std::runtime_error("floor: cannot copy into " + path);
        }
        to.write(buffer.get(), got, path);
        offset += got;
    }
#else
    for (std::uint64_t copied = 0; copied < size;) {
        // With null offsets the call uses and advances the positions of both files. The source
        // must therefore be freshly opened, standing at 0, while the target goes on from wherever
        // it stands. One call may copy less than asked, so the loop asks for the rest.
        const ssize_t got =
            copy_file_range(from.handle(), nullptr, to.handle(), nullptr, size - copied, 0);
        if (got <= 0) {
            throw std::runtime_error("floor: cannot copy into " + path);
        }
        copied += static_cast<std::uint64_t>(got);
    }
#endif
}

}  // namespace

std::vector<Case> allCases() {
    std::vector<Case> cases;
    // Gives 2 x 4 x 2 = 16 small cases, the overwritten ones first, and the loop below adds 4
    // large ones. The names have to differ, because each case's folder is derived from its name.
    for (const bool newFiles : {false, true}) {
        for (const std::string& version : kOldestOfEachFamily) {
            for (const std::size_t measInfo : kSmallMeasInfo) {
                cases.push_back(
                    {version + "/" + sizeName(measInfo) + (newFiles ? "/new" : "/overwritten"),
                     version, measInfo, newFiles});
            }
        }
    }
    for (const std::size_t measInfo : kLargeMeasInfo) {
        cases.push_back({"2.08/" + sizeName(measInfo) + "/overwritten", "2.08", measInfo, false});
    }
    return cases;
}

CaseFiles::CaseFiles(const fs::path& root, const Case& benchCase) : case_(benchCase) {
    std::string folderName = benchCase.name;
    // Turns "2.08/64B/new" into "2.08-64B-new", a single folder under the root; with the slashes
    // left in, the name would make nested folders.
    std::replace(folderName.begin(), folderName.end(), '/', '-');
    folder_ = root / folderName;
    const fs::path& folder = folder_;
    fs::remove_all(folder);
    libraryTemporary_ = folder / "library-tmp";
    libraryOutputFolder_ = folder / "library-out";
    floorTemporary_ = folder / "floor-tmp";
    floorOutputFolder_ = folder / "floor-out";
    for (const fs::path& made :
         {libraryTemporary_, libraryOutputFolder_, floorTemporary_, floorOutputFolder_}) {
        fs::create_directories(made);
    }
    input_ = folder / benchCase.inputName;
    libraryOutput_ = (libraryOutputFolder_ / benchCase.inputName).string();
    floorOutput_ = (floorOutputFolder_ / benchCase.inputName).string();
    floorLog_ = (floorOutputFolder_ / orvane::toolkit::kLogFileName).string();

    const auto facts = orvane::toolkit::findVersion(benchCase.version);
    if (!facts) {
        throw std::runtime_error("no version " + benchCase.version);
    }
    // The measInfo block lies outside the checksum: it is appended to the
    // file in pieces, so that writing the input holds no large block in
    // memory before the call's memory is measured.
    orvane::toolkit::NewSettingsFile file;
    file.version = benchCase.version;
    file.deviceName = kDeviceName;
    file.deviceId = kDeviceId;
    file.extraHeaderInfo = kExtraHeaderInfo;
    // The pattern is shorter than the settings block by the width of the checksum, which is not
    // part of the bytes handed over here.
    file.settings =
        patternBytes(static_cast<std::size_t>(facts->settingsSize - facts->checksumWidth), 31);
    orvane::toolkit::writeSettingsFile(input_.string(), file);
    {
        // Appends behind the file just written; the block around it closes the stream, so all
        // bytes are in the file before anything reads the input.
        const StdioFile out(input_.string(), "ab");
        const std::vector<std::uint8_t> piece = patternBytes(kCopyBuffer, 5);
        for (std::size_t done = 0; done < benchCase.measInfoSize; done += piece.size()) {
            // The last piece is cut to what remains: 64 bytes make one piece of 64, 16 MiB make
            // 256 full pieces, and a size of 0 writes nothing.
            const std::size_t size = std::min(piece.size(), benchCase.measInfoSize - done);
            writeAll(out.file, reinterpret_cast<const char*>(piece.data()), size, input_.string());
        }
    }

    const orvane::toolkit::VersionChains chains;
    std::string working = (floorTemporary_ / case_.inputName).string();
    // Adds one path and one shape per version, so that equal indexes in both lists belong
    // together. The first path carries the plain input name, and each later one adds the version
    // of the file before it: "tank.set", then "tank_2_08.set" when the chain begins with 2.08. The
    // name computed in the last round is not used.
    for (const std::string& version : chains.chain(*facts)) {
        const auto shape = orvane::toolkit::findVersion(version);
        shapes_.push_back({static_cast<std::size_t>(shape->headerSize),
                           static_cast<std::size_t>(shape->settingsSize)});
        floorWorking_.push_back(working);
        working = nextWorkingPath(working, version);
    }
}

CaseFiles::~CaseFiles() {
    std::error_code ignored;
    // Uses the form that reports through an error code, because an exception must not leave a
    // destructor.
    fs::remove_all(folder_, ignored);
}

std::uint64_t CaseFiles::startCase() {
    prepareLibraryCall();
    // The order matters here: the peak restarts first, then the current size is taken as the base,
    // and the peak is read straight after the call, before the second call or the log reading can
    // raise it.
    resetPeakMemory();
    const std::uint64_t resident = residentMemory();
    callLibrary();
    const std::uint64_t peak = peakMemory();

    // What one call appends to its log, for the floor to append as much.
    const fs::path log = libraryOutputFolder_ / orvane::toolkit::kLogFileName;
    const auto before = fs::file_size(log);
    // Runs without prepareLibraryCall() in between, since that could remove an oversized log and
    // make the earlier size useless as a starting point.
    callLibrary();
    logBytes_ = static_cast<std::size_t>(fs::file_size(log) - before);
    logRecords_ = 0;
    std::ifstream records(log, std::ios::binary);
    // Starts at the old end of the log, so only the lines of the second call are counted.
    records.seekg(static_cast<std::streamoff>(before));
    std::string line;
    while (std::getline(records, line)) {
        ++logRecords_;
    }
    // Gives 0 when the peak does not exceed the base, since the unsigned difference would wrap
    // otherwise.
    return peak > resident ? peak - resident : 0;
}

void CaseFiles::removeNewFiles(const fs::path& temporary, const fs::path& output) const {
    // Overwriting cases keep their files, so the next call finds outputs and working files of the
    // same names. The log is limited in both kinds of case.
    if (case_.newFiles) {
        removeSetFiles(temporary);
        removeSetFiles(output);
    }
    limitLog(output / orvane::toolkit::kLogFileName);
}

void CaseFiles::prepareLibraryCall() const {
    removeNewFiles(libraryTemporary_, libraryOutputFolder_);
}

void CaseFiles::prepareFloorCall() const { removeNewFiles(floorTemporary_, floorOutputFolder_); }

void CaseFiles::callLibrary() const { callLibrary(input_.string(), libraryOutput_); }

void CaseFiles::callLibrary(const std::string& input, const std::string& output) const {
    // Set anew on each call because the environment belongs to the whole process, and another case
    // may have pointed it at its own folder.
    useTemporaryFolder(libraryTemporary_);
    // The library writes its result text here, so the buffer takes its size from the library. The
    // text is dropped; only the return code decides, and anything but 0 throws.
    std::vector<char> result(orvane::toolkit::resultTextBufferSize());
    if (OrvaneSettingsFileConverter_convert(input.c_str(), output.c_str(), result.data()) != 0) {
        throw std::runtime_error("the library refused " + input);
    }
}

void fillFolder(const fs::path& folder, std::size_t count) {
    for (std::size_t n = 1; n <= count; ++n) {
        char name[32];
        // Six digits are the minimum width, so number 1000000 simply gets a seventh. Even a 64-bit
        // count of 20 digits gives 31 characters with the closing zero, which fits. Each file is
        // closed before the next is opened, so a large count does not use up open files.
        std::snprintf(name, sizeof name, "other-%06zu.dat", n);
        const StdioFile made((folder / name).string(), "wb");
    }
}

void CaseFiles::callFloor(FloorOutput output) const {
    // A record count of 0 means that the log has not been measured, and the floor would then
    // append too little. This is an error in the calling program, hence logic_error and not
    // runtime_error.
    if (logRecords_ == 0) {
        throw std::logic_error("floor: startCase() first");
    }
    if (output == FloorOutput::LibraryCalls) {
        callFloorInSystemCalls();
        return;
    }
    const bool pattern = output == FloorOutput::LibraryPattern;
    // Held open through the whole call, so it is opened even before the input is read, and its
    // buffered records reach the file at the latest when it closes at the end.
    const StdioFile log(floorLog_, "ab");
    const std::string in = input_.string();
    (void)readLikeTheReader(in, shapes_.front().headerSize, shapes_.front().settingsSize);
    // A working file: in the library's pattern, as in a plain program's,
    // rewritten at its own name.
    auto writeWorking = [](const std::string& path, const auto& write) { write(path); };
    writeWorking(floorWorking_.front(),
                 [&in](const std::string& path) { copyWithStdio(in, path, false); });
    // Each step reads one working file and writes the next, so a chain of n files takes n - 1
    // steps and a chain of one takes none. Writing the bound as step + 1 avoids subtracting from
    // an unsigned size.
    for (std::size_t step = 0; step + 1 < floorWorking_.size(); ++step) {
        const Blocks blocks = readLikeTheReader(floorWorking_[step], shapes_[step].headerSize,
                                                shapes_[step].settingsSize);
        const FileShape next = shapes_[step + 1];
        const FileShape current = shapes_[step];
        writeWorking(floorWorking_[step + 1], [&blocks, next, current](const std::string& path) {
            const StdioFile out(path, "wb");
            const std::string header(next.headerSize, ' ');
            const std::unique_ptr<char[]> settings(new char[next.settingsSize]);
            // Copies only as much as both settings blocks can hold, so neither buffer is overrun
            // when the size changes between versions.
            std::copy_n(blocks.settings.get(), std::min(next.settingsSize, current.settingsSize),
                        settings.get());
            writeAll(out.file, header.data(), header.size(), path);
            writeAll(out.file, settings.get(), next.settingsSize, path);
            writeAll(out.file, blocks.measInfo.get(), blocks.measInfoSize, path);
        });
    }
    if (pattern) {
        // The output: under a new name beside it, on the disk, moved over the
        // old one, the folder on the disk (syncToDisk's last step).
        const std::string written = newNameBeside(floorOutput_);
        {
            const StdioFile source(floorWorking_.back(), "rb");
            const StdioFile out(written, "wb");
            const std::unique_ptr<char[]> buffer(new char[kCopyBuffer]);
            for (;;) {
                const std::size_t got = std::fread(buffer.get(), 1, kCopyBuffer, source.file);
                if (got == 0) break;
                writeAll(out.file, buffer.get(), got, written);
            }
            // The data goes to the disk before the move, so that the output's name does not come
            // to stand for a file whose content is still on its way. The block then closes both
            // streams before the file is renamed.
            std::fflush(out.file);
#ifdef _WIN32
            _commit(_fileno(out.file));
#else
            fsync(fileno(out.file));
#endif
        }
        moveInto(written, floorOutput_);
#ifndef _WIN32
        const int folder =
            ::open(fs::path(floorOutput_).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
        if (folder >= 0) {
            fsync(folder);
            ::close(folder);
        }
#endif
    } else {
        copyWithStdio(floorWorking_.back(), floorOutput_, output == FloorOutput::Synced);
    }
    // As many records and bytes as the library's log gets.
    const std::size_t recordSize = logRecords_ == 0 ? 0 : logBytes_ / logRecords_;
    // Division rounds down, and the last write makes up the difference: 250 bytes in 3 records
    // give three writes of 83 and a final one of 1, so the total matches the library's.
    const std::string record(recordSize, 'x');
    for (std::size_t n = 0; n < logRecords_; ++n) {
        writeAll(log.file, record.data(), record.size(), floorLog_);
    }
    writeAll(log.file, record.data(), logBytes_ - recordSize * logRecords_, floorLog_);
}

void CaseFiles::callFloorInSystemCalls() const {
    const std::string in = input_.string();
    (void)readWithSystemCalls(in, shapes_.front().headerSize, shapes_.front().settingsSize);
    {
        // Opened afresh, so that copyInto() starts at the first byte. The reads above used handles
        // of their own.
        const SystemFile source = openForReading(in);
        writeWorkingFile(floorWorking_.front(), [&](const SystemFile& out) {
            copyInto(source, out, floorWorking_.front());
        });
    }
    for (std::size_t step = 0; step + 1 < floorWorking_.size(); ++step) {
        const Blocks blocks = readWithSystemCalls(floorWorking_[step], shapes_[step].headerSize,
                                                  shapes_[step].settingsSize);
        const FileShape next = shapes_[step + 1];
        const FileShape current = shapes_[step];
        const std::string& path = floorWorking_[step + 1];
        // The function passed in runs before writeWorkingFile() returns, so capturing the local
        // blocks, shapes and path by reference is sound.
        writeWorkingFile(path, [&](const SystemFile& out) {
            const std::string header(next.headerSize, ' ');
            const std::unique_ptr<char[]> settings(new char[next.settingsSize]);
            std::copy_n(blocks.settings.get(), std::min(next.settingsSize, current.settingsSize),
                        settings.get());
            // The three parts must be written in this order, because the next step finds the
            // settings behind the header and measInfo behind both.
            out.write(header.data(), header.size(), path);
            out.write(settings.get(), next.settingsSize, path);
            out.write(blocks.measInfo.get(), blocks.measInfoSize, path);
        });
    }
    // The output: under a new name beside it, on the disk, moved over the old
    // one (on Windows moved through to the disk), its folder on the disk.
    const std::string written = newNameBeside(floorOutput_);
    {
        const SystemFile source = openForReading(floorWorking_.back());
#ifdef _WIN32
        const SystemFile out(written, GENERIC_WRITE, CREATE_NEW);
#else
        // O_EXCL demands that the name is not taken yet. A finished call frees it again by moving
        // the file onto the output.
        const SystemFile out(written, O_WRONLY | O_CREAT | O_EXCL, 0600);
#endif
        copyInto(source, out, written);
        out.sync();
    }
#ifdef _WIN32
    if (!MoveFileExA(written.c_str(), floorOutput_.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw std::runtime_error("floor: cannot move " + written + " to " + floorOutput_);
    }
#else
    moveInto(written, floorOutput_);
    {
        // A folder is opened like a file here, only to be synced after the rename has changed its
        // entry. Unlike in syncToDisk(), a folder that cannot be opened throws.
        const SystemFile folder(fs::path(floorOutput_).parent_path().string(),
                                O_RDONLY | O_DIRECTORY);
        folder.sync();
    }
#endif
    // The log's records, appended in one write as the library's buffer does.
#ifdef _WIN32
    const SystemFile log(floorLog_, FILE_APPEND_DATA, OPEN_ALWAYS);
#else
    const SystemFile log(floorLog_, O_WRONLY | O_APPEND | O_CREAT, 0644);
#endif
    // Here the log gets the same number of bytes as in the stdio floor but no division into
    // records, as a single write carries them all.
    const std::string records(logBytes_, 'x');
    log.write(records.data(), records.size(), floorLog_);
}

#ifdef _WIN32

void resetPeakMemory() {}

namespace {
PROCESS_MEMORY_COUNTERS memoryCounters() {
    PROCESS_MEMORY_COUNTERS counters{};
    // Windows wants the size of the structure in its first field before the call.
    counters.cb = sizeof counters;
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters);
    return counters;
}
}  // namespace

std::uint64_t residentMemory() { return memoryCounters().WorkingSetSize; }

std::uint64_t peakMemory() { return memoryCounters().PeakWorkingSetSize; }

double userCpuMicroseconds() {
    FILETIME created;
    FILETIME exited;
    FILETIME kernel;
    FILETIME user;
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    // A FILETIME holds its 64-bit value in two halves of 32 bits. The high half is widened before
    // the shift, which would otherwise lose it.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(user.dwHighDateTime) << 32) | user.dwLowDateTime;
    return static_cast<double>(ticks) / 10.0;  // units of 100 ns
}

#else

void resetPeakMemory() {
    // "5" starts the peak resident size again from the current one.
    std::ofstream("/proc/self/clear_refs") << "5";
}

namespace {
// Finds the line that begins with the given name and returns its value in bytes. The name includes
// the colon, so a longer field with the same beginning does not match. Gives 0 when no line does.
std::uint64_t statusField(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            // stoull skips the blanks before the number and stops at the unit, so "VmRSS:   1234
            // kB" gives 1234 x 1024 = 1263616.
            return std::stoull(line.substr(field.size())) * 1024;  // kB
        }
    }
    return 0;
}
}  // namespace

std::uint64_t residentMemory() { return statusField("VmRSS:"); }

std::uint64_t peakMemory() { return statusField("VmHWM:"); }

// Covers all threads of this process but not the programs it started. Time spent in the kernel is
// left out, so the system calls themselves do not show here.
double userCpuMicroseconds() {
    struct rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec) * 1e6 +
           static_cast<double>(usage.ru_utime.tv_usec);
}

#endif

void useTemporaryFolder(const fs::path& folder) {
#ifdef _WIN32
    const std::string text = folder.string();
    SetEnvironmentVariableA("TMP", text.c_str());
    SetEnvironmentVariableA("TEMP", text.c_str());
#else
    // The last argument makes the call replace a value that is already set; with 0 the first
    // case's folder would stay in force for all later ones.
    setenv("TMPDIR", folder.c_str(), 1);
#endif
}

// Takes its own copy, so sorting does not disturb the caller's order. {3, 1, 2} gives 2, and {4,
// 1, 3, 2} gives (2 + 3) / 2 = 2.5. An empty list has no middle element to read, so the caller
// must rule it out.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace bench
