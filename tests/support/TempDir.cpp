/*
 * Claims a newly created directory under the system temporary path for each object and deletes it
 * with its contents at the end; the path found by the constructor is the only state. A separate
 * polling wait serves tests that expect a file from elsewhere.
 */
#include "TempDir.h"

#include <filesystem>
#include <random>
#include <system_error>
#include <thread>

namespace orvane::test {

TempDir::TempDir() {
    namespace fs = std::filesystem;
    std::random_device random;
    for (;;) {
        const fs::path candidate =
            fs::temp_directory_path() / ("orvane-test-" + std::to_string(random()));
        // create_directory returns false for a directory that already exists, so a number in use
        // leads to another draw and no object adopts a directory it did not make.
        if (fs::create_directory(candidate)) {
            path_ = candidate.string();
            return;
        }
    }
}

TempDir::~TempDir() {
    // The overload with an error_code reports a failed removal there instead of throwing out of
    // the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const { return path_ + "/" + name; }

std::set<std::string> TempDir::names() const {
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        found.insert(entry.path().filename().string());
    }
    return found;
}

bool appearsWithin(const std::string& path, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!std::filesystem::exists(path)) {
        // The path is looked at before the clock, so even a limit of zero gets one look.
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace orvane::test
