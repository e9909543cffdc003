#pragma once

#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvane::setconvert {

// One settings file to convert or inspect.
struct Input {
    std::string path;        // as given or found (a narrow text, ANSI on Windows)
    std::string outputName;  // its output's path below --out-dir: the file name, with -r the
                             // folders below the folder argument too
    std::string unusable;    // why it cannot even be tried; empty when it can
};

// A folder, or an entry of one, that could not be read while inputs were
// looked for: settings files in it may have been missed.
struct UnreadablePlace {
    std::string path;
    std::string reason;
};

// The inputs that arguments name, in order: a file stands for itself; a
// folder for its *.set files (the suffix without regard to case: files come
// from Windows), in natural order of their names (f2 before f10, the same on
// every system), with `recursive` also those of its subfolders
// (outputName keeps the relative folders); on Windows an argument with * or ?
// for the files it matches. The log convert_log.log and anything that is not
// a regular file are left out and named in `notes`, never taken for a
// settings file. Folders are read in the long-path form on Windows, so depth
// is no limit.
struct InputList {
    std::vector<Input> inputs;
    // "skipped <path>: <why>", "<folder>: 2 subfolders not entered (use -r)"
    std::vector<std::string> notes;
    std::vector<UnreadablePlace> unreadable;  // a failure of the run: files may be missing
};

// `outsideCodePage` maps an argument that the ANSI code page could not hold
// (on Windows; the text stands in for it) to its UTF-8 form: such an input is
// reported, not looked for.
// `dropped`: the arguments are files and folders dropped onto the program,
// and a note gives its advice in the terms of a drop.
InputList expandInputs(const std::vector<std::string>& arguments, bool recursive,
                       const std::map<std::string, std::string>& outsideCodePage = {},
                       bool dropped = false);

// The names of a list of files (--files-from).
struct FileList {
    std::vector<std::string> paths;  // in this system's narrow texts
    // A listed name that the ANSI code page cannot hold (Windows): its
    // UTF-8 text stands in for it in `paths`, mapped to itself, as
    // expandInputs takes it.
    std::map<std::string, std::string> outsideCodePage;
};

// The paths of `list`, one per line (a CR before the line end is dropped,
// empty lines are skipped); with `nullSeparated` (-0) separated by NUL bytes
// instead, as find -print0 writes them, every other byte part of a name
// (empty names are skipped). The list is read as editors write it: UTF-16
// when it begins with UTF-16's byte-order mark (PowerShell's `>`), else UTF-8
// (its byte-order mark skipped), on Windows in the ANSI code page when it is
// no UTF-8 (elsewhere a name's bytes are the name). A NUL is never part of a
// name: without `nullSeparated` a line that holds one gives nullopt, with
// `error` naming the line, as does a line that is no UTF-16.
std::optional<FileList> readFileList(std::istream& list, bool nullSeparated, std::string& error);

// Why an input named by `utf8Name` cannot be tried: on Windows the ANSI code
// page, in which the library takes its paths, cannot hold the name. The name
// is kept (keepUtf8Name), so that every document gives it as it is.
std::string outsideCodePageProblem(const std::string& utf8Name);

}  // namespace orvane::setconvert
