#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <memory_resource>

#include "conversion/ConvertRule.h"
#include "rulesets/ConverterMap.h"

// The rule tables of the device families are written as data with the helpers
// below, one family per file, and turned into converters by buildConverterMap.
namespace orvane::rulesets {

enum class RuleKind { Copy, Resize, SetUint32, SetUint16, SetUint8, SetFloat, SetBytes };

// One row of a step's rule table: the kind of rule and its constructor
// arguments. Build rows with the functions below, never by hand.
struct RuleDef {
    RuleKind kind;
    std::uint32_t offset;  // offsetSrc for a copy
    std::uint32_t value;   // offsetDst for a copy, the integer value of a set
    std::uint32_t size;    // copy, resize and byte string
    float floatValue;      // float set
    const char* bytes;     // byte string set: `size` bytes
};

constexpr RuleDef copyBytes(std::uint32_t offsetSrc, std::uint32_t offsetDst, std::uint32_t size) {
    return {RuleKind::Copy, offsetSrc, offsetDst, size, 0.0f, nullptr};
}
constexpr RuleDef resize(std::uint32_t offset, std::uint32_t size) {
    return {RuleKind::Resize, offset, 0, size, 0.0f, nullptr};
}
constexpr RuleDef setUint32(std::uint32_t offset, std::uint32_t value) {
    return {RuleKind::SetUint32, offset, value, 4, 0.0f, nullptr};
}
constexpr RuleDef setUint16(std::uint32_t offset, std::uint16_t value) {
    return {RuleKind::SetUint16, offset, value, 2, 0.0f, nullptr};
}
constexpr RuleDef setUint8(std::uint32_t offset, std::uint8_t value) {
    return {RuleKind::SetUint8, offset, value, 1, 0.0f, nullptr};
}
constexpr RuleDef setFloat(std::uint32_t offset, float value) {
    return {RuleKind::SetFloat, offset, 0, 4, value, nullptr};
}
constexpr RuleDef setBytes(std::uint32_t offset, const char* bytes, std::uint32_t size) {
    return {RuleKind::SetBytes, offset, 0, size, 0.0f, bytes};
}

// When a step creates its converter: normally after its rules; the 2.16->2.17
// step of family 0 creates it first and appends the rules to its list after.
enum class ConverterOrder { AfterRules, BeforeRules };

// One conversion step: its info line (nullptr when it writes none), the
// catalogue ids it converts from and to, and its rule table.
struct StepDef {
    const char* infoLine;
    std::int32_t fromId;
    std::int32_t toId;
    const RuleDef* rules = nullptr;
    std::size_t ruleCount = 0;
    ConverterOrder order = ConverterOrder::AfterRules;
};

// A step with an empty rule list.
constexpr StepDef step(const char* infoLine, std::int32_t fromId, std::int32_t toId) {
    return {infoLine, fromId, toId};
}

template <std::size_t N>
constexpr StepDef step(const char* infoLine, std::int32_t fromId, std::int32_t toId,
                       const RuleDef (&rules)[N],
                       ConverterOrder order = ConverterOrder::AfterRules) {
    return {infoLine, fromId, toId, rules, N, order};
}

// Constructs the rule that `rule` describes in `memory`; its constructor
// logs.
Owned<ConvertRule> createRule(const RuleDef& rule, std::pmr::memory_resource& memory);

// Builds a family's converter map from its steps, in table order: for each
// step its info line, an empty rule list, the rules in table order and the
// converter, stored under the step's source id.
std::unique_ptr<ConverterMap> buildConverterMap(const StepDef* steps, std::size_t stepCount);

template <std::size_t N>
std::unique_ptr<ConverterMap> buildConverterMap(const StepDef (&steps)[N]) {
    return buildConverterMap(steps, N);
}

}  // namespace orvane::rulesets
