#pragma once

#include <memory>

#include "rulesets/ConverterMap.h"

namespace orvane {

// The converter map of each device family, built from its rule tables: family
// 0 from 2.08 to 2.17, family 1 from N1.03 to N1.08, family 2 from 2.53 to
// 2.59, family 4 from 3.25 to 3.28.
std::unique_ptr<ConverterMap> createRuleSetsFamily0();
std::unique_ptr<ConverterMap> createRuleSetsFamily1();
std::unique_ptr<ConverterMap> createRuleSetsFamily2();
std::unique_ptr<ConverterMap> createRuleSetsFamily4();

}  // namespace orvane
