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

  private:
    std::uint32_t offset_;
    std::uint32_t size_;
    std::uint8_t defaultValue_;
};

}  // namespace orvane
