/*
 * Table-driven test of the host-text conversions under each code page the fake driver can report.
 * Each case sets the code page, fills both output buffers with 'x', runs one conversion and checks
 * the returned count and the text left behind. Whenever a failure is expected, the expected output
 * is empty, even where some whole characters would have fit. Case: "the reader cut short" gives a
 * room of 3 to two reader bytes of two UTF-8 bytes each. The first character would fit, yet the
 * case expects "" and -1.
 */
#include "plugin/host_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/platform.h"
#include "testing/fake_driver.h"

namespace pagora {
namespace {

// Each conversion between the host's texts and the reader's, as each
// system's code page has it: what it gives, and that a failure leaves an
// empty text behind, never a part of one.
TEST(HostText, EveryConversionFailsWhole) {
  enum Call { kAnsiToUtf16, kUtf16ToAnsi, kAnsiToReader, kReaderToAnsi, kReaderToAnsiLossy };
  // 5000 bytes also passes the 1024-unit buffers that AskProgress converts into.
  const std::string too_long(5000, 'a');  // past any text the plugin converts
  struct Case {
    const char* label;
    std::uint32_t code_page;  // the system's as the fake plays it
    Call call;
    std::string in;           // the 8-bit input (the UTF-16 one for Utf16ToAnsi)
    std::u16string in16;
    std::size_t room;
    int result;
    std::string out;          // the 8-bit output (the UTF-16 one for AnsiToUtf16)
    // Cases that leave this default expect an empty UTF-16 result.
    std::u16string out16 = u"";
  } cases[] = {
      {"UTF-8 to UTF-16", kCodePageUtf8, kAnsiToUtf16, "Caf\xC3\xA9", u"", 16, 4, "", u"Caf\u00E9"},
      {"no room for UTF-16", kCodePageUtf8, kAnsiToUtf16, "a", u"", 0, -1, ""},
      {"no UTF-8 to UTF-16", kCodePageUtf8, kAnsiToUtf16, "a\xFF", u"", 16, -1, ""},
      {"UTF-16 cut short", kCodePageUtf8, kAnsiToUtf16, "abcd", u"", 4, -1, ""},
      {"UTF-16 to UTF-8", kCodePageUtf8, kUtf16ToAnsi, "", u"\u65E5", 16, 3, "\xE6\x97\xA5"},
      {"no room for UTF-8", kCodePageUtf8, kUtf16ToAnsi, "", u"a", 0, -1, ""},
      {"a lone surrogate to UTF-8", kCodePageUtf8, kUtf16ToAnsi, "", u"a\xD800", 16, -1, ""},
      {"a room past 31 bits takes the largest", kCodePageUtf8, kUtf16ToAnsi, "", u"ab", SIZE_MAX, 2, "ab"},
      {"UTF-16 to 1252", 1252, kUtf16ToAnsi, "", u"\u00E9", 16, 1, "\xE9"},
      {"a character 1252 lacks", 1252, kUtf16ToAnsi, "", u"a\u65E5", 16, -1, ""},
      {"UTF-8 to the reader", kCodePageUtf8, kAnsiToReader, "\xC3\xA9", u"", 16, 1, "\xE9"},
      {"no UTF-8 to the reader", kCodePageUtf8, kAnsiToReader, "a\xFF", u"", 16, -1, ""},
      {"no UTF-8 and no room", kCodePageUtf8, kAnsiToReader, "a\xFF", u"", 0, -1, ""},
      {"a character the reader lacks", kCodePageUtf8, kAnsiToReader, "\xE6\x97\xA5", u"", 16, -1, ""},
      {"the reader to UTF-8", kCodePageUtf8, kReaderToAnsi, "Caf\xE9", u"", 16, 5, "Caf\xC3\xA9"},
      {"the reader to 1252", 1252, kReaderToAnsi, "Caf\xE9", u"", 16, 4, "Caf\xE9"},
      {"no room for the reader's text", kCodePageUtf8, kReaderToAnsi, "a", u"", 0, -1, ""},
      {"a reader text past the longest", kCodePageUtf8, kReaderToAnsi, too_long, u"", 16, -1, ""},
      {"the reader to 1252, lossy", 1252, kReaderToAnsiLossy, "\x80", u"", 16, 1, "\x80"},
      {"the reader cut short", kCodePageUtf8, kReaderToAnsiLossy, "\xE9\xE9", u"", 3, -1, ""},
  };
  // A fresh fake for each case, so one case's code page never reaches the next.
  for (const Case& c : cases) {
    FakeDriver fake;
    fake.code_page = c.code_page;
    char narrow[32];
    char16_t wide[32];
    // The 'x' fill lets a room of 0 prove that not even a terminator was written.
    std::fill(std::begin(narrow), std::end(narrow), 'x');
    std::fill(std::begin(wide), std::end(wide), u'x');
    int result = 0;
    switch (c.call) {
      case kAnsiToUtf16: result = AnsiToUtf16(c.in.c_str(), wide, c.room); break;
      case kUtf16ToAnsi: result = Utf16ToAnsi(c.in16.c_str(), narrow, c.room); break;
      case kAnsiToReader: result = AnsiToReader(c.in.c_str(), narrow, c.room); break;
      case kReaderToAnsi: result = ReaderToAnsi(c.in.c_str(), narrow, c.room, false); break;
      case kReaderToAnsiLossy: result = ReaderToAnsi(c.in.c_str(), narrow, c.room, true); break;
    }
    EXPECT_EQ(result, c.result) << c.label;
    if (c.call == kAnsiToUtf16) {
      // For a room of 0 only the first unit is looked at, because the buffer then holds no
      // terminated text.
      EXPECT_TRUE(c.room == 0 ? wide[0] == u'x' : std::u16string(wide) == c.out16)
          << c.label << (c.room == 0 ? ": nothing written" : "");
    } else if (c.room == 0) {
      EXPECT_EQ(narrow[0], 'x') << c.label << ": nothing written";
    } else {
      // Examples: under code page 1252, "Caf\xE9" passes unchanged with 4. Under UTF-8 it becomes
      // "Caf\xC3\xA9" with 5.
      EXPECT_EQ(std::string(narrow), c.out) << c.label;  // empty after a failure
    }
  }
}

}  // namespace
}  // namespace pagora
