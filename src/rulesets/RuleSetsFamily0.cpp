// Device family 0: 2.08 -> 2.10 -> 2.12 -> 2.13 -> 2.14 -> 2.15 -> 2.16 -> 2.17.
// Settings data sizes: 2.08 2626, 2.10 2656, 2.12 to 2.14 2659, 2.15 and 2.16
// 2675, 2.17 2740 bytes; the resizes of each step add exactly the difference.
// Offsets are positions in the block after the step's earlier rules.
#include "rulesets/RuleSetTable.h"
#include "rulesets/RuleSets.h"

namespace orvane {
namespace {

using namespace rulesets;

// clang-format off
constexpr RuleDef k208To210[] = {
    resize   (2616, 30),
    setUint32(2625, 0),
};

constexpr RuleDef k210To212[] = {
    resize   (2646, 3),
    setUint16(2508, 0),
    setUint8 (2510, 0),
};

constexpr RuleDef k212To213[] = {
    setUint16(2508, 0),
    setUint16(2510, 0),
    setFloat (2512, 10.0f),
    setFloat (2516, 20.0f),
    setFloat (2520, 10.0f),
    setFloat (2524, 5.0f),
};

constexpr RuleDef k214To215[] = {
    resize   (2622, 16),
    setUint8 (2632, 0),
    setUint8 (2633, 0),
    setUint8 (2634, 0),
    setUint8 (2635, 0),
    setUint16(2636, 0),
    copyBytes(369, 2637, 10),
};

// Five groups of 30, 20000 and 1000 at a stride of 12 bytes.
constexpr RuleDef k216To217[] = {
    resize   (445, 4),
    setFloat (454, -3.3f),
    resize   (2642, 61),
    setUint32(2651, 30), setUint32(2655, 20000), setUint32(2659, 1000),
    setUint32(2663, 30), setUint32(2667, 20000), setUint32(2671, 1000),
    setUint32(2675, 30), setUint32(2679, 20000), setUint32(2683, 1000),
    setUint32(2687, 30), setUint32(2691, 20000), setUint32(2695, 1000),
    setUint32(2699, 30), setUint32(2703, 20000), setUint32(2707, 1000),
    setUint8 (2711, 0),
};

// Version 1.77.02 (id 6) is neither the source nor the target of a step.
constexpr StepDef kSteps[] = {
    //    info line                            from  to  rules
    step("Creating rule set for 2.08->2.10",   1,   2,  k208To210),
    step("Creating rule set for 2.10->2.12",   2,   3,  k210To212),
    step("Creating rule set for 2.12->2.13",   3,   4,  k212To213),
    step("Creating rule set for 2.13->2.14",   4,   5),
    step("Creating rule set for 2.14->2.15",   5,   7,  k214To215),
    step("Creating rule set for 2.15->2.16",   7,   8),
    step("Creating rule set for 2.16->2.17",   8,   9,  k216To217, ConverterOrder::BeforeRules),
};
// clang-format on

}  // namespace

std::unique_ptr<ConverterMap> createRuleSetsFamily0() { return buildConverterMap(kSteps); }

}  // namespace orvane
