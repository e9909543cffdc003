#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/FileHandle.h"

namespace orvane {

// This program started once more, as a process of its own that works for
// this one: its standard input and output are connected to this process (on
// Linux one socket for both, on Windows two pipes), its standard error is
// this process's. It inherits nothing else of this process's files. It
// ends with this process: killed when this process ends, however it ends
// (Linux: the new process asks for it as it starts, endWithStartingProcess;
// Windows: a job object of this process's that kills its processes when its
// handle closes). The process is waited for when the object goes.
class PipedProcess {
  public:
    // Starts the program file of this process (on Linux /proc/self/exe, so
    // the same program even when its file was replaced since; on Windows the
    // module's own path) with `arguments`. nullopt when it cannot be
    // started, with `why` set.
    static std::optional<PipedProcess> startThisProgram(const std::vector<std::string>& arguments,
                                                        std::string& why);

    ~PipedProcess();
    PipedProcess(PipedProcess&& other) noexcept;
    PipedProcess& operator=(PipedProcess&&) = delete;
    PipedProcess(const PipedProcess&) = delete;
    PipedProcess& operator=(const PipedProcess&) = delete;

    // Writes all of `bytes` to the process's standard input; false when it
    // cannot take them (it ended), never a signal.
    bool send(const std::string& bytes) const;

    // Reads what the process wrote to its standard output, up to `size`
    // bytes; 0 when it closed it or ended.
    std::size_t receive(char* buffer, std::size_t size) const;

    // Ends the process's standard input: it reads the end there.
    void closeInput();

    // Waits for the process to end; its exit status, or 128 + the signal
    // that ended it. Safe beside kill() on another thread.
    int wait();

    // Ends the process at once, also one that is stopped or hangs in a
    // system call (SIGKILL; TerminateProcess); nothing once it has been
    // waited for. Safe beside wait() on another thread.
    void kill();

  private:
    PipedProcess();

    // What the system's own code keeps (the process, its ends of the
    // channel): defined in its .cpp.
    struct SystemState;
    std::unique_ptr<SystemState> system_;
};

// The standard input and output of a process that works for another
// (started by PipedProcess): read and written as bytes, never translated.
// Reads up to `size` bytes; 0 at the end of the input.
std::size_t readStandardInput(char* buffer, std::size_t size);
// Writes all of `bytes`; false when the other process is gone (no signal).
bool writeStandardOutput(const std::string& bytes);

// Whether the program that reads this process's standard output has closed
// it (a pipe into head that ended), asked right after a write there failed:
// it failed for that reason.
bool standardOutputClosedByReader();

// Called first by a process that PipedProcess started: it ends (killed) as
// soon as the process that started it ends, and at once when that one has
// ended already. On Windows the starting process's job object does this.
void endWithStartingProcess();

// How many processors this process may run on (its affinity mask: a CPU
// set, taskset, a container's limit), at least 1.
unsigned processorsForThisProcess();

}  // namespace orvane
