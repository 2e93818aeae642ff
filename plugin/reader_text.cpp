#include "plugin/reader_text.h"

#include "platform/unicode.h"

namespace pagora {
namespace {

// Windows-1252 from 0x80 to 0x9F; the rest of the set is Latin-1, whose
// bytes are their own code points. Undefined bytes keep their own value.
constexpr char16_t kHighRow[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char32_t CodePoint(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHighRow[byte - 0x80] : byte;
}

// The reader byte of a code point, or -1 when it has none.
int ReaderByte(char32_t code) {
  if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) return static_cast<int>(code);
  for (int i = 0; i < 32; ++i) {
    if (kHighRow[i] == code) return 0x80 + i;
  }
  return -1;
}

// One character of each form: a decoder reads it at `*text` and moves past
// it, giving its code point or -1 when malformed; an encoder writes a code
// point as units, giving their number or -1 when the form cannot hold it.
std::int32_t DecodeReader(const char** text) {
  return static_cast<std::int32_t>(CodePoint(static_cast<unsigned char>(*(*text)++)));
}

std::int32_t DecodeUtf8Text(const char** text) {
  const auto* p = reinterpret_cast<const unsigned char*>(*text);
  const std::int32_t code = DecodeUtf8(&p);
  *text = reinterpret_cast<const char*>(p);
  return code;
}

int EncodeReader(char32_t code, char* out) {
  const int byte = ReaderByte(code);  // a surrogate has no reader byte either
  if (byte < 0) return -1;
  out[0] = static_cast<char>(byte);
  return 1;
}

std::int32_t DecodeUtf16Text(const char16_t** text) { return DecodeUtf16(text); }

// Every conversion: character by character, refusing the whole text for a
// character it cannot convert, and keeping the whole characters that fit.
template <typename In, typename Out>
int Convert(const In* text, Out* out, std::size_t room, std::int32_t (*decode)(const In**),
            int (*encode)(char32_t, Out*)) {
  if (room == 0) return -1;
  std::size_t n = 0;
  while (*text != 0) {
    const std::int32_t code = decode(&text);
    Out units[4];
    const int width = code < 0 ? -1 : encode(static_cast<char32_t>(code), units);
    if (width < 0) {
      out[0] = 0;
      return -1;
    }
    if (n + static_cast<std::size_t>(width) >= room) {
      out[n] = 0;
      return -1;
    }
    for (int i = 0; i < width; ++i) out[n++] = units[i];
  }
  out[n] = 0;
  return static_cast<int>(n);
}

}  // namespace

int Utf8ToUtf16(const char* text, char16_t* out, std::size_t room) {
  return Convert(text, out, room, DecodeUtf8Text, EncodeUtf16);
}

int Utf16ToUtf8(const char16_t* text, char* out, std::size_t room) {
  return Convert(text, out, room, DecodeUtf16Text, EncodeUtf8);
}

std::size_t Utf8Width(unsigned char reader_byte) {
  const char32_t code = CodePoint(reader_byte);
  return code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
}

int ReaderToUtf16(const char* reader, char16_t* out, std::size_t room) {
  return Convert(reader, out, room, DecodeReader, EncodeUtf16);
}

int Utf16ToReader(const char16_t* text, char* out, std::size_t room) {
  return Convert(text, out, room, DecodeUtf16Text, EncodeReader);
}

int ReaderToUtf8(const char* reader, char* out, std::size_t room) {
  return Convert(reader, out, room, DecodeReader, EncodeUtf8);
}

int Utf8ToReader(const char* text, char* out, std::size_t room) {
  return Convert(text, out, room, DecodeUtf8Text, EncodeReader);
}

}  // namespace pagora
