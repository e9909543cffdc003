#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

// The private folder that a fuzz target works in: $ORVANE_FUZZ_WORK_DIR when
// set, else a new folder fuzz-work.XXXXXX in the current folder, removed when
// the process ends normally. Nothing of a target is written anywhere else.
namespace orvane::fuzz {

inline const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        namespace fs = std::filesystem;
        if (const char* given = std::getenv("ORVANE_FUZZ_WORK_DIR"); given && *given) {
            fs::create_directories(given);
            return fs::absolute(given);
        }
        std::string name = (fs::current_path() / "fuzz-work.XXXXXX").string();
        if (mkdtemp(name.data()) == nullptr) {
            std::perror("fuzz: cannot create the work folder");
            std::abort();
        }
        static const fs::path created = name;
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(created, ignored);
        });
        return created;
    }();
    return folder;
}

// A broken property: says which and stops the run, so that libFuzzer keeps
// the input as a crash. Said on standard output too, which stays open when
// the run closes standard error (-close_fd_mask=2).
[[noreturn]] inline void fail(const std::string& what) {
    std::fprintf(stderr, "fuzz: %s\n", what.c_str());
    std::fflush(stderr);
    std::printf("fuzz: %s\n", what.c_str());
    std::fflush(stdout);
    std::abort();
}

inline void require(bool holds, const std::string& what) {
    if (!holds) fail(what);
}

inline void writeFile(const std::filesystem::path& path, const std::uint8_t* data,
                      std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    require(out.good(), "cannot write " + path.string());
}

}  // namespace orvane::fuzz
