#pragma once

// What the platform layer's Windows code does with open files, beside their
// paths (the .cpp is built for Windows only).

namespace orvane {

// Marks an open file (a HANDLE opened with DELETE access) to be removed when
// its last handle closes.
bool deleteWhenClosed(void* file);

}  // namespace orvane
