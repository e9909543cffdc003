#pragma once

#include <filesystem>

namespace orvane {

// The system temporary folder, where a call writes its working files. On
// Linux the first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty,
// else /tmp (as mktemp falls back to it); on Windows what GetTempPathW gives,
// which ends with a separator. Throws std::runtime_error naming the folder
// when it does not exist ("temporary folder does not exist: ...") or is not a
// folder ("temporary folder is not a folder: ...").
std::filesystem::path systemTemporaryFolder();

}  // namespace orvane
