// PipedProcess on Linux: one socket pair, its one end the new process's
// standard input and output, started by posix_spawn of /proc/self/exe.
// Sockets take send() with MSG_NOSIGNAL, so that writing to a process that
// ended fails instead of ending this one by SIGPIPE.
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/PipedProcess.h"
#include "platform/SystemError.h"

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
    pid_t pid = -1;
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
    if (system_->pid > 0) {
        int status = 0;
        while (waitpid(system_->pid, &status, 0) < 0 && errno == EINTR) {
        }
        system_->status = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        system_->pid = -1;
    }
    return system_->status;
}

std::size_t readStandardInput(char* buffer, std::size_t size) {
    return readSome(STDIN_FILENO, buffer, size);
}

bool writeStandardOutput(const std::string& bytes) { return sendAll(STDOUT_FILENO, bytes); }

}  // namespace orvane
