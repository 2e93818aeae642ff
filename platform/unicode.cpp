/*
 * Converts single code points between UTF-8, UTF-16 and char32_t, moving a caller's pointer past
 * what was read. On malformed input a decoder returns -1 having consumed one unit, so a caller can
 * substitute a character and go on. The encoders take a valid scalar value and only choose the
 * shortest form.
 */
#include "platform/unicode.h"

namespace pagora {

std::int32_t DecodeUtf8(const unsigned char** p, const unsigned char* end) {
  const unsigned char lead = *(*p)++;
  // Leads C0 and C1 could only start overlong forms and F5 and above pass U+10FFFF; these, and
  // stray continuation bytes 80–BF, give -1.
  const int extra = lead < 0x80 ? 0 : lead >= 0xC2 && lead <= 0xDF ? 1
                  : lead >= 0xE0 && lead <= 0xEF ? 2 : lead >= 0xF0 && lead <= 0xF4 ? 3 : -1;
  if (extra < 0) return -1;
  // The mask keeps the lead's payload bits: 0x1F for one extra byte, 0x0F for two, 0x07 for three.
  char32_t code = extra == 0 ? lead : lead & (0x3F >> extra);
  const unsigned char* q = *p;
  for (int i = 0; i < extra; ++i, ++q) {
    if (q == end || (*q & 0xC0) != 0x80) return -1;  // a NUL ends it too
    code = (code << 6) | (*q & 0x3F);
  }
  static constexpr char32_t kLeast[4] = {0, 0x80, 0x800, 0x10000};
  // E0 80 80 decodes to 0, below kLeast[2] 0x800, so it is rejected as overlong.
  if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
  *p = q;
  return static_cast<std::int32_t>(code);
}

std::int32_t DecodeUtf16(const char16_t** p, const char16_t* end) {
  const char32_t code = *(*p)++;
  if (code < 0xD800 || code > 0xDFFF) return static_cast<std::int32_t>(code);
  const char16_t* q = *p;
  if (code > 0xDBFF || q == end || *q < 0xDC00 || *q > 0xDFFF) return -1;
  *p = q + 1;
  // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
  return static_cast<std::int32_t>(0x10000 + ((code - 0xD800) << 10) + (*q - 0xDC00));
}

int EncodeUtf8(char32_t code, char* out) {
  const int extra = code < 0x80 ? 0 : code < 0x800 ? 1 : code < 0x10000 ? 2 : 3;
  static constexpr unsigned char kLead[4] = {0x00, 0xC0, 0xE0, 0xF0};
  out[0] = static_cast<char>(kLead[extra] | (code >> (6 * extra)));
  for (int k = 1; k <= extra; ++k) {
    out[k] = static_cast<char>(0x80 | ((code >> (6 * (extra - k))) & 0x3F));
  }
  return extra + 1;
}

int EncodeUtf16(char32_t code, char16_t* out) {
  if (code < 0x10000) {
    out[0] = static_cast<char16_t>(code);
    return 1;
  }
  out[0] = static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
  // 0x1F600 splits into 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
  out[1] = static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
  return 2;
}

}  // namespace pagora
