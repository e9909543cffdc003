// Device family 4: 3.25 -> 3.26 -> 3.27 -> 3.28. Every version has a settings
// data block of 466 bytes and no step has rules: a step only writes the file
// for its target version.
#include "rulesets/RuleSetTable.h"
#include "rulesets/RuleSets.h"

namespace orvane {
namespace {

using namespace rulesets;

// clang-format off
// The family writes one info line, before its first step, for all three.
constexpr StepDef kSteps[] = {
    //    info line                             from  to
    step("Creating rule set for 3.25->3.26",   23,  24),
    step(nullptr,                              24,  25),
    step(nullptr,                              25,  26),
};
// clang-format on

}  // namespace

std::unique_ptr<ConverterMap> createRuleSetsFamily4() { return buildConverterMap(kSteps); }

}  // namespace orvane
