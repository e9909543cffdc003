/*
 * Flags an already open file for deletion through its handle, so no path is looked up again.
 */
#include "platform/Win32Files.h"

#include <windows.h>

namespace orvane {

bool deleteWhenClosed(void* file) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition) != 0;
}

}  // namespace orvane
