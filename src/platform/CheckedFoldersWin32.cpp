// Windows checks no folder's path element by element: nothing to remember.
#include "platform/CheckedFolders.h"

namespace orvane {

struct CheckedFoldersOfCall::Walks {};

CheckedFoldersOfCall::CheckedFoldersOfCall() = default;
CheckedFoldersOfCall::~CheckedFoldersOfCall() = default;

CheckedFoldersOfCall::Walks* CheckedFoldersOfCall::ofThisThread() { return nullptr; }

}  // namespace orvane
