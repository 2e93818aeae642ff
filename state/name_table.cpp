/*
 * Hashes names and manages the slots of open-addressed name tables. Reserve sizes the slots to a
 * power of two at least twice the requested count. Put counts down the room, so a table never
 * holds more than half its slots.
 */
#include "state/name_table.h"

#include <cstring>

#include "platform/platform.h"

namespace pagora {

std::uint64_t HashName(const char* name) {
  std::uint64_t hash = 14695981039346656037ull;
  for (; *name != '\0'; ++name) {
    hash = (hash ^ static_cast<unsigned char>(*name)) * 1099511628211ull;
  }
  return hash;
}

int NameTable::Reserve(std::size_t names) {
  Release();
  std::size_t capacity = 16;
  while (capacity < 2 * names) capacity *= 2;
  const std::size_t bytes = capacity * sizeof(NameSlot);
  slots_ = static_cast<NameSlot*>(Os().allocate(bytes));
  if (slots_ == nullptr) return -1;
  std::memset(slots_, 0, bytes);
  capacity_ = capacity;
  room_ = capacity / 2;
  return 0;
}

void NameTable::Release() {
  if (slots_ != nullptr) Os().release(slots_);
  slots_ = nullptr;
  capacity_ = 0;
  room_ = 0;
}

int NameTable::Put(NameSlot* slot, std::uint64_t hash, void* item, std::int32_t note) {
  if (room_ == 0) return -1;
  --room_;
  *slot = {hash, item, note};
  return 0;
}

}  // namespace pagora
