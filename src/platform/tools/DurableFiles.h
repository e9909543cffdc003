#pragma once

#include <string>

namespace orvane {

// Files of a tool's that a user keeps (a backup, a report), written as the
// library writes an output: as a new file beside the target, put on the disk,
// and only then given the target's name, so that the name never shows a file
// cut short, also after a kill or a power cut.

// Makes `destination`, which must not exist, a byte copy of `source` with
// its permission bits (a backup): written as a new file beside it under the
// name taken from `destination`'s (where a killed copy's new file is removed
// first), flushed, given the name only where nothing stands at it, and the
// folder flushed, so that `destination` appears only complete and on the
// disk. Throws FileWriteError naming `destination` whose what() is the reason
// alone ("it exists" when something stands there), std::runtime_error
// ("cannot read <source>") when `source` cannot be read.
void copyToNewFile(const std::string& source, const std::string& destination);

// Replaces the file at `path` with `bytes` as an output is replaced: `path`
// holds its old content or the whole of `bytes`, on the disk. Throws
// FileWriteError naming `path` whose what() is the reason alone.
void replaceFileWith(const std::string& path, const std::string& bytes);

// Removes the new file that a writer of `target` (an output, a backup) that
// was killed while it wrote left beside it under the name taken from
// `target`'s, as the next writer of `target` would; nothing when none is
// there or its writer still holds it. Nothing is thrown.
void removeLeftNewFileOf(const std::string& target);

}  // namespace orvane
