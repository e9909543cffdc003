#include "conversion/ConvertRuleSetDefaultValue.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "log/DiagnosticLog.h"
#include "settingsfile/LittleEndian.h"

namespace orvane {
namespace {

// Two upper-case hexadecimal digits and one blank per byte: "01 00 00 00 ".
std::string hexDump(const std::uint8_t* bytes, std::size_t size) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string dump;
    dump.reserve(size * 3);
    for (std::size_t i = 0; i < size; ++i) {
        dump += kDigits[bytes[i] >> 4];
        dump += kDigits[bytes[i] & 0x0F];
        dump += ' ';
    }
    return dump;
}

// The four bytes of `value`, least significant first; the first one, two or
// four of them are a value of that width.
std::array<std::uint8_t, 4> leastSignificantFirst(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

}  // namespace

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset,
                                                       const std::uint8_t* bytes,
                                                       std::uint32_t size, ValueType type)
    : valueType_(type), offset_(offset), size_(size) {
    if (size_ <= kBytesInRule) {
        std::copy(bytes, bytes + size_, bytesInRule_.begin());
    } else {
        bytesOnHeap_.assign(bytes, bytes + size_);
    }
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint32_t value)
    : ConvertRuleSetDefaultValue(offset, leastSignificantFirst(value).data(), sizeof value,
                                 ValueType::UInt32) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint32_t {} "), offset_,
            value);
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint16_t value)
    : ConvertRuleSetDefaultValue(offset, leastSignificantFirst(value).data(), sizeof value,
                                 ValueType::UInt16) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint16_t {} "), offset_,
            unsigned{value});
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint8_t value)
    : ConvertRuleSetDefaultValue(offset, leastSignificantFirst(value).data(), sizeof value,
                                 ValueType::UInt8) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint8_t {} "), offset_,
            unsigned{value});
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, float value)
    : ConvertRuleSetDefaultValue(offset, leastSignificantFirst(floatBits(value)).data(),
                                 sizeof value, ValueType::Float) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, float {} "), offset_, value);
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, const char* bytes,
                                                       std::uint32_t size)
    : ConvertRuleSetDefaultValue(offset, reinterpret_cast<const std::uint8_t*>(bytes), size,
                                 ValueType::Bytes) {
    auto log = mainLog();
    // The line shows the bytes as a text, which ends at the first zero byte; it
    // never reads past the `size` bytes the rule was given.
    const std::string text(bytes, std::find(bytes, bytes + size, '\0'));
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, char* {}, size {} "), offset_,
            text, size_);
}

void ConvertRuleSetDefaultValue::Apply(ByteVector& data) const {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue Apply rule at {} offset: {}"), offset_,
            hexDump(value(), size_));
    const std::uint8_t* bytes = value();
    for (std::size_t i = 0; i < size_; ++i) {
        byteAt(data, std::size_t{offset_} + i) = bytes[i];
    }
}

}  // namespace orvane
