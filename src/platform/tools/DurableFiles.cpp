#include "platform/tools/DurableFiles.h"

#include <cstdint>
#include <optional>
#include <stdexcept>

#include "platform/FileWriteError.h"
#include "platform/ReadOnlyFile.h"
#include "platform/ReplacementFile.h"

namespace orvane {

void copyToNewFile(const std::string& source, const std::string& destination) {
    const std::optional<ReadOnlyFile> in = ReadOnlyFile::open(source);
    if (!in) {
        throw std::runtime_error("cannot read " + source);
    }
    ReplacementFile out(destination);
    auto cantWrite = [&destination, &out] {
        return FileWriteError(out.reason(), destination, out.diskFull());
    };
    if (!out.isOpen()) {
        throw cantWrite();
    }
    out.keepPermissionsOf(*in);
    const std::uint64_t size = in->size();
    const std::uint64_t copied = out.appendFrom(*in, size);
    if (out.problem() != FileProblem::None) {
        throw cantWrite();
    }
    if (copied < size) {
        throw std::runtime_error("cannot read " + source);
    }
    if (!out.commitAsNew()) {
        throw cantWrite();
    }
}

void replaceFileWith(const std::string& path, const std::string& bytes) {
    ReplacementFile out(path);
    if (!out.isOpen() || !out.write(bytes.data(), bytes.size()) || !out.commit()) {
        throw FileWriteError(out.reason(), path, out.diskFull());
    }
}

void removeLeftNewFileOf(const std::string& target) {
    try {
        // A replacement of `target` removes what a killed writer left at the
        // name taken from the target's before it makes its own new file;
        // one that is never committed removes its own again.
        const ReplacementFile probe(target);
    } catch (const std::exception&) {
        // A name outside the code page: no writer of ours made a file there.
    }
}

}  // namespace orvane
