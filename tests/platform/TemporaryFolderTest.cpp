/*
 * Checks which folder systemTemporaryFolder() gives for different environment settings, and which
 * error it throws when the setting names no usable folder. It compiles to no tests on Windows.
 * Each test holds a TemporaryFolderSettings while it asks, so the answer depends on the values
 * given there and not on the environment of the test run.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "TempDir.h"
#include "platform/TemporaryFolder.h"

namespace orvane {
namespace {

#ifndef _WIN32

// The variables the query reads, set for one test and restored after it.
class TemporaryFolderSettings {
  public:
    // A null argument leaves its variable unset, while "" sets it to an empty value, which is the
    // case that two of the tests need.
    TemporaryFolderSettings(const char* tmpdir, const char* tmp) {
        for (const char* name : kNames) {
            const char* value = std::getenv(name);
            // Copied into a string before the variable is unset, since the pointer from getenv may
            // not outlive a change to the environment.
            saved_.push_back({name, value != nullptr, value != nullptr ? value : ""});
            unsetenv(name);
        }
        if (tmpdir != nullptr) setenv("TMPDIR", tmpdir, 1);
        if (tmp != nullptr) setenv("TMP", tmp, 1);
    }
    ~TemporaryFolderSettings() {
        for (const Saved& s : saved_) {
            if (s.present) {
                setenv(s.name, s.value.c_str(), 1);
            } else {
                unsetenv(s.name);
            }
        }
    }

  private:
    static constexpr const char* kNames[] = {"TMPDIR", "TMP", "TEMP", "TEMPDIR"};
    struct Saved {
        const char* name;
        // Tells an unset variable from one set to an empty value; `value` is "" for both.
        bool present;
        std::string value;
    };
    std::vector<Saved> saved_;
};

TEST(SystemTemporaryFolder, AnEmptySettingFallsBackToTmpAsMktempDoes) {
    const TemporaryFolderSettings settings("", nullptr);
    EXPECT_EQ(systemTemporaryFolder().native(), "/tmp");
}

TEST(SystemTemporaryFolder, AnEmptySettingGivesWayToTheNextVariable) {
    const test::TempDir dir;
    const TemporaryFolderSettings settings("", dir.path().c_str());
    EXPECT_EQ(systemTemporaryFolder().native(), dir.path());
}

TEST(SystemTemporaryFolder, NamesAFolderThatIsMissingOrAFile) {
    const test::TempDir dir;
    std::FILE* file = std::fopen(dir.file("file").c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    const std::pair<std::string, std::string> cases[] = {
        {dir.file("missing"), "temporary folder does not exist: "},
        {dir.file("file"), "temporary folder is not a folder: "}};
    for (const auto& [setting, message] : cases) {
        // Built anew for each case, so the environment is restored between the two.
        const TemporaryFolderSettings settings(setting.c_str(), nullptr);
        try {
            systemTemporaryFolder();
            ADD_FAILURE() << setting;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), message + setting);
        }
    }
}

#endif

}  // namespace
}  // namespace orvane
