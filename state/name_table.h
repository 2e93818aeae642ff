// A table of items by a text key, open addressing, at most half full. The
// caller hashes the key and says whether an item holds it, so one table type
// serves any record that can give its key (a title's link name, its listed
// name) without the table keeping copies of the keys.
#pragma once

#include <cstddef>
#include <cstdint>

namespace pagora {

// The hash every name table's key is found by (FNV-1a over the key's bytes).
std::uint64_t HashName(const char* name);

struct NameSlot {
  std::uint64_t hash;
  void* item;          // none: the slot is free
  std::int32_t note;   // the caller's own number for this item
};

// Plain data, so it can sit in ReaderState, which is built in place; the
// owner releases it (Release), there is no destructor.
class NameTable {
 public:
  // Empties the table and makes room for `names` items. 0, or -1 without
  // memory: the table is then none (ready() is false) and holds nothing.
  int Reserve(std::size_t names);
  // Frees the slots; the table is none until the next Reserve.
  void Release();
  bool ready() const { return slots_ != nullptr; }

  // The slot whose item `holds(item)` says holds the key of `hash`, or the
  // free slot where that key belongs; the caller fills a free slot with
  // Put. The table must be ready.
  template <typename Holds>
  NameSlot* Find(std::uint64_t hash, Holds holds) const {
    const std::size_t mask = capacity_ - 1;
    for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
      NameSlot* slot = &slots_[i];
      if (slot->item == nullptr || (slot->hash == hash && holds(slot->item))) return slot;
    }
  }

  // Fills the free `slot` Find gave. Gives -1 and leaves the slot free
  // when the table holds as many items as were reserved for: the table stays
  // at most half full, so every Find ends.
  int Put(NameSlot* slot, std::uint64_t hash, void* item, std::int32_t note = 0);

 private:
  NameSlot* slots_ = nullptr;
  std::size_t capacity_ = 0;  // a power of two while ready
  std::size_t room_ = 0;      // items it may still take
};

}  // namespace pagora
