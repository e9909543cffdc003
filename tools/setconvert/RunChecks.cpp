/*
 * Works out the path of each output and refuses a run whose outputs would overwrite an input or
 * each other. refuseBeforeAnything returns an exit status to stop with, or nullopt to go on. It
 * leaves a run with one named output to refuseTheOneOutput; otherwise it checks the output folder,
 * then clashing names through sameOutputNames, then each output against the inputs by file
 * identity. The checks hold only while the conversion writes to the paths that outputPathOf gives.
 */
#include "RunChecks.h"

#include <map>

#include "ExitStatus.h"
#include "FileChecks.h"
#include "InputFile.h"
#include "Shown.h"
#include "platform/PathText.h"

namespace orvane::setconvert {
namespace {

// IN OUT: an output that is a folder, or that is the input itself.
std::optional<int> refuseTheOneOutput(const BatchSettings& settings,
                                      const std::vector<Input>& files, std::ostream& err) {
    const std::string& output = settings.output;
    // Needs at least one input; the first is taken as the one to convert.
    const std::string& input = files.front().path;
    if (isFolder(output)) {
        err << "setconvert: " << shown(output) << ": is a folder; give the output file's path\n";
        return kFileFailed;
    }
    if (sameFile(input, output)) {
        err << "setconvert: " << shown(output) << ": is the input " << shown(input)
            << " itself; nothing converted (--in-place converts a file where it is and keeps "
               "the original as FILE"
            << kBackupSuffix << ")\n";
        return kUsageError;
    }
    return std::nullopt;
}

}  // namespace

std::string outputPathOf(const BatchSettings& settings, const Input& input) {
    if (!settings.output.empty()) return settings.output;
    // A single output wins over a folder beside the input, and that over in place and the output
    // folder. With besideInputs set to "converted", D/tank.set goes to D/converted/tank.set.
    if (!settings.besideInputs.empty()) {
        return pathInFolder(pathInFolder(folderOf(input.path), settings.besideInputs),
                            fileNameOf(input.path));
    }
    return settings.conversion.inPlace ? input.path
                                       : pathInFolder(settings.outDir, input.outputName);
}

std::optional<std::vector<std::string>> sameOutputNames(const BatchSettings& settings,
                                                        const std::vector<Input>& inputs) {
    std::map<std::string, std::vector<std::string>> byName;
    std::vector<std::string> order;
    for (const Input& input : inputs) {
        // Within one output folder the output name alone can clash. Beside the inputs the whole
        // path is the key, as equal names in different folders do not meet.
        const std::string key = fileNameKey(
            settings.besideInputs.empty() ? input.outputName : outputPathOf(settings, input));
        auto& group = byName[key];
        // An empty group has just been made by the lookup, so each key enters order once. The map
        // sorts by key and would lose the order of the inputs.
        if (group.empty()) order.push_back(key);
        group.push_back(input.path);
    }
    for (const std::string& key : order) {
        if (byName[key].size() > 1) {
            return byName[key];
        }
    }
    return std::nullopt;
}

std::optional<int> refuseBeforeAnything(const BatchSettings& settings,
                                        const std::vector<Input>& files, std::ostream& err) {
    if (!settings.output.empty()) return refuseTheOneOutput(settings, files, err);
    const std::string& outDir = settings.outDir;
    // A missing folder passes; only an existing entry that is no folder is refused.
    if (!settings.conversion.inPlace && pathExists(outDir) && !isFolder(outDir)) {
        err << "setconvert: --out-dir " << shown(outDir) << ": is not a folder\n";
        return kUsageError;
    }
    if (const auto same =
            settings.conversion.inPlace ? std::nullopt : sameOutputNames(settings, files)) {
        err << "setconvert: " << same->size() << " inputs are named "
            << shown(fileNameOf(same->front())) << " (";
        for (std::size_t i = 0; i < same->size(); ++i) {
            err << (i ? ", " : "") << shown((*same)[i]);
        }
        err << "): their outputs and working files would overwrite each other\n";
        return kUsageError;
    }
    // An output that is another input would replace that original without
    // a backup (files dropped onto the program: D/tank.set and
    // D/converted/tank.set).
    std::map<FileIdentity, const Input*> inputsByIdentity;
    // The map is filled before any output is looked up, since an output may hit an input that
    // comes later in the list. For a file listed twice, emplace keeps the first.
    for (const Input& input : files) {
        if (!input.unusable.empty()) continue;
        if (const std::optional<FileIdentity> identity = fileIdentity(input.path)) {
            inputsByIdentity.emplace(*identity, &input);
        }
    }
    for (const Input& input : files) {
        const std::string output = outputPathOf(settings, input);
        const std::optional<FileIdentity> outputIdentity =
            settings.conversion.inPlace ? std::nullopt : fileIdentity(output);
        const auto other =
            outputIdentity ? inputsByIdentity.find(*outputIdentity) : inputsByIdentity.end();
        // Compares addresses of elements of files: an input that meets its own output is left to
        // the next check, which words it differently.
        if (other != inputsByIdentity.end() && other->second != &input) {
            err << "setconvert: " << shown(input.path) << ": the output " << shown(output)
                << " is the input " << shown(other->second->path)
                << "; nothing converted (an output never replaces an original)\n";
            return kUsageError;
        }
        if (!settings.conversion.inPlace && input.unusable.empty() &&
            sameFile(input.path, output)) {
            err << "setconvert: " << shown(input.path) << ": the output " << shown(output)
                << " is the file itself; nothing converted (--in-place converts files where "
                   "they are and keeps each original as FILE"
                << kBackupSuffix << ")\n";
            return kUsageError;
        }
    }
    return std::nullopt;
}

}  // namespace orvane::setconvert
