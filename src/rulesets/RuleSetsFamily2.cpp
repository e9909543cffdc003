// Device family 2: 2.53 -> 2.54 -> 2.55 -> 2.56 -> 2.57 -> 2.58 -> 2.59. Every
// version has a settings data block of 422 bytes and no step has rules: a
// step only writes the file for its target version.
#include "rulesets/RuleSetTable.h"
#include "rulesets/RuleSets.h"

namespace orvane {
namespace {

using namespace rulesets;

// clang-format off
// The last two info lines have no blank after "for".
constexpr StepDef kSteps[] = {
    //    info line                             from  to
    step("Creating rule set for 2.53->2.54",   16,  17),
    step("Creating rule set for 2.54->2.55",   17,  18),
    step("Creating rule set for 2.55->2.56",   18,  19),
    step("Creating rule set for 2.56->2.57",   19,  20),
    step("Creating rule set for2.57->2.58",    20,  21),
    step("Creating rule set for2.58->2.59",    21,  22),
};
// clang-format on

}  // namespace

std::unique_ptr<ConverterMap> createRuleSetsFamily2() { return buildConverterMap(kSteps); }

}  // namespace orvane
