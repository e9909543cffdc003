#include "ChildProcess.h"

#include <stdexcept>

#ifdef _WIN32
#    include <windows.h>
#else
#    include <fcntl.h>
#    include <grp.h>
#    include <signal.h>
#    include <spawn.h>
#    include <sys/wait.h>
#    include <unistd.h>

#    include <cerrno>
#    include <climits>
#    include <cstdlib>
#    include <thread>

extern char** environ;
#endif

namespace orvane::test {

#ifdef _WIN32

namespace {
// The exit code that kill() gives the child, which tells wait() it was killed.
constexpr DWORD kKilledExitCode = 0xDEADu;
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& stdoutPath, bool ownConsole) {
    // Windows hands a program one command line, not an array, with the program itself as the first
    // word. The quotes keep a path with spaces in one piece: program `C:\a b\x.exe` with argument
    // `in.set` becomes `"C:\a b\x.exe" "in.set"`.
    std::string commandLine = "\"" + program + "\"";
    for (const std::string& argument : arguments) {
        commandLine += " \"" + argument + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!stdoutPath.empty()) {
        // The TRUE makes the handle inheritable; without it the child would hold a handle number
        // that means nothing in its own process.
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        output = CreateFileA(stdoutPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (output == INVALID_HANDLE_VALUE) {
            throw std::runtime_error("cannot create " + stdoutPath);
        }
        // With this flag the child takes its three standard handles from `startup`, so input and
        // error must be filled in as well as output.
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
        startup.hStdOutput = output;
        startup.hStdError = ownConsole ? output : GetStdHandle(STD_ERROR_HANDLE);
    }
    PROCESS_INFORMATION information{};
    const BOOL started = CreateProcessA(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                        ownConsole ? CREATE_NEW_CONSOLE : 0, nullptr, nullptr,
                                        &startup, &information);
    // Read before CloseHandle, which may replace the thread's last error.
    const DWORD startError = GetLastError();
    // The child has its own inherited handle by now. Closing ours before the check below covers
    // the failing start too.
    if (output != INVALID_HANDLE_VALUE) {
        CloseHandle(output);
    }
    if (!started) {
        throw std::runtime_error("cannot start " + program + ": error " +
                                 std::to_string(startError));
    }
    CloseHandle(information.hThread);
    process_ = information.hProcess;
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        kill();
        wait();
    }
    CloseHandle(process_);
}

int ChildProcess::wait() {
    // A second call skips the system and returns the kept status.
    if (!ended_) {
        WaitForSingleObject(process_, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process_, &code);
        status_ = code == kKilledExitCode ? -1 : static_cast<int>(code);
        ended_ = true;
    }
    return status_;
}

void ChildProcess::kill() { TerminateProcess(process_, kKilledExitCode); }

std::string programBesideThisOne(const std::string& name) {
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("\\/") + 1) + name + ".exe";
}

#else

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& stdoutPath, bool /*ownConsole: Windows only*/) {
    // `argv` points into these copies, so the list must be complete before the first pointer is
    // taken and must outlive the spawn.
    std::vector<std::string> all{program};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stdoutPath.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    const int result = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns the error number instead of setting errno. The actions are already
    // destroyed here, so the throw leaks nothing.
    if (result != 0) {
        throw std::runtime_error("cannot start " + program);
    }
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const ChildSetup& setup) {
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot start " + program);
    }
    if (pid_ == 0) {
        becomeChild(setup);
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const std::string& argument : arguments) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(kCannotStart);
    }
}

ChildProcess::ChildProcess(const std::function<int()>& body, const ChildSetup& setup) {
    pid_ = fork();
    if (pid_ < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (pid_ == 0) {
        becomeChild(setup);
        _exit(body());
    }
}

// In the child: its output and errors, its user, its environment, then what
// the test prepares.
void ChildProcess::becomeChild(const ChildSetup& setup) const {
    for (const auto& [path, stream] :
         {std::pair{setup.stdoutPath, STDOUT_FILENO}, std::pair{setup.stderrPath, STDERR_FILENO}}) {
        if (path.empty()) continue;
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (file < 0 || dup2(file, stream) < 0) _exit(kCannotRedirect);
    }
    if (setup.uid != static_cast<uid_t>(-1) &&
        (setgroups(0, nullptr) != 0 || setgid(setup.uid) != 0 || setuid(setup.uid) != 0)) {
        _exit(kCannotChangeUser);
    }
    for (const auto& [name, value] : setup.variables) setenv(name.c_str(), value.c_str(), 1);
    if (setup.prepare && !setup.prepare()) _exit(kCannotPrepare);
}

ChildProcess::~ChildProcess() {
    if (!ended_) {
        kill();
        // Collecting the killed child keeps it from staying behind as a zombie of the test
        // process.
        wait();
    }
}

int ChildProcess::rawStatus(std::chrono::seconds limit) {
    if (!ended_) {
        int status = 0;
        if (limit.count() == 0) {
            while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        } else {
            const auto deadline = std::chrono::steady_clock::now() + limit;
            while (waitpid(pid_, &status, WNOHANG) == 0) {
                if (std::chrono::steady_clock::now() > deadline) {
                    ::kill(pid_, SIGKILL);
                    waitpid(pid_, &status, 0);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        raw_ = status;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        ended_ = true;
    }
    return raw_;
}

int ChildProcess::wait() {
    rawStatus();
    return status_;
}

int ChildProcess::waitAtMost(std::chrono::seconds limit) {
    const int status = rawStatus(limit);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void ChildProcess::signal(int number) const { ::kill(pid_, number); }

void ChildProcess::kill() { ::kill(pid_, SIGKILL); }

void ChildProcess::interrupt() { ::kill(pid_, SIGINT); }

std::string programBesideThisOne(const std::string& name) {
    char self[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof self);
    // readlink writes no terminating null, so the length bounds the text. When it fails the path
    // is empty, find_last_of gives npos, npos + 1 wraps to 0, and the result is `name` alone.
    std::string path(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    return path.substr(0, path.find_last_of('/') + 1) + name;
}

#endif

}  // namespace orvane::test
