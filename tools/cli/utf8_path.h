// Local paths from and to UTF-8 text, the form the command line speaks on
// every system, whatever the system's own path form is.
#pragma once

#include <filesystem>
#include <string>

namespace pagora_cli {

inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace pagora_cli
