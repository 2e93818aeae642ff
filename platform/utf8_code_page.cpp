/*
 * Converts text between UTF-8 and UTF-16 in the manner of Windows' MultiByteToWideChar and
 * WideCharToMultiByte, for the UTF-8 code page only. Each character is decoded and re-encoded
 * through unicode.h. A malformed character becomes U+FFFD unless the error flag asks for failure.
 * A room of 0 only counts the output. Every failure sets the last error through Os() and gives 0.
 */
#include "platform/utf8_code_page.h"

#include "platform/platform.h"
#include "platform/unicode.h"

namespace pagora {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

int Failed(std::uint32_t error) {
  Os().set_last_error(error);
  return 0;
}

bool IsUtf8(std::uint32_t code_page) {
  // The ANSI code page counts as UTF-8 here.
  return code_page == kCodePageAnsi || code_page == kCodePageUtf8;
}

}  // namespace

int Utf8MultiByteToWideChar(std::uint32_t code_page, std::uint32_t flags, const char* text,
                            int length, char16_t* out, int room) {
  if (!IsUtf8(code_page) || text == nullptr || room < 0) return Failed(kErrorInvalidParameter);
  if ((flags & ~kMbErrInvalidChars) != 0) return Failed(kErrorInvalidFlags);
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  const unsigned char* end = p;
  if (length < 0) {
    while (*end != 0) ++end;
    // With a negative length the NUL is counted and converted, so "ab" gives 3 units.
    ++end;  // the NUL is converted too
  } else {
    end += length;
  }
  int units = 0;
  while (p < end) {
    std::int32_t code = DecodeUtf8(&p, end);
    if (code < 0) {
      if ((flags & kMbErrInvalidChars) != 0) return Failed(kErrorNoUnicodeTranslation);
      code = kReplacement;
    }
    char16_t pair[2];
    const int width = EncodeUtf16(static_cast<char32_t>(code), pair);
    // With room 0 nothing is written and the total size needed is returned.
    if (room > 0) {
      // A failure here leaves the units already written in `out`.
      if (units + width > room) return Failed(kErrorInsufficientBuffer);
      for (int k = 0; k < width; ++k) out[units + k] = pair[k];
    }
    units += width;
  }
  return units;
}

int Utf8WideCharToMultiByte(std::uint32_t code_page, std::uint32_t flags, const char16_t* text,
                            int length, char* out, int room, const char* default_char,
                            int* used_default) {
  if (!IsUtf8(code_page) || text == nullptr || room < 0) return Failed(kErrorInvalidParameter);
  if ((flags & ~kWcErrInvalidChars) != 0) return Failed(kErrorInvalidFlags);
  // A default character is not supported, so passing either pointer is refused.
  if (default_char != nullptr || used_default != nullptr) return Failed(kErrorInvalidParameter);
  int total = length;
  if (length < 0) {
    total = 0;
    while (text[total] != 0) ++total;
    ++total;
  }
  int bytes = 0;
  for (const char16_t* p = text; p < text + total;) {
    std::int32_t code = DecodeUtf16(&p, text + total);
    if (code < 0) {
      if ((flags & kWcErrInvalidChars) != 0) return Failed(kErrorNoUnicodeTranslation);
      // U+FFFD takes 3 UTF-8 bytes, so a lone surrogate unit grows to 3 bytes of output.
      code = kReplacement;
    }
    char units[4];
    const int width = EncodeUtf8(static_cast<char32_t>(code), units);
    if (room > 0) {
      if (bytes + width > room) return Failed(kErrorInsufficientBuffer);
      for (int k = 0; k < width; ++k) out[bytes + k] = units[k];
    }
    bytes += width;
  }
  return bytes;
}

}  // namespace pagora
