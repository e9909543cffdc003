// The checks of the temporary folder, alike on every platform; where each
// system names it is in TemporaryFolderPosix.cpp and TemporaryFolderWin32.cpp.
#include "platform/TemporaryFolder.h"

#include <stdexcept>
#include <string>
#include <system_error>

namespace orvane {

namespace fs = std::filesystem;

fs::path systemTemporaryFolder() {
    const fs::path folder = queriedTemporaryFolder();
    std::error_code error;
    const fs::file_status status = fs::status(folder, error);
    if (status.type() == fs::file_type::not_found) {
        throw std::runtime_error("temporary folder does not exist: " + temporaryFolderText(folder));
    }
    if (error || !fs::is_directory(status)) {
        throw std::runtime_error("temporary folder is not a folder: " +
                                 temporaryFolderText(folder));
    }
    return folder;
}

}  // namespace orvane
