/*
 * Walks the root with FsFindFirst and FsFindNext, prefixing each name with the separator, then
 * closes the handle.
 */
#include "bench/host_listing.h"

#include "plugin/fs_api.h"
#include "plugin/host_context.h"

namespace pagora {

std::vector<std::string> ListRoot() {
  std::vector<std::string> names;
  char root[2] = {kHostSeparator, '\0'};
  WIN32_FIND_DATAA find_data{};
  HANDLE handle = FsFindFirst(root, &find_data);
  // Handle 1 and the invalid handle both return an empty list, and neither is closed.
  if (handle == InvalidHandleValue() || handle == reinterpret_cast<HANDLE>(1)) return names;
  do {
    names.push_back(std::string(1, kHostSeparator) + find_data.cFileName);
  } while (FsFindNext(handle, &find_data) != kFalse);
  FsFindClose(handle);
  return names;
}

}  // namespace pagora
