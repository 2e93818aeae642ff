/*
 * Creates a new folder under the system's temporary directory and returns its path, or an empty
 * string when the temporary directory cannot be found or no folder can be made. On Windows it
 * tries up to 100 random suffixes below 1000000, and create_directory succeeds only for a folder
 * it made itself. Elsewhere mkdtemp fills in the XXXXXX pattern.
 */
#include "tools/cli/temporary_folder.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "tools/cli/utf8_path.h"

#if defined(_WIN32)
#include <random>
#else
#include <stdlib.h>
#endif

namespace pagora_cli {

std::string MakeTemporaryFolder(const std::string& prefix) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path base = fs::temp_directory_path(ec);
  if (ec) return "";
#if defined(_WIN32)
  // As mkdtemp does: a new name until one is free.
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    // The suffix is not zero-padded, so it has one to six digits.
    const std::string suffix = std::to_string(random() % 1000000u);
    const fs::path folder = base / (prefix + suffix);
    if (fs::create_directory(folder, ec)) return Utf8FromPath(folder);
  }
  return "";
#else
  const std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::vector<char> path(pattern.begin(), pattern.end());
  path.push_back('\0');
  return mkdtemp(path.data()) != nullptr ? std::string(path.data()) : "";
#endif
}

}  // namespace pagora_cli
