// explainConversion: what a conversion does to a file's settings block, found
// by applying the library's own rules to it, one at a time, as
// SettingsFileConverter::convert applies them (the rules in list order, then
// the target version's checksum), so that the explanation and the conversion
// cannot disagree.
#include <fmt/format.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "conversion/ConvertRuleCopy.h"
#include "conversion/ConvertRuleResize.h"
#include "conversion/ConvertRuleSetDefaultValue.h"
#include "settingsfile/LittleEndian.h"
#include "settingsfile/SettingsFile.h"
#include "settingsfile/SettingsFileValidator.h"
#include "settingsfile/SettingsFileWriter.h"
#include "toolkit/CoreForTools.h"
#include "toolkit/VersionChainsSteps.h"

namespace orvane::toolkit {
namespace {

// The value of a set rule as its table gives it, and its type's name.
void describeValue(const ConvertRuleSetDefaultValue& rule, RuleEffect& effect) {
    const ByteVector& bytes = rule.defaultValue();
    auto number = [&bytes] {
        std::uint32_t value = 0;
        for (std::size_t i = bytes.size(); i-- > 0;) value = (value << 8) | bytes[i];
        return value;
    };
    switch (rule.valueType()) {
        case ConvertRuleSetDefaultValue::ValueType::UInt32:
            effect.type = "uint32_t";
            effect.value = std::to_string(number());
            break;
        case ConvertRuleSetDefaultValue::ValueType::UInt16:
            effect.type = "uint16_t";
            effect.value = std::to_string(number());
            break;
        case ConvertRuleSetDefaultValue::ValueType::UInt8:
            effect.type = "uint8_t";
            effect.value = std::to_string(number());
            break;
        case ConvertRuleSetDefaultValue::ValueType::Float: {
            const std::uint32_t bits = number();
            float value = 0;
            std::memcpy(&value, &bits, sizeof value);
            effect.type = "float";
            effect.value = fmt::format("{}", value);
            break;
        }
        case ConvertRuleSetDefaultValue::ValueType::Bytes: {
            // As its construction record shows it: the text up to the first
            // zero byte.
            effect.type = "char*";
            std::size_t end = 0;
            while (end < bytes.size() && bytes[end] != 0) ++end;
            effect.value.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
            break;
        }
    }
}

std::vector<std::uint8_t> bytesAt(const ByteVector& block, std::size_t offset, std::size_t size) {
    if (offset >= block.size()) return {};
    const std::size_t end = std::min(block.size(), offset + size);
    return {block.begin() + static_cast<std::ptrdiff_t>(offset),
            block.begin() + static_cast<std::ptrdiff_t>(end)};
}

// The input's settings bytes followed through a conversion: where each
// stands now, and which step and rule changed its value last.
class FollowedBytes {
  public:
    explicit FollowedBytes(std::size_t count) : at_(count), writer_(count) {
        for (std::size_t i = 0; i < count; ++i) at_[i] = i;
    }

    void inserted(std::size_t offset, std::size_t size) {
        for (auto& at : at_) {
            if (at >= offset) at += size;
        }
    }

    // Bytes from `offset` on were written, `before` the values they held:
    // those whose value changed were changed by this step and rule.
    void written(std::size_t offset, const std::vector<std::uint8_t>& before,
                 const ByteVector& block, std::size_t step, std::size_t rule) {
        for (std::size_t i = 0; i < at_.size(); ++i) {
            const std::size_t at = at_[i];
            if (at >= offset && at < offset + before.size() && at < block.size() &&
                block[at] != before[at - offset]) {
                writer_[i] = Writer{step, rule};
            }
        }
    }

    // The runs of bytes whose value differs at the end, and where every run
    // of the input stands.
    void finish(const ByteVector& input, const ByteVector& output, Explanation& explanation) const {
        for (std::size_t i = 0; i < at_.size(); ++i) {
            std::vector<MovedBytes>& moved = explanation.moved;
            if (!moved.empty() && moved.back().inputOffset + moved.back().size == i &&
                moved.back().outputOffset + moved.back().size == at_[i]) {
                ++moved.back().size;
            } else {
                moved.push_back({i, at_[i], 1});
            }
            if (at_[i] >= output.size() || input[i] == output[at_[i]] || !writer_[i]) continue;
            std::vector<ResetBytes>& reset = explanation.reset;
            if (!reset.empty() && reset.back().inputOffset + reset.back().before.size() == i &&
                reset.back().outputOffset + reset.back().after.size() == at_[i] &&
                reset.back().step == writer_[i]->step && reset.back().rule == writer_[i]->rule) {
                reset.back().before.push_back(input[i]);
                reset.back().after.push_back(output[at_[i]]);
            } else {
                reset.push_back(
                    {i, at_[i], {input[i]}, {output[at_[i]]}, writer_[i]->step, writer_[i]->rule});
            }
        }
    }

  private:
    struct Writer {
        std::size_t step;
        std::size_t rule;
    };
    std::vector<std::size_t> at_;
    std::vector<std::optional<Writer>> writer_;
};

// Applies `rule` to `block` and says what it did.
RuleEffect applied(const ConvertRule& rule, ByteVector& block) {
    RuleEffect effect;
    switch (rule.kind()) {
        case RuleKind::Insert: {
            const auto& insert = static_cast<const ConvertRuleResize&>(rule);
            effect.kind = RuleEffect::Kind::Insert;
            effect.offset = insert.offset();
            effect.size = insert.size();
            effect.applied = insert.offset() < block.size();
            rule.Apply(block);
            return effect;
        }
        case RuleKind::SetValue: {
            const auto& set = static_cast<const ConvertRuleSetDefaultValue&>(rule);
            effect.kind = RuleEffect::Kind::Set;
            effect.offset = set.offset();
            effect.size = set.size();
            describeValue(set, effect);
            break;
        }
        case RuleKind::Copy: {
            const auto& copy = static_cast<const ConvertRuleCopy&>(rule);
            effect.kind = RuleEffect::Kind::Copy;
            effect.offset = copy.offsetDst();
            effect.size = copy.size();
            effect.source = copy.offsetSrc();
            break;
        }
    }
    effect.before = bytesAt(block, effect.offset, effect.size);
    rule.Apply(block);
    effect.after = bytesAt(block, effect.offset, effect.size);
    return effect;
}

std::uint16_t storedChecksum(const ByteVector& block, const VersionEntry& version) {
    const auto width = static_cast<std::size_t>(version.checksumWidth);
    return block.size() >= width && width >= 2
               ? decodeLittleEndian16(block.data() + block.size() - width)
               : 0;
}

}  // namespace

Explanation explainConversion(const std::string& path, const VersionChains& chains,
                              const std::string& upTo) {
    Explanation explanation;
    explanation.diagnosis = diagnoseFile(path);
    const FileDiagnosis& diagnosis = explanation.diagnosis;
    if (diagnosis.refusal != SettingsFileProblem::None || !diagnosis.version) {
        return explanation;
    }
    SettingsFile file(path);
    const ByteVector input = file.settingsData();
    ByteVector block = input;
    const VersionEntry* from = findEntryByName(diagnosis.version->name);
    const std::size_t followed =
        input.size() - std::min(input.size(), static_cast<std::size_t>(from->checksumWidth));
    FollowedBytes bytes(followed);
    std::vector<const SettingsFileConverter*> steps =
        conversionSteps(*chains.steps_->maps, diagnosis.version->family, diagnosis.version->id);
    if (!upTo.empty()) {
        for (std::size_t s = 0; s < steps.size(); ++s) {
            if (steps[s]->toVersion().name == upTo) {
                steps.resize(s + 1);
                break;
            }
        }
    }
    for (std::size_t s = 0; s < steps.size(); ++s) {
        const SettingsFileConverter& converter = *steps[s];
        StepEffect step;
        step.from = converter.fromVersion().name;
        step.to = converter.toVersion().name;
        step.sizeBefore = block.size();
        step.checksumBefore = storedChecksum(block, converter.fromVersion().entry);
        const RuleList& rules = converter.rules();
        for (std::size_t r = 0; r < rules.size(); ++r) {
            RuleEffect effect = applied(*rules[r], block);
            if (effect.kind == RuleEffect::Kind::Insert) {
                if (effect.applied) bytes.inserted(effect.offset, effect.size);
            } else {
                bytes.written(effect.offset, effect.before, block, s, r);
            }
            step.rules.push_back(std::move(effect));
        }
        const VersionEntry& to = converter.toVersion().entry;
        SettingsFileValidator validator(converter.toVersion(), block);
        step.checksumAfter = validator.calculateChecksum();
        const auto width = static_cast<std::size_t>(to.checksumWidth);
        const std::size_t field = block.size() - std::min(block.size(), width);
        const std::vector<std::uint8_t> beforeChecksum = bytesAt(block, field, width);
        storeChecksum(block, to, step.checksumAfter);
        bytes.written(field, beforeChecksum, block, s, rules.size());
        step.sizeAfter = block.size();
        explanation.steps.push_back(std::move(step));
    }
    bytes.finish(input, block, explanation);
    explanation.settings = block;
    return explanation;
}

}  // namespace orvane::toolkit
