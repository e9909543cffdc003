// Fuzz target: any bytes as the input of one call of the exported function,
// in private in/, out/ and temporary folders, judged against the model of
// the file and of a conversion (SettingsFileModel.h), which shares nothing
// with the library. With ORVANE_FUZZ_STORE_CHECKSUM the right checksum is
// stored into the bytes first (for the version that the bytes name, when
// they are long enough), so that mutated settings blocks get past the
// checksum and through the conversion rules.
//
// Checked after every call:
//   - the result is 0 exactly when the model finds the file valid, and the
//     input file is unchanged;
//   - on 1 the result buffer is untouched, the output is as it was before the
//     call (missing, or a file that was there), and the log's failure record
//     is the model's reason ("Invalid settings file" or "Wrong CRC");
//   - on 0 the result text is the model's, ends within 255 bytes and nothing
//     after it is touched, and the output is what the model says: a byte
//     copy of a file that is already the newest (or 1.77.02), otherwise a
//     file of the family's newest version with the header rebuilt from the
//     input's, every checksum copy right, the block unchanged where no rule
//     changes it (families 2 and 4) and the measInfo block byte for byte;
//   - nothing is left or written outside the output and the log: no working
//     file of the library's own naming in the output or working folder, no
//     other file in the private folders.
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "FuzzWorkFolder.h"
#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileModel.h"

namespace {

namespace fs = std::filesystem;
namespace model = orvane::model;
using ByteVector = model::Bytes;
using orvane::fuzz::require;

constexpr std::size_t kResultSize = 256;
constexpr char kUntouched = '#';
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

ByteVector readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return ByteVector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

#ifdef ORVANE_FUZZ_STORE_CHECKSUM
// Stores the right checksum of the settings block of the version that the
// bytes name into every copy of its field, when the block is there.
void storeChecksum(ByteVector& bytes) {
    const model::Reading reading = model::read(bytes);
    if (reading.version == nullptr || !reading.complete) return;
    const model::Version& version = *reading.version;
    const std::uint16_t crc = model::blockChecksum(reading.block, version);
    const std::size_t end = version.headerSize + version.settingsSize;
    for (std::size_t at = end - version.checksumWidth; at < end; at += 2) {
        bytes[at] = static_cast<std::uint8_t>(crc & 0xFF);
        bytes[at + 1] = static_cast<std::uint8_t>(crc >> 8);
    }
}
#endif

// The texts of the log's records, in order: what follows "[level] " on each
// line of "[date time] [main] [level] text".
std::vector<std::string> logRecords(const fs::path& log) {
    std::vector<std::string> records;
    std::ifstream in(log, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::size_t level = line.find("] [main] [");
        const std::size_t text = level == std::string::npos ? level : line.find("] ", level + 10);
        records.push_back(text == std::string::npos ? line
                                                    : line.substr(level + 10, text - level - 10) +
                                                          ":" + line.substr(text + 2));
    }
    return records;
}

void checkRefused(const Folders& f, const model::Reading& reading) {
    // A failed call ends its log with "Settings file: " and the reason, both
    // errors, then the four records of the maps' release.
    const std::vector<std::string> records = logRecords(f.log);
    require(records.size() >= 6, "a failed call left too short a log");
    const std::string& prefix = records[records.size() - 6];
    const std::string& reason = records[records.size() - 5];
    require(prefix == "error:Settings file: ", "a failed call logged no failure: " + prefix);
    require(reason == "error:" + reading.refusal(),
            "refused for another reason than the model's (" + reading.refusal() + "): " + reason);
}

void checkConverted(const Folders& f, const ByteVector& input, const model::Reading& reading,
                    const char* result) {
    const void* nul = std::memchr(result, '\0', kResultSize - 1);
    require(nul != nullptr, "the result text does not end within 255 bytes");
    const std::size_t length = static_cast<std::size_t>(static_cast<const char*>(nul) - result);
    for (std::size_t i = length + 1; i < kResultSize; ++i) {
        require(result[i] == kUntouched, "the call wrote past the end of its result text");
    }
    const std::string text(result, length);
    require(text == model::resultText(reading), "the result text is not the model's: " + text);
    require(fs::is_regular_file(f.output), "a call that succeeded left no output");
    const std::string fault = model::outputFault(reading, input, readFile(f.output));
    require(fault.empty(), fault);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Folders& f = folders();
    ByteVector input(data, data + size);
#ifdef ORVANE_FUZZ_STORE_CHECKSUM
    storeChecksum(input);
#endif
    orvane::fuzz::writeFile(f.input, input.data(), input.size());
    const model::Reading reading = model::read(input);
    // Half of the inputs find an earlier output to replace.
    const bool earlierOutput = size > 0 && (data[size - 1] & 1) != 0;
    if (earlierOutput) {
        orvane::fuzz::writeFile(f.output, kEarlierOutput.data(), kEarlierOutput.size());
    }

    char result[kResultSize];
    std::memset(result, kUntouched, sizeof result);
    const int code = OrvaneSettingsFileConverter_convert(f.input.c_str(), f.output.c_str(), result);

    require(code == 0 || code == 1, "result " + std::to_string(code));
    require(readFile(f.input) == input, "the input file changed");
    require((code == 0) == reading.valid(),
            reading.valid() ? "a valid file was refused" : "a file that is not valid was accepted");
    if (code == 1) {
        require(std::all_of(result, result + kResultSize, [](char c) { return c == kUntouched; }),
                "a failed call wrote into the result buffer");
        if (earlierOutput) {
            require(readFile(f.output) == kEarlierOutput,
                    "a failed call changed the earlier output");
        } else {
            require(!fs::exists(f.output), "a failed call left an output");
        }
        checkRefused(f, reading);
    } else {
        checkConverted(f, input, reading, result);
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
        if (name == ".~sfc.output") {
            require(fs::is_regular_file(working / name) && fs::is_empty(working / name),
                    "the output's record was left behind");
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
