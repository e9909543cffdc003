#pragma once

#include <cstdint>

#include "conversion/ConvertRule.h"

namespace orvane {

// Inserts `size` bytes of defaultValue (always 0) in front of the byte at
// `offset`. A resize only grows a block; no rule removes bytes.
class ConvertRuleResize : public ConvertRule {
  public:
    // Logs "ConvertRuleResize offset {}, size {}, defaultValue {}".
    ConvertRuleResize(std::uint32_t offset, std::uint32_t size);

    // When `offset` is not inside `data` (that includes offset == length, so a
    // resize cannot append), logs an error and leaves `data` unchanged.
    // Never throws for that.
    void Apply(ByteVector& data) const override;

    RuleKind kind() const override { return RuleKind::Insert; }
    std::uint32_t offset() const { return offset_; }
    std::uint32_t size() const { return size_; }
    std::uint8_t defaultValue() const { return defaultValue_; }

  private:
    std::uint32_t offset_;
    std::uint32_t size_;
    std::uint8_t defaultValue_;
};

}  // namespace orvane
