#include "Inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "CoreForTools.h"
#include "InputFile.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSettingsSuffix = ".set";

bool sameText(const std::string& a, const std::string& b, bool ignoreCase) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (ignoreCase ? std::tolower(x) != std::tolower(y) : x != y) return false;
    }
    return true;
}

// The suffix in any case, on every system: settings files come from Windows,
// where TANK.SET and tank.set are one name.
bool hasSettingsSuffix(const std::string& name) {
    const std::size_t n = std::char_traits<char>::length(kSettingsSuffix);
    return name.size() > n && sameText(name.substr(name.size() - n), kSettingsSuffix, true);
}

bool isLogFile(const std::string& name) {
    return sameText(name, toolkit::kLogFileName, fileNamesIgnoreCase());
}

// The narrow text of a path found on the disk; on Windows a name outside the
// ANSI code page gives the reason instead.
bool narrowText(const fs::path& path, std::string& text, std::string& problem) {
    try {
        text = textOfPath(path);
        return true;
    } catch (const std::exception&) {
        text = utf8OfPath(path);
        problem = outsideCodePageProblem(text);
        return false;
    }
}

// Whether `a` comes before `b` in natural order: runs of digits compare by
// their numbers (f2 before f10), everything else byte by byte; of two equal
// numbers the one with fewer leading zeros comes first. Names compare in
// UTF-8, so that every system lists the same names in the same order.
bool naturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    int zerosOrder = 0;  // the first difference in leading zeros, for a tie
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            if (a[i] != b[j]) {
                return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
            }
            ++i;
            ++j;
            continue;
        }
        const std::size_t startA = i;
        const std::size_t startB = j;
        while (i < a.size() && a[i] == '0') ++i;
        while (j < b.size() && b[j] == '0') ++j;
        const std::size_t numberA = i;
        const std::size_t numberB = j;
        while (i < a.size() && digit(a[i])) ++i;
        while (j < b.size() && digit(b[j])) ++j;
        const std::size_t lengthA = i - numberA;
        const std::size_t lengthB = j - numberB;
        if (lengthA != lengthB) return lengthA < lengthB;
        if (const int c = a.compare(numberA, lengthA, b, numberB, lengthB); c != 0) return c < 0;
        if (zerosOrder == 0 && numberA - startA != numberB - startB) {
            zerosOrder = numberA - startA < numberB - startB ? -1 : 1;
        }
    }
    if (i < a.size() || j < b.size()) return j < b.size();
    return zerosOrder < 0;
}

// `names` in natural order, by their UTF-8 texts.
void sortNaturally(std::vector<fs::path>& names) {
    std::vector<std::pair<std::string, fs::path>> keyed;
    keyed.reserve(names.size());
    for (fs::path& name : names) {
        keyed.emplace_back(utf8OfPath(name), std::move(name));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& x, const auto& y) { return naturalLess(x.first, y.first); });
    names.clear();
    for (auto& entry : keyed) {
        names.push_back(std::move(entry.second));
    }
}

class Expander {
  public:
    Expander(bool recursive, const std::map<std::string, std::string>& outside)
        : recursive_(recursive), outside_(outside) {}

    void argument(const std::string& arg) {
        if (const auto found = outside_.find(arg); found != outside_.end()) {
            list_.inputs.push_back(
                {found->second, found->second, outsideCodePageProblem(found->second)});
            return;
        }
        if (auto matches = filesMatching(arg)) {
            pattern(arg, std::move(*matches));
            return;
        }
        fs::path path;
        try {
            path = pathFromText(arg);
        } catch (const std::exception& e) {
            list_.inputs.push_back({arg, arg, e.what()});
            return;
        }
        const EntryStatus entry = entryStatus(path);
        if (entry.kind == EntryKind::Folder) {
            folder(path, fs::path());
            return;
        }
        const std::string name = textOfPath(path.filename());
        // A named file whose status cannot be read is tried, and fails as
        // the library finds it.
        file({arg, name, ""}, name,
             entry.kind == EntryKind::Unreadable ? EntryKind::Missing : entry.kind, true);
    }

    InputList take() { return std::move(list_); }

  private:
    void note(const std::string& path, const std::string& why) {
        list_.notes.push_back("skipped " + path + ": " + why);
    }

    void unreadable(const fs::path& path, const std::string& why) {
        std::string text;
        std::string problem;
        narrowText(path, text, problem);
        list_.unreadable.push_back({text, why});
    }

    // A file named or found, whose last element is `name`: an input unless it
    // is the library's log or is no regular file. A missing file that was
    // named is tried (and fails with "no such file"); one found missing (a
    // link to nothing) is no regular file.
    void file(Input input, const std::string& name, EntryKind kind, bool named = false) {
        const bool missing = kind == EntryKind::Missing;
        if (isLogFile(name)) {
            note(input.path, "the log of the library's calls");
        } else if (kind != EntryKind::Regular && !(missing && named)) {
            note(input.path, "not a regular file");
        } else {
            list_.inputs.push_back(std::move(input));
        }
    }

    // The regular *.set files of `folder`, by name; its subfolders with
    // recursive_. `relative` is the folder below the argument's folder. A
    // folder or an entry that cannot be read is recorded as unreadable.
    void folder(const fs::path& folder, const fs::path& relative) {
        std::string error;
        std::vector<fs::path> names = namesIn(folder, error);
        if (!error.empty()) {
            unreadable(folder, "the folder cannot be read: " + error);
        }
        sortNaturally(names);
        std::size_t foldersNotEntered = 0;
        for (const fs::path& name : names) {
            const fs::path entryPath = folder / name;
            std::string path;
            std::string problem;
            const bool narrow = narrowText(entryPath, path, problem);
            const EntryStatus entry = entryStatus(entryPath);
            if (entry.kind == EntryKind::Unreadable) {
                unreadable(entryPath, "cannot be read: " + entry.error);
                continue;
            }
            if (entry.kind == EntryKind::Folder) {
                // A link to a folder is not followed, as find does not: it
                // may lead back up the tree, or out of it.
                if (recursive_ && entry.link) {
                    note(path, "a link to a folder, not followed");
                } else if (recursive_) {
                    this->folder(entryPath, relative / name);
                } else {
                    ++foldersNotEntered;
                }
                continue;
            }
            const std::string nameText = narrow ? textOfPath(name) : path;
            if (!hasSettingsSuffix(nameText)) {
                continue;  // not asked for: a folder stands for its settings files
            }
            std::string outputName = nameText;
            if (narrow && !relative.empty()) {
                outputName = textOfPath(relative / name);
            }
            file({path, outputName, problem}, nameText, entry.kind);
        }
        if (foldersNotEntered != 0) {
            std::string text;
            std::string problem;
            narrowText(folder, text, problem);
            list_.notes.push_back(text + ": " + std::to_string(foldersNotEntered) +
                                  (foldersNotEntered == 1 ? " subfolder" : " subfolders") +
                                  " not entered (use -r)");
        }
    }

    // cmd.exe hands patterns on as they are: the program expands them, as
    // Windows programs do. No match is a failed input of that name.
    void pattern(const std::string& arg, std::vector<fs::path> matches) {
        sortNaturally(matches);
        bool any = false;
        for (const fs::path& match : matches) {
            std::string text;
            std::string problem;
            const bool narrow = narrowText(match, text, problem);
            const EntryKind kind = entryStatus(match).kind;
            if (kind == EntryKind::Folder) {
                continue;
            }
            any = true;
            const std::string name = narrow ? textOfPath(match.filename()) : text;
            file({text, name, problem}, name, kind);
        }
        if (!any) {
            list_.inputs.push_back(
                {arg, textOfPath(pathFromText(arg).filename()), "no file matches"});
        }
    }

    bool recursive_;
    const std::map<std::string, std::string>& outside_;
    InputList list_;
};

}  // namespace

InputList expandInputs(const std::vector<std::string>& arguments, bool recursive,
                       const std::map<std::string, std::string>& outsideCodePage) {
    Expander expander(recursive, outsideCodePage);
    for (const std::string& arg : arguments) {
        expander.argument(arg);
    }
    return expander.take();
}

std::string outsideCodePageProblem(const std::string& utf8Name) {
    return "name has characters outside the ANSI code page: " + utf8Name;
}

std::optional<std::vector<std::string>> readFileList(std::istream& list, bool nullSeparated,
                                                     std::string& error) {
    std::vector<std::string> paths;
    std::size_t number = 0;
    for (std::string line; std::getline(list, line, nullSeparated ? '\0' : '\n');) {
        ++number;
        if (!nullSeparated && !line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (!nullSeparated && line.find('\0') != std::string::npos) {
            error = "line " + std::to_string(number) +
                    " holds a NUL byte, which no name holds (a list that find -print0 "
                    "writes is read with -0)";
            return std::nullopt;
        }
        if (!line.empty()) {
            paths.push_back(line);
        }
    }
    return paths;
}

}  // namespace orvane::setconvert
