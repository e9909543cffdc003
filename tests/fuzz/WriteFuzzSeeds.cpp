// Writes the seed inputs of the fuzz targets and their dictionary, generated
// by the tests' one writer of settings files so that no binary input is kept
// in the tree:
//   - for every catalogue version a valid file with a measInfo block and one
//     without, and the same file cut after its header, inside its settings
//     data block and one byte before that block ends;
//   - an empty file and a file of a version that the catalogue lacks;
//   - the dictionary: every version name, the field separator and the blank
//     padding, in libFuzzer's dictionary format.
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "SettingsFileFixture.h"
#include "TestNames.h"
#include "settingsfile/VersionCatalogue.h"

namespace {

namespace fs = std::filesystem;
using orvane::ByteVector;

void writeSeed(const fs::path& folder, const std::string& name, const ByteVector& bytes) {
    orvane::test::writeBytes((folder / name).string(), bytes);
}

ByteVector prefix(const ByteVector& bytes, std::size_t length) {
    return ByteVector(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(length));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: write_fuzz_seeds SEED_FOLDER DICTIONARY\n";
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        fs::remove_all(folder);
        fs::create_directories(folder);
        std::ofstream dictionary(argv[2], std::ios::trunc);
        for (const orvane::VersionEntry& entry : orvane::versionCatalogue()) {
            if (entry.id == orvane::kNoneVersionId) continue;
            const std::string version(entry.name);
            const std::string stem = orvane::test::versionCaseName(version);
            orvane::test::SettingsFileContent content;
            content.version = version;
            content.seed = static_cast<std::uint32_t>(entry.id);
            const ByteVector full = orvane::test::buildSettingsFile(content);
            content.measInfoLength = 0;
            const ByteVector bare = orvane::test::buildSettingsFile(content);
            const auto header = static_cast<std::size_t>(entry.headerSize);
            const auto blockEnd = header + static_cast<std::size_t>(entry.settingsSize);
            writeSeed(folder, stem + ".set", full);
            writeSeed(folder, stem + "-no-measinfo.set", bare);
            writeSeed(folder, stem + "-header-only.set", prefix(bare, header));
            writeSeed(folder, stem + "-half-block.set",
                      prefix(bare, header + static_cast<std::size_t>(entry.settingsSize) / 2));
            writeSeed(folder, stem + "-block-short-by-one.set", prefix(bare, blockEnd - 1));
            dictionary << "version_" << stem.substr(1) << "=\"" << version << "\"\n";
        }
        writeSeed(folder, "empty.set", {});
        orvane::test::SettingsFileContent unknown;
        unknown.versionField = "2.99";
        writeSeed(folder, "unknown-version.set", orvane::test::buildSettingsFile(unknown));
        dictionary << "separator=\";\"\n"
                   << "padding=\"          \"\n";
        dictionary.close();
        if (!dictionary) {
            std::cerr << "write_fuzz_seeds: cannot write " << argv[2] << "\n";
            return 1;
        }
    } catch (const std::exception& e) {
        std::cerr << "write_fuzz_seeds: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
