#include "conversion/ConvertRuleSetDefaultValue.h"

#include <algorithm>
#include <string>
#include <utility>

#include "log/DiagnosticLog.h"
#include "settingsfile/LittleEndian.h"

namespace orvane {
namespace {

// Two upper-case hexadecimal digits and one blank per byte: "01 00 00 00 ".
std::string hexDump(const ByteVector& bytes) {
    constexpr const char* kDigits = "0123456789ABCDEF";
    std::string dump;
    dump.reserve(bytes.size() * 3);
    for (const std::uint8_t byte : bytes) {
        dump += kDigits[byte >> 4];
        dump += kDigits[byte & 0x0F];
        dump += ' ';
    }
    return dump;
}

}  // namespace

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, ByteVector value,
                                                       ValueType type)
    : valueType_(type),
      defaultValue_(std::move(value)),
      offset_(offset),
      size_(static_cast<std::uint32_t>(defaultValue_.size())) {}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint32_t value)
    : ConvertRuleSetDefaultValue(offset, littleEndianBytes(value, sizeof value),
                                 ValueType::UInt32) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint32_t {} "), offset_,
            value);
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint16_t value)
    : ConvertRuleSetDefaultValue(offset, littleEndianBytes(value, sizeof value),
                                 ValueType::UInt16) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint16_t {} "), offset_,
            unsigned{value});
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint8_t value)
    : ConvertRuleSetDefaultValue(offset, littleEndianBytes(value, sizeof value), ValueType::UInt8) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, uint8_t {} "), offset_,
            unsigned{value});
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, float value)
    : ConvertRuleSetDefaultValue(offset, littleEndianBytes(floatBits(value), sizeof value),
                                 ValueType::Float) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleSetDefaultValue offset {}, float {} "), offset_, value);
}

ConvertRuleSetDefaultValue::ConvertRuleSetDefaultValue(std::uint32_t offset, const char* bytes,
                                                       std::uint32_t size)
    : ConvertRuleSetDefaultValue(offset, ByteVector(bytes, bytes + size), ValueType::Bytes) {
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
            hexDump(defaultValue_));
    for (std::size_t i = 0; i < size_; ++i) {
        byteAt(data, std::size_t{offset_} + i) = defaultValue_[i];
    }
}

}  // namespace orvane
