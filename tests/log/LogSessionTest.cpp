// The log of a run without its window: a line sent while earlier replies still wait is kept after
// them, Clear Log or not; the store's failure is told once; a recording gets what is kept from
// its start on.
#include "log/LogSession.h"

#include "log/LogStore.h"
#include "transport/ReceivedMessage.h"

#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

class LogSessionTest : public ::testing::Test {
protected:
    void TearDown() override { session.Close(); }
    std::unique_ptr<ReceivedMessage> Message(const std::string& text, std::int64_t time) {
        auto message = std::make_unique<ReceivedMessage>(reinterpret_cast<const BYTE*>(text.data()),
                                                         static_cast<int>(text.size()));
        message->m_time = time;
        message->m_senderAddress = 0x7F000001;
        message->m_senderPort = 3860;
        message->m_localPort = 3863;
        return message;
    }
    static std::int64_t Now() {
        return std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    test::TempFolder temp{"pelko-session-test-"};
    const fs::path folder = temp.Path();
    CLogSession session;
};

} // namespace

TEST_F(LogSessionTest, ALineSentWhileRepliesWaitIsKeptAfterThem) {
    session.Open(pelko_log::StoreOptions{folder / "logs"});
    // Before the line went: a clock as coarse as Wine's can give both the same time.
    const auto early = Message("early", Now() - 1000);
    const BYTE line[] = {'A', 'T'};
    EXPECT_FALSE(session.Sent(0x7F000001, 3860, 7, 3863, line, 2, true)) << "it waits";
    EXPECT_EQ(session.Log().Records(), 0u);
    session.Received(*early);
    const auto late = Message("late", Now() + 1000);
    session.Received(*late);
    session.KeepSentUntil(INT64_MAX);
    std::vector<pelko_log::LogRecord> records;
    ASSERT_TRUE(session.Log().ReadRecords(0, 3, records));
    EXPECT_FALSE(records[0].outgoing);
    EXPECT_TRUE(records[1].outgoing);
    EXPECT_FALSE(records[2].outgoing);
    EXPECT_LE(records[0].timeMicros, records[1].timeMicros);
    EXPECT_LE(records[1].timeMicros, records[2].timeMicros);
    EXPECT_TRUE(session.Sent(0x7F000001, 3860, 7, 3863, line, 2, false)) << "nothing waits";
    EXPECT_EQ(session.Log().Records(), 4u);
}

TEST_F(LogSessionTest, TheStoresFailureIsToldOnceAndARecordingGetsWhatIsKept) {
    // A file where the folder would be: the store cannot be kept.
    std::ofstream(folder / "file") << "x";
    session.Open(pelko_log::StoreOptions{folder / "file" / "logs"});
    const fs::path recorded = folder / "recorded.pcap";
    EXPECT_EQ(session.StartRecording(recorded, RecordFormat::Capture), "");
    session.Received(*Message("one", Now()));
    const CLogSession::Flushed first = session.Flush();
    EXPECT_NE(first.storeFailure, "");
    EXPECT_EQ(first.recordingFailure, "");
    session.Received(*Message("two", Now()));
    EXPECT_EQ(session.Flush().storeFailure, "") << "told once";
    session.StopRecording();
    EXPECT_EQ(pelko_log::LogStore::ReadFile(recorded).size(), 2u);
    EXPECT_EQ(session.Log().Lines(), 2) << "shown from memory";
}

// Clear Log while a line sent waits behind replies not yet taken: the replies go into the new
// log and the recording, and the line with them, after them.
TEST_F(LogSessionTest, ALineWaitingBehindRepliesOutlivesClearLog) {
    session.Open(pelko_log::StoreOptions{folder / "logs"});
    const fs::path recorded = folder / "recorded.pcap";
    ASSERT_EQ(session.StartRecording(recorded, RecordFormat::Capture), "");
    const auto early = Message("early", Now() - 1000);
    const BYTE line[] = {'A', 'T'};
    EXPECT_FALSE(session.Sent(0x7F000001, 3860, 7, 3863, line, 2, true)) << "it waits";
    session.Open(pelko_log::StoreOptions{folder / "logs"});
    session.Received(*early);
    session.KeepSentUntil(INT64_MAX);
    std::vector<pelko_log::LogRecord> records;
    ASSERT_EQ(session.Log().Records(), 2u);
    ASSERT_TRUE(session.Log().ReadRecords(0, 2, records));
    EXPECT_FALSE(records[0].outgoing);
    EXPECT_TRUE(records[1].outgoing);
    session.StopRecording();
    const auto inRecording = pelko_log::LogStore::ReadFile(recorded);
    ASSERT_EQ(inRecording.size(), 2u);
    EXPECT_EQ(inRecording[0], records[0]);
    EXPECT_EQ(inRecording[1], records[1]);
}
