// What the names of new files are, alike on every system; the process id and
// the system's random bits come from ReplacementNamePosix.cpp and
// ReplacementNameWin32.cpp.
#include "platform/ReplacementName.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>

namespace orvane {
namespace {

constexpr std::size_t kHexDigits = 8;
constexpr std::size_t kPrefixLength = 6;  // ".~sfc."
constexpr std::size_t kNameLength = kPrefixLength + kHexDigits + 1 + kHexDigits;
constexpr std::size_t kOutputNameLength = kPrefixLength + 2 * kHexDigits;
constexpr std::uint64_t kFnvOffsetBasis = 14695981039346656037ull;
constexpr std::uint64_t kFnvPrime = 1099511628211ull;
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

// Random bits from the system's own source, drawn for each name; each costs
// a system call, well under a microsecond, where a std::random_device is
// built anew (and on these machines runs rdseed, about 24 microseconds) for
// every draw. A source that fails falls back on one std::random_device of the
// process.
std::uint32_t systemRandom() {
    std::uint32_t value = 0;
    if (drawSystemRandom(value)) {
        return value;
    }
    static std::random_device fallback;
    value = fallback();
    return value;
}

std::uint32_t randomPart() {
    static std::atomic<std::uint32_t> counter{0};
    const auto clock = static_cast<std::uint32_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    return systemRandom() ^ (clock * 2654435761u) ^ (counter.fetch_add(1) * 40503u);
}

}  // namespace

std::string makeReplacementName() {
    std::string name = kReplacementNamePrefix;
    appendHex(name, currentProcessId());
    name += '.';
    appendHex(name, randomPart());
    return name;
}

std::string outputNewFileName(const std::string& outputName) {
    std::uint64_t hash = kFnvOffsetBasis;
    for (const char ch : outputName) {
        hash = (hash ^ static_cast<unsigned char>(ch)) * kFnvPrime;
    }
    std::string name = kReplacementNamePrefix;
    appendHex(name, static_cast<std::uint32_t>(hash >> 32));
    appendHex(name, static_cast<std::uint32_t>(hash));
    return name;
}

bool isReplacementName(const std::string& name) {
    if (name.size() == kOutputNameLength &&
        name.compare(0, kPrefixLength, kReplacementNamePrefix) == 0) {
        return parseHex(name, kPrefixLength) && parseHex(name, kPrefixLength + kHexDigits);
    }
    return replacementNameProcess(name).has_value();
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
