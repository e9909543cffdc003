// HeldFolder on Linux and other POSIX systems: a descriptor opened with
// O_DIRECTORY and O_NOFOLLOW, checked against the folder's name when asked.
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include "platform/HeldFolder.h"
#include "platform/SystemError.h"

namespace orvane {
namespace {

constexpr const char* kIsLink = "is a symbolic link, not a folder";
constexpr const char* kNotAFolder = "is not a folder";
constexpr const char* kSwapped = "was moved or replaced while in use";

std::runtime_error unusable(const std::string& what, const std::string& folder,
                            const std::string& problem) {
    return std::runtime_error(what + " " + folder + ": " + problem);
}

constexpr mode_t kPrivateFolderMode = 0700;
constexpr mode_t kOthersBits = 0077;
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// "belongs to another user (name, uid N)", the name where the system knows
// one: a folder of another user is named with its owner whether or not this
// user may enter it.
std::string anotherUsers(uid_t owner) {
    std::string who = "uid " + std::to_string(owner);
    std::vector<char> buffer(16 * 1024);
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (getpwuid_r(owner, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_name != nullptr && *found->pw_name != '\0') {
        who = std::string(found->pw_name) + ", " + who;
    }
    return "belongs to another user (" + who + ")";
}

// Why `folder` could not be opened (`error` from the open), as what stands
// at its name tells.
std::runtime_error unopenable(const std::string& what, const std::string& folder, int error) {
    struct stat status {};
    if (lstat(folder.c_str(), &status) == 0) {
        if (S_ISLNK(status.st_mode)) {
            return unusable(what, folder, kIsLink);
        }
        if (!S_ISDIR(status.st_mode)) {
            return unusable(what, folder, kNotAFolder);
        }
        if (status.st_uid != geteuid()) {
            return unusable(what, folder, anotherUsers(status.st_uid));
        }
    }
    return unusable(what, folder, systemErrorText(error));
}

}  // namespace

HeldFolder HeldFolder::open(const std::string& path, const std::string& what) {
    FileHandle handle(::open(path.c_str(), kFolderFlags));
    if (!handle.isOpen()) {
        throw unopenable(what, path, errno);
    }
    return HeldFolder(path, what, std::move(handle));
}

void HeldFolder::checkStillInPlace() const {
    struct stat named {};
    struct stat opened {};
    if (lstat(path_.c_str(), &named) != 0 || fstat(handle_.get(), &opened) != 0 ||
        named.st_dev != opened.st_dev || named.st_ino != opened.st_ino) {
        throw unusable(what_, path_, kSwapped);
    }
}

HeldFolder openPrivateFolder(const std::filesystem::path& parent, const std::string& name,
                             const std::string& what) {
    std::string folder = parent.native();
    while (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    if (folder != "/") {
        folder += '/';
    }
    const uid_t user = geteuid();
    folder += name + "-" + std::to_string(user);

    // Opened where it stands (every call but the first), made where it is
    // missing; one that another process made in between is opened.
    bool made = false;
    FileHandle handle(::open(folder.c_str(), kFolderFlags));
    if (!handle.isOpen() && errno == ENOENT) {
        made = mkdir(folder.c_str(), kPrivateFolderMode) == 0;
        if (!made && errno != EEXIST) {
            throw unusable(what, folder, "can't be made: " + systemErrorText(errno));
        }
        handle = FileHandle(::open(folder.c_str(), kFolderFlags));
    }
    if (!handle.isOpen()) {
        throw unopenable(what, folder, errno);
    }
    struct stat status {};
    if (fstat(handle.get(), &status) != 0) {
        throw unusable(what, folder, systemErrorText(errno));
    }
    if (status.st_uid != user) {
        throw unusable(what, folder, anotherUsers(status.st_uid));
    }
    // A folder the process made itself gets its mode whatever the umask took
    // from it.
    if (made && (status.st_mode & 07777) != kPrivateFolderMode) {
        (void)fchmod(handle.get(), kPrivateFolderMode);
    } else if ((status.st_mode & kOthersBits) != 0) {
        throw unusable(what, folder, "is open to other users (mode " + octal(status.st_mode) + ")");
    }
    return HeldFolder(folder, what, std::move(handle));
}

std::string privateTemporaryFolderText(const std::string& name) {
    return name + "-UID in the temporary folder (TMPDIR, else /tmp)";
}

}  // namespace orvane
