#pragma once

#include <string>

namespace orvane {

// Makes `folder` (a narrow text, ANSI on Windows) and every folder before it
// that is missing, as mkdir -p does, and puts each one made on the disk
// before it returns: after each folder is made, the folder it was made in is
// flushed, up the chain that was made, so that an output reported done in
// the last one is not lost with its folders in a power cut. (Windows file
// systems journal the making of a folder themselves: there the folders are
// only made.) True when `folder` stands as a folder; otherwise false with
// `error` telling why: the system's reason for the first folder that could
// not be made, "<path> is not a folder", or, when every folder was made but a
// flush failed, "made, but not known to be on the disk: <folder> could not be
// flushed (<reason>)".
bool makeFolders(const std::string& folder, std::string& error);

}  // namespace orvane
