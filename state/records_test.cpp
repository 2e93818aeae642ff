/*
 * Tests the entry list, the name table, the record constructors and the reader state against a
 * fake driver that counts allocations and can make one fail. Tests that hold a fake end by
 * checking that no allocation is still live. This shows the clear and release paths free what the
 * add and construct paths took.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "state/entry_list.h"
#include "state/name_table.h"
#include "state/reader_state.h"
#include "state/records.h"
#include "testing/fake_driver.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

TEST(EntryList, AddKeepsOneNodePerItemAndPutsNewestFirst) {
  FakeDriver fake;
  EntryList list{nullptr, false};
  // Equal values at distinct addresses: the list tells items apart by pointer. So b becomes a
  // second node, while adding a again adds nothing.
  int a = 1, b = 1;  // equal content, distinct items
  EXPECT_EQ(ListAdd(list, &a), 0);
  EXPECT_EQ(ListAdd(list, &a), 0);
  EXPECT_EQ(ListAdd(list, &b), 0);
  ASSERT_NE(list.head, nullptr);
  EXPECT_EQ(list.head->item, &b);
  ASSERT_NE(list.head->next, nullptr);
  EXPECT_EQ(list.head->next->item, &a);
  EXPECT_EQ(list.head->next->next, nullptr);

  // Makes the next allocation fail, which is the node ListAdd would need for c.
  fake.FailAllocation(fake.allocations() + 1);
  int c = 3;
  EXPECT_EQ(ListAdd(list, &c), -1);
  EXPECT_EQ(list.head->item, &b) << "a failed add leaves the list unchanged";
  ListClear(list);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST(NameTable, EqualHashesProbeOnAndTheTableStaysHalfFull) {
  FakeDriver fake;
  NameTable table;
  EXPECT_FALSE(table.ready());
  // Three names round up to the 16-slot minimum, and room is half of that: 8 items.
  ASSERT_EQ(table.Reserve(3), 0);  // 16 slots, room for 8
  const char* const keys[] = {"a", "b", "c"};
  const auto holding = [](const char* key) {
    return [key](void* item) { return std::strcmp(static_cast<const char*>(item), key) == 0; };
  };
  // Every key under one hash: each finds its own slot past the others.
  for (const char* key : keys) {
    // Every key uses hash 7, so with 16 slots each probe starts at slot 7. Each Put lands one slot
    // past the keys already stored.
    NameSlot* slot = table.Find(7, holding(key));
    ASSERT_EQ(slot->item, nullptr) << key;
    EXPECT_EQ(table.Put(slot, 7, const_cast<char*>(key), 5), 0) << key;
  }
  for (const char* key : keys) {
    NameSlot* slot = table.Find(7, holding(key));
    EXPECT_EQ(slot->item, key) << key;
    EXPECT_EQ(slot->note, 5) << key;
  }
  // "d" shares the hash, but the holds callback rejects every stored key, so the probe runs on to
  // the first free slot.
  EXPECT_EQ(table.Find(7, holding("d"))->item, nullptr) << "an equal hash alone finds nothing";
  // Another hash that starts at the same slot passes "a" by.
  EXPECT_EQ(table.Find(7 + 16, holding("a"))->item, nullptr) << "nor an equal key alone";

  // Past the room reserved Put refuses, so a Find always meets a free slot.
  char more[8][2] = {};
  // Three items are in and room was 8, so these five Puts use up the room exactly.
  for (int i = 0; i < 5; ++i) {
    more[i][0] = static_cast<char>('k' + i);
    EXPECT_EQ(table.Put(table.Find(7, holding(more[i])), 7, more[i]), 0) << i;
  }
  NameSlot* free_slot = table.Find(7, holding("z"));
  // The ninth Put finds the room at zero and returns -1 without writing the slot.
  EXPECT_EQ(table.Put(free_slot, 7, more[5]), -1);
  EXPECT_EQ(free_slot->item, nullptr);

  // A new reservation empties the table; without memory it is none.
  ASSERT_EQ(table.Reserve(1), 0);
  EXPECT_EQ(table.Find(7, holding("a"))->item, nullptr);
  // The failed allocation is the one inside Reserve. Reserve already released the old slots, so
  // nothing stays live and the table is not ready.
  fake.FailAllocation(fake.allocations() + 1);
  EXPECT_EQ(table.Reserve(1), -1);
  EXPECT_FALSE(table.ready());
  EXPECT_EQ(fake.live_allocations(), 0u) << "the old slots are freed";
  // Release on a table that is already none is allowed, even twice.
  table.Release();
  table.Release();
}

TEST(Records, InitStatusRecordFillsKeyAndFirstValueOnly) {
  StatusRecord r;
  // Fills the record with 'x', so any field InitStatusRecord failed to write would show up in the
  // checks.
  std::memset(&r, 'x', sizeof r);
  InitStatusRecord(&r, "KEY", "value");
  EXPECT_STREQ(r.key, "KEY");
  EXPECT_STREQ(r.values[0], "value");
  EXPECT_STREQ(r.values[1], "");
  EXPECT_STREQ(r.values[3], "");
  EXPECT_EQ(r.value_count, 0);
  InitStatusRecord(&r, nullptr, nullptr);
  EXPECT_STREQ(r.key, "");
  EXPECT_STREQ(r.values[0], "");
  // A text wider than the field keeps its first 63 characters.
  const std::string wide(100, 'k');
  InitStatusRecord(&r, wide.c_str(), nullptr);
  EXPECT_EQ(std::string(r.key), std::string(63, 'k'));
}

TEST(Records, TypeCodesFollowTheExtensionTable) {
  struct Case {
    const char* label;
    const char* extension;
    int code;
  } cases[] = {{"book", "RB", 1},  {"ini", "INI", 2},  {"dashes", "---", 3}, {"inf", "INF", 4},
               {"ri", "RI", 5},    {"an", "AN", 6},    {"xml", "XML", 7},    {"db", "DB", 8},
               {"query", "??", 9}, {"htm", "HTM", 10}, {"empty", "", 9},     {"lower", "rb", 9},
               {"unknown", "TXT", 9}};
  // Only the listed upper-case extensions get their own code; an empty, lower-case or unknown
  // extension gives 9.
  for (const Case& c : cases) EXPECT_EQ(TypeCodeOf(c.extension), c.code) << c.label;
}

TEST(Records, ConstructorsFillEntriesAndLinkThemNewestFirst) {
  FakeDriver fake;
  StatePtr state = MakeState();
  DirectoryEntry& root = state->roots[1];
  void* m1 = Os().allocate(sizeof(DirectoryEntry));
  // Storage index 1 is the internal memory by the state's constants.
  DirectoryEntry* dir = ConstructDirectoryEntry(m1, state.get(), &root, "BOOK", "book", "-D---", 1);
  ASSERT_NE(dir, nullptr);
  EXPECT_EQ(dir->type_code, kTypeDirectory);
  EXPECT_EQ(dir->size, 0);
  EXPECT_EQ(dir->storage_index, 1);
  StorageEntry* f1 = ConstructFileEntry(Os().allocate(sizeof(StorageEntry)), state.get(), dir,
                                        "A", "RB", "a.rb", 7, "-----");
  // f2 repeats f1's fields exactly, yet the parent takes it as a second child.
  StorageEntry* f2 = ConstructFileEntry(Os().allocate(sizeof(StorageEntry)), state.get(), dir,
                                        "A", "RB", "a.rb", 7, "-----");
  EXPECT_EQ(f1->type_code, kTypeBook);
  EXPECT_STREQ(f1->key, "A");
  EXPECT_STREQ(f1->values[0], "-----");
  EXPECT_EQ(f1->parent, dir);
  EXPECT_EQ(f1->title, nullptr);
  EXPECT_EQ(dir->children.head->item, f2) << "two equal entries are two children, newest first";
  EXPECT_EQ(dir->children.head->next->item, f1);

  // A parent that cannot take the entry gives none; the caller frees it.
  void* m3 = Os().allocate(sizeof(StorageEntry));
  // The failed allocation keeps the entry from joining dir, so m3 stays the caller's to release.
  fake.FailAllocation(fake.allocations() + 1);
  EXPECT_EQ(ConstructFileEntry(m3, state.get(), dir, "B", "RB", "b.rb", 1, "-----"), nullptr);
  Os().release(m3);

  // Clearing the root frees dir and both files; a second clear of the now empty root also returns
  // 0.
  EXPECT_EQ(ClearChildren(root), 0);
  EXPECT_EQ(root.children.head, nullptr);
  EXPECT_EQ(ClearChildren(root), 0);
  EXPECT_STREQ(root.values[0], "-D---") << "the root itself stays";
  EXPECT_EQ(root.storage_index, 1);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST(Records, ClearChildrenFreesTreesDeeperThanAnyStack) {
  FakeDriver fake;
  StatePtr state = MakeState();
  DirectoryEntry* parent = &state->roots[2];
  // Each level adds a directory and a file under the last directory, building a chain 200000 deep.
  for (int depth = 0; depth < 200000; ++depth) {
    parent = ConstructDirectoryEntry(Os().allocate(sizeof(DirectoryEntry)), state.get(), parent,
                                     "D", "d", "-D---", 2);
    ConstructFileEntry(Os().allocate(sizeof(StorageEntry)), state.get(), parent, "F", "RB", "f",
                       1, "-----");
  }
  ClearChildren(state->roots[2]);
  EXPECT_EQ(fake.live_allocations(), 0u);
}

TEST(ReaderStateTest, ConstructionAndResetLeaveAnEmptyDisconnectedState) {
  FakeDriver fake;
  StatePtr state = MakeState();
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(state->roots[i].children.head, nullptr);
    EXPECT_EQ(state->roots[i].storage_index, i);
    EXPECT_STREQ(state->roots[i].values[0], "-D---");
    EXPECT_EQ(state->roots[i].parent, nullptr);
  }
  EXPECT_EQ(state->status_list.head, nullptr);
  EXPECT_TRUE(state->status_list.owns_items);
  EXPECT_EQ(state->title_list.head, nullptr);
  EXPECT_TRUE(state->title_list.owns_items);
  EXPECT_EQ(state->device, InvalidOsHandle());
  EXPECT_FALSE(state->device_path_known);

  state->title_count = 12;
  state->free_memory = 5;
  state->card_present = true;
  std::strcpy(state->date, "2003/11/27");
  std::strcpy(state->probe_reply, "probe");
  // Reset zeroes the status values and the date but leaves title_count and probe_reply, which only
  // construction sets.
  Reset(*state);
  EXPECT_EQ(state->title_count, 12) << "reset keeps the title count";
  EXPECT_STREQ(state->probe_reply, "probe") << "and the probe reply";
  EXPECT_EQ(state->free_memory, 0);
  EXPECT_FALSE(state->card_present);
  EXPECT_STREQ(state->date, "");
  // The device was never opened, so CloseDevice returns before it calls close_handle.
  EXPECT_EQ(fake.CountOf("close_handle"), 0u) << "a closed link is not closed again";
}

}  // namespace
}  // namespace pagora
