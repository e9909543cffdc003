#pragma once

#include <memory>

namespace orvane {

// For the length of one call on this thread, the library remembers which
// folders' paths it found free of other users' links in shared folders
// (sticky folders that everybody may write) and which folder each path led
// to. The log and the output lie in the same folder: its path is walked
// element by element once, and a later check of the same path only asks
// the system whether it still leads to that folder, walking again when it
// does not. Nothing is remembered outside such a scope, nor after it ends.
// On Windows, whose checks of an output's folder are the system's own, the
// scope does nothing.
// One scope of the process is in use at a time (the calls of a process take
// turns): a scope made while another is in use remembers nothing, and only
// the thread that made the scope uses what it remembers. The library keeps
// no thread-local state for it: thread-local storage of a library that was
// unloaded is what some tools then trip over.
class CheckedFoldersOfCall {
  public:
    CheckedFoldersOfCall();
    ~CheckedFoldersOfCall();
    CheckedFoldersOfCall(const CheckedFoldersOfCall&) = delete;
    CheckedFoldersOfCall& operator=(const CheckedFoldersOfCall&) = delete;

    struct Walks;  // what the scope remembers (POSIX systems)

    // What the scope in use remembers, when this thread made it; nullptr
    // otherwise.
    static Walks* ofThisThread();

  private:
    std::unique_ptr<Walks> walks_;
    bool inUse_ = false;  // this scope is the one in use
};

}  // namespace orvane
