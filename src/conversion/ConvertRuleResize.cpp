/*
 * Opens a zero-filled gap inside a settings block, or logs an error when the offset lies outside
 * it.
 */
#include "conversion/ConvertRuleResize.h"

#include "log/DiagnosticLog.h"

namespace orvane {

ConvertRuleResize::ConvertRuleResize(std::uint32_t offset, std::uint32_t size)
    : offset_(offset), size_(size), defaultValue_(0) {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleResize offset {}, size {}, defaultValue {}"), offset_,
            size_, unsigned{defaultValue_});
}

void ConvertRuleResize::Apply(ByteVector& data) const {
    auto log = mainLog();
    logInfo(*log, FMT_COMPILE("ConvertRuleResize Apply rule at {}, size {}, value {} "), offset_,
            size_, unsigned{defaultValue_});
    if (offset_ < data.size()) {
        // Later bytes move up by size_, so the offsets of following rules must count the gap:
        // offset 2 and size 3 take the old byte 2 to index 5.
        data.insert(data.begin() + offset_, size_, defaultValue_);
    } else {
        logError(*log,
                 FMT_COMPILE("ConvertRuleResize Apply data has only {} but the offset is: {}"),
                 data.size(), offset_);
    }
}

}  // namespace orvane
