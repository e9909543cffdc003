/*
 * Applies the three kinds of conversion rule to small byte vectors and compares the bytes they
 * leave, the errors they raise and the log lines they write. Every test holds a LogCapture while
 * it builds and applies rules; a rule logs one line when built and at least one when applied, so
 * the record at index 1 is the first rule's Apply line. Copy and set rules that run past the end
 * throw after writing what fits, so those tests look at the data after the exception as well. A
 * resize rule with a bad offset logs an error instead and leaves the data alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "LogCapture.h"
#include "conversion/ConvertRuleCopy.h"
#include "conversion/ConvertRuleResize.h"
#include "conversion/ConvertRuleSetDefaultValue.h"

namespace orvane {
namespace {

using test::error;
using test::info;
using test::LogRecord;
using Records = std::vector<LogRecord>;

// Runs `apply` and returns the message of the std::out_of_range it throws,
// or "<none>".
std::string outOfRange(const std::function<void()>& apply) {
    // An exception of another type is not caught here and fails the calling test.
    try {
        apply();
    } catch (const std::out_of_range& e) {
        return e.what();
    }
    // Differs from the message the tests expect, so a call that throws nothing fails their
    // comparison.
    return "<none>";
}

// Holds a function that makes the rule, not the rule itself: the constructor logs, and the case
// table is built before the test's LogCapture exists.
struct ConstructorCase {
    const char* name;
    std::function<std::unique_ptr<ConvertRule>()> make;
    const char* logLine;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in place of the
// struct's raw bytes.
void PrintTo(const ConstructorCase& c, std::ostream* out) { *out << c.name; }

class ConvertRuleConstructors : public ::testing::TestWithParam<ConstructorCase> {};

TEST_P(ConvertRuleConstructors, LogTheirArgumentsOnce) {
    test::LogCapture log;
    // The rule is destroyed at the end of this statement, so the single expected record also shows
    // that destroying a rule logs nothing.
    GetParam().make();
    EXPECT_EQ(log.records(), (Records{info(GetParam().logLine)}));
}

// Starts with a zero and has other values behind it: a rule that treated it as a C string would
// store nothing.
const char kTenBytes[10] = {0x00, 0x20, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
const char kText[4] = {'A', 'B', 0x00, 'C'};

INSTANTIATE_TEST_SUITE_P(
    AllKinds, ConvertRuleConstructors,
    ::testing::Values(
        ConstructorCase{"Copy", [] { return std::make_unique<ConvertRuleCopy>(369, 2637, 10); },
                        "ConvertRuleMove offsetSrc 369, offsetDst 2637, size 10"},
        ConstructorCase{"Resize", [] { return std::make_unique<ConvertRuleResize>(2616, 30); },
                        "ConvertRuleResize offset 2616, size 30, defaultValue 0"},
        ConstructorCase{
            "Uint32",
            [] { return std::make_unique<ConvertRuleSetDefaultValue>(2655, std::uint32_t{20000}); },
            "ConvertRuleSetDefaultValue offset 2655, uint32_t 20000 "},
        ConstructorCase{
            "Uint16",
            [] { return std::make_unique<ConvertRuleSetDefaultValue>(2508, std::uint16_t{65535}); },
            "ConvertRuleSetDefaultValue offset 2508, uint16_t 65535 "},
        // A uint8_t is a number in the line, not a character.
        ConstructorCase{
            "Uint8Zero",
            [] { return std::make_unique<ConvertRuleSetDefaultValue>(2711, std::uint8_t{0}); },
            "ConvertRuleSetDefaultValue offset 2711, uint8_t 0 "},
        ConstructorCase{
            "Uint8Letter",
            [] { return std::make_unique<ConvertRuleSetDefaultValue>(1, std::uint8_t{65}); },
            "ConvertRuleSetDefaultValue offset 1, uint8_t 65 "},
        ConstructorCase{"Float",
                        [] { return std::make_unique<ConvertRuleSetDefaultValue>(454, -3.3f); },
                        "ConvertRuleSetDefaultValue offset 454, float -3.3 "},
        // The line shows the bytes up to the first zero: here nothing.
        ConstructorCase{
            "BytesStartingWithZero",
            [] { return std::make_unique<ConvertRuleSetDefaultValue>(393, kTenBytes, 10); },
            "ConvertRuleSetDefaultValue offset 393, char* , size 10 "},
        ConstructorCase{"BytesWithText",
                        [] { return std::make_unique<ConvertRuleSetDefaultValue>(7, kText, 4); },
                        "ConvertRuleSetDefaultValue offset 7, char* AB, size 4 "}),
    [](const auto& param) { return std::string(param.param.name); });

// The type of the argument chooses the constructor and with it the width: 4, 2 or 1 bytes, and 4
// for a float. The value 258 is 0x0102, so it is stored as 02 01 00 00.
TEST(ConvertRuleSetDefaultValue, StoresValuesLeastSignificantByteFirst) {
    test::LogCapture log;
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, std::uint32_t{258}).defaultValue(),
              (ByteVector{0x02, 0x01, 0x00, 0x00}));
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, std::uint32_t{0x12345678}).defaultValue(),
              (ByteVector{0x78, 0x56, 0x34, 0x12}));
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, std::uint16_t{0xABCD}).defaultValue(),
              (ByteVector{0xCD, 0xAB}));
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, std::uint8_t{0x7F}).defaultValue(), (ByteVector{0x7F}));
    // 10.0 is 1.25 * 2^3, as an IEEE float 0x41200000, stored from its last byte to its first: 00
    // 00 20 41.
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, 10.0f).defaultValue(),
              (ByteVector{0x00, 0x00, 0x20, 0x41}));
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, 20.0f).defaultValue(),
              (ByteVector{0x00, 0x00, 0xA0, 0x41}));
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, 5.0f).defaultValue(),
              (ByteVector{0x00, 0x00, 0xA0, 0x40}));
    // -3.3 has no exact float; the nearest one is 0xC0533333, whose sign bit makes the last stored
    // byte C0 instead of 40.
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, -3.3f).defaultValue(),
              (ByteVector{0x33, 0x33, 0x53, 0xC0}));
    // All ten bytes, the zeros after the first one included.
    EXPECT_EQ(ConvertRuleSetDefaultValue(0, kTenBytes, 10).defaultValue(),
              (ByteVector{0x00, 0x20, 0x00, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}));
}

TEST(ConvertRuleSetDefaultValue, OverwritesOnlyItsBytesAndLogsAHexDump) {
    test::LogCapture log;
    const ConvertRuleSetDefaultValue rule(2, std::uint32_t{0x0A0B0C1E});
    ByteVector data{1, 2, 3, 4, 5, 6, 7};
    rule.Apply(data);
    // Offset 2 and four bytes cover the indexes 2 to 5; the 7 at index 6 must survive.
    EXPECT_EQ(data, (ByteVector{1, 2, 0x1E, 0x0C, 0x0B, 0x0A, 7}));
    const Records records = log.records();
    ASSERT_EQ(records.size(), 2u);
    // The dump shows the bytes in stored order, two digits each, with a space after the last one
    // too.
    EXPECT_EQ(records[1], info("ConvertRuleSetDefaultValue Apply rule at 2 offset: 1E 0C 0B 0A "));
}

// A byte string longer than what the rule keeps in itself (the tables'
// strings are shorter) is written whole as well, also by a copy of the rule.
TEST(ConvertRuleSetDefaultValue, WritesLongByteStringsWhole) {
    test::LogCapture log;
    // The zero at index 18 has a 'J' behind it, so the string must be written by its length and
    // not up to its first zero.
    const char kLong[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8',  '9',
                            'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 0x00, 'J'};
    const ConvertRuleSetDefaultValue rule(1, kLong, 20);
    const ConvertRuleSetDefaultValue copy = rule;
    // Twenty bytes written from offset 1 leave indexes 0 and 21 at 0xEE, which shows a write that
    // is too early or too long.
    ByteVector data(22, 0xEE);
    copy.Apply(data);
    ByteVector expected(22, 0xEE);
    std::copy(kLong, kLong + 20, expected.begin() + 1);
    EXPECT_EQ(data, expected);
    EXPECT_EQ(copy.defaultValue(), ByteVector(kLong, kLong + 20));
}

TEST(ConvertRuleSetDefaultValue, WritesUpToTheEndThenThrows) {
    test::LogCapture log;
    // The bytes 11 and 22 fit at indexes 3 and 4; the third would go to index 5, one past the end,
    // and throws.
    const ConvertRuleSetDefaultValue rule(3, std::uint32_t{0x44332211});
    ByteVector data{9, 9, 9, 9, 9};
    EXPECT_EQ(outOfRange([&] { rule.Apply(data); }), "invalid vector<T> subscript");
    EXPECT_EQ(data, (ByteVector{9, 9, 9, 0x11, 0x22}));
}

struct CopyCase {
    const char* name;
    std::uint32_t offsetSrc;
    std::uint32_t offsetDst;
    std::uint32_t size;
    ByteVector before;
    ByteVector after;
};

void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.name; }

class ConvertRuleCopyApply : public ::testing::TestWithParam<CopyCase> {};

TEST_P(ConvertRuleCopyApply, CopiesByteByByteInAscendingOrder) {
    const CopyCase& c = GetParam();
    test::LogCapture log;
    const ConvertRuleCopy rule(c.offsetSrc, c.offsetDst, c.size);
    // Apply changes its argument in place, so it gets a copy and the case table stays as it is.
    ByteVector data = c.before;
    rule.Apply(data);
    EXPECT_EQ(data, c.after);
    const Records records = log.records();
    ASSERT_EQ(records.size(), 2u);
    // Apply's line begins with ConvertRuleCopy, the constructor's with ConvertRuleMove; both texts
    // are compared as they stand.
    EXPECT_EQ(records[1], info("ConvertRuleCopy Apply rule at offsetSrc " +
                               std::to_string(c.offsetSrc) + ", offsetDst " +
                               std::to_string(c.offsetDst) + ", size " + std::to_string(c.size)));
}

// OverlapForward reads bytes the rule has just written: the 1 goes to index 1, from there to 2 and
// then to 3. A copy that kept the source intact, as memmove does, would give 1, 1, 2, 3. In
// SizeZero both offsets lie past the three bytes, which is no error because no byte is touched.
INSTANTIATE_TEST_SUITE_P(Cases, ConvertRuleCopyApply,
                         ::testing::Values(
                             // The first offsetDst - offsetSrc bytes repeat across the destination.
                             CopyCase{"OverlapForward", 0, 1, 3, {1, 2, 3, 4}, {1, 1, 1, 1}},
                             CopyCase{"OverlapBackward", 1, 0, 3, {1, 2, 3, 4}, {2, 3, 4, 4}},
                             CopyCase{"Disjoint", 0, 4, 2, {1, 2, 3, 4, 5, 6}, {1, 2, 3, 4, 1, 2}},
                             CopyCase{"SizeZero", 5, 9, 0, {1, 2, 3}, {1, 2, 3}}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ConvertRuleCopy, LeavesTheSourceBytesAsTheyWere) {
    test::LogCapture log;
    ByteVector data(2659);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The pattern repeats after 256 bytes. Source and destination are 2268 apart, which is no
        // multiple of 256, so they differ before the copy and a byte left uncopied is noticed.
        data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    }
    const ByteVector before = data;
    ConvertRuleCopy(369, 2637, 10).Apply(data);
    for (std::size_t i = 0; i < 10; ++i) {
        EXPECT_EQ(data[369 + i], before[369 + i]);
        EXPECT_EQ(data[2637 + i], before[369 + i]);
    }
    EXPECT_EQ(data.size(), before.size());
}

TEST(ConvertRuleCopy, ThrowsAtTheFirstIndexPastTheEndAfterWritingTheBytesBefore) {
    test::LogCapture log;
    ByteVector data{1, 2, 3, 4, 5, 6};
    // Destination 4..6: bytes 4 and 5 are written, 6 is past the end.
    EXPECT_EQ(outOfRange([&] { ConvertRuleCopy(0, 4, 3).Apply(data); }),
              "invalid vector<T> subscript");
    EXPECT_EQ(data, (ByteVector{1, 2, 3, 4, 1, 2}));

    // A source past the end throws before the destination byte is written.
    ByteVector other{1, 2, 3, 4};
    EXPECT_EQ(outOfRange([&] { ConvertRuleCopy(2, 0, 3).Apply(other); }),
              "invalid vector<T> subscript");
    // Source bytes 2 and 3 reached indexes 0 and 1; the read at index 4 throws, so index 2 keeps
    // its 3.
    EXPECT_EQ(other, (ByteVector{3, 4, 3, 4}));
}

TEST(ConvertRuleResize, InsertsZeroBytesInFrontOfTheOffset) {
    test::LogCapture log;
    const ConvertRuleResize rule(0, 3);
    ByteVector data{1, 2, 3, 4, 5};
    rule.Apply(data);
    EXPECT_EQ(data, (ByteVector{0, 0, 0, 1, 2, 3, 4, 5}));

    ByteVector middle{1, 2, 3, 4, 5};
    // Offset 4 is the last one allowed in five bytes; the zeros go in front of the final byte.
    ConvertRuleResize(4, 2).Apply(middle);
    EXPECT_EQ(middle, (ByteVector{1, 2, 3, 4, 0, 0, 5}));

    const Records records = log.records();
    // Two rules log two lines each, so the Apply lines stand at 1 and 3.
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[1], info("ConvertRuleResize Apply rule at 0, size 3, value 0 "));
    EXPECT_EQ(records[3], info("ConvertRuleResize Apply rule at 4, size 2, value 0 "));
}

TEST(ConvertRuleResize, OffsetNotInsideTheDataLogsAnErrorAndChangesNothing) {
    // Offset 5 equals the size and is refused too: a resize rule can't append at the end of the
    // data.
    for (const std::uint32_t offset : {5u, 6u, 1000u}) {
        // A new capture for each offset, since the records are compared as a whole.
        test::LogCapture log;
        const ConvertRuleResize rule(offset, 3);
        ByteVector data{1, 2, 3, 4, 5};
        EXPECT_NO_THROW(rule.Apply(data));
        EXPECT_EQ(data, (ByteVector{1, 2, 3, 4, 5}));
        const std::string at = std::to_string(offset);
        EXPECT_EQ(
            log.records(),
            (Records{info("ConvertRuleResize offset " + at + ", size 3, defaultValue 0"),
                     info("ConvertRuleResize Apply rule at " + at + ", size 3, value 0 "),
                     error("ConvertRuleResize Apply data has only 5 but the offset is: " + at)}));
    }
}

TEST(ConvertRuleResize, SizeZeroInsertsNothingButStillLogs) {
    test::LogCapture log;
    ByteVector data{1, 2};
    ConvertRuleResize(1, 0).Apply(data);
    EXPECT_EQ(data, (ByteVector{1, 2}));
    EXPECT_EQ(log.records().size(), 2u);
}

}  // namespace
}  // namespace orvane
