// The system's temporary folder on Linux and other POSIX systems: TMPDIR and
// the like, else /tmp.
#include <cstdlib>

#include "platform/TemporaryFolder.h"

namespace orvane {

namespace fs = std::filesystem;

fs::path queriedTemporaryFolder() {
    for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
        const char* value = secure_getenv(name);
        if (value != nullptr && *value != '\0') {
            return fs::path(value);
        }
    }
    return fs::path("/tmp");
}

std::string temporaryFolderText(const fs::path& folder) { return folder.native(); }

}  // namespace orvane
