#pragma once

#include <memory>
#include <memory_resource>
#include <vector>

#include "conversion/Owned.h"
#include "settingsfile/ByteVector.h"

namespace orvane {

// The kind of edit a rule makes: what its class is, for the tools that
// explain a conversion (each class has read-only accessors for its numbers).
enum class RuleKind { Insert, SetValue, Copy };

// One byte-level edit of a settings data block. Offsets count from the first
// byte after the file header, in the block as the earlier rules of the same
// list have left it. A rule never changes after construction, so one rule can
// be applied to any number of blocks.
class ConvertRule {
  public:
    virtual ~ConvertRule() = default;

    // Edits `data` in place and logs what it does to the log "main". Throws
    // std::out_of_range ("invalid vector<T> subscript") at the first byte it
    // would write outside `data`; the bytes before it have been written then.
    virtual void Apply(ByteVector& data) const = 0;

    // Insert (ConvertRuleResize), SetValue (ConvertRuleSetDefaultValue) or
    // Copy (ConvertRuleCopy).
    virtual RuleKind kind() const = 0;
};

// The rules of one conversion step, in the order in which they are applied.
// The list owns its rules; a converter map's lists and rules lie in the
// map's one block of memory (Owned.h), a list made on its own on the heap.
using RuleList = std::pmr::vector<Owned<ConvertRule>>;

}  // namespace orvane
