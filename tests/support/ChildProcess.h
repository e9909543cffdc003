#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifndef _WIN32
#    include <sys/types.h>
#endif

namespace orvane::test {

#ifndef _WIN32
// What a child process becomes before it runs its program or function.
struct ChildSetup {
    std::string stdoutPath;  // its standard output (created or truncated)
    std::string stderrPath;  // its standard error, likewise
    std::vector<std::pair<std::string, std::string>> variables;  // added to its environment
    uid_t uid = static_cast<uid_t>(-1);  // its user and group, with no other groups
    std::function<bool()> prepare;       // run last (a limit, a CPU set); false: it ends
};
#endif

// A child process of the test: a program started with the test's
// environment, or (POSIX) a forked copy of the test that runs a function. The
// one way the tests start processes. A child still running when the object
// goes is killed.
class ChildProcess {
  public:
#ifndef _WIN32
    // The exit statuses of a child whose setup failed.
    static constexpr int kCannotRedirect = 120;
    static constexpr int kCannotChangeUser = 121;
    static constexpr int kCannotStart = 122;
    static constexpr int kCannotPrepare = 123;

    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const ChildSetup& setup);
    // Runs `body` in a forked copy of this process, set up as `setup` says;
    // the child ends with what `body` returns, without running the test's
    // destructors.
    explicit ChildProcess(const std::function<int()>& body, const ChildSetup& setup = ChildSetup());

    int pid() const { return pid_; }
    // Sends `number` to the child.
    void signal(int number) const;
    // Waits for the child to end, at most `limit`, after which it is killed
    // (a child that hangs fails its test instead of holding it): its exit
    // status, or 128 + the signal that ended it.
    int waitAtMost(std::chrono::seconds limit);
#endif

    // With `stdoutPath`, the child's standard output goes to that file
    // (created or truncated). With `ownConsole` (Windows) the child gets a
    // console of its own, as Explorer starts a program, with its standard
    // error in the same file.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& stdoutPath = "", bool ownConsole = false);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Waits for the child to end; its exit status, or -1 when it was killed.
    int wait();
    // Kills the child at once (SIGKILL, TerminateProcess), without waiting.
    void kill();
#ifndef _WIN32
    // Sends SIGINT, as Ctrl-C in a terminal does.
    void interrupt();
#endif

  private:
#ifdef _WIN32
    void* process_ = nullptr;
#else
    // Waits (at most `limit` when given); the status as waitpid gives it.
    int rawStatus(std::chrono::seconds limit = std::chrono::seconds(0));
    void becomeChild(const ChildSetup& setup) const;

    int pid_ = -1;
    int raw_ = 0;
#endif
    bool ended_ = false;
    int status_ = -1;
};

// The path of the program `name` (without .exe) in the folder of the running
// test program.
std::string programBesideThisOne(const std::string& name);

}  // namespace orvane::test
