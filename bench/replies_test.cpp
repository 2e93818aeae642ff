/*
 * Checks that the reply builders give what the benchmarks rely on: SpreadPadding's split, full
 * replies of exactly kFullReply bytes ending in a whole line with distinct names of at most 127
 * characters, tiny replies in which every line becomes a record, and a full reader that parses
 * into one "book" directory with every title linked and the expected status figures.
 */
#include "bench/replies.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "testing/fake_driver.h"
#include "bench/full_reader.h"
#include "bench/shelf.h"
#include "catalog/links.h"
#include "state/reader_state.h"
#include "catalog/status.h"
#include "catalog/storage_tree.h"
#include "catalog/titles.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

int Count(const EntryList& list) {
  int n = 0;
  for (EntryNode* node = list.head; node != nullptr; node = node->next) ++n;
  return n;
}

TEST(Replies, PaddingIsSpreadToTheExactSize) {
  const struct {
    const char* label;
    std::size_t base, bytes;
    int count;
    std::vector<std::size_t> pads;
  } cases[] = {
      {"remainder on the first lines", 10, 17, 3, {3, 2, 2}},
      {"nothing to add", 10, 10, 2, {0, 0}},
      {"already too long", 11, 10, 2, {}},
      {"no lines", 0, 10, 0, {}},
  };
  // Each case passes its label to the failure message, so a mismatch names the split it broke.
  for (const auto& c : cases) {
    EXPECT_EQ(SpreadPadding(c.base, c.bytes, c.count), c.pads) << c.label;
  }
}

TEST(Replies, FullRepliesAreExactlyTheLimit) {
  const std::vector<std::string> names = BookNames(kFullFiles);
  const struct {
    const char* label;
    std::string reply;
  } cases[] = {
      {"dir", BookDirReply(names)},
      {"titles", TitlesReply(names, kFullTitles)},
      {"status", StatusReply(kFullStatusLines)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.reply.size(), kFullReply) << c.label;
    EXPECT_EQ(c.reply.back(), '\n') << c.label << ": the last line is whole";
  }
  // A set drops duplicates, so equal sizes mean no two names repeat.
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size())
      << "file names are distinct";
  // ASSERT stops at the first overlong name and prints it.
  for (const std::string& name : names) ASSERT_LE(name.size(), 127u) << name;
}

// Each line of a hostile reply makes one record, so the reply is as costly
// as its bytes allow; the limits are what bound it.
TEST(Replies, EveryLineOfATinyReplyMakesARecord) {
  FakeDriver driver;
  StatePtr state = MakeState();
  constexpr std::size_t kBytes = 4096;
  const std::string titles = TinyTitlesReply(kBytes);
  const std::string dirs = TinyDirectoriesReply(kBytes);
  const std::string books = TinyBooksReply(kBytes);
  const std::string status = TinyStatusReply(kBytes);
  for (const std::string* reply : {&titles, &dirs, &books, &status}) {
    EXPECT_LE(reply->size(), kBytes);
    // The longest tiny line, the book line, is 18 bytes, so a reply of whole lines falls short of
    // 4096 by less than the 20 allowed.
    EXPECT_GT(reply->size(), kBytes - 20);
    EXPECT_EQ(reply->back(), '\n');
  }
  const auto lines = [](const std::string& reply) {
    return static_cast<int>(std::count(reply.begin(), reply.end(), '\n'));
  };
  driver.SetReply("__TITLES", titles);
  ASSERT_EQ(RefreshTitles(*state), 0);
  EXPECT_EQ(Count(state->title_list), lines(titles));

  driver.SetReply("__DIR", dirs);
  ASSERT_EQ(RefreshStorageTree(*state, kStorageInternal), 0);
  EXPECT_EQ(Count(state->roots[kStorageInternal].children), lines(dirs) - 2) << "two head lines";

  driver.SetReply("__SMDIR", books);
  ASSERT_EQ(RefreshStorageTree(*state, kStorageCard), 0);
  ASSERT_EQ(Count(state->roots[kStorageCard].children), 1);
  const auto* dir = static_cast<const DirectoryEntry*>(state->roots[kStorageCard].children.head->item);
  // Leaving out the two head lines and the directory line, every remaining line must be a book in
  // that directory.
  EXPECT_EQ(Count(dir->children), lines(books) - 3);
  for (EntryNode* n = dir->children.head; n != nullptr; n = n->next) {
    ASSERT_EQ(static_cast<const StorageEntry*>(n->item)->type_code, kTypeBook);
  }

  driver.SetReply("__STATUS", status);
  ASSERT_EQ(RefreshStatus(*state), 0);
  // The tiny status reply carries no reader keys, so each "a=" line is one record.
  EXPECT_EQ(Count(state->status_list), lines(status));
}

// The replies must mean to the plugin what the benchmarks count on.
TEST(Replies, ThePluginReadsTheFullReaderWhole) {
  FakeDriver driver;
  ServeFullReader(driver);
  StatePtr state = MakeState();
  ASSERT_EQ(RefreshStorageTree(*state, kStorageInternal), 0);
  ASSERT_EQ(RefreshStorageTree(*state, kStorageCard), 0);
  ASSERT_EQ(RefreshTitles(*state), 0);
  ASSERT_EQ(Count(state->roots[kStorageInternal].children), 1);
  const auto* book =
      static_cast<const DirectoryEntry*>(state->roots[kStorageInternal].children.head->item);
  EXPECT_STREQ(book->long_name, "book");
  EXPECT_EQ(Count(book->children), kFullFiles);
  for (EntryNode* n = book->children.head; n != nullptr; n = n->next) {
    ASSERT_EQ(static_cast<const StorageEntry*>(n->item)->type_code, kTypeBook);
  }
  EXPECT_EQ(Count(state->title_list), kFullTitles);
  EXPECT_EQ(state->title_count, kFullTitles);
  // Because the titles name the same files the listing holds, every title must be linked after
  // LinkTitles on the internal storage.
  LinkTitles(*state, kStorageInternal);
  EXPECT_EQ(CountLinked(*state), kFullTitles);

  ASSERT_EQ(RefreshStatus(*state), 0);
  EXPECT_EQ(Count(state->status_list), kFullStatusLines + kReaderStatusKeys);
  // 2818048 is the FLASHFREE figure among the reader keys, and SM_PRESENT "Yes" sets card_present.
  EXPECT_EQ(state->free_memory, 2818048);
  EXPECT_TRUE(state->card_present);
  // The head record must hold two values with "second" as the second, which fits a padded
  // StatusLine and not the reader's own two-value keys.
  const auto* last = static_cast<const StatusRecord*>(state->status_list.head->item);
  EXPECT_EQ(last->value_count, 2);
  EXPECT_STREQ(last->values[1], "second");
}

}  // namespace
}  // namespace pagora
