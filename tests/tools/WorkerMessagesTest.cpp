#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "WorkerMessages.h"

namespace orvane::setconvert {
namespace {

// A source that hands out `bytes` a few at a time, as a pipe may.
MessageReader::Source sourceOf(const std::string& bytes, std::size_t piece = 3) {
    auto at = std::make_shared<std::size_t>(0);
    return [bytes, at, piece](char* buffer, std::size_t size) {
        const std::size_t n = std::min({size, piece, bytes.size() - *at});
        std::memcpy(buffer, bytes.data() + *at, n);
        *at += n;
        return n;
    };
}

// What became of a file crosses to the batch unchanged, whatever bytes its
// texts hold (line ends, NULs, the bytes of a header in Windows-1252, digits
// that look like a length).
TEST(WorkerMessages, AFilesOutcomeArrivesAsItWasWritten) {
    BatchEntry entry;
    entry.input = std::string("field/a\n12\nb.set", 16);
    entry.output = "out/a.set";
    entry.outcome = Outcome::Failed;
    entry.foundVersion = "2.08";
    entry.deviceName = std::string(
        "Gr\xFC\xDF"
        "e\0x",
        7);
    entry.reason = "disk full";
    entry.resultText = "Found version: 2.08\nDevice name: X\n";
    entry.diskFull = true;
    entry.failedFile = "out/a.set";
    entry.logErrors = {"one", "", "three"};
    const std::string bytes = doneMessage(entry) + doneMessage(entry);
    MessageReader reader(sourceOf(bytes));
    for (int copy = 0; copy < 2; ++copy) {
        std::optional<Fields> fields = reader.next();
        ASSERT_TRUE(fields.has_value()) << copy;
        EXPECT_EQ(typeOf(*fields), MessageType::Done);
        const std::optional<BatchEntry> back = entryFrom(std::move(*fields));
        ASSERT_TRUE(back.has_value()) << copy;
        EXPECT_EQ(back->input, entry.input);
        EXPECT_EQ(back->outcome, Outcome::Failed);
        EXPECT_EQ(back->deviceName, entry.deviceName);
        EXPECT_EQ(back->resultText, entry.resultText);
        EXPECT_TRUE(back->diskFull);
        EXPECT_FALSE(back->outputExisted);
        EXPECT_EQ(back->failedFile, entry.failedFile);
        EXPECT_EQ(back->logErrors, entry.logErrors);
    }
    EXPECT_FALSE(reader.next().has_value());  // the end
}

// Bytes that are no message (a worker that died mid-write, or anything else
// on its output) end the reading instead of being taken for an outcome.
TEST(WorkerMessages, BytesThatAreNoMessageAreRefused) {
    const std::string whole = messageOf({"a", "b"});
    for (const std::string& bytes :
         {whole.substr(0, whole.size() - 1), std::string("x\n2\n1\na1\nb"), std::string("1\nx1\na"),
          std::string("99999999999999999999999\n"), std::string("")}) {
        MessageReader reader(sourceOf(bytes));
        EXPECT_FALSE(reader.next().has_value()) << bytes;
    }
    MessageReader settings(sourceOf(messageOf({"1", "0"})));
    EXPECT_FALSE(settingsFrom(*settings.next()).has_value());
    EXPECT_FALSE(entryFrom({"too", "few"}).has_value());
    EXPECT_FALSE(fileFrom({"a.set", "a.set", ""}).has_value());
    const Input input{"field/a.set", "a.set", ""};
    MessageReader files(sourceOf(fileMessage(input, "out/a.set")));
    const std::optional<FileToConvert> file = fileFrom(*files.next());
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->input.path, "field/a.set");
    EXPECT_EQ(file->output, "out/a.set");
}

// Each message is taken for its own type alone, and a field that holds no
// value of its kind refuses the message.
TEST(WorkerMessages, AMessageIsTakenOnlyForItsOwnType) {
    ConversionSettings settings;
    settings.inPlace = true;
    settings.logFolder = "logs";
    BatchEntry entry;
    entry.outcome = Outcome::NoStep;
    const std::string bytes = settingsMessage(settings) + readyMessage() +
                              fileMessage({"a.set", "a.set", ""}, "out/a.set") + doneMessage(entry);
    MessageReader reader(sourceOf(bytes));
    std::vector<Fields> messages;
    while (std::optional<Fields> next = reader.next()) messages.push_back(std::move(*next));
    ASSERT_EQ(messages.size(), 4u);
    const MessageType types[] = {MessageType::Settings, MessageType::Ready, MessageType::File,
                                 MessageType::Done};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        EXPECT_EQ(typeOf(messages[i]), types[i]) << i;
        EXPECT_EQ(settingsFrom(messages[i]).has_value(), i == 0) << i;
        EXPECT_EQ(fileFrom(messages[i]).has_value(), i == 2) << i;
        EXPECT_EQ(entryFrom(messages[i]).has_value(), i == 3) << i;
    }
    EXPECT_TRUE(settingsFrom(messages[0])->inPlace);
    EXPECT_EQ(settingsFrom(messages[0])->logFolder, "logs");
    EXPECT_EQ(entryFrom(messages[3])->outcome, Outcome::NoStep);
    Fields badOutcome = messages[3];
    badOutcome[3] = "maybe";
    EXPECT_FALSE(entryFrom(badOutcome).has_value());
    Fields badFlag = messages[3];
    badFlag[12] = "yes";
    EXPECT_FALSE(entryFrom(badFlag).has_value());
}

}  // namespace
}  // namespace orvane::setconvert
