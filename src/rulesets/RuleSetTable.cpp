/*
 * Turns the constant step tables into converters that own their rules. buildConverterMap() adds up
 * the rules, sizes the map's first memory block from that, then walks the steps in table order and
 * has each row made by createRule(). Lists, rules and converters all take their memory from the
 * map's own resource, so none of them may outlive the map.
 */
#include "rulesets/RuleSetTable.h"

#include <algorithm>
#include <utility>

#include "conversion/ConvertRuleCopy.h"
#include "conversion/ConvertRuleResize.h"
#include "conversion/ConvertRuleSetDefaultValue.h"
#include "log/DiagnosticLog.h"

namespace orvane::rulesets {
namespace {

// What a map's first block is made for: every converter with its list and
// node, and the largest rule for each rule (a map that needs more takes
// another block).
constexpr std::size_t kBytesPerStep = sizeof(SettingsFileConverter) + sizeof(RuleList) + 128;
constexpr std::size_t kBytesPerRule = std::max({sizeof(ConvertRuleCopy), sizeof(ConvertRuleResize),
                                                sizeof(ConvertRuleSetDefaultValue)}) +
                                      sizeof(Owned<ConvertRule>) + 16;

// Reserving first matters because a monotonic resource does not reuse freed memory: each growth of
// the list would leave its old array behind in the block.
void appendRules(RuleList& list, const StepDef& def, std::pmr::memory_resource& memory) {
    list.reserve(list.size() + def.ruleCount);
    for (std::size_t i = 0; i < def.ruleCount; ++i) {
        list.push_back(createRule(def.rules[i], memory));
    }
}

}  // namespace

Owned<ConvertRule> createRule(const RuleDef& rule, std::pmr::memory_resource& memory) {
    switch (rule.kind) {
        case RuleKind::Copy:
            return makeOwned<ConvertRuleCopy>(memory, rule.offset, rule.value, rule.size);
        case RuleKind::Resize:
            return makeOwned<ConvertRuleResize>(memory, rule.offset, rule.size);
        case RuleKind::SetUint32:
            return makeOwned<ConvertRuleSetDefaultValue>(memory, rule.offset, rule.value);
        // No size is passed for an integer, so the width travels in the argument's type; without
        // the cast a two-byte default would go in as a 32-bit value.
        case RuleKind::SetUint16:
            return makeOwned<ConvertRuleSetDefaultValue>(memory, rule.offset,
                                                         static_cast<std::uint16_t>(rule.value));
        case RuleKind::SetUint8:
            return makeOwned<ConvertRuleSetDefaultValue>(memory, rule.offset,
                                                         static_cast<std::uint8_t>(rule.value));
        case RuleKind::SetFloat:
            return makeOwned<ConvertRuleSetDefaultValue>(memory, rule.offset, rule.floatValue);
        case RuleKind::SetBytes:
            return makeOwned<ConvertRuleSetDefaultValue>(memory, rule.offset, rule.bytes,
                                                         rule.size);
    }
    return nullptr;  // not reached: every kind is handled above
}

// Family 1 has five steps and six rules in all, so its first block holds 5 * kBytesPerStep + 6 *
// kBytesPerRule bytes.
std::unique_ptr<ConverterMap> buildConverterMap(const StepDef* steps, std::size_t stepCount) {
    std::size_t ruleCount = 0;
    for (std::size_t s = 0; s < stepCount; ++s) {
        ruleCount += steps[s].ruleCount;
    }
    auto map =
        std::make_unique<ConverterMap>(stepCount * kBytesPerStep + ruleCount * kBytesPerRule);
    std::pmr::memory_resource& memory = map->memory();
    for (std::size_t s = 0; s < stepCount; ++s) {
        const StepDef& def = steps[s];
        if (def.infoLine != nullptr) {
            logInfoText(*mainLog(), def.infoLine);
        }
        Owned<RuleList> list = makeOwned<RuleList>(memory, &memory);
        // Taken before the list is moved into the converter, since BeforeRules still appends
        // through it afterwards.
        RuleList& rules = *list;
        if (def.order == ConverterOrder::AfterRules) {
            appendRules(rules, def, memory);
        }
        (*map)[def.fromId] =
            makeOwned<SettingsFileConverter>(memory, def.fromId, def.toId, std::move(list));
        // Constructors log, so filling the list only now puts the rules' log lines after the
        // converter's.
        if (def.order == ConverterOrder::BeforeRules) {
            appendRules(rules, def, memory);
        }
    }
    return map;
}

}  // namespace orvane::rulesets
