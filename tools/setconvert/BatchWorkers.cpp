#include "BatchWorkers.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

#include "RunFolder.h"
#include "StopRequest.h"
#include "WorkerMessages.h"
#include "platform/PipedProcess.h"

namespace orvane::setconvert {
namespace {

constexpr const char* kReady = "ready";

// What a file in the hand of a worker that ended comes to.
BatchEntry lostFile(const BatchFile& file, const std::string& why) {
    BatchEntry entry;
    entry.input = file.input->path;
    entry.output = file.output;
    entry.reason = why;
    return entry;
}

// The files handed out and those done, shared by the threads that each talk
// to one worker, the thread that tells the files in order and an abort.
class HandOut {
  public:
    explicit HandOut(const std::vector<BatchFile>& files) : files_(files) {}

    // The next file for a worker; nullopt when none is left or a stop came.
    std::optional<std::size_t> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || next_ >= files_.size() || stopRequested()) return std::nullopt;
        return next_++;
    }

    void done(std::size_t index, BatchEntry entry) {
        const std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace(index, std::move(entry));
        changed_.notify_all();
    }

    void workerEnded() {
        const std::lock_guard<std::mutex> lock(mutex_);
        --working_;
        changed_.notify_all();
    }

    void stop() {
        const std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }

    void setWorkers(std::size_t count) { working_ = count; }

    void workerLost() { lost_ = true; }
    bool anyWorkerLost() const { return lost_; }

    // Tells the file at `index` once it is done, with the telling held
    // against an abort; false when it never will be done (it was not handed
    // out, and no worker is left or a stop came) or an abort took over.
    bool tellWhenDone(std::size_t index, const std::function<bool(BatchEntry&)>& tell) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (draining_) return false;
            const auto found = done_.find(index);
            if (found != done_.end()) {
                BatchEntry entry = std::move(found->second);
                done_.erase(found);
                telling_ = true;
                lock.unlock();
                const bool go = tell(entry);
                lock.lock();
                telling_ = false;
                changed_.notify_all();
                if (!go) stopping_ = true;
                return true;
            }
            if (index >= next_ && (working_ == 0 || stopping_)) return false;
            changed_.wait(lock);
        }
    }

    // An abort: no file is handed out or told any more; waits (until
    // `deadline`) for the files in hand and the workers to end, then gives
    // the files done but not told to `keep`, in their order.
    void drain(std::chrono::steady_clock::time_point deadline,
               const std::function<void(BatchEntry&)>& keep) {
        std::unique_lock<std::mutex> lock(mutex_);
        draining_ = true;
        stopping_ = true;
        changed_.wait_until(lock, deadline, [this] { return !telling_ && working_ == 0; });
        while (telling_) changed_.wait(lock);  // a line half told is told whole
        for (auto& [index, entry] : done_) keep(entry);
        done_.clear();
    }

    // The thread that tells the files stays here once an abort has taken
    // over, which ends the program: what the abort reads must not go.
    void stayWhileAborting() {
        std::unique_lock<std::mutex> lock(mutex_);
        while (draining_) changed_.wait(lock);
    }

  private:
    const std::vector<BatchFile>& files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;
    std::size_t working_ = 0;
    bool stopping_ = false;
    bool draining_ = false;
    bool telling_ = false;
    std::atomic<bool> lost_{false};
    std::map<std::size_t, BatchEntry> done_;
};

// Talks to one worker: hands it file after file and hands back what became
// of each, until no file is left or the worker ends; then waits for it to
// end (it removes its run folder first).
void serveWorker(PipedProcess& worker, const std::vector<BatchFile>& files, HandOut& handOut) {
    MessageReader replies(
        [&worker](char* buffer, std::size_t size) { return worker.receive(buffer, size); });
    // A worker that could not make its run folder takes no file.
    const std::optional<Fields> greeting = replies.next();
    const bool ready = greeting && greeting->size() == 1 && greeting->front() == kReady;
    while (const std::optional<std::size_t> index = ready ? handOut.take() : std::nullopt) {
        const BatchFile& file = files[*index];
        std::optional<BatchEntry> entry;
        if (worker.send(messageOf(fieldsOf(*file.input, file.output)))) {
            if (std::optional<Fields> reply = replies.next()) entry = entryFrom(std::move(*reply));
        }
        if (!entry) {
            worker.closeInput();
            const int status = worker.wait();
            handOut.done(*index, lostFile(file,
                                          "its conversion process ended before it was done "
                                          "(exit status " +
                                              std::to_string(status) + ")"));
            handOut.workerLost();
            break;
        }
        handOut.done(*index, std::move(*entry));
    }
    worker.closeInput();
    (void)worker.wait();
    handOut.workerEnded();
}

// How long an abort waits for the files in hand, as for a file of its own.
constexpr auto kAbortWait = std::chrono::seconds(2);

}  // namespace

std::size_t convertInWorkers(unsigned jobs, const ConversionSettings& settings,
                             const std::vector<BatchFile>& files,
                             const std::function<bool(BatchEntry&)>& tell,
                             const std::function<void(BatchEntry&)>& keepForAbort) {
    // Started one after another from this thread, each given the settings.
    std::vector<PipedProcess> workers;
    for (unsigned i = 0; i < jobs && i < files.size(); ++i) {
        std::string why;
        std::optional<PipedProcess> worker =
            PipedProcess::startThisProgram({kBatchWorkerArgument}, why);
        if (!worker || !worker->send(messageOf(fieldsOf(settings)))) break;
        workers.push_back(std::move(*worker));
    }
    HandOut handOut(files);
    handOut.setWorkers(workers.size());
    setAbortDrain([&handOut, &keepForAbort] {
        handOut.drain(std::chrono::steady_clock::now() + kAbortWait, keepForAbort);
    });
    std::vector<std::thread> threads;
    for (PipedProcess& worker : workers) {
        threads.emplace_back([&worker, &files, &handOut] { serveWorker(worker, files, handOut); });
    }
    std::size_t told = 0;
    while (told < files.size() && handOut.tellWhenDone(told, tell)) {
        ++told;
    }
    handOut.stayWhileAborting();
    handOut.stop();
    for (std::thread& thread : threads) thread.join();
    setAbortDrain({});
    if (handOut.anyWorkerLost()) {
        // What a worker that ended was writing (an output's new file, its
        // run folder) goes now, as the next run would remove it.
        removeAbandonedRunFolders();
    }
    return told;
}

int runBatchWorker() {
    MessageReader requests(readStandardInput);
    const std::optional<Fields> first = requests.next();
    const std::optional<ConversionSettings> given = first ? settingsFrom(*first) : std::nullopt;
    if (!given) return 2;
    ConversionSettings settings = *given;
    try {
        RunFolder working;
        settings.temporaryFolder = working.path();
        const toolkit::VersionChains chains;
        if (!writeStandardOutput(messageOf({kReady}))) return 0;
        while (std::optional<Fields> request = requests.next()) {
            const std::optional<FileToConvert> file = fileFrom(*request);
            if (!file) return 2;
            // What became of the file reaches the batch before an abort (a
            // second Ctrl-C) of this process goes on.
            const FileInHand inHand;
            const BatchEntry entry = convertIntoFolder(file->input, file->output, chains, settings);
            working.clearAfterFile();
            if (!writeStandardOutput(messageOf(fieldsOf(entry)))) break;
        }
    } catch (const std::exception&) {
        return 1;  // no run folder: the batch goes on without this worker
    }
    return 0;
}

}  // namespace orvane::setconvert
