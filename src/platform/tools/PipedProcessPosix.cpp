// PipedProcess on Linux: one socket pair, its one end the new process's
// standard input and output, started by posix_spawn of /proc/self/exe.
// Sockets take send() with MSG_NOSIGNAL, so that writing to a process that
// ended fails instead of ending this one by SIGPIPE. A started process asks
// the kernel to kill it when its parent ends (PR_SET_PDEATHSIG).
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <mutex>
#include <thread>

#include "platform/SystemError.h"
#include "platform/tools/PipedProcess.h"

extern char** environ;

namespace orvane {
namespace {

constexpr const char* kThisProgram = "/proc/self/exe";

bool sendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t done = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (done < 0 && errno == ENOTSOCK) {
            // A standard output that is no socket (started by hand).
            const ssize_t written = ::write(socket, bytes.data() + sent, bytes.size() - sent);
            if (written < 0 && errno == EINTR) continue;
            if (written <= 0) return false;
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        sent += static_cast<std::size_t>(done);
    }
    return true;
}

std::size_t readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0) return static_cast<std::size_t>(got);
        if (errno != EINTR) return 0;
    }
}

}  // namespace

struct PipedProcess::SystemState {
    std::mutex mutex;    // the process id against reuse: kill() after wait()
    pid_t pid = -1;      // until it has been waited for
    FileHandle channel;  // this process's end of the socket pair
    int status = -1;
};

PipedProcess::PipedProcess() : system_(std::make_unique<SystemState>()) {}

PipedProcess::PipedProcess(PipedProcess&& other) noexcept : system_(std::move(other.system_)) {}

PipedProcess::~PipedProcess() {
    if (system_) {
        system_->channel.close();
        (void)wait();
    }
}

std::optional<PipedProcess> PipedProcess::startThisProgram(
    const std::vector<std::string>& arguments, std::string& why) {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        why = systemErrorText(errno);
        return std::nullopt;
    }
    FileHandle ours(ends[0]);
    FileHandle theirs(ends[1]);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copies: the new process keeps only
    // its standard streams (and standard error, inherited as it is).
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, theirs.get(), STDOUT_FILENO);
    std::vector<std::string> words{"setconvert"};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, kThisProgram, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        why = systemErrorText(error);
        return std::nullopt;
    }
    PipedProcess process;
    process.system_->pid = pid;
    process.system_->channel = std::move(ours);
    return process;
}

bool PipedProcess::send(const std::string& bytes) const {
    return system_->channel.isOpen() && sendAll(system_->channel.get(), bytes);
}

std::size_t PipedProcess::receive(char* buffer, std::size_t size) const {
    return system_->channel.isOpen() ? readSome(system_->channel.get(), buffer, size) : 0;
}

void PipedProcess::closeInput() {
    if (system_->channel.isOpen()) {
        (void)shutdown(system_->channel.get(), SHUT_WR);
    }
}

int PipedProcess::wait() {
    pid_t pid = -1;
    {
        const std::lock_guard<std::mutex> lock(system_->mutex);
        pid = system_->pid;
    }
    if (pid > 0) {
        // Waited for without being reaped, so that its id stays its own for
        // a kill() meanwhile; reaped under the lock.
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 &&
               errno == EINTR) {
        }
        const std::lock_guard<std::mutex> lock(system_->mutex);
        if (system_->pid == pid) {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            system_->status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
            system_->pid = -1;
        }
    }
    const std::lock_guard<std::mutex> lock(system_->mutex);
    return system_->status;
}

void PipedProcess::kill() {
    const std::lock_guard<std::mutex> lock(system_->mutex);
    if (system_->pid > 0) {
        (void)::kill(system_->pid, SIGKILL);
    }
}

std::size_t readStandardInput(char* buffer, std::size_t size) {
    return readSome(STDIN_FILENO, buffer, size);
}

bool writeStandardOutput(const std::string& bytes) { return sendAll(STDOUT_FILENO, bytes); }

bool standardOutputClosedByReader() {
    // A pipe or socket whose reading end is gone reports an error for
    // writing, at once.
    pollfd output{STDOUT_FILENO, POLLOUT, 0};
    return poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

void endWithStartingProcess() {
    // The peer of the socket pair is the process that made it, the one that
    // started this one: once the death signal is asked for, a parent that
    // is not that process any more (this one was handed to another) has
    // ended already. Started by hand, with no socket, there is nothing to
    // compare.
    struct ucred peer {};
    socklen_t length = sizeof peer;
    const bool known =
        getsockopt(STDIN_FILENO, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.pid > 0;
    (void)prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (known && getppid() != peer.pid) {
        _exit(128 + SIGKILL);
    }
}

unsigned processorsForThisProcess() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : cores;
}

}  // namespace orvane
