// A folder's path that a call found free of other users' links is not walked
// again in that call while it leads to the same folder, and is walked again
// when another user's link has taken an element's place since. Needs root
// (the link must be another user's); skipped otherwise.
#include <gtest/gtest.h>

#ifndef _WIN32

#    include <sys/stat.h>
#    include <unistd.h>

#    include <filesystem>
#    include <memory>
#    include <string>
#    include <thread>

#    include "TempDir.h"
#    include "platform/CheckedFolders.h"
#    include "platform/SharedFolder.h"

namespace orvane {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;  // nobody

// Where the path's element `shared/out` leads once another user's link
// stands in its place.
enum class LinkLeads { ToAnotherFolder, ToTheSameFolder };

struct Case {
    const char* name;
    bool inScope;         // the walk and the check inside one call's scope
    bool scopeEndsFirst;  // the scope ends between the walk and the check
    bool otherThread;     // the check runs on a thread other than the scope's
    LinkLeads leads;
    bool linkFound;  // the check finds the other user's link
};

const Case kCases[] = {
    {"ACallsWalkThatLeadsElsewhereNowIsWalkedAgain", true, false, false, LinkLeads::ToAnotherFolder,
     true},
    {"OutsideACallNothingIsRemembered", false, false, false, LinkLeads::ToTheSameFolder, true},
    {"NothingIsRememberedAfterTheCall", true, true, false, LinkLeads::ToTheSameFolder, true},
    {"AnotherThreadUsesNothingOfTheCall", true, false, true, LinkLeads::ToTheSameFolder, true},
};

class CheckedFolders : public ::testing::TestWithParam<Case> {};

TEST_P(CheckedFolders, AFolderIsWalkedAgainUnlessTheCallFoundItCleanAndItStaysTheSame) {
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to make another user's link";
    }
    const Case& c = GetParam();
    test::TempDir dir;
    chmod(dir.path().c_str(), 0755);
    const std::string shared = dir.file("shared");
    fs::create_directory(shared);
    chmod(shared.c_str(), 01777);
    const std::string out = shared + "/out";
    fs::create_directory(out);
    fs::create_directory(dir.file("elsewhere"));

    auto scope = c.inScope ? std::make_unique<CheckedFoldersOfCall>() : nullptr;
    const FolderWalk walk = walkToFolder(out);
    ASSERT_TRUE(walk.reached);
    ASSERT_EQ(walk.foreignLink, "");
    if (c.scopeEndsFirst) {
        scope.reset();
    }
    const std::string kept = shared + "/kept";
    fs::rename(out, kept);
    fs::create_symlink(c.leads == LinkLeads::ToTheSameFolder ? kept : dir.file("elsewhere"), out);
    ASSERT_EQ(lchown(out.c_str(), kOtherUser, kOtherUser), 0);

    std::string found;
    if (c.otherThread) {
        std::thread([&] { found = foreignLinkAlong(out); }).join();
    } else {
        found = foreignLinkAlong(out);
    }
    EXPECT_EQ(found, c.linkFound ? out : "");
}

INSTANTIATE_TEST_SUITE_P(Walks, CheckedFolders, ::testing::ValuesIn(kCases),
                         [](const auto& walk) { return std::string(walk.param.name); });

}  // namespace
}  // namespace orvane

#endif
