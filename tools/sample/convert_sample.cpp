// Writes a generated settings file of version 2.08 into a directory, converts
// it through the library's exported function, as a host program does, and
// prints the result text and where the output, the working files and the log
// are.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "OrvaneSettingsFileConverter.h"
#include "SettingsFileFixture.h"

namespace fs = std::filesystem;

namespace {

// The working files of an input named `stem`.set, shortest (first) first.
std::vector<std::string> workingFiles(const fs::path& tempDir, const std::string& stem) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(tempDir)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem, 0) == 0 && entry.path().extension() == ".set") {
            names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: convert_sample DIRECTORY\n";
        return 2;
    }
    const fs::path directory = argv[1];
    const std::string inPath = (directory / "tank.set").string();
    const std::string outPath = (directory / "converted" / "tank.set").string();

    orvane::test::SettingsFileContent content;
    content.version = "2.08";
    content.deviceName = "TANK-NORTH";
    content.deviceId = "4711";
    try {
        fs::create_directories(directory / "converted");
        orvane::test::writeSettingsFile(inPath, content);
    } catch (const std::exception& e) {
        std::cerr << "convert_sample: " << e.what() << "\n";
        return 1;
    }

    char resultText[256] = "";
    const int result =
        OrvaneSettingsFileConverter_convert(inPath.c_str(), outPath.c_str(), resultText);
    std::cout << "Input:  " << inPath << " (version 2.08, "
              << orvane::test::readBytes(inPath).size() << " bytes)\n"
              << "Result: " << result << "\n\n"
              << resultText << "\n\n";
    if (result != 0) {
        std::cerr << "\nconvert_sample: the conversion failed; see the log\n";
    } else {
        std::cout << "Output: " << outPath << " (" << orvane::test::readBytes(outPath).size()
                  << " bytes)\n";
    }
    const fs::path tempDir = fs::temp_directory_path();
    std::cout << "Working files in " << tempDir.string() << ":\n";
    for (const std::string& name : workingFiles(tempDir, "tank")) {
        std::cout << "  " << name << "\n";
    }
    std::cout << "Log:    " << (directory / "converted" / "convert_log.log").string() << "\n";
    return result;
}
