#pragma once

#include <cstdint>

#include "conversion/ConvertRule.h"

namespace orvane {

// Copies `size` bytes from offsetSrc to offsetDst within the same block, one
// byte at a time in ascending order; the source bytes stay as they are. The
// rule tables call this a move.
class ConvertRuleCopy : public ConvertRule {
  public:
    // Logs "ConvertRuleMove offsetSrc {}, offsetDst {}, size {}".
    ConvertRuleCopy(std::uint32_t offsetSrc, std::uint32_t offsetDst, std::uint32_t size);

    // Overlapping ranges behave as the byte-wise ascending copy makes them:
    // with offsetDst > offsetSrc the first offsetDst - offsetSrc source bytes
    // repeat across the destination. The length of `data` never changes.
    void Apply(ByteVector& data) const override;

    RuleKind kind() const override { return RuleKind::Copy; }
    std::uint32_t offsetSrc() const { return offsetSrc_; }
    std::uint32_t offsetDst() const { return offsetDst_; }
    std::uint32_t size() const { return size_; }

  private:
    std::uint32_t offsetSrc_;
    std::uint32_t offsetDst_;
    std::uint32_t size_;
};

}  // namespace orvane
