#pragma once

#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// Other names by which the existing folder `folder` can be reached, made for
// the lifetime of the object: on Linux a symbolic link to it (made beside it)
// and the path with "." elements; on Windows the path with "." elements, its
// 8.3 short name, a drive letter made as subst makes it (where the system
// lets it map files, which Wine does not), and under Wine its Unix path on
// drive Z:. Each name is a narrow text without a trailing separator.
class FolderNames {
  public:
    explicit FolderNames(const std::string& folder);
    ~FolderNames();
    FolderNames(const FolderNames&) = delete;
    FolderNames& operator=(const FolderNames&) = delete;

    // The other names, without `folder` itself.
    const std::vector<std::string>& others() const { return others_; }

  private:
    std::vector<std::string> others_;
    std::string drive_;  // the subst drive, removed at the end
    std::string link_;   // the link, removed at the end
};

}  // namespace orvane::test
