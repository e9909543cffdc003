/*
 * Builds the in, out and tmp folders of a conversion test and reports which files are left in a
 * folder. The Windows paths use backslashes and the working folder ends in one, so code that
 * appends a name must go through the helper that knows this. Listings go by file name, apart from
 * a size check on the single record file, and a folder that does not exist counts as empty.
 */
#include "ConversionFolders.h"

#include <filesystem>

#ifndef _WIN32
#    include <unistd.h>
#endif

namespace orvane::test {
namespace {
// What a working folder holds besides the working files, for as long as it
// is used.
constexpr const char* kLockName = ".~sfc.lock";
constexpr const char* kRecordsName = ".~sfc.outputs";
// The one record file of Linux, empty unless it records a new file.
constexpr const char* kRecordName = ".~sfc.output";
}  // namespace

// temp_ takes its value from a function that already uses dir_, which works because the class
// declares dir_ before temp_. Swapping the two members would read dir_ before it is built. The
// function also creates tmp/ before the override receives its path.
ConversionFolders::ConversionFolders() : temp_(tempFolderSetting()) {
    std::filesystem::create_directories(dir_.file("in"));
    std::filesystem::create_directories(dir_.file("out"));
}

std::string ConversionFolders::tempFolderSetting() {
    std::filesystem::create_directories(dir_.file("tmp"));
#ifdef _WIN32
    return dir_.path() + "\\tmp";
#else
    return dir_.file("tmp");
#endif
}

std::string ConversionFolders::workingFolder() const {
#ifdef _WIN32
    return dir_.path() + "\\tmp\\OrvaneSettingsFileConverter\\";
#else
    return dir_.file("tmp/OrvaneSettingsFileConverter-" + std::to_string(geteuid()));
#endif
}

std::string ConversionFolders::working(const std::string& name) const {
#ifdef _WIN32
    return workingFolder() + name;
#else
    return workingFolder() + "/" + name;
#endif
}

std::set<std::string> ConversionFolders::workingFiles() const {
    std::set<std::string> names;
    if (!std::filesystem::exists(workingFolder())) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(workingFolder())) {
        const std::string name = entry.path().filename().string();
        if (name != kLockName && name != kRecordsName && name != kRecordName) {
            names.insert(name);
        }
    }
    return names;
}

std::set<std::string> newFilesIn(const std::string& folder) {
    std::set<std::string> names;
    if (!std::filesystem::exists(folder)) {
        return names;
    }
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        // A record file with content fails this test and is then reported by the prefix branch
        // below.
        if (name == kLockName || (name == kRecordName && std::filesystem::is_empty(entry.path()))) {
            continue;
        }
        // Only the entries of the records' folder are reported, not the folder itself, so an empty
        // one adds nothing.
        if (name == kRecordsName) {
            for (const auto& record : std::filesystem::directory_iterator(entry.path())) {
                names.insert(name + "/" + record.path().filename().string());
            }
        } else if (name.rfind(".~sfc.", 0) == 0) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace orvane::test
