#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "conversion/ConvertRule.h"

namespace orvane {

// Overwrites `size` bytes from `offset` on with a typed default value. Integer
// and float values are stored least significant byte first, a float as its
// IEEE-754 single-precision bit pattern.
class ConvertRuleSetDefaultValue : public ConvertRule {
  public:
    // Each constructor logs "ConvertRuleSetDefaultValue offset {}, <type> {} "
    // with the offset and the value as a number (the text ends in a blank).
    ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint32_t value);
    ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint16_t value);
    ConvertRuleSetDefaultValue(std::uint32_t offset, std::uint8_t value);
    ConvertRuleSetDefaultValue(std::uint32_t offset, float value);

    // Stores exactly `size` bytes from `bytes`, zero bytes included; `bytes`
    // must hold at least `size` readable bytes. Logs "ConvertRuleSetDefaultValue
    // offset {}, char* {}, size {} ", showing the bytes up to the first zero.
    ConvertRuleSetDefaultValue(std::uint32_t offset, const char* bytes, std::uint32_t size);

    // Logs the offset and a hexadecimal dump of the value, then writes it. The
    // length of `data` never changes.
    void Apply(ByteVector& data) const override;

    // The type the rule table gives its value in: the constructor it was
    // made with.
    enum class ValueType { UInt32, UInt16, UInt8, Float, Bytes };

    RuleKind kind() const override { return RuleKind::SetValue; }
    std::uint32_t offset() const { return offset_; }
    std::uint32_t size() const { return size_; }
    ValueType valueType() const { return valueType_; }
    // The value's bytes as the rule writes them.
    ByteVector defaultValue() const { return ByteVector(value(), value() + size_); }

  private:
    // The bytes of values up to this long are kept in the rule itself, as
    // every typed value and the rule tables' byte strings are; longer ones on
    // the heap.
    static constexpr std::size_t kBytesInRule = 16;

    ConvertRuleSetDefaultValue(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t size,
                               ValueType type);
    const std::uint8_t* value() const {
        return size_ <= kBytesInRule ? bytesInRule_.data() : bytesOnHeap_.data();
    }

    ValueType valueType_;
    std::array<std::uint8_t, kBytesInRule> bytesInRule_{};
    ByteVector bytesOnHeap_;
    std::uint32_t offset_;
    std::uint32_t size_;
};

}  // namespace orvane
