/*
 * Builds, resets and tears down the reader state. Construction sets every field and the three
 * roots, then runs Reset, which closes the device and clears the status list, the title list and
 * each root's tree. Clearing the title list also frees the listed-name index and advances the
 * generation.
 */
#include "state/reader_state.h"

namespace pagora {

void ConstructReaderState(ReaderState& state) {
  state.device_path_known = false;
  // Set before Reset runs, so its CloseDevice finds no open handle to close.
  state.device = InvalidOsHandle();
  state.device_path[0] = '\0';
  state.title_count = 0;
  state.title_generation = 0;
  for (char& c : state.probe_reply) c = '\0';
  state.status_list = EntryList{nullptr, true};
  state.title_list = EntryList{nullptr, true};
  // An empty table, so the Release calls in Reset and ClearTitleList find no slots to free.
  state.listed_names = NameTable{};
  for (int i = kStorageNone; i < kStorageCount; ++i) {
    ConstructDirectoryEntry(&state.roots[i], &state, nullptr, "", "", "-D---", i);
  }
  Reset(state);
}

void DestroyReaderState(ReaderState& state) {
  ClearStatusList(state);
  ClearTitleList(state);
  for (DirectoryEntry& root : state.roots) ClearChildren(root);
}

void ClearTitleList(ReaderState& state) {
  ListClear(state.title_list);
  state.listed_names.Release();
  // A listing cursor that stored the old generation can now tell its title node is gone.
  ++state.title_generation;
}

void ClearStatusList(ReaderState& state) {
  ListClear(state.status_list);
  state.extension_id = nullptr;
  state.battery = nullptr;
  state.user_id = nullptr;
  state.version = nullptr;
}

void CloseDevice(ReaderState& state) {
  if (state.device == InvalidOsHandle()) return;
  Os().close_handle(state.device);
  state.device = InvalidOsHandle();
}

void Reset(ReaderState& state) {
  state.device_path_known = false;
  CloseDevice(state);
  state.free_memory = 0;
  state.sm_free_memory = 0;
  state.flash_size = 0;
  state.card_flash_size = 0;
  state.card_present = false;
  state.date[0] = '\0';
  state.time[0] = '\0';
  ClearStatusList(state);
  ClearTitleList(state);
  for (DirectoryEntry& root : state.roots) ClearChildren(root);
  for (bool& current : state.tree_current) current = false;
}

}  // namespace pagora
