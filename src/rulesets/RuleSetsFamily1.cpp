// Device family 1: N1.03 -> N1.04 -> N1.05 -> N1.06 -> N1.07 -> N1.08.
// Settings data sizes: N1.03 to N1.07 407 bytes, N1.08 422 bytes. Only the
// last step changes the block; offsets are positions in the block after the
// step's earlier rules.
#include "rulesets/RuleSetTable.h"
#include "rulesets/RuleSets.h"

namespace orvane {
namespace {

using namespace rulesets;

// Ten bytes, all of them written, the zeros after the first one included.
constexpr char kN108Defaults[10] = {0x00, 0x20, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// clang-format off
constexpr RuleDef kN107ToN108[] = {
    resize   (389, 15),
    setUint8 (390, 0),
    setUint8 (391, 0),
    setUint8 (392, 0),
    setBytes (393, kN108Defaults, 10),
    setUint16(404, 0),
};

constexpr StepDef kSteps[] = {
    //    info line                              from  to  rules
    step("Creating rule set for N1.03->N1.04",   10,  11),
    step("Creating rule set for N1.04->N1.05",   11,  12),
    step("Creating rule set for N1.05->N1.06",   12,  13),
    step("Creating rule set for N1.06->N1.07",   13,  14),
    step("Creating rule set for N1.07->N1.08",   14,  15,  kN107ToN108),
};
// clang-format on

}  // namespace

std::unique_ptr<ConverterMap> createRuleSetsFamily1() { return buildConverterMap(kSteps); }

}  // namespace orvane
