/*
 * Tests for linking titles to book files, for reader paths, for case-blind path lookup and for the
 * erase script. A FakeDriver serves canned replies by query name, so each test builds the storage
 * trees and the title list through the real refresh functions before it checks what LinkTitles
 * left on both ends. Title lists and child lists read newest first, and the tie-break cases depend
 * on that.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/links.h"
#include "state/reader_state.h"
#include "catalog/storage_tree.h"
#include "catalog/titles.h"
#include "testing/fake_driver.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

class LinksTest : public ::testing::Test {
 protected:
  // Builds both trees and the title list from replies, then links.
  void Load(const std::string& dir, const std::string& smdir, const std::string& titles) {
    fake.SetReply("__DIR", kDirHeader + dir);
    fake.SetReply("__SMDIR", kDirHeader + smdir);
    fake.SetReply("__TITLES", titles);
    // Storage 1 is internal memory and 2 is the card, the one ReaderPath prefixes with "SM\". Both
    // trees and the titles are read before linking, because LinkTitles returns at once on an empty
    // title list.
    RefreshStorageTree(*state, 1);
    RefreshStorageTree(*state, 2);
    RefreshTitles(*state);
    LinkTitles(*state, 1);
    LinkTitles(*state, 2);
  }
  // Walks from the head, so index 0 is the title that came last in the reply.
  TitleRecord* Title(int index) {
    EntryNode* n = state->title_list.head;
    for (int i = 0; i < index; ++i) n = n->next;
    return static_cast<TitleRecord*>(n->item);
  }
  FakeDriver fake;
  StatePtr state = MakeState();
};

// On internal memory its one book file's reader path is "book\The Sea Road.rb"; on the card it is
// "SM\book\The Sea Road.rb".
const std::string kSeaRoad = DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                             DirLine(true, "SEAROA~1", "RB", "-----", "412345", "The Sea Road.rb") +
                             "\n";

// LinkTitles compares with strcmp after LinkName strips one leading backslash. So two backslashes
// leave one in front and fail, and a change of letter case fails too, unlike in HoldsReaderPath.
TEST_F(LinksTest, FilenamesMatchReaderPathsExactly) {
  struct Case {
    const char* label;
    const char* filename;
    int storage;  // where the match is expected; 0 for none
  } cases[] = {
      {"leading backslash", "\\book\\The Sea Road.rb", 1},
      {"no backslash", "book\\The Sea Road.rb", 1},
      {"two backslashes", "\\\\book\\The Sea Road.rb", 0},
      {"case differs", "\\BOOK\\The Sea Road.rb", 0},
      {"card", "\\SM\\book\\The Sea Road.rb", 2},
  };
  // Each Load reads both trees and the titles afresh, so every case starts unlinked, with its one
  // title at Title(0).
  for (const Case& c : cases) {
    Load(kSeaRoad, kSeaRoad,
         std::string("T1=title=\"S\" filename=\"") + c.filename + "\" size=\"1\"");
    TitleRecord* t = Title(0);
    if (c.storage == 0) {
      EXPECT_EQ(t->link, nullptr) << c.label;
      continue;
    }
    ASSERT_NE(t->link, nullptr) << c.label;
    EXPECT_EQ(t->link->parent->storage_index, c.storage) << c.label;
    EXPECT_EQ(t->link->title, t) << c.label << ": both ends are set";
  }
}

// An upload's path is another file's when the two differ in letter case
// only, for every Windows-1252 letter the reader's file system folds.
TEST_F(LinksTest, AnUploadPathIsHeldWhateverItsLetterCase) {
  // The first name mixes ASCII letters with bytes that each rule of Upper folds. The second name's
  // byte is in the capital range, which Upper returns as it is.
  const std::string kFolded = DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                              DirLine(true, "X", "RB", "-----", "1", "\xE9\x9A\x9C\x9E\xFF az.rb") +
                              "\n" + DirLine(true, "Y", "RB", "-----", "1", "\xD7.rb") + "\n";
  // There is no card listing and there are no titles; only storage 1's tree is searched.
  Load(kFolded, "", "");
  struct Case {
    const char* label;
    const char* path;
    bool held;
  } cases[] = {
      {"as listed", "book\\\xE9\x9A\x9C\x9E\xFF az.rb", true},
      {"every letter in upper case", "BOOK\\\xC9\x8A\x8C\x8E\x9F AZ.RB", true},
      {"a letter that differs", "book\\\xE8\x9A\x9C\x9E\xFF az.rb", false},
      {"the division sign is no small multiplication sign", "book\\\xF7.rb", false},
      {"the multiplication sign as listed", "BOOK\\\xD7.RB", true},
      {"a longer path", "book\\\xE9\x9A\x9C\x9E\xFF az.rbx", false},
      {"a shorter path", "book\\\xE9\x9A\x9C\x9E\xFF az.r", false},
  };
  // SamePath needs both strings to end at the same step, so a path one byte longer or shorter
  // fails. Byte 0xF7 is left out of Upper's minus-0x20 range, so it never meets 0xD7.
  for (const Case& c : cases) {
    EXPECT_EQ(HoldsReaderPath(*state, 1, c.path), c.held) << c.label;
  }
}

// After LinkName, T1's filename reads "\top.rb", the path ReaderPath gives a root-level file. It
// still stays unlinked because LinkTitles looks only at the children of root directories. The
// other two sit in a nested directory or are not book files.
TEST_F(LinksTest, OnlyBookFilesInFirstLevelDirectoriesAreLinked) {
  const std::string dir =
      DirLine(false, "TOP", "RB", "-----", "1", "top.rb") + "\n" +
      DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
      DirLine(true, "SUB", "", "-D---", "0", "sub") + "\n" +
      DirLine(true, "DEEP", "RB", "-----", "1", "deep.rb") + "\n" +
      DirLine(false, "SYSTEM", "", "-D---", "0", "system") + "\n" +
      DirLine(true, "CONFIG", "INI", "-----", "1", "config.ini") + "\n";
  Load(dir, "",
       "T1=title=\"top\" filename=\"\\\\top.rb\" x=\"\"\n"
       "T2=title=\"deep\" filename=\"\\book\\sub\\deep.rb\" x=\"\"\n"
       "T3=title=\"ini\" filename=\"\\system\\config.ini\" x=\"\"\n");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Title(i)->link, nullptr) << Title(i)->title;
}

TEST_F(LinksTest, TieBreaks) {
  // Two titles name one file: the one nearer the head (later in the reply) wins.
  Load(kSeaRoad, "",
       "T1=title=\"first\" filename=\"\\book\\The Sea Road.rb\" x=\"\"\n"
       "T2=title=\"second\" filename=\"\\book\\The Sea Road.rb\" x=\"\"\n");
  // The head, "second", wins because IndexByLinkName lets only the first title in list order hold
  // a name. The fallback walk picks the same one.
  EXPECT_STREQ(Title(0)->title, "second");
  EXPECT_NE(Title(0)->link, nullptr);
  EXPECT_EQ(Title(1)->link, nullptr);

  // Two files with one path: both link to the title, whose link ends at the
  // file visited last (the older one, since child lists read newest first).
  Load(kSeaRoad + DirLine(true, "SEAROA~2", "RB", "-----", "9", "The Sea Road.rb") + "\n", "",
       "T1=title=\"t\" filename=\"\\book\\The Sea Road.rb\" x=\"\"\n");
  // The root's only child is "book"; its head child is the newer file, SEAROA~2.
  auto* book = static_cast<DirectoryEntry*>(state->roots[1].children.head->item);
  auto* newer = static_cast<StorageEntry*>(book->children.head->item);
  auto* older = static_cast<StorageEntry*>(book->children.head->next->item);
  EXPECT_EQ(newer->title, Title(0));
  EXPECT_EQ(older->title, Title(0));
  // Each matching file overwrites title->link when it is visited, so the link ends at the last
  // file visited.
  EXPECT_EQ(Title(0)->link, older);
}

// The same listing and titles are linked once through the index and once through the walk, and the
// links must come out equal.
TEST_F(LinksTest, WithoutMemoryForTheIndexTheLinksAreTheSame) {
  const std::string dir = kSeaRoad + DirLine(true, "SEAROA~2", "RB", "-----", "9", "The Sea Road.rb") +
                          "\n" + DirLine(true, "OTHER", "RB", "-----", "9", "other.rb") + "\n";
  const std::string titles =
      "T1=title=\"first\" filename=\"\\book\\The Sea Road.rb\" x=\"\"\n"
      "T2=title=\"second\" filename=\"book\\The Sea Road.rb\" x=\"\"\n"
      "T3=title=\"other\" filename=\"\\book\\other.rb\" x=\"\"\n"
      "T4=title=\"none\" filename=\"\\book\\none.rb\" x=\"\"\n";
  // Builds one "title->file key" string per title, head first, with "none" for a title that has no
  // link.
  auto links = [&] {
    std::vector<std::string> out;
    for (EntryNode* n = state->title_list.head; n != nullptr; n = n->next) {
      auto* t = static_cast<TitleRecord*>(n->item);
      out.push_back(std::string(t->title) + "->" + (t->link ? t->link->key : "none"));
    }
    return out;
  };
  Load(dir, "", titles);
  const auto indexed = links();
  // "none" matches no file. "second" shadows "first" because it is nearer the head, and its link
  // ends at SEAROA~1, the file visited last.
  EXPECT_EQ(indexed, (std::vector<std::string>{"none->none", "other->OTHER", "second->SEAROA~1",
                                               "first->none"}));
  // Same again, with the index's allocation failing: the walk gives the same.
  fake.SetReply("__DIR", kDirHeader + dir);
  fake.SetReply("__TITLES", titles);
  RefreshStorageTree(*state, 1);
  RefreshTitles(*state);
  // The next allocation is taken to be the index's Reserve. When it fails, IndexByLinkName returns
  // false and every file walks the title list instead.
  fake.FailAllocation(fake.allocations() + 1);
  LinkTitles(*state, 1);
  EXPECT_EQ(links(), indexed);
}

TEST_F(LinksTest, ARefreshedTreeIsLinkedAfresh) {
  const std::string atlas = DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                            DirLine(true, "ATLAS", "RB", "-----", "9", "Atlas.rb") + "\n";
  Load(kSeaRoad, atlas,
       "T1=title=\"S\" filename=\"\\book\\The Sea Road.rb\"\n"
       "T2=title=\"A\" filename=\"\\SM\\book\\Atlas.rb\"\n");
  StorageEntry* card_link = Title(0)->link;
  ASSERT_NE(Title(1)->link, nullptr);
  ASSERT_NE(card_link, nullptr);
  // The book went from internal memory: its title loses the link rather
  // than keeping one into the freed tree; the card's title keeps its own.
  fake.SetReply("__DIR", kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n");
  // Clearing it by hand shows that the refresh, not some earlier state, sets it back at 368.
  state->tree_current[1] = false;
  EXPECT_EQ(RefreshLinkedTree(*state, 1), 0);
  EXPECT_TRUE(state->tree_current[1]);
  // The internal-memory title lost its link because its link's parent sat on storage 1. The card
  // title's parent has storage_index 2, so its link is untouched.
  EXPECT_EQ(Title(1)->link, nullptr);
  EXPECT_EQ(Title(0)->link, card_link);
  // And back: linked to the new entry.
  fake.SetReply("__DIR", kDirHeader + kSeaRoad);
  EXPECT_EQ(RefreshLinkedTree(*state, 1), 0);
  ASSERT_NE(Title(1)->link, nullptr);
  EXPECT_STREQ(Title(1)->link->long_name, "The Sea Road.rb");
  // The exchange fails, tree_current[1] stays false, and RefreshLinkedTree therefore gives -1.
  fake.FailWhen([](const FakeCall& c) { return c.control_code == 0x222018; }, 31);
  EXPECT_EQ(RefreshLinkedTree(*state, 1), -1) << "a failed exchange";
}

TEST_F(LinksTest, ReaderPathOfEntriesAndRoots) {
  Load(kSeaRoad, kSeaRoad, "");
  auto* book = static_cast<DirectoryEntry*>(state->roots[2].children.head->item);
  auto* file = static_cast<StorageEntry*>(book->children.head->item);
  char buffer[128];
  EXPECT_STREQ(ReaderPath(*file, buffer, sizeof buffer), "SM\\book\\The Sea Road.rb");
  // A root has no parent, so it stands in for its own; with no "SM\" prefix only the separator is
  // left.
  EXPECT_STREQ(ReaderPath(state->roots[1], buffer, sizeof buffer), "\\") << "a root is its own parent";
  char tiny[8];
  // The path needs 24 bytes including its terminator. snprintf reports 23, which is at least 8, so
  // the result is nullptr.
  EXPECT_EQ(ReaderPath(*file, tiny, sizeof tiny), nullptr) << "a path that does not fit";
}

TEST_F(LinksTest, DeleteTitleSendsTheEraseScript) {
  Load("", kSeaRoad, "T1=title=\"S\" filename=\"\\SM\\book\\The Sea Road.rb\" x=\"\"");
  ASSERT_NE(Title(0)->link, nullptr);
  // Drops earlier calls so that only DeleteTitle's calls are counted.
  fake.ClearCalls();
  EXPECT_EQ(DeleteTitle(*Title(0)->link), 0);
  auto uploads = fake.ControlCalls(0x222020);
  ASSERT_EQ(uploads.size(), 1u);
  const std::string script = "CMD!\nDELTITLE SM\\book\\The Sea Road.rb\n#/* Erase title */\n";
  // Worked out as 5 for "CMD!\n", 9 for "DELTITLE ", 23 for the path, 1 for the newline and 19 for
  // the comment line.
  EXPECT_EQ(script.size(), 57u);
  // The 14 bytes are the 13-character name followed by its terminator. The script comes next,
  // without a terminator, since DeleteTitle passes snprintf's length.
  EXPECT_EQ(uploads[0].input, std::string("__WHATYOUWANT", 14) + script) << "no NUL after it";
  EXPECT_EQ(fake.ControlCalls(0x222024).size(), 0u);
  EXPECT_NE(Title(0)->link, nullptr) << "the catalog is unchanged until the next listing";

  // A failed send makes DeleteTitle return -1, and afterwards the title list is empty.
  fake.FailWhen([](const FakeCall& c) { return c.control_code == 0x222020; }, 31);
  EXPECT_EQ(DeleteTitle(*Title(0)->link), -1);
  EXPECT_EQ(state->title_list.head, nullptr) << "a failed exchange resets";
}

}  // namespace
}  // namespace pagora
