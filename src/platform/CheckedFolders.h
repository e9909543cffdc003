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
// The scope holds what it remembers, and the thread only a plain pointer to
// the innermost scope: a library with thread_local objects that have
// destructors could never be unloaded.
class CheckedFoldersOfCall {
  public:
    CheckedFoldersOfCall();
    ~CheckedFoldersOfCall();
    CheckedFoldersOfCall(const CheckedFoldersOfCall&) = delete;
    CheckedFoldersOfCall& operator=(const CheckedFoldersOfCall&) = delete;

    struct Walks;  // what the scope remembers (POSIX systems)

  private:
    std::unique_ptr<Walks> walks_;
    CheckedFoldersOfCall* outer_ = nullptr;
};

}  // namespace orvane
