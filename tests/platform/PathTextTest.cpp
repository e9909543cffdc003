#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "platform/PathText.h"

#ifdef _WIN32
#    include <windows.h>
#endif

namespace orvane {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32

// Narrow texts in code page 1252 and the characters they stand for.
struct AnsiCase {
    const char* narrow;
    const wchar_t* wide;
};

void PrintTo(const AnsiCase& c, std::ostream* out) { *out << fs::path(c.wide).u8string(); }

class PathTextInCodePage1252 : public ::testing::TestWithParam<AnsiCase> {
  protected:
    void SetUp() override {
        if (GetACP() != 1252) {
            GTEST_SKIP() << "the process's ANSI code page is " << GetACP() << ", not 1252";
        }
    }
};

TEST_P(PathTextInCodePage1252, NamesTheCharactersOfTheCodePageBothWays) {
    const fs::path path = pathFromText(GetParam().narrow);
    EXPECT_EQ(path.native(), std::wstring(GetParam().wide));
    EXPECT_EQ(textOfPath(path), GetParam().narrow);
}

// 0x80 (the euro sign) is where code page 1252 and Latin-1 part: a conversion
// through the C locale would give U+0080.
INSTANTIATE_TEST_SUITE_P(Texts, PathTextInCodePage1252,
                         ::testing::Values(AnsiCase{"C:\\data\\M\xFC"
                                                    "ller\\tank.set",
                                                    L"C:\\data\\M\u00FCller\\tank.set"},
                                           AnsiCase{"\xD8\\\x80"
                                                    "uro.set",
                                                    L"\u00D8\\\u20ACuro.set"},
                                           AnsiCase{"plain/tank.set", L"plain/tank.set"},
                                           AnsiCase{"", L""}));

TEST_F(PathTextInCodePage1252, LastElementAndParentKeepTheirCharacters) {
    const fs::path path = pathFromText(
        "C:\\Ausgabe \xD8\\M\xFC"
        "ller \x80.set");
    EXPECT_EQ(textOfPath(path.filename()),
              "M\xFC"
              "ller \x80.set");
    EXPECT_EQ(textOfPath(path.parent_path()), "C:\\Ausgabe \xD8");
}

TEST_F(PathTextInCodePage1252, APathOutsideTheCodePageIsRefusedInsteadOfRenamed) {
    // A Cyrillic name would come back as "?????", the name of another file.
    try {
        textOfPath(fs::path(L"C:\\\u0416\u0443\u043A.set"));
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "path has characters outside the ANSI code page: C:\\\xD0\x96\xD1\x83\xD0\xBA.set");
    }
}

#else

TEST(PathText, PassesTheBytesThroughUnchanged) {
    // Bytes that are no valid UTF-8 included: the file system takes them as
    // they are.
    const std::string text = "/data/M\xFCller \xD8/\x80\xFF.set";
    const fs::path path = pathFromText(text);
    EXPECT_EQ(path.native(), text);
    EXPECT_EQ(textOfPath(path), text);
    EXPECT_EQ(textOfPath(path.filename()), "\x80\xFF.set");
    EXPECT_EQ(textOfPath(path.parent_path()), "/data/M\xFCller \xD8");
}

#endif

// The last separator of a path, as find_last_of(kPathSeparators) finds it.
TEST(PathText, FindsTheLastSeparatorOfEitherKind) {
    const char* const kPaths[] = {"",
                                  "tank.set",
                                  "/",
                                  "/data/out/tank.set",
                                  "out/",
                                  "C:\\out\\a.set",
                                  "C:\\",
                                  "mixed\\one/two\\three",
                                  "two//slashes",
                                  "\xFC\\\xFC/x"};
    for (const std::string path : kPaths) {
        EXPECT_EQ(lastPathSeparator(path), path.find_last_of(kPathSeparators)) << path;
    }
}

}  // namespace
}  // namespace orvane
