#pragma once

#include <filesystem>
#include <string>

namespace orvane {

// The system temporary folder, where a call writes its working files. On
// Linux the first of TMPDIR, TMP, TEMP and TEMPDIR that is set and not empty,
// else /tmp (as mktemp falls back to it); on Windows what GetTempPathW gives,
// which ends with a separator. Throws std::runtime_error naming the folder
// when it does not exist ("temporary folder does not exist: ...") or is not a
// folder ("temporary folder is not a folder: ...").
std::filesystem::path systemTemporaryFolder();

// Each system's own (TemporaryFolderPosix.cpp, TemporaryFolderWin32.cpp):
// the folder the system names, unchecked; throws std::runtime_error
// ("temporary folder: the system names none") when it names none.
std::filesystem::path queriedTemporaryFolder();
// A folder's text for a message.
std::string temporaryFolderText(const std::filesystem::path& folder);

}  // namespace orvane
