#pragma once

#include <optional>
#include <string>

namespace orvane::setconvert {

// The temporary folder of one run's conversions: a fresh folder of its own
// (mode 0700, a unique name) under the system temporary folder, or the folder
// the user names to keep the working files in. While it exists the library
// takes it for its temporary folder (TMPDIR on Linux, TMP and TEMP of the
// process on Windows); it is removed with everything in it when the object
// goes, unless it was named, and the settings are restored. Two runs at the
// same time never see each other's working files.
class WorkingFolder {
  public:
    // Throws std::runtime_error naming the folder when it cannot be made.
    explicit WorkingFolder(const std::string& keepIn = "");
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    const std::string& path() const { return path_; }

  private:
    void pointTheLibraryHere();
    void restore();

    std::string path_;
    bool keep_ = false;
#ifdef _WIN32
    std::optional<std::wstring> savedTmp_;
    std::optional<std::wstring> savedTemp_;
#else
    std::optional<std::string> savedTmpdir_;
#endif
};

}  // namespace orvane::setconvert
