#include "ConversionFolders.h"

#include <filesystem>

namespace orvane::test {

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

std::string ConversionFolders::working(const std::string& name) const {
#ifdef _WIN32
    return dir_.path() + "\\tmp\\" + name;
#else
    return dir_.file("tmp/" + name);
#endif
}

std::set<std::string> newFilesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".~sfc.", 0) == 0) {
            names.insert(name);
        }
    }
    return names;
}

}  // namespace orvane::test
