#pragma once
// The real setconvert program run by the tests, and what they look at after
// it: the files below a folder, the processes it started.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "ChildProcess.h"
#include "SettingsFileFixture.h"

#ifndef _WIN32
#    include <sys/stat.h>
#    include <unistd.h>
#endif

namespace orvane::test {

inline std::string textOf(const ByteVector& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Every regular file below `folder`, by its path relative to it, with its
// bytes.
inline std::map<std::string, ByteVector> filesBelow(const std::string& folder) {
    std::map<std::string, ByteVector> files;
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file()) {
            files[std::filesystem::relative(it->path(), folder).generic_string()] =
                readBytes(it->path());
        }
    }
    return files;
}

#ifndef _WIN32
struct ProgramRun {
    int status = -1;  // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// Starts the program with `variables` added to the environment (as `uid`
// when not -1); its output and errors go to files below `folder`. `prepare`
// runs in the new process before it becomes the program (a limit, a CPU
// set, another standard output); it returns false when it cannot.
class Program {
  public:
    Program(const std::vector<std::string>& args, const std::string& folder,
            const std::vector<std::pair<std::string, std::string>>& variables = {},
            uid_t uid = static_cast<uid_t>(-1), const std::string& program = SETCONVERT_PROGRAM,
            const std::function<bool()>& prepare = {})
        : outPath_(folder + "/program.out"),
          errPath_(folder + "/program.err"),
          child_(program, args, ChildSetup{outPath_, errPath_, variables, uid, prepare}) {}
    void signal(int number) const { child_.signal(number); }
    pid_t pid() const { return child_.pid(); }
    // The processes that the program started (its workers).
    std::vector<pid_t> children() const {
        std::vector<pid_t> found;
        const std::string pid = std::to_string(child_.pid());
        std::ifstream list("/proc/" + pid + "/task/" + pid + "/children");
        for (pid_t child = 0; list >> child;) found.push_back(child);
        return found;
    }
    // Waits for the program to end; one that has not ended after `limit` is
    // killed (a run that hangs fails its test instead of holding it).
    ProgramRun wait(std::chrono::seconds limit = std::chrono::seconds(300)) const {
        ProgramRun run;
        run.status = child_.waitAtMost(limit);
        run.out = textOf(readBytes(outPath_));
        run.err = textOf(readBytes(errPath_));
        return run;
    }

  private:
    std::string outPath_;
    std::string errPath_;
    mutable ChildProcess child_;
};

// Whether the process `pid` ends (or is only a zombie) within ten seconds.
inline bool processEnds(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string text;
        std::getline(stat, text);
        const std::size_t close = text.rfind(')');
        if (!stat || close == std::string::npos || text.compare(close, 3, ") Z") == 0) return true;
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Sets up the test's `folder` for the program run as another user: the
// folder, its field/ (the inputs) and its tmp/ (the system temporary folder)
// open to everybody, and a copy of the program in its bin/ that any user may
// run, since the build tree may lie where another user cannot enter (a
// checkout in a private folder). The copy's path.
inline std::string programForAnotherUser(const std::string& folder) {
    for (const std::string& open : {folder, folder + "/field", folder + "/tmp"}) {
        chmod(open.c_str(), 0777);
    }
    const std::string bin = folder + "/bin";
    const std::string program = bin + "/setconvert";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(SETCONVERT_PROGRAM, program,
                               std::filesystem::copy_options::overwrite_existing);
    chmod(bin.c_str(), 0755);
    chmod(program.c_str(), 0755);
    return program;
}

inline std::vector<std::string> runFoldersIn(const std::string& runs) {
    std::vector<std::string> names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(runs, error), end; !error && it != end;
         it.increment(error)) {
        names.push_back(it->path().filename().string());
    }
    return names;
}
#endif

}  // namespace orvane::test
