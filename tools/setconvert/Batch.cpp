#include "Batch.h"

#include <cctype>
#include <map>

#include "CoreForTools.h"
#include "InputFile.h"
#include "JsonText.h"
#include "LibraryCall.h"

namespace orvane::setconvert {
namespace {

// More files than this get a progress line on a terminal.
constexpr std::size_t kProgressAbove = 3;

std::string nameKey(const std::string& name) {
#ifdef _WIN32
    std::string key = name;
    for (char& ch : key) {
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    }
    return key;
#else
    return name;
#endif
}

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Converted:
            return "converted";
        case Outcome::AlreadyNewest:
            return "already-newest";
        case Outcome::NoStep:
            return "no-step";
        case Outcome::Failed:
            return "failed";
    }
    return "failed";
}

BatchEntry convertOne(const std::string& input, const std::string& outDir,
                      const toolkit::VersionChains& chains) {
    BatchEntry entry;
    entry.input = input;
    entry.output = pathInFolder(outDir, fileNameOf(input));
    if (const auto why = whyNotReadable(input)) {
        entry.reason = *why;
        return entry;
    }
    const LibraryCall call = convertWithLibrary(input, entry.output);
    if (call.result != 0) {
        entry.reason = call.failure.empty() ? "the library refused the file" : call.failure;
        return entry;
    }
    const auto values = parseResultText(call.resultText);
    if (!values) {
        entry.reason = "unexpected result text: " + call.resultText;
        return entry;
    }
    entry.foundVersion = values->foundVersion;
    entry.deviceName = values->deviceName;
    entry.deviceId = values->deviceId;
    if (values->converted) {
        entry.outcome = Outcome::Converted;
        entry.version = values->convertedTo;
    } else {
        entry.version = values->foundVersion;
        const std::optional<toolkit::VersionFacts> version =
            toolkit::findVersion(values->foundVersion);
        entry.outcome =
            version && chains.isNewest(*version) ? Outcome::AlreadyNewest : Outcome::NoStep;
    }
    return entry;
}

std::string entryLine(const BatchEntry& entry) {
    switch (entry.outcome) {
        case Outcome::Converted:
            return entry.input + ": converted " + entry.foundVersion + " -> " + entry.version +
                   ", " + entry.output;
        case Outcome::AlreadyNewest:
            return entry.input + ": already the newest (" + entry.version + "), copied to " +
                   entry.output;
        case Outcome::NoStep:
            return entry.input + ": no conversion step from " + entry.version + ", copied to " +
                   entry.output;
        case Outcome::Failed:
            return entry.input + ": failed, " + entry.reason;
    }
    return entry.input;
}

class ProgressLine {
  public:
    ProgressLine(bool shown, std::ostream& err) : shown_(shown), err_(err) {}
    void show(std::size_t done, std::size_t total, const std::string& file) {
        if (!shown_) return;
        std::string text = "[" + std::to_string(done) + "/" + std::to_string(total) + "] " + file;
        clear();
        err_ << text << std::flush;
        width_ = text.size();
    }
    void clear() {
        if (!shown_ || width_ == 0) return;
        err_ << '\r' << std::string(width_, ' ') << '\r' << std::flush;
        width_ = 0;
    }

  private:
    bool shown_;
    std::ostream& err_;
    std::size_t width_ = 0;
};

}  // namespace

std::optional<std::vector<std::string>> sameFileNames(const std::vector<std::string>& files) {
    std::map<std::string, std::vector<std::string>> byName;
    std::vector<std::string> order;
    for (const std::string& file : files) {
        const std::string key = nameKey(fileNameOf(file));
        auto& group = byName[key];
        if (group.empty()) order.push_back(key);
        group.push_back(file);
    }
    for (const std::string& key : order) {
        if (byName[key].size() > 1) {
            return byName[key];
        }
    }
    return std::nullopt;
}

int runBatch(const std::string& outDir, const std::vector<std::string>& files, bool json,
             bool progress, std::ostream& out, std::ostream& err) {
    if (!isFolder(outDir)) {
        err << "setconvert: --out-dir " << outDir << ": "
            << (pathExists(outDir) ? "is not a folder" : "no such folder") << '\n';
        return 2;
    }
    if (const auto same = sameFileNames(files)) {
        err << "setconvert: " << same->size() << " inputs are named " << fileNameOf(same->front())
            << " (";
        for (std::size_t i = 0; i < same->size(); ++i) {
            err << (i ? ", " : "") << (*same)[i];
        }
        err << "): their outputs and working files would overwrite each other\n";
        return 2;
    }

    const toolkit::VersionChains chains;
    ProgressLine progressLine(progress && files.size() > kProgressAbove, err);
    std::vector<BatchEntry> entries;
    for (std::size_t i = 0; i < files.size(); ++i) {
        progressLine.show(i + 1, files.size(), files[i]);
        entries.push_back(convertOne(files[i], outDir, chains));
    }
    progressLine.clear();

    std::map<Outcome, std::size_t> counts;
    for (const BatchEntry& entry : entries) {
        ++counts[entry.outcome];
    }
    if (json) {
        Json list = Json::array();
        for (const BatchEntry& entry : entries) {
            Json item;
            item["input"] = jsonText(entry.input);
            const bool read = entry.outcome != Outcome::Failed;
            item["output"] = read ? jsonText(entry.output) : Json();  // nothing written
            item["outcome"] = outcomeName(entry.outcome);
            item["foundVersion"] = read ? jsonText(entry.foundVersion) : Json();
            item["version"] = read ? jsonText(entry.version) : Json();
            item["deviceName"] = read ? jsonText(entry.deviceName) : Json();
            item["deviceId"] = read ? jsonText(entry.deviceId) : Json();
            item["reason"] = read ? Json() : jsonText(entry.reason);
            list.push_back(item);
        }
        writeJson(out, {{"outDir", jsonText(outDir)},
                        {"files", list},
                        {"summary",
                         {{"files", entries.size()},
                          {"converted", counts[Outcome::Converted]},
                          {"alreadyNewest", counts[Outcome::AlreadyNewest]},
                          {"noStep", counts[Outcome::NoStep]},
                          {"failed", counts[Outcome::Failed]}}}});
    } else {
        for (const BatchEntry& entry : entries) {
            out << entryLine(entry) << '\n';
        }
        out << '\n'
            << entries.size() << (entries.size() == 1 ? " file: " : " files: ")
            << counts[Outcome::Converted] << " converted, " << counts[Outcome::AlreadyNewest]
            << " already newest, ";
        if (counts[Outcome::NoStep] != 0) {
            out << counts[Outcome::NoStep] << " without a conversion step, ";
        }
        out << counts[Outcome::Failed] << " failed\n";
        for (const BatchEntry& entry : entries) {
            if (entry.outcome == Outcome::Failed) {
                out << "  failed: " << entry.input << ": " << entry.reason << '\n';
            }
        }
    }
    return counts[Outcome::Failed] == 0 ? 0 : 1;
}

}  // namespace orvane::setconvert
