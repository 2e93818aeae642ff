/*
 * Checks the reader exchanges (whole queries, downloads, uploads, commands and file uploads)
 * against a fake driver that records each call. Each case sets a reply or injected failure on the
 * fake, runs one exchange and then inspects the recorded control calls, the output room each call
 * offered, the local files and the fake's allocation count. A reset is detected by the state's
 * free_memory dropping to 0 after it was set non-zero. Progress reports are collected by Record,
 * which can also answer with a cancel at a chosen report.
 */
#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "state/reader_state.h"
#include "devlink/device.h"
#include "devlink/exchange.h"
#include "testing/fake_driver.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

// The percentages reported so far, in order; the tests compare it whole against the expected list.
std::vector<std::int32_t> g_progress;
// The report at which the host cancels; 0 never.
std::size_t g_cancel_at = 0;
// Answers 1 from the g_cancel_at-th report on, so with g_cancel_at 3 the first two reports answer
// 0 and the third cancels.
int Record(std::int32_t percent) {
  g_progress.push_back(percent);
  return g_cancel_at != 0 && g_progress.size() >= g_cancel_at ? 1 : 0;
}

class ExchangeTest : public ::testing::Test {
 protected:
  // The two globals outlive each test, so they are cleared here before every one.
  void SetUp() override {
    g_progress.clear();
    g_cancel_at = 0;
  }
  // A reset zeroes free_memory, so a non-zero value left in place shows that no reset happened.
  void Dirty() { state->free_memory = 99; }
  bool WasReset() const { return state->free_memory == 0; }
  // The output room, in bytes, that each recorded call with this control code offered the driver.
  std::vector<std::uint32_t> Rooms(std::uint32_t code) const {
    std::vector<std::uint32_t> out;
    for (const FakeCall& c : fake.ControlCalls(code)) out.push_back(c.output_room);
    return out;
  }
  FakeDriver fake;
  StatePtr state = MakeState();
  TempDir dir;
};

// The text is whole lines of the form T=title="N" built to just over 17 MiB, so every case can
// take a prefix of it, and the last case can go past kMaxWholeReply.
TEST_F(ExchangeTest, WholeRepliesGrowInWholeBlocks) {
  const std::string lines = [] {
    std::string text;
    for (int i = 0; text.size() < (17u << 20); ++i) text += "T=title=\"" + std::to_string(i) + "\"\n";
    return text;
  }();
  // Block counts with 4096-byte blocks: 10000 bytes arrive as 4096, 4096 and 1808, so two
  // continuations; 65535 needs 15 full blocks and a short one; 65536 ends only with an empty 17th
  // block, so 16 continuations. Past the bound, 4096 full blocks fill 16 MiB and no further block
  // is asked for, and the kept length ends at the last newline inside it.
  struct Case {
    const char* label;
    std::size_t reply;
    std::size_t length;  // what the reply holds
    std::size_t nexts;   // continuation calls
    bool cut;
  } cases[] = {
      // Replies below the old limit take the calls they always took.
      {"short first block", 10, 10, 0, false},
      {"three blocks", 10000, 10000, 2, false},
      {"multiple of the block ends with an empty one", 8192, 8192, 2, false},
      {"just below the old limit", 65535, 65535, 15, false},
      // A full last block asks once more to see the end.
      {"exactly the old limit", 65536, 65536, 16, false},
      {"past the old limit", 200000, 200000, 48, false},
      {"past the bound: cut at the last whole line", lines.size(),
       lines.rfind('\n', (16u << 20) - 1) + 1, (16u << 20) / 4096 - 1, true},
  };
  // Each case starts from a cleared call log, so its counts cover this query alone.
  for (const Case& c : cases) {
    fake.ClearCalls();
    fake.SetReply("__TITLES", lines.substr(0, c.reply));
    Reply reply;
    ASSERT_EQ(DevQueryWhole(*state, "__TITLES", &reply), 0) << c.label;
    ASSERT_EQ(static_cast<std::size_t>(reply.length()), c.length) << c.label;
    // The text must equal the prefix byte for byte and carry a NUL right after its length.
    EXPECT_TRUE(std::memcmp(reply.text(), lines.data(), c.length) == 0) << c.label;
    EXPECT_EQ(reply.text()[c.length], '\0') << c.label;
    EXPECT_EQ(reply.cut(), c.cut) << c.label;
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_QUERY_NEXT).size(), c.nexts) << c.label;
    for (std::uint32_t room : Rooms(IOCTL_DEV_QUERY_NEXT)) EXPECT_EQ(room, 4096u) << c.label;
    auto starts = fake.ControlCalls(IOCTL_DEV_QUERY_START);
    ASSERT_EQ(starts.size(), 1u) << c.label;
    EXPECT_EQ(starts[0].input, std::string("__TITLES", 9)) << "the name and its NUL";
    EXPECT_EQ(starts[0].output_room, 4096u) << c.label;
    for (const FakeCall& next : fake.ControlCalls(IOCTL_DEV_QUERY_NEXT)) {
      EXPECT_EQ(next.input, "") << c.label;
    }
    // Each query opens the link with exactly one probe before its start call.
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_PROBE).size(), 1u) << c.label << ": one probe";
  }
  // Each Reply is destroyed at the end of its loop pass, so any block it owned must be given back
  // by now.
  EXPECT_EQ(fake.live_allocations(), 0u) << "every larger buffer given back";
  // Without memory to grow into, the query fails and holds nothing.
  fake.SetReply("__TITLES", lines.substr(0, 100000));
  // The next allocation the fake counts fails, and the 100000-byte reply needs one, so the query
  // must fail with nothing held.
  fake.FailAllocation(fake.allocations() + 1);
  Reply reply;
  EXPECT_EQ(DevQueryWhole(*state, "__TITLES", &reply), -1);
  EXPECT_EQ(Os().get_last_error(), kErrorNotEnoughMemory);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

// An empty first block is an ordinary failure, so no reset and the device handle stays, unlike a
// failed control call.
TEST_F(ExchangeTest, QueryFailuresAndUntrustedCounts) {
  // An empty first block: -1, no reset, the link stays open.
  fake.SetReply("__TITLES", "");
  Dirty();
  Reply reply;
  EXPECT_EQ(DevQueryWhole(*state, "__TITLES", &reply), -1);
  EXPECT_FALSE(WasReset());
  EXPECT_EQ(state->device, FakeDeviceHandle());

  // A driver that claims more than the room it was given: the count is cut
  // to the room, so each block is whole and the next one is asked for.
  fake.SetBlocks("__DIR", {std::string(5000, 'a'), std::string(9000, 'b'), "c"});
  ASSERT_EQ(DevQueryWhole(*state, "__DIR", &reply), 0);
  ASSERT_EQ(reply.length(), 4096 + 4096 + 1);
  EXPECT_EQ(reply.text()[4095], 'a');
  EXPECT_EQ(reply.text()[4096], 'b');
  EXPECT_EQ(reply.text()[8192], 'c');
  EXPECT_EQ(reply.text()[8193], '\0');

  // For each of the two query codes, a fresh fake and state check that a failed call resets the
  // state, closes the device and keeps the driver's own error code.
  for (std::uint32_t code : {IOCTL_DEV_QUERY_START, IOCTL_DEV_QUERY_NEXT}) {
    FakeDriver local;
    StatePtr s = MakeState();
    s->free_memory = 99;
    local.SetReply("__DIR", Pattern(9000));
    local.FailWhen([code](const FakeCall& c) { return c.control_code == code; }, 1167);
    Reply failed;
    EXPECT_EQ(DevQueryWhole(*s, "__DIR", &failed), -1) << code;
    EXPECT_EQ(s->free_memory, 0) << code << ": reset";
    EXPECT_EQ(s->device, InvalidOsHandle()) << code;
    EXPECT_EQ(Os().get_last_error(), 1167u) << code;
  }
}

TEST_F(ExchangeTest, DownloadWritesTheReplyAndReportsPercentages) {
  // The longest name a POSIX folder takes; Windows' is as long.
  const std::string longest_name = std::string(250, 'n') + ".rb.x";
  // Percentages are bytes received times 100 over expected, one per block: 10000 gives 40, 81 and
  // 100, and 8192 reports 100 twice because the empty last block is reported too. An expected size
  // of 0 reports 0, and an expected size of 1 gives 409600 after the first 4096 bytes.
  struct Case {
    const char* label;
    std::size_t size;
    std::int32_t expected;
    std::vector<std::int32_t> progress;
    std::string target = "book.rb";
    std::vector<std::string> beside = {};  // the user's files next to the target
  } cases[] = {
      {"three blocks", 10000, 10000, {40, 81, 100}},
      {"empty last block", 8192, 8192, {50, 100, 100}},
      {"no expected size", 5000, 0, {0, 0}},
      {"longer than expected", 8000, 4000, {102, 200}},
      {"expected size of one", 5000, 1, {409600, 500000}},
      {"target name at the folder's limit", 10, 10, {100}, longest_name},
      {"files named like temporaries beside the target", 10, 10, {100}, "book.rb",
       {"book.rb.pagora-part", "~pgr0000.tmp", "~pgr00000000.tmp", "~pgr00000001.tmp"}},
  };
  for (const Case& c : cases) {
    g_progress.clear();
    TempDir folder;
    // These files stand beside the target and include names shaped like the temporary file's; none
    // may be touched or replaced.
    for (const std::string& name : c.beside) WriteFile(folder.File(name), "the user's " + name);
    const std::string local = folder.File(c.target);
    fake.SetReply("\\book\\x.rb", Pattern(c.size));
    ASSERT_EQ(DevDownload(*state, "\\book\\x.rb", local.c_str(), c.expected, Record, false), 0) << c.label;
    EXPECT_EQ(ReadFile(local), Pattern(c.size)) << c.label;
    EXPECT_EQ(g_progress, c.progress) << c.label;
    std::vector<std::string> names = c.beside;
    names.push_back(c.target);
    std::sort(names.begin(), names.end());
    // Sorted names must equal the user's files plus the target, so no temporary file is left
    // behind.
    EXPECT_EQ(folder.Names(), names) << c.label << ": no temporary left";
    for (const std::string& name : c.beside) {
      EXPECT_EQ(ReadFile(folder.File(name)), "the user's " + name) << c.label;
    }
  }
  // The temporary file is made exclusively, never over an existing file.
  for (const FakeCall& call : fake.calls()) {
    if (call.op == "create_file" && call.input != fake.device_path) {
      EXPECT_EQ(call.disposition, kCreateNew) << call.input;
    }
  }
  EXPECT_EQ(fake.live_allocations(), 0u);
}

// Each case fails one step of a download over an existing target and checks the target text, the
// folder, whether a reset happened, whether the start call was made, the error and its side.
TEST_F(ExchangeTest, FailedDownloadLeavesTheLocalFileAsItWas) {
  struct Case {
    const char* label;
    std::function<bool(const FakeCall&)> fail;
    std::string reply;
    bool reset;
    bool reader_touched;
    std::size_t cancel_at = 0;  // the report the host answers with a cancel
    bool replace = true;
    std::uint32_t error = 5;    // with a reply: the failure's error
    TransferSide side = TransferSide::kReader;  // whose the error is
  } cases[] = {
      {"open fails", [](const FakeCall& c) { return c.control_code == IOCTL_DEV_PROBE; }, "x", true, false},
      {"file cannot be made", [](const FakeCall& c) { return c.op == "create_file" && c.disposition == kCreateNew; },
       "x", false, false, 0, true, 5, TransferSide::kLocal},
      {"start call fails", [](const FakeCall& c) { return c.control_code == IOCTL_DEV_QUERY_START; },
       Pattern(9000), true, true},
      {"first block empty", [](const FakeCall&) { return false; }, "", false, true},
      {"write fails", [](const FakeCall& c) { return c.op == "write_file"; }, Pattern(9000), false,
       true, 0, true, 5, TransferSide::kLocal},
      {"continuation fails", [](const FakeCall& c) { return c.control_code == IOCTL_DEV_QUERY_NEXT; },
       Pattern(9000), true, true},
      {"replace fails", [](const FakeCall& c) { return c.op == "move_file"; }, Pattern(100),
       false, true, 0, true, 5, TransferSide::kLocal},
      {"the last look at the target fails", [](const FakeCall& c) { return c.op == "get_file_type"; },
       Pattern(100), false, true, 0, true, 5, TransferSide::kLocal},
      {"disk full", nullptr, Pattern(9000), false, true, 0, true, kErrorDiskFull, TransferSide::kLocal},
      {"a file stands at the target, no replace", [](const FakeCall&) { return false; },
       Pattern(100), false, true, 0, false, kErrorAlreadyExists, TransferSide::kLocal},
      {"cancelled at the first block", [](const FakeCall&) { return false; }, Pattern(9000), true,
       true, 1, true, kErrorCancelled, TransferSide::kCancel},
      {"cancelled at the last block", [](const FakeCall&) { return false; }, Pattern(9000), true,
       true, 3, true, kErrorCancelled, TransferSide::kCancel},
  };
  // The link is opened here before the failure is injected, so the "open fails" case hits the
  // download's own probe rather than this one.
  for (const Case& c : cases) {
    FakeDriver local;
    StatePtr s = MakeState();
    ASSERT_EQ(DevOpen(*s), 0);
    s->free_memory = 99;
    local.SetReply("\\book\\x.rb", c.reply);
    // A case without a predicate is the disk-full one: short writes stand in for a full disk and
    // must surface as kErrorDiskFull.
    if (c.fail) {
      local.FailWhen(c.fail, 5);
    } else {
      local.short_writes = true;
    }
    g_progress.clear();
    g_cancel_at = c.cancel_at;
    const std::string target = dir.File("kept.rb");
    WriteFile(target, "the user's own file");
    TransferSide side = TransferSide::kReader;
    EXPECT_EQ(DevDownload(*s, "\\book\\x.rb", target.c_str(), 100, Record, c.replace, &side), -1)
        << c.label;
    const std::uint32_t error = Os().get_last_error();  // before the checks' own file calls
    EXPECT_EQ(side, c.side) << c.label;
    EXPECT_EQ(ReadFile(target), "the user's own file") << c.label;
    EXPECT_EQ(dir.Names(), std::vector<std::string>{"kept.rb"}) << c.label;
    EXPECT_EQ(s->free_memory == 0, c.reset) << c.label;
    EXPECT_EQ(local.ControlCalls(IOCTL_DEV_QUERY_START).size(), c.reader_touched ? 1u : 0u)
        << c.label;
    // With an empty reply no error code is checked, only the other effects.
    if (c.reply != "") {
      EXPECT_EQ(error, c.error) << c.label << ": the failure's error";
    }
    // 9000 bytes arrive as 4096, 4096 and 808; a cancel at report n leaves n-1 continuations, so
    // even a cancel at the last block fails the download.
    if (c.cancel_at != 0) {
      EXPECT_EQ(local.ControlCalls(IOCTL_DEV_QUERY_NEXT).size(), c.cancel_at - 1)
          << c.label << ": no block asked for after the cancel";
      EXPECT_FALSE(s->device_path_known) << c.label << ": the next exchange discovers";
    }
    EXPECT_EQ(local.live_allocations(), 0u) << c.label;
    // Resets the state so the link opened at the start of this case is closed before the next
    // case.
    Reset(*s);
  }
}

#if !defined(_WIN32)
// A replacing download never takes the place of anything but a plain file,
// even one that appeared after the plugin last looked: the final move
// looks again.
TEST_F(ExchangeTest, ReplaceTakesOnlyAPlainFilesPlace) {
  namespace fs = std::filesystem;
  struct Case {
    const char* label;
    std::function<void(const std::string&)> make;
    fs::file_type type;
  } cases[] = {
      {"a folder", [](const std::string& p) { fs::create_directory(p); }, fs::file_type::directory},
      {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0666); }, fs::file_type::fifo},
      {"a device", [](const std::string& p) { mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 7)); },
       fs::file_type::character},
      {"a socket", [](const std::string& p) { mknod(p.c_str(), S_IFSOCK | 0666, 0); },
       fs::file_type::socket},
  };
  // Each case puts a non-plain node at the target and requires the replacing download to leave it
  // as it was, with no progress callback given.
  for (const Case& c : cases) {
    TempDir folder;
    const std::string target = folder.File("book.rb");
    c.make(target);
    ASSERT_EQ(fs::symlink_status(target).type(), c.type) << c.label;
    fake.SetReply("\\book\\x.rb", Pattern(5000));
    TransferSide side = TransferSide::kReader;
    EXPECT_EQ(DevDownload(*state, "\\book\\x.rb", target.c_str(), 0, nullptr, true, &side), -1)
        << c.label;
    EXPECT_EQ(Os().get_last_error(), kErrorAccessDenied) << c.label;
    EXPECT_EQ(side, TransferSide::kLocal) << c.label;
    EXPECT_EQ(fs::symlink_status(target).type(), c.type) << c.label << ": left as it was";
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"book.rb"}) << c.label << ": no temporary left";
  }
}
#endif

// The temporary file's name: `~pgr`, eight hex digits and `.tmp`.
bool IsTemporaryName(const std::string& path) {
  // The name is the part after the last '/', or the whole path when there is none.
  const std::size_t slash = path.find_last_of('/');
  const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
  // 16 characters: "~pgr", eight digits, ".tmp"; so "~pgr0a1b2c3d.tmp" passes.
  if (name.size() != 16 || name.compare(0, 4, "~pgr") != 0 || name.compare(12, 4, ".tmp") != 0) {
    return false;
  }
  // Only lower-case hex digits pass, so "~pgr0A1B2C3D.tmp" fails.
  return std::all_of(name.begin() + 4, name.begin() + 12,
                     [](char ch) { return std::isxdigit(ch) != 0 && std::isupper(ch) == 0; });
}

// The fake's process id and tick count seed the temporary names. The test expects an unchanged
// seed to continue one stream across downloads, and a change of either value to start another.
TEST_F(ExchangeTest, TemporaryNamesComeFromAPerProcessSeed) {
  fake.files_in_memory = true;
  fake.SetReply("\\book\\x.rb", "book");
  // The name of the first temporary file a download makes.
  const auto first_name = [&](std::uint32_t process, std::uint32_t tick) {
    fake.process_id = process;
    fake.tick_count = tick;
    fake.ClearCalls();
    EXPECT_EQ(DevDownload(*state, "\\book\\x.rb", "/mem/book.rb", 0, nullptr, true), 0);
    for (const FakeCall& call : fake.calls()) {
      if (call.op == "create_file" && call.disposition == kCreateNew) return call.input;
    }
    return std::string();
  };
  const std::string a = first_name(4242, 1000);
  EXPECT_TRUE(IsTemporaryName(a)) << a;
  EXPECT_NE(first_name(4243, 1000), a) << "another process, the same moment";
  EXPECT_EQ(first_name(4242, 1000), a) << "the same seed draws the same stream";
  EXPECT_NE(first_name(4243, 1001), a);
  EXPECT_NE(first_name(4242, 1001), a) << "the same process, another moment";
  // A target without a folder part: the temporary file is a bare name too.
  fake.memory_files.clear();
  fake.ClearCalls();
  // A bare target name must give a bare temporary name, with no folder part added.
  ASSERT_EQ(DevDownload(*state, "\\book\\x.rb", "book.rb", 0, nullptr, true), 0);
  EXPECT_EQ(fake.memory_files["book.rb"], "book");
  EXPECT_EQ(fake.memory_files.size(), 1u) << "no temporary left";
  for (const FakeCall& call : fake.calls()) {
    if (call.op == "create_file" && call.disposition == kCreateNew) {
      EXPECT_TRUE(IsTemporaryName(call.input) && call.input.find('/') == std::string::npos)
          << call.input;
    }
  }
  fake.memory_files.clear();
  // The seed is unchanged since the download above, so these two downloads draw consecutive names
  // from one stream and must differ.
  const std::string b = first_name(4242, 1001);
  EXPECT_NE(first_name(4242, 1001), b) << "successive downloads draw successive names";

  // A neighbour's planted names do not stop a download; when every name
  // tried is taken, the download gives up after a bounded number of tries,
  // each name another, as a local failure.
  for (std::uint32_t n = 0; n < 4096; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "/mem/~pgr%08x.tmp", n);
    fake.memory_files[name] = "planted";
  }
  fake.ClearCalls();
  ASSERT_EQ(DevDownload(*state, "\\book\\x.rb", "/mem/book.rb", 0, nullptr, true), 0);
  EXPECT_EQ(fake.memory_files["/mem/book.rb"], "book");
  // 4096 planted files plus the new target; none of the planted files was overwritten or removed.
  EXPECT_EQ(fake.memory_files.size(), 4097u) << "every planted name left alone";
  // From here every exclusive create reports the name as taken, so the download must stop after a
  // fixed number of distinct names.
  fake.FailWhen([](const FakeCall& c) { return c.op == "create_file" && c.disposition == kCreateNew; },
                kErrorFileExists);
  fake.ClearCalls();
  TransferSide side = TransferSide::kReader;
  EXPECT_EQ(DevDownload(*state, "\\book\\x.rb", "/mem/book.rb", 0, nullptr, true, &side), -1);
  EXPECT_EQ(side, TransferSide::kLocal);
  std::set<std::string> tried;
  for (const FakeCall& call : fake.calls()) {
    if (call.op != "create_file" || call.disposition != kCreateNew) continue;
    EXPECT_TRUE(IsTemporaryName(call.input)) << call.input;
    tried.insert(call.input);
  }
  EXPECT_EQ(tried.size(), 64u) << "64 names, each another";
  EXPECT_EQ(fake.CountOf("create_file"), 64u) << "the link was open: the names alone";
  fake.process_id = 0;
  fake.tick_count = 0;
}

TEST_F(ExchangeTest, UploadSendsTheDataThenRepeatsItFromTheSecondBlock) {
  // A 20-byte header (19 name bytes and a NUL) ahead of 10000 data bytes.
  std::string buffer = std::string(19, 'n') + '\0' + Pattern(10000);
  ASSERT_EQ(DevUpload(*state, buffer.data(), 10000, 20, Record), 0);
  auto start = fake.ControlCalls(IOCTL_DEV_UPLOAD_START);
  ASSERT_EQ(start.size(), 1u);
  // The start call carries the whole buffer and offers no output room; the continuations then
  // resend data from offset 4096, as if the start call had taken only the first block.
  EXPECT_EQ(start[0].input, buffer) << "10,020 bytes";
  EXPECT_EQ(start[0].output_room, 0u);
  auto next = fake.ControlCalls(IOCTL_DEV_UPLOAD_NEXT);
  ASSERT_EQ(next.size(), 2u);
  EXPECT_EQ(next[0].input, Pattern(10000).substr(4096, 4096));
  EXPECT_EQ(next[1].input, Pattern(10000).substr(8192));
  // Header bytes count on both sides: (4096+20)*100/10020 gives 41 and (8192+20)*100/10020 gives
  // 81.
  EXPECT_EQ(g_progress, (std::vector<std::int32_t>{41, 81, 100}));

  g_progress.clear();
  fake.ClearCalls();
  // No data, only a 3-byte header: one start call, no continuations, and one report of 100.
  ASSERT_EQ(DevUpload(*state, "ab", 0, 3, Record), 0);
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START)[0].input, std::string("ab", 3));
  EXPECT_TRUE(fake.ControlCalls(IOCTL_DEV_UPLOAD_NEXT).empty());
  EXPECT_EQ(g_progress, std::vector<std::int32_t>{100});

  for (std::uint32_t code : {IOCTL_DEV_UPLOAD_START, IOCTL_DEV_UPLOAD_NEXT}) {
    FakeDriver local;
    StatePtr s = MakeState();
    s->free_memory = 1;
    local.FailWhen([code](const FakeCall& c) { return c.control_code == code; }, 31);
    EXPECT_EQ(DevUpload(*s, buffer.data(), 10000, 20, nullptr), -1);
    EXPECT_EQ(s->free_memory, 0) << "reset";
  }
}

// Checks that huge values neither overflow nor wrap, including INT32_MAX*100, which does not fit
// in 32 bits.
TEST_F(ExchangeTest, PercentagesNeverOverflow) {
  EXPECT_EQ(Percent(4096, 10000), 40);
  EXPECT_EQ(Percent(21474836, 21474836), 100);
  EXPECT_EQ(Percent(INT32_MAX, INT32_MAX), 100);
  EXPECT_EQ(Percent(std::int64_t{INT32_MAX} - 4096, INT32_MAX), 99);
  // 2^40 * 100 does not fit in 32 bits, so the result saturates to INT32_MAX.
  EXPECT_EQ(Percent(std::int64_t{1} << 40, 1), INT32_MAX);
  // A negative count is scaled like any other and not clamped: -5000*100/100 gives -5000.
  EXPECT_EQ(Percent(-5000, 100), -5000);
}

TEST_F(ExchangeTest, CommandGoesInOneStartCall) {
  const std::string text(40, 'c');
  ASSERT_EQ(DevSendCommand(*state, "__WHATYOUWANT", text.data(), 40), 0);
  auto start = fake.ControlCalls(IOCTL_DEV_UPLOAD_START);
  ASSERT_EQ(start.size(), 1u);
  // A 13-character name, its NUL and 40 text bytes make 54 bytes in a single start call.
  EXPECT_EQ(start[0].input.size(), 54u);
  EXPECT_EQ(start[0].input, std::string("__WHATYOUWANT", 14) + text);
  EXPECT_TRUE(fake.ControlCalls(IOCTL_DEV_UPLOAD_NEXT).empty());

  fake.ClearCalls();
  // The buffer is allocated before the link is opened, so a failed allocation leaves no call at
  // all, not even a probe.
  fake.FailAllocation(fake.allocations() + 1);
  EXPECT_EQ(DevSendCommand(*state, "__WHATYOUWANT", text.data(), 40), -1);
  EXPECT_TRUE(fake.calls().empty()) << "no memory: the reader is not touched";
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST_F(ExchangeTest, UploadFileReadsTheBookWholeBehindItsTarget) {
  const std::string book = dir.File("b.rb");
  WriteFile(book, Pattern(5000));
  ASSERT_EQ(DevUploadFile(*state, "\\book\\b.rb", book.c_str(), Record), 0);
  auto start = fake.ControlCalls(IOCTL_DEV_UPLOAD_START);
  ASSERT_EQ(start.size(), 1u);
  // The start call is the target, its NUL and the whole file; the continuation repeats the file
  // from byte 4096.
  EXPECT_EQ(start[0].input, std::string("\\book\\b.rb", 11) + Pattern(5000));
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_NEXT)[0].input, Pattern(5000).substr(4096));
  EXPECT_EQ(g_progress, (std::vector<std::int32_t>{81, 100}));
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST_F(ExchangeTest, UploadFileRefusesBeforeTouchingTheReader) {
  const std::string empty = dir.File("empty.rb");
  WriteFile(empty, "");
  // The huge file is written empty and grown sparsely by the cases that set resize.
  const std::string huge = dir.File("huge.rb");
  WriteFile(huge, "");
  const std::string book = dir.File("book.rb");
  WriteFile(book, Pattern(100));
#if !defined(_WIN32)
  const std::string pipe = dir.File("pipe.rb");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
#endif
  // With an 11-byte header, INT32_MAX-10 data bytes come to INT32_MAX+1 and so cannot be sent.
  // 2^32+5 has 5 as its low 32 bits, and 0xFFFFFFFF reads as -1 when taken as signed 32 bits; all
  // three must still be refused.
  struct Case {
    const char* label;
    std::string path;
    std::uintmax_t resize;  // 0: as written
    std::function<bool(const FakeCall&)> fail;
    std::uint32_t error;    // 0: not checked
  } cases[] = {
      {"missing", dir.File("missing.rb"), 0, nullptr, 2},
      {"empty", empty, 0, nullptr, 0},
      {"2 GiB with the header", huge, std::uintmax_t{INT32_MAX} - 10, nullptr, 223},
      {"past 4 GiB", huge, (std::uintmax_t{1} << 32) + 5, nullptr, 223},
      {"4 GiB less one: a low half of all ones", huge, 0xFFFFFFFFu, nullptr, 223},
      {"read fails", book, 0, [](const FakeCall& c) { return c.op == "read_file"; }, 5},
      {"no memory", book, 0, nullptr, 8},
      {"a folder", dir.File(""), 0, nullptr, kErrorAccessDenied},
#if !defined(_WIN32)
      {"a pipe, refused without waiting for a writer", pipe, 0, nullptr, kErrorAccessDenied},
      {"a device", "/dev/zero", 0, nullptr, kErrorAccessDenied},
#endif
  };
  for (const Case& c : cases) {
    FakeDriver local;
    StatePtr s = MakeState();
    // Cases share the huge file, so each resizing case sets its own size.
    if (c.resize != 0) std::filesystem::resize_file(c.path, c.resize);
    if (c.fail) local.FailWhen(c.fail, 5);
    // The first allocation fails, so reading the file has nowhere to go.
    if (std::string(c.label) == "no memory") local.FailAllocation(1);
    TransferSide side = TransferSide::kReader;
    EXPECT_EQ(DevUploadFile(*s, "\\book\\x.rb", c.path.c_str(), Record, &side), -1) << c.label;
    // No control call may be made, whatever the reason for the refusal.
    EXPECT_TRUE(local.ControlCalls().empty()) << c.label;
    // Only the no-memory refusal keeps the default reader side; every other refusal comes from the
    // local file.
    EXPECT_EQ(side, c.error == kErrorNotEnoughMemory ? TransferSide::kReader : TransferSide::kLocal)
        << c.label << ": the source's side";
    if (c.error != 0) {
      EXPECT_EQ(Os().get_last_error(), c.error) << c.label;
    }
    EXPECT_EQ(local.live_allocations(), 0u) << c.label;
  }
}

}  // namespace
}  // namespace pagora
