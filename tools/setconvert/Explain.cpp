/*
 * Tells for each input what its conversion would change, as lines for a person or as JSON.
 * runExplain inspects an input, asks the library for an Explanation only when the file is valid,
 * and hands both to printExplanation or explanationJson, which read the same steps, rules, reset
 * runs and moved runs. Text is printed file by file, while the JSON entries are gathered and
 * written as one document at the end. A reset run names its writer by step and rule index, which
 * only the text form turns into words.
 */
#include "Explain.h"

#include <string>
#include <vector>

#include "ByteText.h"
#include "CoreForTools.h"
#include "ExitStatus.h"
#include "Inspect.h"
#include "JsonText.h"
#include "Shown.h"

namespace orvane::setconvert {
namespace {

std::string bytesWord(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

// These names are the values of "rule" in the JSON document. The empty text after the switch is
// for a kind that no case names.
const char* ruleName(toolkit::RuleEffect::Kind kind) {
    switch (kind) {
        case toolkit::RuleEffect::Kind::Insert:
            return "insert";
        case toolkit::RuleEffect::Kind::Set:
            return "set";
        case toolkit::RuleEffect::Kind::Copy:
            return "copy";
    }
    return "";
}

std::string stepText(const toolkit::StepEffect& step) { return step.from + " -> " + step.to; }

// Which rule of which step wrote a reset setting: "2.10 -> 2.12 rule 2", or
// the step's checksum.
std::string writerText(const toolkit::Explanation& explanation, const toolkit::ResetBytes& run) {
    const toolkit::StepEffect& step = explanation.steps.at(run.step);
    // run.rule counts from 0, and an index not below the number of rules stands for the checksum.
    // In a step of three rules, 1 gives "rule 2" and 3 gives "checksum".
    return stepText(step) + (run.rule < step.rules.size() ? " rule " + std::to_string(run.rule + 1)
                                                          : std::string(" checksum"));
}

// One line of a rule, as a person reads it.
std::string ruleText(const toolkit::RuleEffect& rule, std::size_t blockSize) {
    // blockSize is the size of the block when this rule's turn comes; only the text of an insert
    // that was not applied uses it.
    switch (rule.kind) {
        case toolkit::RuleEffect::Kind::Insert:
            return "insert " + bytesWord(rule.size) + " of 0 at " + offsetText(rule.offset) +
                   (rule.applied
                        ? ""
                        : ": beyond the block (" + bytesWord(blockSize) + "), nothing done");
        case toolkit::RuleEffect::Kind::Set:
            // A char* value is shown as its construction record shows it,
            // the text up to its first zero byte, in quotes.
            return "set " + bytesWord(rule.size) + " at " + offsetText(rule.offset) + " to " +
                   rule.type + " " +
                   (rule.type == "char*" ? "\"" + shown(rule.value) + "\"" : shown(rule.value)) +
                   ": " + hexText(rule.before) + " -> " + hexText(rule.after);
        case toolkit::RuleEffect::Kind::Copy:
            return "copy " + bytesWord(rule.size) + " from " + offsetText(rule.source) + " to " +
                   offsetText(rule.offset) + ": " + hexText(rule.before) + " -> " +
                   hexText(rule.after);
    }
    return "";
}

void printExplanation(std::ostream& out, const Inspection& inspection,
                      const toolkit::Explanation& explanation) {
    out << shown(inspection.file) << '\n';
    // For a file that is not valid the explanation was never filled, so this test comes before
    // anything is read from it.
    if (!inspection.valid()) {
        out << "  not converted: " << shown(inspection.reason) << '\n';
        return;
    }
    if (explanation.steps.empty()) {
        out << "  nothing to convert: "
            << (inspection.newest ? "already the newest (" + shown(inspection.versionText) + ")"
                                  : "no conversion step from " + shown(inspection.versionText))
            << '\n';
        return;
    }
    out << "  conversion: " << shown(joinChain(inspection.chain)) << '\n';
    std::size_t resetBytes = 0;
    for (const toolkit::ResetBytes& run : explanation.reset) resetBytes += run.before.size();
    out << "  the device's own settings reset: "
        << (resetBytes == 0 ? std::string("none") : bytesWord(resetBytes)) << '\n';
    for (const toolkit::ResetBytes& run : explanation.reset) {
        out << "  * " << rangeText(run.inputOffset, run.before.size()) << " -> "
            << rangeText(run.outputOffset, run.after.size()) << ": " << hexText(run.before)
            << " -> " << hexText(run.after) << ", by " << writerText(explanation, run) << '\n';
    }
    for (const toolkit::StepEffect& step : explanation.steps) {
        out << "  " << stepText(step) << ": settings block " << step.sizeBefore << " -> "
            << step.sizeAfter << " bytes, checksum " << hex16(step.checksumBefore) << " -> "
            << hex16(step.checksumAfter) << '\n';
        // Follows the block through the step, as each applied insert makes it longer for the rules
        // after it. From 100 bytes, an applied insert of 4 makes a later insert beyond the block
        // report 104 bytes, not 100.
        std::size_t blockSize = step.sizeBefore;
        for (std::size_t r = 0; r < step.rules.size(); ++r) {
            const toolkit::RuleEffect& rule = step.rules[r];
            // The printed number is the index plus one, so that it matches the rule number
            // writerText gives for a reset setting.
            out << "    " << r + 1 << ". " << ruleText(rule, blockSize) << '\n';
            if (rule.kind == toolkit::RuleEffect::Kind::Insert && rule.applied) {
                blockSize += rule.size;
            }
        }
        if (step.rules.empty()) out << "    no rule: a new header and checksum only\n";
    }
    bool anyMoved = false;
    for (const toolkit::MovedBytes& run : explanation.moved) {
        // Runs that keep their offset are left out here, though the JSON document lists them too.
        if (run.inputOffset == run.outputOffset) continue;
        out << (anyMoved ? "         " : "  moved: ") << rangeText(run.inputOffset, run.size)
            << " -> " << rangeText(run.outputOffset, run.size) << '\n';
        anyMoved = true;
    }
    if (!anyMoved) out << "  moved: none, every setting stays where it was\n";
}

// The entry of a file that is not valid ends after its reason, so a reader of the document must
// check "valid" before looking for steps, reset or moved.
Json explanationJson(const Inspection& inspection, const toolkit::Explanation& explanation) {
    Json entry;
    entry["input"] = jsonText(inspection.file);
    entry["valid"] = inspection.valid();
    if (!inspection.valid()) {
        entry["reason"] = jsonText(inspection.reason);
        return entry;
    }
    entry["version"] = jsonText(inspection.versionText);
    entry["newest"] = inspection.newest;
    Json steps = Json::array();
    for (const toolkit::StepEffect& step : explanation.steps) {
        Json rules = Json::array();
        for (const toolkit::RuleEffect& rule : step.rules) {
            Json item{{"rule", ruleName(rule.kind)}, {"offset", rule.offset}, {"size", rule.size}};
            // The fields depend on the rule: an insert tells only whether it was applied, a copy
            // adds its source and a set its type and value, and these two also give the bytes
            // before and after.
            if (rule.kind == toolkit::RuleEffect::Kind::Insert) {
                item["applied"] = rule.applied;
            } else {
                if (rule.kind == toolkit::RuleEffect::Kind::Copy) item["source"] = rule.source;
                if (rule.kind == toolkit::RuleEffect::Kind::Set) {
                    item["type"] = rule.type;
                    item["value"] = jsonText(rule.value);
                }
                item["before"] = hexText(rule.before);
                item["after"] = hexText(rule.after);
            }
            rules.push_back(item);
        }
        steps.push_back({{"from", step.from},
                         {"to", step.to},
                         {"settingsSize", {step.sizeBefore, step.sizeAfter}},
                         {"checksum", {step.checksumBefore, step.checksumAfter}},
                         {"rules", rules}});
    }
    entry["steps"] = steps;
    Json reset = Json::array();
    for (const toolkit::ResetBytes& run : explanation.reset) {
        // Step and rule are written as indexes from 0, unlike the rule numbers in the text. A rule
        // index not below the number of that step's rules means the checksum.
        reset.push_back({{"inputOffset", run.inputOffset},
                         {"outputOffset", run.outputOffset},
                         {"before", hexText(run.before)},
                         {"after", hexText(run.after)},
                         {"step", run.step},
                         {"rule", run.rule}});
    }
    entry["reset"] = reset;
    Json moved = Json::array();
    for (const toolkit::MovedBytes& run : explanation.moved) {
        moved.push_back({{"inputOffset", run.inputOffset},
                         {"outputOffset", run.outputOffset},
                         {"size", run.size}});
    }
    entry["moved"] = moved;
    return entry;
}

}  // namespace

int runExplain(const InputList& inputs, bool json, std::ostream& out, std::ostream& err) {
    const toolkit::VersionChains chains;
    Json files = Json::array();
    bool allValid = true;
    bool first = true;
    for (const Input& input : inputs.inputs) {
        const Inspection inspection = inspectInput(input, chains, err);
        toolkit::Explanation explanation;
        if (inspection.valid()) explanation = toolkit::explainConversion(input.path, chains);
        allValid = allValid && inspection.valid();
        if (json) {
            files.push_back(explanationJson(inspection, explanation));
        } else {
            if (!first) out << '\n';
            printExplanation(out, inspection, explanation);
        }
        first = false;
    }
    // Called for both forms, as it is given err to report on; only the JSON document uses what it
    // returns.
    const Json unreadable = tellUnreadablePlaces(inputs, err);
    if (json) {
        Json document{{"files", files}};
        // The key is there only when a place was unreadable, while "files" is written even when it
        // is empty.
        if (!inputs.unreadable.empty()) document["unreadable"] = unreadable;
        writeJson(out, document);
    }
    // A valid file with nothing to convert does not change the status, but one unreadable place
    // does, even when each file was valid.
    return allValid && inputs.unreadable.empty() ? kSuccess : kFileFailed;
}

}  // namespace orvane::setconvert
