// One character of UTF-8 or UTF-16 at a time: the one codec behind the
// UTF-8 code page of the POSIX table and the plugin's text conversions.
#pragma once

#include <cstdint>

namespace pagora {

// Reads the UTF-8 character at `*p` and moves past it. `end` bounds the text
// (none: it ends at its NUL, which no character runs across). Gives its code
// point, or -1 for a malformed one (a stray or missing continuation byte, an
// overlong form, a surrogate, past U+10FFFF), which moves past one byte.
std::int32_t DecodeUtf8(const unsigned char** p, const unsigned char* end = nullptr);

// Reads the UTF-16 character (a unit or a surrogate pair) at `*p` and moves
// past it; `end` as for DecodeUtf8. A lone surrogate gives -1 and moves past
// one unit.
std::int32_t DecodeUtf16(const char16_t** p, const char16_t* end = nullptr);

// Writes code point `code` (at most U+10FFFF) as UTF-8 into `out`, which has
// room for 4 bytes; gives the bytes written.
int EncodeUtf8(char32_t code, char* out);

// Writes `code` as UTF-16 into `out`, which has room for 2 units; gives the
// units written.
int EncodeUtf16(char32_t code, char16_t* out);

}  // namespace pagora
