#include "Inputs.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <iterator>
#include <system_error>

#include "CoreForTools.h"
#include "InputFile.h"
#include "JsonText.h"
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

// The narrow text of a path (found on the disk, or named in a list); on
// Windows a name outside the ANSI code page gives its UTF-8 and the reason
// instead.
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

// The character at text[i] of a UTF-8 text and the bytes it takes: a byte
// that begins no sequence stands for itself.
std::pair<char32_t, std::size_t> characterAt(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const std::size_t length = utf8SequenceAt(text, i);
    if (length <= 1) return {byte(i), 1};
    char32_t c = byte(i) & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (byte(i + k) & 0x3F);
    return {c, length};
}

// A letter as its small letter, for the letters of Latin, Greek and Cyrillic
// that have one, so that a listing does not depend on the system's locale.
char32_t smallLetterOf(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ||
        (c >= 0x391 && c <= 0x3AB && c != 0x3A2) || (c >= 0x410 && c <= 0x42F)) {
        return c + 0x20;
    }
    if (c >= 0x400 && c <= 0x40F) return c + 0x50;
    if (c == 0x178) return 0xFF;  // Y with diaeresis
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149 && c != 0x178 &&
        c != 0x17F) {
        // Latin Extended-A pairs its letters capital, small (0x139 to 0x148
        // and 0x179 to 0x17E one place later).
        const bool shifted = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        return (c % 2 == 0) != shifted ? c + 1 : c;
    }
    return c;
}

// How `a` and `b` compare in the order Windows Explorer shows a folder in:
// runs of digits by their numbers (f2 before f10), every other character
// regardless of case (alpha Beta F2 f10 Zeta). Of two names equal so, the one
// whose numbers have fewer leading zeros comes first, then the one whose
// UTF-8 bytes do, so that every system lists the same names in the same order.
bool naturalLess(const std::string& a, const std::string& b) {
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    int zerosOrder = 0;  // the first difference in leading zeros, for a tie
    while (i < a.size() && j < b.size()) {
        if (!digit(a[i]) || !digit(b[j])) {
            const auto [x, lengthX] = characterAt(a, i);
            const auto [y, lengthY] = characterAt(b, j);
            if (smallLetterOf(x) != smallLetterOf(y)) return smallLetterOf(x) < smallLetterOf(y);
            i += lengthX;
            j += lengthY;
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
    if (zerosOrder != 0) return zerosOrder < 0;
    return a < b;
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
    Expander(bool recursive, const std::map<std::string, std::string>& outside, bool dropped)
        : recursive_(recursive), dropped_(dropped), outside_(outside) {}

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
                                  (dropped_ ? " not entered (drop a subfolder onto setconvert to "
                                              "convert its files)"
                                            : " not entered (use -r)"));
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
    bool dropped_;
    const std::map<std::string, std::string>& outside_;
    InputList list_;
};

}  // namespace

InputList expandInputs(const std::vector<std::string>& arguments, bool recursive,
                       const std::map<std::string, std::string>& outsideCodePage, bool dropped) {
    Expander expander(recursive, outsideCodePage, dropped);
    for (const std::string& arg : arguments) {
        expander.argument(arg);
    }
    return expander.take();
}

std::string outsideCodePageProblem(const std::string& utf8Name) {
    keepUtf8Name(utf8Name);
    return "name has characters outside the ANSI code page: " + utf8Name;
}

namespace {

// A UTF-16 text (little-endian unless `bigEndian`) as UTF-8, line by line;
// nullopt, with `badLine` the line, when a line is no UTF-16 (a surrogate
// alone, a byte left over at the end).
std::optional<std::string> utf8OfUtf16(const std::string& bytes, bool bigEndian,
                                       std::size_t& badLine) {
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k) {
        const auto first = static_cast<unsigned char>(bytes[2 * k]);
        const auto second = static_cast<unsigned char>(bytes[2 * k + 1]);
        units[k] = static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
    std::string text;
    std::size_t line = 1;
    for (std::size_t start = 0; start < units.size(); ++line) {
        const std::size_t end = std::min(units.find(u'\n', start), units.size() - 1) + 1;
        try {
            text += std::filesystem::path(units.substr(start, end - start)).u8string();
        } catch (const std::exception&) {
            badLine = line;
            return std::nullopt;
        }
        start = end;
    }
    if (bytes.size() % 2 != 0) {
        badLine = std::max<std::size_t>(line - 1, 1);
        return std::nullopt;
    }
    return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::optional<FileList> readFileList(std::istream& list, bool nullSeparated, std::string& error) {
    std::string bytes{std::istreambuf_iterator<char>(list), std::istreambuf_iterator<char>()};
    const bool littleEndian = startsWith(bytes, "\xFF\xFE");
    if (littleEndian || startsWith(bytes, "\xFE\xFF")) {
        std::size_t line = 0;
        std::optional<std::string> text = utf8OfUtf16(bytes.substr(2), !littleEndian, line);
        if (!text) {
            error = "line " + std::to_string(line) +
                    " is no UTF-16 text, which a list that begins with UTF-16's byte-order "
                    "mark is";
            return std::nullopt;
        }
        bytes = std::move(*text);
    } else if (startsWith(bytes, "\xEF\xBB\xBF")) {
        bytes.erase(0, 3);
    }
    // A list in UTF-8 names its files in UTF-8, which this system's narrow
    // texts hold as they are (Linux) or in the ANSI code page (Windows); a
    // list that is no UTF-8 holds the narrow texts themselves.
    const bool utf8 = isUtf8(bytes);
    FileList files;
    std::size_t number = 0;
    std::size_t start = 0;
    const char separator = nullSeparated ? '\0' : '\n';
    while (start < bytes.size()) {
        std::size_t end = bytes.find(separator, start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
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
        if (line.empty()) continue;
        if (!utf8) {
            files.paths.push_back(std::move(line));
            continue;
        }
        std::string text;
        std::string problem;
        if (!narrowText(std::filesystem::u8path(line), text, problem)) {
            files.outsideCodePage[text] = text;  // its UTF-8, which stands in for it
        }
        files.paths.push_back(std::move(text));
    }
    return files;
}

}  // namespace orvane::setconvert
