#include "rulesets/RuleSetTable.h"

#include <utility>

#include "conversion/ConvertRuleCopy.h"
#include "conversion/ConvertRuleResize.h"
#include "conversion/ConvertRuleSetDefaultValue.h"
#include "log/DiagnosticLog.h"

namespace orvane::rulesets {
namespace {

void appendRules(RuleList& list, const StepDef& def) {
    list.reserve(list.size() + def.ruleCount);
    for (std::size_t i = 0; i < def.ruleCount; ++i) {
        list.push_back(createRule(def.rules[i]));
    }
}

}  // namespace

std::unique_ptr<ConvertRule> createRule(const RuleDef& rule) {
    switch (rule.kind) {
        case RuleKind::Copy:
            return std::make_unique<ConvertRuleCopy>(rule.offset, rule.value, rule.size);
        case RuleKind::Resize:
            return std::make_unique<ConvertRuleResize>(rule.offset, rule.size);
        case RuleKind::SetUint32:
            return std::make_unique<ConvertRuleSetDefaultValue>(rule.offset, rule.value);
        case RuleKind::SetUint16:
            return std::make_unique<ConvertRuleSetDefaultValue>(
                rule.offset, static_cast<std::uint16_t>(rule.value));
        case RuleKind::SetUint8:
            return std::make_unique<ConvertRuleSetDefaultValue>(
                rule.offset, static_cast<std::uint8_t>(rule.value));
        case RuleKind::SetFloat:
            return std::make_unique<ConvertRuleSetDefaultValue>(rule.offset, rule.floatValue);
        case RuleKind::SetBytes:
            return std::make_unique<ConvertRuleSetDefaultValue>(rule.offset, rule.bytes, rule.size);
    }
    return nullptr;  // not reached: every kind is handled above
}

std::unique_ptr<ConverterMap> buildConverterMap(const StepDef* steps, std::size_t stepCount) {
    auto map = std::make_unique<ConverterMap>();
    for (std::size_t s = 0; s < stepCount; ++s) {
        const StepDef& def = steps[s];
        if (def.infoLine != nullptr) {
            logInfoText(*mainLog(), def.infoLine);
        }
        auto list = std::make_unique<RuleList>();
        RuleList& rules = *list;
        if (def.order == ConverterOrder::AfterRules) {
            appendRules(rules, def);
        }
        (*map)[def.fromId] =
            std::make_unique<SettingsFileConverter>(def.fromId, def.toId, std::move(list));
        if (def.order == ConverterOrder::BeforeRules) {
            appendRules(rules, def);
        }
    }
    return map;
}

}  // namespace orvane::rulesets
