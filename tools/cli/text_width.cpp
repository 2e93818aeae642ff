#include "tools/cli/text_width.h"

#include <vector>

namespace pagora_cli {

namespace {

// The code point starting at `text[*at]`, advancing `*at`; a stray byte
// counts as one character of its own.
char32_t NextCodePoint(const std::string& text, std::size_t* at) {
  const auto lead = static_cast<unsigned char>(text[*at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (*at + length > text.size()) length = 1;
  char32_t point = length == 1 ? lead : lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    point = (point << 6) | (static_cast<unsigned char>(text[*at + i]) & 0x3F);
  }
  *at += length;
  return point;
}

int Columns(char32_t point) {
  // Combining marks join the character before them.
  if ((point >= 0x0300 && point <= 0x036F) || (point >= 0x200B && point <= 0x200F)) return 0;
  // Hangul Jamo, CJK, Hangul syllables, compatibility ideographs, fullwidth
  // forms and the ideographs beyond the first plane take two columns.
  if ((point >= 0x1100 && point <= 0x115F) || (point >= 0x2E80 && point <= 0xA4CF) ||
      (point >= 0xAC00 && point <= 0xD7A3) || (point >= 0xF900 && point <= 0xFAFF) ||
      (point >= 0xFE30 && point <= 0xFE4F) || (point >= 0xFF00 && point <= 0xFF60) ||
      (point >= 0xFFE0 && point <= 0xFFE6) || (point >= 0x1F300 && point <= 0x1FAFF) ||
      (point >= 0x20000 && point <= 0x3FFFD)) {
    return 2;
  }
  return 1;
}

}  // namespace

std::size_t DisplayWidth(const std::string& utf8) {
  std::size_t width = 0;
  for (std::size_t at = 0; at < utf8.size();) width += Columns(NextCodePoint(utf8, &at));
  return width;
}

std::string TailWithin(const std::string& utf8, std::size_t columns) {
  std::vector<std::size_t> starts;
  std::vector<int> widths;
  for (std::size_t at = 0; at < utf8.size();) {
    starts.push_back(at);
    widths.push_back(Columns(NextCodePoint(utf8, &at)));
  }
  std::size_t used = 0;
  std::size_t i = starts.size();
  while (i > 0 && used + static_cast<std::size_t>(widths[i - 1]) <= columns) {
    used += static_cast<std::size_t>(widths[--i]);
  }
  return i == starts.size() ? std::string() : utf8.substr(starts[i]);
}

std::string PadTo(const std::string& utf8, std::size_t columns) {
  const std::size_t width = DisplayWidth(utf8);
  return width >= columns ? utf8 : utf8 + std::string(columns - width, ' ');
}

}  // namespace pagora_cli
