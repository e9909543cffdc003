#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Batch.h"
#include "Inputs.h"

// What a run checks before it writes anything, and where its outputs go.

namespace orvane::setconvert {

// The path of `input`'s output: the one output of IN OUT, the input itself
// in place, else its name in the output folder.
std::string outputPathOf(const BatchSettings& settings, const Input& input);

// Inputs whose outputs would have the same path below the output folder, or
// the same path beside their inputs (compared as Windows compares names,
// without regard to case, there): each group in the order given, or nullopt
// when every one is different.
std::optional<std::vector<std::string>> sameOutputNames(const BatchSettings& settings,
                                                        const std::vector<Input>& inputs);

// A usage error that stops the run before anything is written, said on
// `err`: an --out-dir that is a file, inputs whose outputs would share a
// path, an output that is its own input (only an in-place conversion, which
// keeps a backup, may replace the original); for IN OUT an output that is a
// folder (1) or the input itself (2). The exit status, or nullopt when the
// run may start.
std::optional<int> refuseBeforeAnything(const BatchSettings& settings,
                                        const std::vector<Input>& files, std::ostream& err);

}  // namespace orvane::setconvert
