#include "catalog/links.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "state/name_table.h"
#include "state/reader_state.h"
#include "catalog/storage_tree.h"
#include "catalog/titles.h"
#include "devlink/exchange.h"

namespace pagora {

char* ReaderPath(const StorageEntry& entry, char* buffer, std::size_t size) {
  // A storage root stands in for its own parent.
  const DirectoryEntry* parent =
      entry.parent != nullptr ? entry.parent : static_cast<const DirectoryEntry*>(&entry);
  const int n = std::snprintf(buffer, size, "%s%s\\%s",
                              parent->storage_index == 2 ? "SM\\" : "", parent->long_name,
                              entry.long_name);
  return n < 0 || static_cast<std::size_t>(n) >= size ? nullptr : buffer;
}

namespace {

const char* LinkName(const TitleRecord& title) {
  return title.filename[0] == '\\' ? title.filename + 1 : title.filename;
}

TitleRecord* TitleOf(void* item) { return static_cast<TitleRecord*>(item); }

// The slot of `index` holding the title linked by `name`, or the free slot
// where that name belongs.
NameSlot* SlotOfLinkName(const NameTable& index, const char* name, std::uint64_t hash) {
  return index.Find(hash, [name](void* item) {
    return std::strcmp(LinkName(*TitleOf(item)), name) == 0;
  });
}

// Titles by link name, so each file costs one lookup instead of a walk of
// the whole title list. Only the first title in list order holds a name,
// which keeps the walk's tie-break: the first equal title wins.
bool IndexByLinkName(const EntryList& titles, NameTable* index) {
  std::size_t count = 0;
  for (EntryNode* n = titles.head; n != nullptr; n = n->next) ++count;
  if (index->Reserve(count) != 0) return false;
  for (EntryNode* n = titles.head; n != nullptr; n = n->next) {
    const char* name = LinkName(*TitleOf(n->item));
    const std::uint64_t hash = HashName(name);
    NameSlot* slot = SlotOfLinkName(*index, name, hash);
    if (slot->item == nullptr) index->Put(slot, hash, n->item);
  }
  return true;
}

// The walk the index stands in for, kept for when no memory can be had.
TitleRecord* FirstTitleNamed(const EntryList& titles, const char* name) {
  for (EntryNode* t = titles.head; t != nullptr; t = t->next) {
    auto* title = static_cast<TitleRecord*>(t->item);
    if (std::strcmp(LinkName(*title), name) == 0) return title;
  }
  return nullptr;
}

}  // namespace

int LinkTitles(ReaderState& state, int storage) {
  if (state.title_list.head == nullptr) return 0;
  NameTable index;
  const bool indexed = IndexByLinkName(state.title_list, &index);
  char* path = state.reply;  // no reply is waiting; the buffer holds any path
  for (EntryNode* d = state.roots[storage].children.head; d != nullptr; d = d->next) {
    auto* dir = static_cast<DirectoryEntry*>(d->item);
    if (dir->type_code != kTypeDirectory) continue;
    for (EntryNode* f = dir->children.head; f != nullptr; f = f->next) {
      auto* file = static_cast<StorageEntry*>(f->item);
      if (file->type_code != kTypeBook) continue;
      if (ReaderPath(*file, path, sizeof state.reply) == nullptr) continue;
      TitleRecord* title = indexed ? TitleOf(SlotOfLinkName(index, path, HashName(path))->item)
                                   : FirstTitleNamed(state.title_list, path);
      if (title != nullptr) {
        title->link = file;
        file->title = title;
      }
    }
  }
  index.Release();
  return 0;
}

int RefreshLinkedTree(ReaderState& state, int storage) {
  for (EntryNode* t = state.title_list.head; t != nullptr; t = t->next) {
    auto* title = static_cast<TitleRecord*>(t->item);
    if (title->link != nullptr && title->link->parent != nullptr &&
        title->link->parent->storage_index == storage) {
      title->link = nullptr;
    }
  }
  RefreshStorageTree(state, storage);
  LinkTitles(state, storage);
  return state.tree_current[storage] ? 0 : -1;
}

namespace {

// A Windows-1252 letter in upper case: A to Z, the Latin-1 capitals and the
// three of the 0x80 row whose small forms stand 0x10 above them.
unsigned char Upper(unsigned char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7)) return c - 0x20;
  if (c == 0x9A || c == 0x9C || c == 0x9E) return c - 0x10;  // š œ ž
  if (c == 0xFF) return 0x9F;                                 // ÿ
  return c;
}

bool SamePath(const char* a, const char* b) {
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    if (Upper(static_cast<unsigned char>(*a)) != Upper(static_cast<unsigned char>(*b))) return false;
  }
  return *a == *b;
}

}  // namespace

bool HoldsReaderPath(const ReaderState& state, int storage, const char* reader_path) {
  char path[512];  // past any reader path: two long names and "SM\\"
  for (const EntryNode* d = state.roots[storage].children.head; d != nullptr; d = d->next) {
    const auto* entry = static_cast<const StorageEntry*>(d->item);
    if (ReaderPath(*entry, path, sizeof path) != nullptr && SamePath(path, reader_path)) {
      return true;
    }
    if (entry->type_code != kTypeDirectory) continue;
    const auto* dir = static_cast<const DirectoryEntry*>(entry);
    for (const EntryNode* f = dir->children.head; f != nullptr; f = f->next) {
      const auto* file = static_cast<const StorageEntry*>(f->item);
      if (ReaderPath(*file, path, sizeof path) != nullptr && SamePath(path, reader_path)) {
        return true;
      }
    }
  }
  return false;
}

int DeleteTitle(StorageEntry& entry) {
  char path[128];
  if (ReaderPath(entry, path, sizeof path) == nullptr) return -1;
  char script[256];
  const int length =
      std::snprintf(script, sizeof script, "CMD!\nDELTITLE %s\n#/* Erase title */\n", path);
  return DevSendCommand(*entry.state, "__WHATYOUWANT", script, length);
}

}  // namespace pagora
