/*
 * Replays a byte range elsewhere in the block, using offsets fixed at construction.
 */
#include "conversion/ConvertRuleCopy.h"

#include "log/DiagnosticLog.h"

namespace orvane {

ConvertRuleCopy::ConvertRuleCopy(std::uint32_t offsetSrc, std::uint32_t offsetDst,
                                 std::uint32_t size)
    : offsetSrc_(offsetSrc), offsetDst_(offsetDst), size_(size) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleMove offsetSrc {}, offsetDst {}, size {}"), offsetSrc_,
            offsetDst_, size_);
}

void ConvertRuleCopy::Apply(ByteVector& data) const {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleCopy Apply rule at offsetSrc {}, offsetDst {}, size {}"),
            offsetSrc_, offsetDst_, size_);
    // With offsetSrc 0, offsetDst 2 and size 4, the bytes 1 2 3 4 5 6 become 1 2 1 2 1 2: the
    // third step reads what the first wrote.
    for (std::size_t i = 0; i < size_; ++i) {
        const std::uint8_t value = byteAt(data, std::size_t{offsetSrc_} + i);
        byteAt(data, std::size_t{offsetDst_} + i) = value;
    }
}

}  // namespace orvane
