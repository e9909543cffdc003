#pragma once

#include <string>
#include <vector>

namespace orvane::test {

// A program started as a child process of the test, with the test's
// environment. A child still running when the object goes is killed.
class ChildProcess {
  public:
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
    int pid_ = -1;
#endif
    bool ended_ = false;
    int status_ = -1;
};

// The path of the program `name` (without .exe) in the folder of the running
// test program.
std::string programBesideThisOne(const std::string& name);

}  // namespace orvane::test
