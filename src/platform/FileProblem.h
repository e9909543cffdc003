#pragma once

namespace orvane {

// Why a file that is being written (a ReplacementFile, a WorkingFile) is not
// open or could not be completed.
enum class FileProblem {
    None,
    NotRegularFile,  // a FIFO, socket or device stands at the target: left alone
    CannotCreate,    // the target cannot take a new file (reason() says why)
    CannotWrite,     // writing or completing the file failed (reason() says why)
};

}  // namespace orvane
