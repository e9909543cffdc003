#include "BatchWorkers.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "RunFolder.h"
#include "StopRequest.h"
#include "WorkerMessages.h"
#include "platform/tools/PipedProcess.h"

namespace orvane::setconvert {
namespace {

// How long an abort waits for the files in hand before it kills the workers
// that hold them, and then for what those left to be told.
constexpr auto kAbortWait = std::chrono::milliseconds(500);
constexpr auto kCutOffWait = std::chrono::seconds(2);

std::string endedBeforeDone(int status) {
    return "its conversion process ended before it was done (exit status " +
           std::to_string(status) + ")";
}

// Whether a file failed because the temporary folder filled: the file that
// could not be written is a working file in a run's folder.
bool temporaryFolderFilled(const BatchEntry& entry) {
    return entry.outcome == Outcome::Failed && entry.diskFull && isInRunFolders(entry.failedFile);
}

std::string conversionsAtATime(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " conversion" : " conversions") + " at a time";
}

// The files handed out and those done, shared by the threads that each talk
// to one worker, the thread that tells the files in order and an abort.
class HandOut {
  public:
    // At most `most` files in hand at a time; workers are counted in as they
    // start (workerStarted).
    HandOut(const std::vector<BatchFile>& files, std::size_t most)
        : files_(files), limit_(most == 0 ? 1 : most) {}

    // The next file for a worker: a file to try again first, then the next
    // in order; nullopt when none is left, a stop came, or as many files as
    // the temporary folder holds are in hand (the worker ends then).
    std::optional<std::size_t> take() {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (stopping_ || stopRequested() || inHand_ >= limit_) return std::nullopt;
        std::size_t index = 0;
        if (!again_.empty()) {
            index = *again_.begin();
            again_.erase(again_.begin());
        } else if (next_ < files_.size()) {
            index = next_++;
        } else {
            return std::nullopt;
        }
        ++inHand_;
        ++handedOut_;
        // Alone while nothing else is in hand and nothing is handed out
        // before it is done.
        aloneSince_[index] = inHand_ == 1 ? handedOut_ : 0;
        return index;
    }

    // What became of a file in a worker's hand. One that the temporary
    // folder could not take while others were in hand is tried again, fewer
    // at a time; a full disk hands out no further file.
    void done(std::size_t index, BatchEntry entry) {
        const std::lock_guard<std::mutex> lock(mutex_);
        const bool alone = aloneSince_[index] == handedOut_;
        aloneSince_.erase(index);
        if (!alone && temporaryFolderFilled(entry)) {
            limit_ = std::max<std::size_t>(1, std::min(limit_, inHand_ - 1));
            again_.insert(index);
            triedAgain_.insert(index);
        } else {
            if (entry.diskFull) stopping_ = true;
            // Said once the files tried again go through at the new limit.
            if (triedAgain_.erase(index) != 0 && !entry.diskFull && limit_ != toldLimit_) {
                toldLimit_ = limit_;
                limitToTell_ = limit_;
            }
            done_.emplace(index, std::move(entry));
        }
        --inHand_;
        changed_.notify_all();
    }

    void workerStarted() {
        const std::lock_guard<std::mutex> lock(mutex_);
        ++working_;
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

    void workerLost() { lost_ = true; }
    bool anyWorkerLost() const { return lost_; }

    // What became of a file in the order of the files.
    enum class Told { Told, NotStarted, Aborted };

    // Tells the file at `index` once it is done, with the telling held
    // against an abort; a file that no worker is left to take is converted
    // here first. NotStarted when it never will be done (a stop came before
    // it was handed out), Aborted when an abort took over.
    Told tellWhenDone(std::size_t index, const SideBySide& run) {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            if (draining_) return Told::Aborted;
            if (limitToTell_ != 0) {
                const std::size_t limit = limitToTell_;
                limitToTell_ = 0;
                lock.unlock();
                run.notice("the temporary folder holds " + conversionsAtATime(limit) +
                           ": going on with " + std::to_string(limit));
                lock.lock();
                continue;
            }
            const auto found = done_.find(index);
            if (found != done_.end()) {
                BatchEntry entry = std::move(found->second);
                done_.erase(found);
                telling_ = true;
                lock.unlock();
                const bool go = run.tell(entry);
                lock.lock();
                telling_ = false;
                changed_.notify_all();
                if (!go) stopping_ = true;
                return Told::Told;
            }
            const bool inAWorkersHand = index < next_ && again_.count(index) == 0;
            if (!inAWorkersHand) {
                if (stopping_ || stopRequested()) return Told::NotStarted;
                if (working_ == 0) {
                    convertHere(index, run, lock);
                    continue;
                }
            }
            changed_.wait(lock);
        }
    }

    // An abort: no file is handed out or told any more; waits a moment for
    // the files in hand, then kills the workers (`kill`) and waits (a little
    // longer) for what they left to be told and for each to be gone, so that
    // their folders can go; then gives the files done but not told to
    // `keep`, in their order.
    void drain(const std::function<void()>& kill, const std::function<void(BatchEntry&)>& keep) {
        std::unique_lock<std::mutex> lock(mutex_);
        draining_ = true;
        stopping_ = true;
        changed_.notify_all();
        changed_.wait_for(lock, kAbortWait, [this] { return !telling_ && inHand_ == 0; });
        lock.unlock();
        kill();
        lock.lock();
        changed_.wait_for(lock, kCutOffWait, [this] { return inHand_ == 0 && working_ == 0; });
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
    // Converts the file at `index` in this process: no worker is left. It
    // is held as the file in hand until it is kept, also by an abort that
    // came meanwhile.
    void convertHere(std::size_t index, const SideBySide& run, std::unique_lock<std::mutex>& lock) {
        if (index == next_) {
            ++next_;
        } else {
            again_.erase(index);
        }
        lock.unlock();
        const FileInHand inHand;
        BatchEntry entry = run.convertHere(files_[index]);
        lock.lock();
        if (draining_) {
            run.keepForAbort(entry);
            return;
        }
        if (entry.diskFull) stopping_ = true;
        done_.emplace(index, std::move(entry));
    }

    const std::vector<BatchFile>& files_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t next_ = 0;         // the first file never handed out
    std::set<std::size_t> again_;  // files to hand out again
    std::size_t inHand_ = 0;       // files in workers' hands
    std::size_t handedOut_ = 0;    // files handed out so far, one more each time
    // For each file in hand: handedOut_ when it was handed out alone, else 0.
    std::map<std::size_t, std::size_t> aloneSince_;
    std::size_t working_ = 0;           // workers that may take files
    std::size_t limit_;                 // files in hand at a time
    std::size_t limitToTell_ = 0;       // a new limit, not yet said
    std::size_t toldLimit_ = 0;         // the limit said last
    std::set<std::size_t> triedAgain_;  // files handed out again, not yet done
    bool stopping_ = false;
    bool draining_ = false;
    bool telling_ = false;
    std::atomic<bool> lost_{false};
    std::map<std::size_t, BatchEntry> done_;
};

// Talks to one worker: hands it file after file and hands back what became
// of each, until no file is left or the worker ends; then waits for it to
// end (it removes its run folder first). A worker that ends before it told
// what became of its file is killed (it may live on, not listening) and its
// file is told by what it left.
void serveWorker(PipedProcess& worker, const std::vector<BatchFile>& files,
                 const ConversionSettings& settings, const toolkit::VersionChains& chains,
                 HandOut& handOut) {
    MessageReader replies(
        [&worker](char* buffer, std::size_t size) { return worker.receive(buffer, size); });
    // A worker that could not make its run folder takes no file.
    const std::optional<Fields> greeting = replies.next();
    const bool ready = greeting && greeting->size() == 1 && typeOf(*greeting) == MessageType::Ready;
    if (!ready) handOut.workerLost();  // what it made of its run folder goes too
    while (const std::optional<std::size_t> index = ready ? handOut.take() : std::nullopt) {
        const BatchFile& file = files[*index];
        const BeforeConversion before = beforeConversion(*file.input, file.output, settings);
        std::optional<BatchEntry> entry;
        if (worker.send(fileMessage(*file.input, file.output))) {
            if (std::optional<Fields> reply = replies.next()) entry = entryFrom(std::move(*reply));
        }
        if (!entry) {
            worker.kill();
            worker.closeInput();
            const int status = worker.wait();
            handOut.done(*index, entryOfCutOffConversion(*file.input, file.output, settings, before,
                                                         endedBeforeDone(status), chains));
            handOut.workerLost();
            break;
        }
        handOut.done(*index, std::move(*entry));
    }
    worker.closeInput();
    // One that did not end well (killed as it removed its run folder) may
    // leave some of it: the run removes it.
    if (worker.wait() != 0) handOut.workerLost();
    handOut.workerEnded();
}

}  // namespace

void convertInWorkers(unsigned jobs, const ConversionSettings& settings,
                      const std::vector<BatchFile>& files, const SideBySide& run) {
    // Started one after another from this thread (the one that lives as
    // long as the run: a worker ends with the thread that started it), each
    // given the settings and a thread of this process that talks to it. A
    // limit of processes counts threads too: a worker whose thread cannot be
    // had is ended at once (it reads the end of its input), and no further
    // one is started.
    const std::size_t wanted = std::min<std::size_t>(jobs, files.size());
    const toolkit::VersionChains chains;
    std::vector<PipedProcess> workers;
    workers.reserve(wanted);
    std::vector<std::thread> threads;
    HandOut handOut(files, wanted);
    // An abort may come while workers are still being started (the first
    // ones convert meanwhile): it kills those started, and no further one
    // starts after it.
    std::mutex startLock;
    bool killed = false;
    setAbortDrain([&] {
        handOut.drain(
            [&] {
                const std::lock_guard<std::mutex> lock(startLock);
                killed = true;
                for (PipedProcess& worker : workers) worker.kill();
            },
            run.keepForAbort);
        // The folders of the workers killed go with the run.
        removeAbandonedRunFolders();
    });
    std::string why;
    while (threads.size() < wanted) {
        std::optional<PipedProcess> worker =
            PipedProcess::startThisProgram({kBatchWorkerArgument}, why);
        if (!worker) break;
        if (!worker->send(settingsMessage(settings))) {
            why = "it ended as it started";
            break;
        }
        std::unique_lock<std::mutex> lock(startLock);
        if (killed) {
            worker->kill();
            break;
        }
        workers.push_back(std::move(*worker));
        PipedProcess& started = workers.back();
        lock.unlock();
        handOut.workerStarted();
        try {
            threads.emplace_back([&started, &files, &settings, &chains, &handOut] {
                serveWorker(started, files, settings, chains, handOut);
            });
        } catch (const std::system_error& e) {
            why = e.what();
            started.closeInput();
            handOut.workerEnded();
            break;
        }
    }
    const bool aborting = [&] {
        const std::lock_guard<std::mutex> lock(startLock);
        return killed;
    }();
    if (threads.size() < wanted && !aborting) {
        run.notice(threads.empty()
                       ? "no conversion process could be started (" + why +
                             "): converting one file at a time in this process"
                       : "only " + std::to_string(threads.size()) + " of " +
                             std::to_string(wanted) + " conversion processes could be started (" +
                             why + "): converting " + std::to_string(threads.size()) +
                             " files at a time");
    }
    // Every file done is told, also those that were in hand when a stop
    // came; those not handed out by then are not started.
    for (std::size_t index = 0; index < files.size(); ++index) {
        if (handOut.tellWhenDone(index, run) == HandOut::Told::Aborted) break;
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
}

int runBatchWorker() {
    endWithStartingProcess();
    MessageReader requests(readStandardInput);
    const std::optional<Fields> first = requests.next();
    const std::optional<ConversionSettings> given = first ? settingsFrom(*first) : std::nullopt;
    if (!given) return 2;
    ConversionSettings settings = *given;
    try {
        RunFolder working;
        settings.temporaryFolder = working.path();
        const toolkit::VersionChains chains;
        if (!writeStandardOutput(readyMessage())) return 0;
        while (std::optional<Fields> request = requests.next()) {
            const std::optional<FileToConvert> file = fileFrom(*request);
            if (!file) return 2;
            // What became of the file reaches the batch before an abort (a
            // second Ctrl-C) of this process goes on.
            const FileInHand inHand;
            const BatchEntry entry = convertIntoFolder(file->input, file->output, chains, settings);
            working.clearAfterFile();
            if (!writeStandardOutput(doneMessage(entry))) break;
        }
    } catch (const std::exception&) {
        return 1;  // no run folder: the batch goes on without this worker
    }
    return 0;
}

}  // namespace orvane::setconvert
