/*
 * One static mutex serialises the calls, held from CallLock's constructor to its destructor.
 */
#include <mutex>

#include "platform/CallLock.h"

namespace orvane {
namespace {

std::mutex callLock;

}  // namespace

CallLock::CallLock() { callLock.lock(); }

CallLock::~CallLock() { callLock.unlock(); }

void keepLibraryLoaded() {}

}  // namespace orvane
