// Fuzz target: any bytes as the input of one call of the exported function,
// in private in/, out/ and temporary folders. With ORVANE_FUZZ_STORE_CHECKSUM
// the right checksum is stored into the bytes first (for the version that the
// bytes name, when they are long enough), so that mutated settings blocks get
// past the checksum and through the conversion rules.
//
// Checked after every call:
//   - the result is 0 or 1, and the input file is unchanged;
//   - on 1 the result buffer is untouched and the output is as it was before
//     the call (missing, or a file that was there);
//   - on 0 the result text ends within 255 bytes, nothing after it is touched,
//     and the output reads back as a valid settings file of the input's family:
//     of its newest version, or the input itself when the result says it was
//     not converted;
//   - nothing is left or written outside the output and the log: no working
//     file of the library's own naming in the output or temporary folder, no
//     other file in the private folders.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>

#include "FuzzWorkFolder.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileLayout.h"
#include "settingsfile/VersionCatalogue.h"

namespace {

namespace fs = std::filesystem;
using orvane::ByteVector;
using orvane::fuzz::require;

constexpr std::size_t kResultSize = 256;
constexpr char kUntouched = '#';
constexpr const char* kNotConverted =
    "The set file was not converted. Maybe this is already for the last version...";
constexpr const char* kConvertedTo = "Succesfully converted to v";
// What an output holds when it is there before the call.
const ByteVector kEarlierOutput = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};

std::set<std::string> names(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

struct Folders {
    fs::path root = orvane::fuzz::workFolder();
    fs::path in = root / "in";
    fs::path out = root / "out";
    fs::path tmp = root / "tmp";
    fs::path input = in / "tank.set";
    fs::path output = out / "tank.set";
    fs::path log = out / "convert_log.log";
    fs::path current = fs::current_path();
    std::set<std::string> currentNames;  // of the names below
};

// What a call would write into the current folder if it took a bare name for
// a path: the log, a working file, a new output.
std::set<std::string> bareNamesIn(const fs::path& folder) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name == "convert_log.log" || name == "tank.set" || name.rfind(".~sfc.", 0) == 0) {
            found.insert(name);
        }
    }
    return found;
}

const Folders& folders() {
    static const Folders made = [] {
        Folders f;
        fs::create_directories(f.in);
        fs::create_directories(f.out);
        fs::create_directories(f.tmp);
        // The library's temporary folder. A log or working file written by
        // a bare name would show up in the current folder.
        setenv("TMPDIR", f.tmp.c_str(), 1);
        f.currentNames = bareNamesIn(f.current);
        return f;
    }();
    return made;
}

bool isWorkingFileName(const std::string& name) { return name.rfind(".~sfc.", 0) == 0; }

void clear(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) fs::remove_all(entry.path());
}

#ifdef ORVANE_FUZZ_STORE_CHECKSUM
// Stores the checksum of the settings block of the version that the bytes
// name, low byte first (twice in a 4-byte field), when the block is there.
void storeChecksum(ByteVector& bytes, const std::string& versionText) {
    const orvane::VersionEntry* entry = orvane::findEntryByName(versionText);
    if (entry == nullptr) return;
    const auto header = static_cast<std::size_t>(entry->headerSize);
    const auto length = static_cast<std::size_t>(entry->settingsSize);
    const auto width = static_cast<std::size_t>(entry->checksumWidth);
    if (bytes.size() < header + length) return;
    const ByteVector block(bytes.begin() + static_cast<std::ptrdiff_t>(header),
                           bytes.begin() + static_cast<std::ptrdiff_t>(header + length));
    const std::uint16_t crc = orvane::test::blockChecksum(block, width);
    for (std::size_t at = header + length - width; at < header + length; at += 2) {
        bytes[at] = static_cast<std::uint8_t>(crc & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
}
#endif

const orvane::VersionEntry* newestOfFamily(orvane::DeviceFamily family) {
    const orvane::VersionEntry* newest = nullptr;
    for (const orvane::VersionEntry& entry : orvane::versionCatalogue()) {
        if (entry.family == family && (newest == nullptr || entry.id > newest->id)) {
            newest = &entry;
        }
    }
    return newest;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

void checkConverted(const Folders& f, const ByteVector& input, const std::string& versionText,
                    const char* result) {
    const void* nul = std::memchr(result, '\0', kResultSize - 1);
    require(nul != nullptr, "the result text does not end within 255 bytes");
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - result);
    for (std::size_t i = length + 1; i < kResultSize; ++i) {
        require(result[i] == kUntouched, "the call wrote past the end of its result text");
    }
    const std::string text(result, length);

    const orvane::VersionEntry* from = orvane::findEntryByName(versionText);
    require(from != nullptr, "a file of an unknown version was converted");
    require(fs::is_regular_file(f.output), "a call that succeeded left no output");
    const ByteVector output = orvane::test::readBytes(f.output);
    try {
        orvane::SettingsFile written(f.output.string());
        const orvane::VersionEntry* to = orvane::findEntryById(written.version().id);
        require(to != nullptr && to->family == from->family,
                "the output is not of the input's family");
        if (endsWith(text, kNotConverted)) {
            require(output == input, "an output that was not converted differs from its input");
        } else {
            require(to == newestOfFamily(from->family),
                    "the output is not of the newest version of its family");
            require(endsWith(text, kConvertedTo + std::string(to->name)),
                    "the result text names another version: " + text);
        }
    } catch (const std::invalid_argument& e) {
        orvane::fuzz::fail(std::string("the output does not read back: ") + e.what());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    ByteVector input(data, data + size);
    orvane::fuzz::writeFile(f.input, input.data(), input.size());
    const std::string versionText = orvane::SettingsFile::getVersionText(f.input.string());
#ifdef ORVANE_FUZZ_STORE_CHECKSUM
    storeChecksum(input, versionText);
    orvane::fuzz::writeFile(f.input, input.data(), input.size());
#endif
    // Half of the inputs find an earlier output to replace.
    const bool earlierOutput = size > 0 && (data[size - 1] & 1) != 0;
    if (earlierOutput) {
        orvane::fuzz::writeFile(f.output, kEarlierOutput.data(), kEarlierOutput.size());
    }

    char result[kResultSize];
    std::memset(result, kUntouched, sizeof result);
    const int code = OrvaneSettingsFileConverter_convert(f.input.c_str(), f.output.c_str(), result);

    require(code == 0 || code == 1, "result " + std::to_string(code));
    require(orvane::test::readBytes(f.input) == input, "the input file changed");
    if (code == 1) {
        require(std::all_of(result, result + kResultSize, [](char c) { return c == kUntouched; }),
                "a failed call wrote into the result buffer");
        if (earlierOutput) {
            require(orvane::test::readBytes(f.output) == kEarlierOutput,
                    "a failed call changed the earlier output");
        } else {
            require(!fs::exists(f.output), "a failed call left an output");
        }
    } else {
        checkConverted(f, input, versionText, result);
    }

    require(names(f.root) == std::set<std::string>{"in", "out", "tmp"},
            "a file was written beside the private folders");
    require(bareNamesIn(f.current) == f.currentNames, "a file was written in the current folder");
    require(names(f.in) == std::set<std::string>{"tank.set"},
            "a file was written beside the input");
    for (const std::string& name : names(f.out)) {
        require(name == "tank.set" || name == "convert_log.log",
                "a file was left in the output folder: " + name);
    }
    // The temporary folder holds the user's working folder alone, and that
    // its lock, the folder of output records (empty between calls) and
    // working files.
    const std::string workingName = "OrvaneSettingsFileConverter-" + std::to_string(geteuid());
    require(names(f.tmp) == std::set<std::string>{workingName},
            "a file was written beside the working folder");
    const fs::path working = f.tmp / workingName;
    for (const std::string& name : names(working)) {
        if (name == ".~sfc.outputs") {
            require(names(working / name).empty(), "an output record was left behind");
            continue;
        }
        require(name == ".~sfc.lock" || !isWorkingFileName(name),
                "a new working file was left behind: " + name);
        require(fs::is_regular_file(working / name),
                "the working folder holds a non-file: " + name);
    }
    // The next input starts from empty folders, and the log does not grow
    // over millions of calls.
    clear(f.out);
    clear(f.tmp);
    return 0;
}
