// Writes the sample settings file of the README's command (1): version 2.08
// (or another catalogue version), device TANK-NORTH, ID 4711, with the core's
// writer of settings files.
#include <cstdint>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "CoreForTools.h"

namespace {

constexpr const char* kDefaultVersion = "2.08";
constexpr std::size_t kMeasInfoBytes = 32;

// Bytes that change along the block, so that every conversion step moves some.
std::vector<std::uint8_t> patternBytes(std::size_t length, unsigned step) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        // Unsigned arithmetic and the mask keep each value within a byte, so the sequence wraps:
        // with step 31 it runs 7, 38, 69 up to 255 at i = 8, then 286 becomes 30. An odd step goes
        // through all 256 values before repeating.
        bytes[i] = static_cast<std::uint8_t>((i * step + 7) & 0xFFu);
    }
    return bytes;
}

constexpr const char* kUsage =
    "Usage: write_sample [--version V] [--device-name NAME] [--device-id ID] [--] FILE\n"
    "Writes a settings file of version 2.08, or V, (device TANK-NORTH, or NAME, ID 4711, or\n"
    "ID) to FILE.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    std::string version = kDefaultVersion;
    std::string deviceName = "TANK-NORTH";
    std::string deviceId = "4711";
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The size test comes before arg[0] is read, so an empty argument or a lone "-" counts as
        // an operand.
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (arg == "--version" && i + 1 < argc) {
            // The value is taken as it stands, even if it starts with '-'. Without a following
            // argument the bounds test fails and control reaches the last branch, which exits with
            // 2.
            version = argv[++i];
        } else if (arg == "--device-name" && i + 1 < argc) {
            deviceName = argv[++i];
        } else if (arg == "--device-id" && i + 1 < argc) {
            deviceId = argv[++i];
        } else {
            std::cerr << "write_sample: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (operands.size() != 1) {
        std::cerr << kUsage;
        return 2;
    }
    // Looked up before anything is written, because the block length below is computed from the
    // version's sizes.
    const std::optional<orvane::toolkit::VersionFacts> facts =
        orvane::toolkit::findVersion(version);
    if (!facts) {
        std::cerr << "write_sample: unknown version " << version << "\n" << kUsage;
        return 2;
    }
    orvane::toolkit::NewSettingsFile sample;
    sample.version = version;
    sample.deviceName = deviceName;
    sample.deviceId = deviceId;
    // The settings data block less its checksum.
    sample.settings =
        patternBytes(static_cast<std::size_t>(facts->settingsSize - facts->checksumWidth), 31);
    // With step 5 the 32 bytes run from 7 to 162 without wrapping.
    sample.measInfo = patternBytes(kMeasInfoBytes, 5);
    try {
        orvane::toolkit::writeSettingsFile(operands[0], sample);
    } catch (const std::exception& e) {
        // A failed write exits with 1, which keeps it apart from the 2 of a wrong command line.
        std::cerr << "write_sample: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
