#include "InputFile.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include "CoreForTools.h"

namespace orvane::setconvert {

namespace fs = std::filesystem;
using toolkit::pathFromText;
using toolkit::textOfPath;

std::optional<std::string> whyNotReadable(const std::string& path) {
    std::error_code error;
    const fs::file_status status = fs::status(pathFromText(path), error);
    if (status.type() == fs::file_type::not_found) {
        return "no such file";
    }
    if (status.type() == fs::file_type::directory) {
        return "is a folder";
    }
    if (error || status.type() != fs::file_type::regular) {
        return "is not a regular file";
    }
    // Opened by its narrow text, as the library opens it.
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) {
        return "cannot be read";
    }
    return std::nullopt;
}

std::string fileNameOf(const std::string& path) {
    return textOfPath(pathFromText(path).filename());
}

std::string pathInFolder(const std::string& folder, const std::string& name) {
    return textOfPath(pathFromText(folder) / pathFromText(name));
}

bool pathExists(const std::string& path) {
    std::error_code error;
    return fs::exists(pathFromText(path), error);
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return fs::is_directory(pathFromText(path), error);
}

}  // namespace orvane::setconvert
