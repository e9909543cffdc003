// Writes the sample settings file of the README's command (1): version 2.08,
// device TANK-NORTH, ID 4711, with the core's writer of settings files.
#include <cstdint>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "CoreForTools.h"

namespace {

constexpr std::size_t kSettingsBytes = 2626 - 4;  // 2.08's settings data block, less its checksum
constexpr std::size_t kMeasInfoBytes = 32;

// Bytes that change along the block, so that every conversion step moves some.
std::vector<std::uint8_t> patternBytes(std::size_t length, unsigned step) {
    std::vector<std::uint8_t> bytes(length);
    for (std::size_t i = 0; i < length; ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * step + 7) & 0xFFu);
    }
    return bytes;
}

constexpr const char* kUsage =
    "Usage: write_sample [--] FILE\n"
    "Writes a settings file of version 2.08 (device TANK-NORTH, ID 4711) to FILE.\n";

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> operands;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        } else {
            std::cerr << "write_sample: unknown option " << arg << "\n" << kUsage;
            return 2;
        }
    }
    if (operands.size() != 1) {
        std::cerr << kUsage;
        return 2;
    }
    orvane::toolkit::NewSettingsFile sample;
    sample.version = "2.08";
    sample.deviceName = "TANK-NORTH";
    sample.deviceId = "4711";
    sample.settings = patternBytes(kSettingsBytes, 31);
    sample.measInfo = patternBytes(kMeasInfoBytes, 5);
    try {
        orvane::toolkit::writeSettingsFile(operands[0], sample);
    } catch (const std::exception& e) {
        std::cerr << "write_sample: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
