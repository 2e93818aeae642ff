#include "plugin/title_names.h"

#include <cstdint>
#include <cstring>

#include "state/name_table.h"
#include "state/reader_state.h"
#include "catalog/titles.h"
#include "plugin/listing.h"
#include "plugin/reader_text.h"

namespace pagora {
namespace {

unsigned char Byte(char c) { return static_cast<unsigned char>(c); }

TitleRecord* TitleOf(const EntryNode* node) { return static_cast<TitleRecord*>(node->item); }

EntryNode* NodeOf(void* item) { return static_cast<EntryNode*>(item); }

// The slot of `names` holding the title node listed as `name`, or the free
// slot where that name belongs. A slot names its node rather than holding a
// copy of the name: names are composed again for an equal hash.
NameSlot* SlotOfListedName(const NameTable& names, const char* name, std::uint64_t hash) {
  return names.Find(hash, [name](void* item) {
    char other[kMaxListedName + 1];
    ComposeTitleName(*TitleOf(NodeOf(item)), other);
    return std::strcmp(other, name) == 0;
  });
}

// The lookup the index stands in for, kept for when it could not be had.
EntryNode* FirstNodeListedAs(const EntryList& titles, const char* listed) {
  char name[kMaxListedName + 1];
  for (EntryNode* node = titles.head; node != nullptr; node = node->next) {
    ComposeTitleName(*TitleOf(node), name);
    if (std::strcmp(name, listed) == 0) return node;
  }
  return nullptr;
}

// Without memory for the table every title after the reply's first is
// marked with its position in the reply: unique names still, if plainer
// ones. The list runs newest first, the reverse of the reply.
void MarkByPosition(ReaderState& state, std::size_t count) {
  auto position = static_cast<std::int32_t>(count);
  for (EntryNode* node = state.title_list.head; node != nullptr; node = node->next, --position) {
    TitleOf(node)->name_mark = position > 1 ? position : 0;
  }
}

// A byte of a title or author as the listed name shows it: '_' for what no
// file name may hold on Windows or elsewhere, the C1 controls that the
// reader's undefined bytes stand for included.
char ListedByte(char c) {
  const unsigned char b = Byte(c);
  if (b < 0x20 || b == 0x7F || b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) {
    return '_';
  }
  return std::strchr("\\/:*?\"<>|", c) != nullptr ? '_' : c;
}

char* AppendListed(char* out, const char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) *out++ = ListedByte(text[i]);
  return out;
}

}  // namespace

void ComposeTitleName(const TitleRecord& title, char* out) {
  char mark[16] = {};
  std::size_t mark_length = 0;
  if (title.name_mark > 0) {
    char digits[12];
    std::size_t n = 0;
    for (std::uint32_t v = static_cast<std::uint32_t>(title.name_mark); v != 0; v /= 10) {
      digits[n++] = static_cast<char>('0' + v % 10);
    }
    mark[mark_length++] = ' ';
    mark[mark_length++] = '(';
    while (n > 0) mark[mark_length++] = digits[--n];
    mark[mark_length++] = ')';
  }
  // The budget counts each character as its UTF-8 form, the widest a host
  // takes, so the one name fits every host and stays unique in all of them.
  std::size_t title_length = strnlen(title.title, sizeof title.title - 1);
  std::size_t author_length = strnlen(title.author, sizeof title.author - 1);
  std::size_t width = 2 + 1 + mark_length + 3;  // " [", "]", mark, ".rb"
  for (std::size_t i = 0; i < title_length; ++i) width += Utf8Width(Byte(title.title[i]));
  for (std::size_t i = 0; i < author_length; ++i) width += Utf8Width(Byte(title.author[i]));
  while (width > kMaxListedName && author_length > 0) {
    width -= Utf8Width(Byte(title.author[--author_length]));
  }
  while (width > kMaxListedName) width -= Utf8Width(Byte(title.title[--title_length]));
  char* p = AppendListed(out, title.title, title_length);
  std::memcpy(p, " [", 2);
  p = AppendListed(p + 2, title.author, author_length);
  *p++ = ']';
  std::memcpy(p, mark, mark_length);
  p += mark_length;
  std::memcpy(p, ".rb", sizeof ".rb");
}

void MarkEqualNames(ReaderState& state) {
  std::size_t count = 0;
  for (EntryNode* node = state.title_list.head; node != nullptr; node = node->next) {
    TitleOf(node)->name_mark = 0;
    ++count;
  }
  // The listed names given so far; once every title has its name, the index
  // FindTitleByName looks names up in, kept until the title list is cleared.
  NameTable& names = state.listed_names;
  const int reserved = names.Reserve(count);
  // The titles in the reply's order, so the first to show a name keeps it.
  // A table of node pointers.
  auto** in_reply = static_cast<EntryNode**>(Os().allocate(count * sizeof(void*)));
  if (reserved != 0 || in_reply == nullptr) {
    names.Release();
    if (in_reply != nullptr) Os().release(in_reply);
    MarkByPosition(state, count);
    return;
  }
  std::size_t index = count;
  for (EntryNode* node = state.title_list.head; node != nullptr; node = node->next) {
    in_reply[--index] = node;
  }
  char name[kMaxListedName + 1];
  // A slot's note, for a name shown unmarked: the mark its next equal tries.
  constexpr std::int32_t kFirstMark = 2;
  for (std::size_t i = 0; i < count; ++i) {
    EntryNode* node = in_reply[i];
    TitleRecord* title = TitleOf(node);
    ComposeTitleName(*title, name);
    std::uint64_t hash = HashName(name);
    NameSlot* slot = SlotOfListedName(names, name, hash);
    if (slot->item == nullptr) {
      names.Put(slot, hash, node, kFirstMark);
      continue;
    }
    // The name is shown already: try marks from the one its last equal got,
    // past any marked name another title happens to show.
    NameSlot* unmarked = slot;
    for (std::int32_t mark = unmarked->note;; ++mark) {
      title->name_mark = mark;
      ComposeTitleName(*title, name);
      hash = HashName(name);
      slot = SlotOfListedName(names, name, hash);
      if (slot->item == nullptr) {
        names.Put(slot, hash, node, kFirstMark);
        unmarked->note = mark + 1;
        break;
      }
    }
  }
  Os().release(in_reply);
}

StorageEntry* FindTitleByName(ReaderState& state, const char* remote_name) {
  if (remote_name == nullptr || remote_name[0] == '\0' ||
      strnlen(remote_name, kMaxHostName + 1) > kMaxHostName) {
    return nullptr;
  }
  ListingCursor& cursor = Cursor();
  const char* listed = remote_name + 1;  // the separator is not looked at
  const NameTable& names = state.listed_names;
  EntryNode* listed_node = names.ready()
                               ? NodeOf(SlotOfListedName(names, listed, HashName(listed))->item)
                               : FirstNodeListedAs(state.title_list, listed);
  if (listed_node != nullptr) {
    cursor.node = listed_node;
    cursor.title = TitleOf(listed_node);
    cursor.generation = state.title_generation;
    return cursor.title->link;
  }

  const char* bracket = std::strchr(remote_name, '[');
  if (bracket == nullptr || bracket - remote_name < 2) return nullptr;
  // The title text: between the separator and the blank before the '['.
  const std::size_t length = static_cast<std::size_t>(bracket - remote_name) - 2;
  EntryNode* found = nullptr;
  int matches = 0;
  cursor.generation = state.title_generation;
  for (EntryNode* node = state.title_list.head; node != nullptr; node = node->next) {
    cursor.title = TitleOf(node);
    if (strnlen(cursor.title->title, sizeof cursor.title->title) == length &&
        std::memcmp(cursor.title->title, listed, length) == 0) {
      found = node;
      ++matches;
    }
  }
  if (matches != 1) {
    cursor.node = nullptr;
    return nullptr;
  }
  cursor.node = found;
  cursor.title = TitleOf(found);
  return cursor.title->link;
}

}  // namespace pagora
