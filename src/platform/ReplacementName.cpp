#include "platform/ReplacementName.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <unistd.h>
#endif

namespace orvane {
namespace {

constexpr std::size_t kHexDigits = 8;
constexpr std::size_t kPrefixLength = 6;  // ".~sfc."
constexpr std::size_t kNameLength = kPrefixLength + kHexDigits + 1 + kHexDigits;
constexpr const char* kDigits = "0123456789abcdef";

void appendHex(std::string& text, std::uint32_t value) {
    for (int shift = 28; shift >= 0; shift -= 4) {
        text += kDigits[(value >> shift) & 0xFu];
    }
}

std::optional<std::uint32_t> parseHex(const std::string& text, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = at; i < at + kHexDigits; ++i) {
        const char* digit = std::strchr(kDigits, text[i]);
        if (text[i] == '\0' || digit == nullptr) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint32_t>(digit - kDigits);
    }
    return value;
}

std::uint32_t randomPart() {
    static std::atomic<std::uint32_t> counter{0};
    std::random_device random;
    const auto clock = static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return random() ^ (clock * 2654435761u) ^ (counter.fetch_add(1) * 40503u);
}

}  // namespace

std::uint32_t currentProcessId() {
#ifdef _WIN32
    return static_cast<std::uint32_t>(GetCurrentProcessId());
#else
    return static_cast<std::uint32_t>(getpid());
#endif
}

std::string makeReplacementName() {
    std::string name = kReplacementNamePrefix;
    appendHex(name, currentProcessId());
    name += '.';
    appendHex(name, randomPart());
    return name;
}

std::optional<std::uint32_t> replacementNameProcess(const std::string& name) {
    if (name.size() != kNameLength || name.compare(0, kPrefixLength, kReplacementNamePrefix) != 0 ||
        name[kPrefixLength + kHexDigits] != '.' ||
        !parseHex(name, kPrefixLength + kHexDigits + 1)) {
        return std::nullopt;
    }
    return parseHex(name, kPrefixLength);
}

}  // namespace orvane
