#include "settingsfile/SettingsFile.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "log/DiagnosticLog.h"
#include "platform/FolderLock.h"
#include "settingsfile/SettingsFileCheck.h"
#include "settingsfile/SettingsFileLayout.h"

namespace orvane {
namespace {

// Reads up to `length` bytes at `offset` and returns the text up to the first
// NUL, or up to the end of what could be read.
std::string readTextField(const ReadOnlyFile& in, std::size_t offset, std::size_t length) {
    std::string field(length, '\0');
    // The read runs before the resize, while the buffer still has its full length. The resize then
    // drops what a short file did not supply, so a field beyond the end of the file comes back
    // empty.
    field.resize(in.readAt(offset, field.data(), length));
    const std::size_t nul = field.find('\0');
    if (nul != std::string::npos) {
        field.resize(nul);
    }
    return field;
}

// A call reads the measInfo block of every working file, each as large as
// the file less its first few kilobytes. When one step's block was freed and
// the next step's allocated, the heap kept the freed memory for the smaller
// allocations in between, once one that lived on had been placed after it
// (a longer path, a device name, whatever their lengths made them), and the
// next block no longer fitted there: a call on a file of 16 MiB held 32.
// Instead the memory of a large block is kept when its SettingsFile goes and
// the next block is read into it; only one is kept, and the call's end frees
// it. Blocks smaller than kKeptBlockBytes come and go as any allocation.
constexpr std::size_t kKeptBlockBytes = 1024 * 1024;

class SpareBlock {
  public:
    // Takes `block`'s memory for the next block, when it is large; the one
    // kept before is freed.
    void keep(ByteVector& block) {
        if (block.capacity() < kKeptBlockBytes) {
            return;
        }
        ByteVector freed;
        const std::lock_guard<std::mutex> lock(mutex_);
        freed = std::move(spare_);
        spare_ = std::move(block);
    }

    // Memory for a block of `length` bytes: the kept one when it holds that
    // many; else nothing, and the kept one is freed first, so that no two
    // large blocks are held at once.
    ByteVector take(std::size_t length) {
        ByteVector taken;
        if (length < kKeptBlockBytes) {
            return taken;
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        taken = std::move(spare_);
        spare_ = ByteVector();
        if (taken.capacity() < length) {
            taken = ByteVector();
        }
        return taken;
    }

    void release() {
        ByteVector freed;
        const std::lock_guard<std::mutex> lock(mutex_);
        freed = std::move(spare_);
        spare_ = ByteVector();
    }

  private:
    std::mutex mutex_;
    ByteVector spare_;
};

SpareBlock& spareBlock() {
    static SpareBlock block;
    return block;
}

// Gives `block` `length` zero bytes, for the file at `path` of `fileSize`
// bytes. A block larger than the process can hold (on a 32-bit system more
// than its address space) throws std::runtime_error naming the file and its
// size, instead of the allocator's bare "std::bad_alloc" or a length cut to
// what fits in a size_t.
void allocateBlock(ByteVector& block, std::uint64_t length, const std::string& path,
                   std::uint64_t fileSize) {
    const std::string tooLarge =
        "not enough memory to read " + path + " (" + std::to_string(fileSize) + " bytes)";
    if (length > block.max_size()) {
        throw std::runtime_error(tooLarge);
    }
    try {
        if (block.capacity() < length) {
            block = spareBlock().take(static_cast<std::size_t>(length));
        }
        block.assign(static_cast<std::size_t>(length), 0);
    } catch (const std::bad_alloc&) {
        throw std::runtime_error(tooLarge);
    } catch (const std::length_error&) {
        throw std::runtime_error(tooLarge);
    }
}

// Fills `block` from `offset` on and returns how many bytes came; the rest of
// `block` keeps its zeros.
std::size_t readBlock(const ReadOnlyFile& in, std::size_t offset, ByteVector& block) {
    return in.readAt(offset, block.data(), block.size());
}

}  // namespace

SettingsFile::SettingsFile(const std::string& path) : version_(kNoneVersionId, ""), path_(path) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SettingsFile constructor: got file at {}"), path);

    const std::string versionText = readVersion(path);
    logInfo(*log, FMT_COMPILE("SettingsFile constructor: Found version {}"), versionText);
    // The same checks in the same order as diagnoseSettingsFile().
    const VersionEntry* entry = findEntryByName(versionText);
    SettingsDataCheck settings;
    if (entry != nullptr) {
        version_ = SoftwareVersion(entry->id, std::string(entry->name));
        settings = checkSettingsData(path, version_.id);
        settingsData_ = std::move(settings.data);
    }
    if (const SettingsFileProblem problem = firstProblem(entry, settings);
        problem != SettingsFileProblem::None) {
        logErrorText(*log, refusalRecord(problem));
        throw SettingsFileRefusal(problem);
    }

    deviceName_ = getDeviceName(path);
    deviceID_ = getDeviceID(path);
    extraHeaderInfo_ = getExtraHeaderInfo(path);
    measInfoData_ = convertMeasInfoToVector(path, SoftwareVersion(version_.id));
}

SettingsFile::~SettingsFile() { spareBlock().keep(measInfoData_); }

void SettingsFile::releaseSpareBlock() { spareBlock().release(); }

std::string SettingsFile::getDeviceName(const std::string& path) {
    auto log = mainLog();
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        logErrorText(*log, "SettingsFile getDeviceName: can't open file");
        return "";
    }
    std::string name = readTextField(*in, layout::kDeviceNameOffset, layout::kDeviceNameReadLength);
    trim(name);
    logInfo(*log, FMT_COMPILE("SettingsFile getDeviceName: {}"), name);
    return name;
}

std::string SettingsFile::getDeviceID(const std::string& path) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SettingsFile getDeviceID:  {}"), path);
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        logErrorText(*log, "SettingsFile getDeviceID: can't open file");
        return "";
    }
    std::string id = readTextField(*in, layout::kDeviceIdOffset, layout::kDeviceIdFieldLength);
    trim(id);
    logInfo(*log, FMT_COMPILE("SettingsFile getDeviceID: {}"), id);
    return id;
}

std::string SettingsFile::getExtraHeaderInfo(const std::string& path) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("SettingsFile getExtraHeaderInfo:  {}"), path);
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        logErrorText(*log, "SettingsFile getExtraHeaderInfo: can't open file");
        return "";
    }
    std::string info =
        readTextField(*in, layout::kExtraHeaderInfoOffset, layout::kExtraHeaderInfoLength);
    logInfo(*log, FMT_COMPILE("SettingsFile getExtraHeaderInfo: {}"), info);
    return info;
}

// Drops the `complete` flag: a block padded with zeros after a short read looks like a full one to
// the caller.
ByteVector SettingsFile::convertToVector(const std::string& path, std::int32_t id) {
    return readSettingsData(path, id).data;
}

SettingsFile::SettingsDataRead SettingsFile::readSettingsData(const std::string& path,
                                                              std::int32_t id) {
    auto log = mainLog();
    const auto length = static_cast<std::size_t>(settingsSizeById(id));
    logInfo(*log, FMT_COMPILE("SettingsFile convertToVector: version {} from {}"), id, path);

    SettingsDataRead result{{}, false};
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        logErrorText(*log, "SettingsFile convertToVector: can't open file");
    } else {
        result.data.assign(length, 0);
        const auto offset = static_cast<std::size_t>(SoftwareVersion(id).entry.headerSize);
        const std::size_t got = readBlock(*in, offset, result.data);
        if (got < length) {
            logError(*log, FMT_COMPILE("SettingsFile convertToVector: Expected {} but got only {}"),
                     length, got);
        }
        result.complete = got == length;
    }
    logInfoText(*log, "SettingsFile convertToVector: done");
    return result;
}

ByteVector SettingsFile::convertMeasInfoToVector(const std::string& path,
                                                 const SoftwareVersion& version) {
    auto log = mainLog();
    // The settings size by id, the header size from the version's entry: a
    // version built without its entry starts the block at offset 0 + size.
    const auto settingsLength = static_cast<std::size_t>(settingsSizeById(version.id));
    const auto headerLength = static_cast<std::size_t>(version.entry.headerSize);
    logInfo(*log, FMT_COMPILE("SettingsFile convertMeasInfoToVector: version {} from {}"),
            version.name, path);

    ByteVector measInfo;
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        logErrorText(*log, "SettingsFile convertMeasInfoToVector: can't open file");
    } else {
        const std::size_t start = headerLength + settingsLength;
        const std::uint64_t size = in->size();
        if (size > start) {
            allocateBlock(measInfo, size - start, path, size);
        }
        const std::size_t got = readBlock(*in, start, measInfo);
        if (got < measInfo.size()) {
            logError(
                *log,
                FMT_COMPILE("SettingsFile convertMeasInfoToVector: Expected {} but got only {}"),
                measInfo.size(), got);
        }
    }
    logInfoText(*log, "SettingsFile convertMeasInfoToVector: done");
    return measInfo;
}

std::string SettingsFile::readVersion(const std::string& path) {
    versionFile_ = openForReading(path);
    if (!versionFile_) {
        return "";
    }
    return readVersionField(*versionFile_);
}

std::string SettingsFile::getVersionText(const std::string& path) {
    const std::optional<ReadOnlyFile> in = openForReading(path);
    if (!in) {
        return "";
    }
    return readVersionField(*in);
}

std::string SettingsFile::readVersionField(const ReadOnlyFile& in) {
    // The text is cut at the first NUL, then to kVersionReadLength, and trimmed last, so blanks
    // that the cut leaves at the end are removed too.
    std::string text = readTextField(in, layout::kVersionOffset, layout::kVersionFieldLength);
    if (text.size() > layout::kVersionReadLength) {
        text.resize(layout::kVersionReadLength);
    }
    trim(text);
    return text;
}

// Removes spaces and tabs at both ends only; line breaks and blanks inside the text stay.
void SettingsFile::trim(std::string& text) {
    constexpr const char* kBlanks = " \t";
    const std::size_t first = text.find_first_not_of(kBlanks);
    // Text that is empty or all blanks has no first character to keep, and npos must not reach the
    // substr() below.
    if (first == std::string::npos) {
        text.clear();
        return;
    }
    const std::size_t last = text.find_last_not_of(kBlanks);
    // Both positions are inclusive, hence the + 1: "  2.17 " has first 2 and last 5, which keeps 4
    // characters.
    text = text.substr(first, last - first + 1);
}

}  // namespace orvane
