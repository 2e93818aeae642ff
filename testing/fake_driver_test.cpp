/*
 * Exercises a FakeDriver that, while it lives, stands in for the platform table that Os() returns.
 * It answers device queries, uploads and file calls on that table's behalf. Each test builds a
 * driver, scripts it with SetReply, SetGeneratedReply, FailBy, AnswerBy or in-memory files, and
 * then calls DevQueryWhole, DevUpload or Os() directly. It then compares what comes back with
 * expected bytes built here, independently of the driver. The driver has to exist before the calls
 * it should answer, and once it is destroyed Os() is NativePlatform again.
 */
#include "testing/fake_driver.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "state/reader_state.h"
#include "devlink/exchange.h"
#include "testing/reply_pattern.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

// Expected bytes of a generated reply from stream position `offset`, built one PatternByte at a
// time, so the result can be checked against FillPattern; for example, Generated(4000, 3) holds
// PatternByte(4000), PatternByte(4001) and PatternByte(4002).
std::string Generated(std::uint64_t offset, std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = PatternByte(offset + i);
  return s;
}

std::string Served(std::size_t n) {
  std::string s(n, '\0');
  // Adding the 4096-byte block number keeps blocks from repeating one another: byte 0 is 0, while
  // byte 4096 is (536576 + 1) & 0xFF = 1, because 4096 * 131 is a multiple of 256.
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 4096) & 0xFF);
  return s;
}

TEST(FakeDriver, QueriesGetTheServedBytes) {
  struct Case {
    const char* label;
    std::size_t size;
    bool generated;
  } cases[] = {
      {"short", 10000, false},
      {"whole blocks", 8192, false},
      {"past one 64 KiB buffer", 70000, false},
      {"generated", 10000, true},
      {"generated, ending inside a block", 20000, true},
  };
  for (const Case& c : cases) {
    FakeDriver driver;
    // The expected bytes are built outside the driver, so a driver that returned its own bytes
    // wrongly would still fail the comparison.
    const std::string bytes = c.generated ? Generated(0, c.size) : Served(c.size);
    if (c.generated) {
      driver.SetGeneratedReply("__X", c.size);
    } else {
      driver.SetReply("__X", bytes);
    }
    StatePtr state = MakeState();
    Reply reply;
    ASSERT_EQ(DevQueryWhole(*state, "__X", &reply), 0) << c.label;
    // The length must match exactly, so a reply that is cut short or padded at a block boundary
    // fails here.
    ASSERT_EQ(static_cast<std::size_t>(reply.length()), c.size) << c.label;
    EXPECT_TRUE(std::string(reply.text(), c.size) == bytes) << c.label;
  }
}

TEST(FakeDriver, UnknownNamesAndLaterServesAnswerAsExpected) {
  FakeDriver driver;
  StatePtr state = MakeState();
  Reply reply;
  // No reply was set for this name, so the driver's first block is empty and the query reports -1.
  EXPECT_EQ(DevQueryWhole(*state, "__NONE", &reply), -1) << "empty first block";
  driver.SetReply("__X", "first");
  driver.SetReply("__X", "second");  // replaces, does not add
  ASSERT_EQ(DevQueryWhole(*state, "__X", &reply), 0);
  EXPECT_EQ(std::string(reply.text(), static_cast<std::size_t>(reply.length())), "second");
}

TEST(FakeDriver, GeneratedBlocksDifferAndFillMatchesByteByByte) {
  const std::string first = Generated(0, 4096);
  // Pattern bytes must change from block to block, not only within one block, or a misplaced block
  // could still compare equal.
  EXPECT_NE(first, Generated(4096, 4096)) << "consecutive blocks";
  EXPECT_NE(first, Generated(4096 * 255, 4096)) << "distant blocks";
  const struct {
    const char* label;
    std::uint64_t offset;
    std::size_t n;
  } cases[] = {{"one block", 0, 4096}, {"across blocks", 4000, 9000}, {"far", 1ull << 32, 5000}};
  for (const auto& c : cases) {
    std::string filled(c.n, '\0');
    // The "far" case starts at 1 << 32, which checks that offsets wider than 32 bits still produce
    // the same bytes as PatternByte.
    FillPattern(&filled[0], c.offset, c.n);
    EXPECT_EQ(filled, Generated(c.offset, c.n)) << c.label;
  }
}

TEST(FakeDriver, UploadsAreCountedAndTheNativeTableComesBack) {
  {
    FakeDriver driver;
    StatePtr state = MakeState();
    std::string buffer(20 + 10000, 'u');
    ASSERT_EQ(DevUpload(*state, buffer.data(), 10000, 20, nullptr), 0);
    // The driver counts three calls, whose sizes add up to 10020 + 4096 + 1808 = 15924 bytes.
    EXPECT_EQ(driver.upload_bytes(), 10020u + 4096u + 1808u);
    EXPECT_EQ(driver.upload_calls(), 3u);
    driver.ClearUploads();
    EXPECT_EQ(driver.upload_bytes(), 0u);
    // While the driver lives, Os() is its table; the check after the closing brace shows
    // destruction restores NativePlatform.
    EXPECT_NE(&Os(), &NativePlatform());
  }
  EXPECT_EQ(&Os(), &NativePlatform());
}

TEST(FakeDriver, FilesInMemoryFollowTheDispositionsAndNeverReachTheDisk) {
  FakeDriver driver;
  // With files_in_memory set, file calls work on the memory_files map, so "old" already exists
  // holding "abc".
  driver.files_in_memory = true;
  driver.memory_files["old"] = "abc";
  const Platform& os = Os();
  struct Case {
    const char* label;
    const char* path;
    std::uint32_t disposition;
    std::uint32_t error;  // 0: the file opens
  } cases[] = {
      {"new name, create new", "part", kCreateNew, 0},
      {"existing name, create new", "old", kCreateNew, kErrorFileExists},
      {"missing name, open existing", "none", kOpenExisting, kErrorFileNotFound},
  };
  for (const Case& c : cases) {
    OsHandle file = os.create_file(c.path, kGenericWrite, 0, c.disposition, 0);
    // A failed create returns InvalidOsHandle and leaves the reason in get_last_error.
    EXPECT_EQ(file == InvalidOsHandle(), c.error != 0) << c.label;
    if (c.error != 0) {
      EXPECT_EQ(os.get_last_error(), c.error) << c.label;
    } else {
      EXPECT_EQ(os.close_handle(file), 1) << c.label;
    }
  }
  OsHandle file = os.create_file("part", kGenericWrite, 0, kCreateAlways, 0);
  std::uint32_t n = 0;
  ASSERT_EQ(os.write_file(file, "hello", 5, &n), 1);
  os.close_handle(file);
  // With the replace flag, "part" overwrites "old", whose "abc" becomes "hello".
  ASSERT_EQ(os.move_file("part", "old", kMoveFileReplaceExisting), 1);
  file = os.create_file("part", kGenericWrite, 0, kCreateAlways, 0);
  os.close_handle(file);
  // Without the flag the move fails, so "part" is still there for the attribute check and the
  // delete that follow.
  EXPECT_EQ(os.move_file("part", "old", 0), 0) << "no replace without the flag";
  EXPECT_EQ(os.get_last_error(), kErrorAlreadyExists);
  EXPECT_EQ(os.get_file_attributes("part"), kFileAttributeNormal);
  EXPECT_EQ(os.delete_file("part"), 1);
  EXPECT_EQ(os.get_file_attributes("part"), kInvalidFileAttributes);
  EXPECT_EQ(driver.memory_files, (std::map<std::string, std::string>{{"old", "hello"}}));
  file = os.create_file("old", kGenericRead, 0, kOpenExisting, 0);
  // `high` starts at 7 so the test can see get_file_size set it to 0 for a 5-byte file.
  std::uint32_t high = 7;
  EXPECT_EQ(os.get_file_size(file, &high), 5u);
  EXPECT_EQ(high, 0u);
  char buffer[8] = {};
  ASSERT_EQ(os.read_file(file, buffer, sizeof buffer, &n), 1);
  EXPECT_EQ(std::string(buffer, n), "hello");
  os.close_handle(file);
  EXPECT_EQ(os.delete_file("old"), 1);
  EXPECT_EQ(os.delete_file("old"), 0) << "deleted once";
  EXPECT_TRUE(driver.memory_files.empty());
  EXPECT_FALSE(std::filesystem::exists("old")) << "nothing on the disk";
}

TEST(FakeDriver, ScriptedFatesAndAnswersReplaceTheRepliesAndNothingIsKeptWhenQuiet) {
  FakeDriver driver;
  // With record_calls off, calls() stays empty even though FailBy still sees every call.
  driver.record_calls = false;
  driver.SetReply("__X", "from the reply");
  std::vector<std::string_view> seen;
  // Returning 0 lets each call go ahead; the hook only records which operations happened.
  driver.FailBy([&](const FakeCall& call) {
    seen.push_back(call.op);
    return 0u;
  });
  // Fills the room and claims one byte more; the reply's second block is
  // empty, which ends it.
  int blocks = 0;
  driver.AnswerBy([&blocks](char* out, std::uint32_t room) {
    // The first 4096-byte request is filled, and the next one gets 0 bytes, which ends the reply;
    // the extra byte claimed never reaches the reply, as the 4096-byte expectation shows.
    if (room == 4096 && blocks++ > 0) return 0u;
    std::memset(out, 's', room);
    return room + 1;
  });
  StatePtr state = MakeState();
  Reply reply;
  ASSERT_EQ(DevQueryWhole(*state, "__X", &reply), 0);
  EXPECT_EQ(std::string(reply.text(), static_cast<std::size_t>(reply.length())),
            std::string(4096, 's'));
  EXPECT_EQ(seen.back(), "device_io_control");
  EXPECT_TRUE(driver.calls().empty()) << "quiet";

  // Clears the recording hook so that only the failing hook below applies.
  driver.ClearFailures();
  driver.FailBy([](const FakeCall& call) {
    return call.op == "device_io_control" ? kErrorGenFailure : 0u;
  });
  // A failing device_io_control makes the whole query return -1, with the hook's error left as the
  // last error.
  EXPECT_EQ(DevQueryWhole(*state, "__X", &reply), -1);
  EXPECT_EQ(Os().get_last_error(), kErrorGenFailure);
}

}  // namespace
}  // namespace pagora
