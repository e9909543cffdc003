/*
 * Pins the exact text that buildResultText makes from versions, device name and id, and how
 * copyResultText puts such a text into a caller's char array. Arrays prefilled with '#' show which
 * bytes the copy left alone.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "driver/LibraryVersion.h"
#include "driver/ResultText.h"

namespace orvane {
namespace {

// The one place that holds the library's version text, which every call logs
// and the tool prints; the other tests take it from there.
TEST(LibraryVersion, IsTheReleasedVersionText) { EXPECT_STREQ(kLibraryVersionText, "v1.0.13"); }

TEST(ResultText, NamesTheNewVersionAfterAConversion) {
    EXPECT_EQ(buildResultText("2.15", "TANK-01", "7", true, "2.17"),
              "Found version: 2.15\nDevice name: TANK-01\nDevice id: 7\n\n"
              "Succesfully converted to v2.17");
}

TEST(ResultText, SaysWhenNothingWasConverted) {
    EXPECT_EQ(buildResultText("1.77.02", "", "", false, "1.77.02"),
              "Found version: 1.77.02\nDevice name: \nDevice id: \n\n"
              "The set file was not converted. Maybe this is already for the last version...");
}

TEST(ResultText, LongestTextHas163CharactersAndFitsTheBuffer) {
    const std::string text =
        buildResultText("1.77.02", std::string(24, 'N'), std::string(12, 'I'), false, "");
    // The fixed words and line breaks take 120 characters, and the version 7, the name 24 and the
    // id 12 bring it to 163.
    EXPECT_EQ(text.size(), 163u);

    char buffer[kResultTextBufferSize + 1];
    std::memset(buffer, '#', sizeof buffer);
    copyResultText(text, buffer);
    EXPECT_EQ(std::string(buffer), text);
    // The text fills 0 to 162 and its terminator 163, so 164 must be untouched.
    EXPECT_EQ(buffer[164], '#');
}

TEST(ResultText, CopyNeverWritesMoreThan255Bytes) {
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    copyResultText(std::string(400, 'x'), buffer);
    // 254 characters plus the terminator make 255 bytes.
    EXPECT_EQ(std::strlen(buffer), 254u);
    EXPECT_EQ(buffer[255], '#');
}

}  // namespace
}  // namespace orvane
