/*
 * Follows a family's conversion steps from version to version by looking each one up under the id
 * that the last step led to, without running any conversion.
 */
#include "VersionChain.h"

#include <utility>

namespace orvane::setconvert {

VersionChains::VersionChains() : maps_(createConverterMaps()) {}

VersionChains::~VersionChains() { destroyConverterMaps(std::move(maps_)); }

std::vector<std::string> VersionChains::chain(const VersionEntry& version) const {
    std::vector<std::string> names{std::string(version.name)};
    std::int32_t id = version.id;
    // Every step leads to a later version of the family, so the walk ends; the
    // bound only guards against a table that would loop.
    for (std::size_t steps = 0; steps < kVersionCatalogueSize; ++steps) {
        const SettingsFileConverter* step = findConverter(*maps_, version.family, id);
        if (step == nullptr) {
            break;
        }
        id = step->toVersion().id;
        names.push_back(step->toVersion().name);
    }
    return names;
}

bool VersionChains::isNewest(const VersionEntry& version) const {
    if (findConverter(*maps_, version.family, version.id) != nullptr) {
        return false;
    }
    // A family with no map has no steps, so none of its versions counts as the newest.
    const auto family = maps_->find(version.family);
    if (family == maps_->end()) {
        return false;
    }
    // The lookup above goes by the version a step starts from, so a step that ends at this version
    // is found only by walking the family's steps.
    for (const auto& [from, converter] : *family->second) {
        if (converter->toVersion().id == version.id) {
            return true;
        }
    }
    return false;
}

std::string joinChain(const std::vector<std::string>& chain) {
    std::string text;
    for (const std::string& name : chain) {
        // No arrow goes before the first name, and an empty chain gives empty text.
        text += text.empty() ? name : " -> " + name;
    }
    return text;
}

}  // namespace orvane::setconvert
