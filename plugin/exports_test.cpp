/*
 * Tests the plugin's exported host functions against a fake reader device: each test loads canned
 * replies into `fake` (keyed by request names such as __DIR, __TITLES and __STATUS, or by a reader
 * path), lists the reader to fill the catalog, then calls the exports and checks return codes, the
 * bytes written into caller buffers and the calls the fake recorded. Content and execute calls
 * resolve names against the last listing, so a listing must come before them. Output buffers are
 * prefilled with '#' so any byte written past the expected end shows up. The static vectors behind
 * the progress and request callbacks and NestedCalls keep entries across tests until cleared, so
 * each test clears the ones it checks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "plugin/content_fields.h"
#include "devlink/exchange.h"
#include "plugin/host_text.h"
#include "plugin/listing.h"
#include "plugin/reader_text.h"
#include "testing/plugin_fixture.h"

namespace pagora {
namespace {

using ExportsTest = PluginTest;

// Each case gives a buffer size and the text expected in it, with the size counting the NUL. For
// example, maxlen 12 leaves room for 11 characters and the terminator, so the name loses its last
// letter; maxlen 1 holds only the NUL, and 0 or -1 must leave the buffer untouched.
TEST_F(ExportsTest, RootNameFitsAnyBuffer) {
  struct Case {
    int maxlen;
    const char* written;  // nullptr: untouched
  } cases[] = {{260, "Pagora eBook"}, {13, "Pagora eBook"}, {12, "Pagora eBoo"},
               {5, "Pago"},           {1, ""},             {0, nullptr},
               {-1, nullptr}};
  for (const Case& c : cases) {
    char buffer[300];
    // The '#' fill shows which bytes the export wrote: any byte it never touched still reads '#'.
    std::memset(buffer, '#', sizeof buffer);
    FsGetDefRootName(buffer, c.maxlen);
    if (c.written == nullptr) {
      EXPECT_EQ(buffer[0], '#') << c.maxlen;
      continue;
    }
    EXPECT_STREQ(buffer, c.written) << c.maxlen;
    // The byte just after the terminator must still be '#', so the export writes the NUL and
    // stops, without padding the rest of the buffer.
    EXPECT_EQ(buffer[std::strlen(c.written) + 1], '#') << c.maxlen << ": nothing past the NUL";
  }
}

// FsFindClose gets handle values that no find call returned, including -1. Each call must return
// 0, leave the listing cursor where it was and make no call to the reader.
TEST_F(ExportsTest, TrivialExportsChangeNothing) {
  LoadExampleReader(fake);
  ASSERT_EQ(List().size(), 3u);
  // The count is taken after the listing, so any call FsFindClose makes would raise it.
  const auto calls = fake.calls().size();
  const ListingCursor before = Cursor();
  for (std::intptr_t h : {std::intptr_t{1}, std::intptr_t{-1}, std::intptr_t{12345}}) {
    EXPECT_EQ(FsFindClose(reinterpret_cast<HANDLE>(h)), 0);
  }
  EXPECT_EQ(Cursor().node, before.node);
  EXPECT_EQ(Cursor().title, before.title);
  EXPECT_EQ(fake.calls().size(), calls) << "the reader is not touched";
}

// A second FsInit after a listing must replace the stored plugin number, so every progress report
// from the later download carries 42 rather than the number from the fixture's first init.
TEST_F(ExportsTest, SecondInitReplacesTheHostValues) {
  LoadExampleReader(fake);
  List();
  FsInit(42, OnProgress, nullptr, nullptr);
  EXPECT_EQ(Host().plugin_nr, 42);
  std::string remote = Remote("Atlas [].rb");
  std::string local = dir.File("atlas.rb");
  // The reply keyed by the book's reader path becomes the downloaded file's content; the listed
  // name "Atlas [].rb" resolves to that path through the listing.
  fake.SetReply("\\book\\Atlas.rb", "atlas");
  ASSERT_EQ(FsGetFile(&remote[0], &local[0], 0, nullptr), FS_FILE_OK);
  ASSERT_FALSE(Reports().empty());
  for (const ProgressReport& r : Reports()) EXPECT_EQ(r.plugin_nr, 42);
}

// With a null progress callback, both a download and an upload must still finish with FS_FILE_OK,
// because the export has no callback it could report to.
TEST_F(ExportsTest, NoProgressCallbackIsNeverCalled) {
  FsInit(1, nullptr, nullptr, nullptr);
  LoadExampleReader(fake);
  List();
  std::string remote = Remote("Atlas [].rb");
  std::string local = dir.File("atlas.rb");
  fake.SetReply("\\book\\Atlas.rb", "atlas");
  EXPECT_EQ(FsGetFile(&remote[0], &local[0], 0, nullptr), FS_FILE_OK);
  std::string book = dir.File("up.rb");
  WriteFile(book, "book");
  // The reader reports 1000 bytes of free flash, which is more than the 4-byte book needs, so the
  // upload is accepted.
  fake.SetReply("__STATUS", "FLASHFREE=\"1000\"\n");
  std::string target = Remote("up.rb");
  EXPECT_EQ(FsPutFile(&book[0], &target[0], 0), FS_FILE_OK);
}

// The example reader with every detail given for Tide Tables, listed.
class DetailsTest : public PluginTest {
 protected:
  // Tide Tables is the only title with every detail given, and its filename starts with \SM\,
  // which the later tests read as the card. Calls are cleared after the listing, so
  // ExpectUntouched sees only the calls made by the export under test.
  void SetUp() override {
    PluginTest::SetUp();
    LoadExampleReader(fake);
    fake.SetReply("__TITLES",
                  "TITLECOUNT=\"3\"\n"
                  "T1=title=\"A Sea Road\" author=\"Ann Wren\" filename=\"\\book\\The Sea Road.rb\" "
                  "size=\"412345\" ANNO=\"no\"\n"
                  "T2=title=\"Atlas\" author=\"\" filename=\"\\book\\Atlas.rb\" size=\"300\"\n"
                  "T3=title=\"Tide Tables\" author=\"Bo Lind\" publisher=\"Harbour Press\" "
                  "isbn=\"978-0-00-000000-2\" url=\"http://tides.example/\" "
                  "filename=\"\\SM\\book\\tides.rb\" size=\"20480\" ANNO=\"yes\"\n");
    // A fatal failure here stops the test before its body runs, so no case is checked against a
    // catalog that failed to load.
    ASSERT_EQ(List().size(), 3u);
    fake.ClearCalls();
    before_ = Cursor();
  }
  // Nothing but message boxes reached the platform, and the listing's
  // position stayed where it was.
  void ExpectUntouched(const std::string& label) {
    // Showing a message box is the only platform call allowed; any other recorded op, such as a
    // device exchange, fails the case.
    for (const FakeCall& call : fake.calls()) {
      EXPECT_EQ(call.op, "message_box") << label;
    }
    EXPECT_EQ(Cursor().node, before_.node) << label;
    EXPECT_EQ(Cursor().title, before_.title) << label;
  }
  // Holds the cursor as it stood right after the listing in SetUp.
  ListingCursor before_{};
};

// Listed names take the form title, a space, the author in brackets, then ".rb". An empty author
// still leaves "[]", as in kAtlas.
constexpr const char* kTides = "Tide Tables [Bo Lind].rb";
constexpr const char* kSeaRoad = "A Sea Road [Ann Wren].rb";
constexpr const char* kAtlas = "Atlas [].rb";

// Only the exact lowercase verb "open", on a name that resolves to a listed title, gets
// FS_EXEC_YOURSELF. A capitalised verb, chmod, quote commands, an empty verb or a null verb all
// get FS_EXEC_OK and do nothing. "properties" shows exactly one message, and only for a title. A
// name also resolves by its title text alone, as "Atlas [typed by hand" shows.
TEST_F(DetailsTest, ExecuteOpensListedTitlesOnly) {
  struct Case {
    const char* label;
    const char* name;  // nullptr: no name
    const char* verb;  // nullptr: no verb
    int result;
    std::size_t messages;
  } cases[] = {
      {"open a listed title", kSeaRoad, "open", FS_EXEC_YOURSELF, 0},
      {"open a title on the card", kTides, "open", FS_EXEC_YOURSELF, 0},
      {"open by the title text", "Atlas [typed by hand", "open", FS_EXEC_YOURSELF, 0},
      {"open the disconnected entry", "Pagora Disconnected", "open", FS_EXEC_OK, 0},
      {"open a name finding no title", "Nothing [Nobody].rb", "open", FS_EXEC_OK, 0},
      {"open without a name", nullptr, "open", FS_EXEC_OK, 0},
      {"verb in capitals", kSeaRoad, "Open", FS_EXEC_OK, 0},
      {"mode change", kSeaRoad, "chmod 644", FS_EXEC_OK, 0},
      {"command", kSeaRoad, "quote DELTITLE", FS_EXEC_OK, 0},
      {"empty verb", kSeaRoad, "", FS_EXEC_OK, 0},
      {"no verb", kSeaRoad, nullptr, FS_EXEC_OK, 0},
      {"properties of a listed title", kSeaRoad, "properties", FS_EXEC_OK, 1},
      {"properties of no title", "Nothing [Nobody].rb", "properties", FS_EXEC_OK, 0},
      {"properties of the disconnected entry", "Pagora Disconnected", "properties", FS_EXEC_OK, 0},
  };
  for (const Case& c : cases) {
    fake.messages.clear();
    // A null name is passed as a null pointer rather than an empty string, so the export's null
    // handling is what gets tested.
    std::string name = c.name != nullptr ? Remote(c.name) : "";
    std::string verb = c.verb != nullptr ? c.verb : "";
    EXPECT_EQ(FsExecuteFile(nullptr, c.name != nullptr ? &name[0] : nullptr,
                            c.verb != nullptr ? &verb[0] : nullptr),
              c.result)
        << c.label;
    EXPECT_EQ(fake.messages.size(), c.messages) << c.label;
    // Even the FS_EXEC_YOURSELF cases must leave the reader alone and the cursor where it was.
    ExpectUntouched(c.label);
  }
}

// The message lists only the details the reader gave. Atlas has an empty author and no publisher,
// ISBN or URL, so those lines are missing, while its missing annotation flag still reads "no".
// Storage follows the SM prefix, and the reader path is shown without its leading backslash.
TEST_F(DetailsTest, PropertiesShowEveryDetailTheReaderGave) {
  struct Case {
    const char* name;
    const char* text;
  } cases[] = {
      {kTides,
       "Title: Tide Tables\nAuthor: Bo Lind\nPublisher: Harbour Press\n"
       "ISBN: 978-0-00-000000-2\nURL: http://tides.example/\nAnnotated: yes\n"
       "Size: 20480 bytes\nStorage: card\nReader path: SM\\book\\tides.rb"},
      {kAtlas,
       "Title: Atlas\nAnnotated: no\nSize: 300 bytes\nStorage: internal memory\n"
       "Reader path: book\\Atlas.rb"},
  };
  for (const Case& c : cases) {
    fake.messages.clear();
    std::string name = Remote(c.name);
    std::string verb = "properties";
    EXPECT_EQ(FsExecuteFile(nullptr, &name[0], &verb[0]), FS_EXEC_OK) << c.name;
    ASSERT_EQ(fake.messages.size(), 1u) << c.name;
    EXPECT_EQ(fake.messages[0].first, "Pagora eBook") << c.name;
    EXPECT_EQ(fake.messages[0].second, c.text) << c.name;
  }
}

// Field indexes 0 to 7 name the fields in a fixed order; 8 and above return ft_nomorefields, and a
// negative index returns ft_nosuchfield. maxlen counts the NUL, so 5 cuts "Reader path" to "Read",
// 1 gives an empty name, and 0 or a negative size writes nothing and returns ft_nosuchfield.
TEST_F(DetailsTest, SupportedFieldsInTheirOrder) {
  struct Case {
    int index;
    int maxlen;
    int type;
    const char* name;  // nullptr: nothing written
  } cases[] = {
      {-1, 64, ft_nosuchfield, nullptr},   {0, 64, ft_string, "Title"},
      {1, 64, ft_string, "Author"},        {2, 64, ft_string, "Publisher"},
      {3, 64, ft_string, "ISBN"},          {4, 64, ft_string, "URL"},
      {5, 64, ft_boolean, "Annotated"},    {6, 64, ft_string, "Storage"},
      {7, 64, ft_string, "Reader path"},   {8, 64, ft_nomorefields, nullptr},
      {1000, 64, ft_nomorefields, nullptr}, {7, 5, ft_string, "Read"},
      {7, 1, ft_string, ""},               {7, 0, ft_nosuchfield, nullptr},
      {7, -3, ft_nosuchfield, nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = std::to_string(c.index) + "/" + std::to_string(c.maxlen);
    char name[80];
    char units[80];
    std::memset(name, '#', sizeof name);
    std::memset(units, '#', sizeof units);
    EXPECT_EQ(FsContentGetSupportedField(c.index, name, units, c.maxlen), c.type) << label;
    if (c.name == nullptr) {
      EXPECT_EQ(name[0], '#') << label;
      EXPECT_EQ(units[0], '#') << label;
      continue;
    }
    EXPECT_STREQ(name, c.name) << label;
    EXPECT_EQ(name[std::strlen(c.name) + 1], '#') << label << ": nothing past the NUL";
    // The units buffer must get an empty string and nothing more: a NUL followed by untouched '#'.
    EXPECT_EQ(std::string(units, 2), std::string("\0#", 2)) << label << ": no units";
  }
  // Null name and units buffers are refused with ft_nosuchfield, even for a valid index.
  EXPECT_EQ(FsContentGetSupportedField(0, nullptr, nullptr, 64), ft_nosuchfield);
}

TEST_F(DetailsTest, ValuesComeFromTheLastListing) {
  // kNumber marks a case that writes no int at all, since no real flag value is -100.
  constexpr int kNumber = -100;  // `text` is unused: the value is an int
  struct Case {
    const char* label;
    const char* name;
    int index;
    // maxlen is the room in bytes. A text needs its length plus the NUL, and the boolean needs
    // four bytes: maxlen 4 still holds the flag, while 3 is refused with ft_nosuchfield and
    // nothing is written.
    int maxlen;
    int type;
    const char* text;  // the text written; nullptr: nothing written
    int number;
  } cases[] = {
      {"title", kTides, 0, 100, ft_string, "Tide Tables", 0},
      {"author", kTides, 1, 100, ft_string, "Bo Lind", 0},
      {"publisher", kTides, 2, 100, ft_string, "Harbour Press", 0},
      {"ISBN", kTides, 3, 100, ft_string, "978-0-00-000000-2", 0},
      {"URL", kTides, 4, 100, ft_string, "http://tides.example/", 0},
      {"annotated", kTides, 5, 100, ft_boolean, nullptr, 1},
      {"not annotated", kSeaRoad, 5, 100, ft_boolean, nullptr, 0},
      {"annotation not given", kAtlas, 5, 4, ft_boolean, nullptr, 0},
      {"on the card", kTides, 6, 100, ft_string, "card", 0},
      {"in internal memory", kSeaRoad, 6, 100, ft_string, "internal memory", 0},
      {"reader path on the card", kTides, 7, 100, ft_string, "SM\\book\\tides.rb", 0},
      {"reader path in memory", kSeaRoad, 7, 100, ft_string, "book\\The Sea Road.rb", 0},
      {"by the title text", "A Sea Road [typed", 0, 100, ft_string, "A Sea Road", 0},
      {"empty author", kAtlas, 1, 100, ft_fieldempty, nullptr, kNumber},
      {"publisher not given", kSeaRoad, 2, 100, ft_fieldempty, nullptr, kNumber},
      {"no title", "Nothing [Nobody].rb", 0, 100, ft_fileerror, nullptr, kNumber},
      {"disconnected entry", "Pagora Disconnected", 0, 100, ft_fileerror, nullptr, kNumber},
      {"field below the first", kTides, -1, 100, ft_nosuchfield, nullptr, kNumber},
      {"field past the last", kTides, 8, 100, ft_nosuchfield, nullptr, kNumber},
      {"text cut", kTides, 0, 5, ft_string, "Tide", 0},
      {"room for the NUL only", kTides, 0, 1, ft_string, "", 0},
      {"text exactly fits", kTides, 0, 12, ft_string, "Tide Tables", 0},
      {"no room", kTides, 0, 0, ft_nosuchfield, nullptr, kNumber},
      {"negative room", kTides, 0, -1, ft_nosuchfield, nullptr, kNumber},
      {"room short of an int", kTides, 5, 3, ft_nosuchfield, nullptr, kNumber},
  };
  // For each case, `used` is the number of bytes the export may write, and every byte after it
  // must still be '#'. For example, "text cut" with maxlen 5 writes "Tide" and its NUL, so bytes 5
  // to 127 stay unwritten; an ft_fieldempty or ft_fileerror case writes no byte at all.
  for (const Case& c : cases) {
    std::string name = Remote(c.name);
    unsigned char value[128];
    std::memset(value, '#', sizeof value);
    EXPECT_EQ(FsContentGetValue(&name[0], c.index, 0, value, c.maxlen, 0), c.type) << c.label;
    std::size_t used = 0;
    if (c.text != nullptr) {
      EXPECT_STREQ(reinterpret_cast<char*>(value), c.text) << c.label;
      used = std::strlen(c.text) + 1;
    } else if (c.number != kNumber) {
      std::int32_t number = -1;
      // The flag is copied out with memcpy instead of being read through a cast pointer, so the
      // int is read correctly wherever the byte buffer sits in memory.
      std::memcpy(&number, value, sizeof number);
      EXPECT_EQ(number, c.number) << c.label;
      used = sizeof number;
    }
    for (std::size_t i = used; i < sizeof value; ++i) {
      ASSERT_EQ(value[i], '#') << c.label << ": byte " << i << " written";
    }
    // Value lookups read the catalog from the SetUp listing, so they must not talk to the reader
    // or move the cursor.
    ExpectUntouched(c.label);
  }
  std::string name = Remote(kTides);
  // A null value buffer is refused with ft_nosuchfield whatever the name. A null name with a real
  // buffer gets ft_fileerror instead, as a name that finds no title does.
  EXPECT_EQ(FsContentGetValue(&name[0], 0, 0, nullptr, 100, 0), ft_nosuchfield);
  EXPECT_EQ(FsContentGetValue(nullptr, 0, 0, nullptr, 100, 0), ft_nosuchfield);
  char value[16];
  EXPECT_EQ(FsContentGetValue(nullptr, 0, 0, value, sizeof value, 0), ft_fileerror);
}

// maxlen counts bytes and each UTF-16 unit takes two, so the text is cut at whole units. 24 bytes
// hold 12 units, which is exactly "Tide Tables" and its NUL. 23 bytes hold only 11 whole units, so
// one letter is dropped. 9 bytes hold 4 units, which gives "Tid". 1 byte cannot hold even the NUL
// and is refused.
TEST_F(DetailsTest, Utf16TextsAreCutAtWholeUnits) {
  struct Case {
    int maxlen;
    int type;
    std::u16string text;  // the text written, when the type is a text
  } cases[] = {
      {100, ft_stringw, u"Tide Tables"}, {24, ft_stringw, u"Tide Tables"},
      {23, ft_stringw, u"Tide Table"},   {9, ft_stringw, u"Tid"},
      {2, ft_stringw, u""},              {1, ft_nosuchfield, u""},
  };
  const std::string name = Remote(kTides);
  for (const Case& c : cases) {
    char16_t value[64];
    std::fill(std::begin(value), std::end(value), u'#');
    // ContentValue is called directly with the fixture's reader and TextForm::kUtf16, which yields
    // ft_stringw instead of ft_string.
    EXPECT_EQ(ContentValue(Reader(), name.c_str(), 0, value, c.maxlen, TextForm::kUtf16), c.type)
        << c.maxlen;
    // `used` counts UTF-16 units here, not bytes: the text's units plus the NUL, or none when
    // nothing was written.
    const std::size_t used = c.type == ft_stringw ? c.text.size() + 1 : 0;
    EXPECT_EQ(std::u16string(value, used), c.type == ft_stringw ? c.text + u'\0' : u"")
        << c.maxlen;
    for (std::size_t i = used; i < 64; ++i) ASSERT_EQ(value[i], u'#') << c.maxlen << ": unit " << i;
  }
}


// What a Unicode host's progress callback received.
std::vector<std::u16string>& WideReports() {
  // The vector is static, so it keeps entries across tests until a test clears it.
  static std::vector<std::u16string> reports;
  return reports;
}

// Records each report as "source > target" followed by "100" for completion or "-" for any other
// percentage, so the last entry shows whether a transfer finished and under which names.
int WFX_CALL OnProgressW(int, char16_t* source, char16_t* target, int percent) {
  WideReports().push_back(std::u16string(source) + u" > " + std::u16string(target) + u" " +
                          (percent == 100 ? u"100" : u"-"));
  return 0;
}

// Converts to the system's 8-bit code page through Utf16ToAnsi. A negative result, such as for a
// character the code page lacks, yields an empty string, which the callers read as "not typeable
// here".
std::string Ansi(const std::u16string& text) {
  char out[1024];
  return Utf16ToAnsi(text.c_str(), out, sizeof out) < 0 ? std::string() : std::string(out);
}

// Each byte becomes one UTF-16 unit of the same value, which carries ASCII text through unchanged.
std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// Each case pairs the title and author bytes the reader sends with the UTF-16 name the listing
// must show and its UTF-8 form. The reply build below gives each case its own book file, whose
// downloaded content is the file name, so every transfer shows which book it reached.
TEST_F(ExportsTest, TitlesInAnyLanguageThroughBothExportSets) {
  struct Case {
    const char* label;
    std::string reader;     // title and author as the reader sends them (Windows-1252)
    std::u16string listed;  // the listed name
    std::string utf8;       // the same in UTF-8
  } cases[] = {
      {"accented letters", "title=\"Caf\xE9 de Flore\" author=\"\xC9mile Zola\"",
       u"Caf\u00E9 de Flore [\u00C9mile Zola].rb", "Caf\xC3\xA9 de Flore [\xC3\x89mile Zola].rb"},
      {"euro sign", "title=\"\x80 100\" author=\"\"", u"\u20AC 100 [].rb", "\xE2\x82\xAC 100 [].rb"},
      {"quotes and dashes", "title=\"\x93Yes\x94 \x96 No\x97\" author=\"O\x92" "Brien\"",
       u"\u201CYes\u201D \u2013 No\u2014 [O\u2019Brien].rb",
       "\xE2\x80\x9CYes\xE2\x80\x9D \xE2\x80\x93 No\xE2\x80\x94 [O\xE2\x80\x99" "Brien].rb"},
      {"undefined bytes stand for control characters", "title=\"\x81\x8D\x8F\x90\x9D\" author=\"x\"",
       u"_____ [x].rb", "_____ [x].rb"},
      {"characters no file name may hold", "title=\"..\\..\\Either/Or: a*b?<c>|\x1b[2J\" author=\"C:x\"",
       u".._.._Either_Or_ a_b__c___[2J [C_x].rb", ".._.._Either_Or_ a_b__c___[2J [C_x].rb"},
  };
  // The __DIR reply starts with one "book" folder, and the loop adds a 5-byte file line per case.
  std::string dir_reply = kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n";
  std::string titles;
  int n = 0;
  for (const Case& c : cases) {
    const std::string file = "b" + std::to_string(n++) + ".rb";
    dir_reply += DirLine(true, "F", "RB", "-----", "5", file) + "\n";
    titles += "T=" + c.reader + " filename=\"\\book\\" + file + "\" size=\"5\"\n";
    // The book's content is its own file name, such as "b0.rb", which the download checks compare
    // against.
    fake.SetReply("\\book\\" + file, file);
  }
  fake.SetReply("__DIR", dir_reply);
  fake.SetReply("__SMDIR", "");
  fake.SetReply("__TITLES", titles);

  // Both sets list the same characters, in the reverse of the reply's order.
  WIN32_FIND_DATAW wide{};
  std::u16string root = Wide(Remote(""));
  // The first entry comes from FsFindFirstW itself, so the do-while stores it before asking
  // FsFindNextW for more.
  HANDLE h = FsFindFirstW(&root[0], &wide);
  ASSERT_NE(h, InvalidHandleValue());
  std::vector<std::u16string> listed;
  do listed.emplace_back(wide.cFileName);
  while (FsFindNextW(h, &wide));
  std::vector<std::string> listed_ansi;
  // List() walks the same reader through the 8-bit exports, so the two sets can be compared name
  // by name.
  for (const auto& entry : List()) listed_ansi.push_back(entry.first);
  constexpr int kCases = sizeof cases / sizeof cases[0];
  ASSERT_EQ(listed.size(), static_cast<std::size_t>(kCases));
  ASSERT_EQ(listed_ansi.size(), static_cast<std::size_t>(kCases));
  for (int i = 0; i < kCases; ++i) {
    // Entries come back in the reverse of the reply's order, so the i-th listed name belongs to
    // the case counted from the end.
    const Case& c = cases[kCases - 1 - i];
    EXPECT_EQ(listed[i], c.listed) << c.label;
    EXPECT_EQ(listed_ansi[i], Ansi(c.listed)) << c.label;
#if !defined(_WIN32)
    // Outside Windows, the 8-bit names are UTF-8 rather than a legacy code page.
    EXPECT_EQ(listed_ansi[i], c.utf8) << c.label << ": the native build speaks UTF-8";
#endif
  }

  // Each name downloads and deletes its own book, in either set.
  n = 0;
  for (const Case& c : cases) {
    const std::string file = "b" + std::to_string(n++) + ".rb";
    std::u16string remote = Wide(Remote("")) + c.listed;
    const std::string local = dir.File("w.rb");
    std::u16string local_w = Wide(local);
    // The overwrite flag lets every case download into the same w.rb.
    ASSERT_EQ(FsGetFileW(&remote[0], &local_w[0], FS_COPYFLAGS_OVERWRITE, nullptr), FS_FILE_OK)
        << c.label;
    EXPECT_EQ(ReadFile(local), file) << c.label;
    const std::string ansi = Ansi(c.listed);
    if (!ansi.empty()) {  // the system's code page may lack a character
      std::string remote_a = Remote(ansi);
      std::string local_a = dir.File("a.rb");
      ASSERT_EQ(FsGetFile(&remote_a[0], &local_a[0], 0, nullptr), FS_FILE_OK) << c.label;
      EXPECT_EQ(ReadFile(local_a), file) << c.label;
      // a.rb is removed because the next case downloads into it again without the overwrite flag.
      std::remove(local_a.c_str());
    }
    fake.ClearCalls();
    EXPECT_TRUE(FsDeleteFileW(&remote[0])) << c.label;
    // A delete goes to the reader as an upload of a command script: the 13-character marker and
    // its NUL (14 bytes), then a DELTITLE line with the book's reader path and a comment line.
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START).at(0).input,
              std::string("__WHATYOUWANT", 14) + "CMD!\nDELTITLE book\\" + file +
                  "\n#/* Erase title */\n") << c.label;
  }

  // Uploads land under the reader's bytes for the name, or are refused
  // before any exchange when the reader cannot hold it.
  const std::string book = dir.File("up.rb");
  WriteFile(book, "book");
  fake.SetReply("__STATUS", "FLASHFREE=\"1000\"\n");
  // FsInitW swaps in the Unicode progress callback. Reports() is emptied first, so the check at
  // the end shows that no 8-bit report arrived afterwards.
  FsInitW(9, OnProgressW, nullptr, nullptr);
  Reports().clear();
  struct Upload {
    const char* label;
    std::u16string name;
    int result;
    std::string target;  // the reader path, for an accepted name
  } uploads[] = {
      {"accented name", u"Caf\u00E9 \u20AC.rb", FS_FILE_OK, "\\book\\Caf\xE9 \x80.rb"},
      {"a character outside the reader's set", u"\u65E5\u672C.rb", FS_FILE_NOTSUPPORTED, ""},
      {"a character beyond the BMP", u"\xD83D\xDCD6.rb", FS_FILE_NOTSUPPORTED, ""},
  };
  for (const Upload& u : uploads) {
    for (bool unicode : {true, false}) {
      fake.ClearCalls();
      WideReports().clear();
      std::u16string remote_w = Wide(Remote("")) + u.name;
      std::u16string local_w = Wide(book);
      std::string remote_a = Remote(Ansi(u.name));
      std::string local_a = book;
      // The ANSI attempt is skipped when the system code page cannot spell the name.
      if (!unicode && Ansi(u.name).empty()) continue;  // not typeable in this code page
      const int result = unicode ? FsPutFileW(&local_w[0], &remote_w[0], 0)
                                 : FsPutFile(&local_a[0], &remote_a[0], 0);
      EXPECT_EQ(result, u.result) << u.label << (unicode ? " (Unicode)" : " (ANSI)");
      if (u.result != FS_FILE_OK) {
        // A refused name must fail before the status query or any other exchange.
        EXPECT_TRUE(fake.calls().empty()) << u.label << ": the reader is not touched";
        continue;
      }
      // The upload start carries the reader path, a NUL, then the file's bytes.
      EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START).at(0).input, u.target + '\0' + "book")
          << u.label;
      // Reports reach the callback given last, names in its form.
      ASSERT_FALSE(WideReports().empty()) << u.label;
      // Even the 8-bit upload reports through the Unicode callback, so the expected report uses
      // the UTF-16 forms of both names.
      EXPECT_EQ(WideReports().back(), local_w + u" > " + remote_w + u" 100") << u.label;
    }
  }
  EXPECT_TRUE(Reports().empty()) << "the 8-bit callback was replaced";
}

// Content values and properties come back in the system code page through the 8-bit exports and in
// UTF-16 through the W exports, starting from the same Windows-1252 bytes the reader sent.
TEST_F(ExportsTest, DetailsInAnyLanguage) {
  fake.SetReply("__DIR", kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                             DirLine(true, "CAFE", "RB", "-----", "5", "cafe.rb") + "\n");
  fake.SetReply("__SMDIR", "");
  fake.SetReply("__TITLES",
                "T1=title=\"Caf\xE9 de Flore\" author=\"\xC9mile Zola\" "
                "publisher=\"\xC9" "ditions \x80\" filename=\"\\book\\cafe.rb\" size=\"5\"\n");
  ASSERT_EQ(List().size(), 1u);
  const std::string title = Ansi(u"Caf\u00E9 de Flore");
  const std::string publisher = Ansi(u"\u00C9ditions \u20AC");
  std::string name = Remote(Ansi(u"Caf\u00E9 de Flore [\u00C9mile Zola].rb"));
  // The check comes after `name` is built, because an empty conversion would already have made
  // that name useless.
  ASSERT_FALSE(title.empty() || publisher.empty()) << "the system's code page lacks a character";

  char value[64];
  EXPECT_EQ(FsContentGetValue(&name[0], 0, 0, value, sizeof value, 0), ft_string);
  EXPECT_EQ(value, title);
  EXPECT_EQ(FsContentGetValue(&name[0], 2, 0, value, sizeof value, 0), ft_string);
  EXPECT_EQ(value, publisher);
#if !defined(_WIN32)
  // "é" is two bytes of UTF-8: a cut keeps it whole or leaves it out.
  EXPECT_EQ(FsContentGetValue(&name[0], 0, 0, value, 5, 0), ft_string);
  EXPECT_STREQ(value, "Caf");
  EXPECT_EQ(FsContentGetValue(&name[0], 0, 0, value, 6, 0), ft_string);
  EXPECT_STREQ(value, "Caf\xC3\xA9");
#endif
  char16_t wide[64];
  std::u16string name_w = Wide(Remote("")) + u"Caf\u00E9 de Flore [\u00C9mile Zola].rb";
  // sizeof wide is 128 bytes, which is 64 UTF-16 units, in line with the byte-counted maxlen.
  EXPECT_EQ(FsContentGetValueW(&name_w[0], 2, 0, wide, sizeof wide, 0), ft_stringw);
  EXPECT_EQ(std::u16string(wide), u"\u00C9ditions \u20AC");
  std::u16string verb_w = u"open";
  EXPECT_EQ(FsExecuteFileW(nullptr, &name_w[0], &verb_w[0]), FS_EXEC_YOURSELF);
  verb_w = u"\u00F6ffnen";  // a verb nobody gives means nothing
  EXPECT_EQ(FsExecuteFileW(nullptr, &name_w[0], &verb_w[0]), FS_EXEC_OK);
  std::u16string cjk = Wide(Remote("")) + u"\u65E5.rb";
  // A name that matches no listed title gets ft_fileerror through the Unicode export too.
  EXPECT_EQ(FsContentGetValueW(&cjk[0], 0, 0, wide, sizeof wide, 0), ft_fileerror);
  // None of the Unicode calls above may show a message.
  EXPECT_TRUE(fake.messages.empty());

  std::string verb = "open";
  EXPECT_EQ(FsExecuteFile(nullptr, &name[0], &verb[0]), FS_EXEC_YOURSELF);
  verb = "properties";
  EXPECT_EQ(FsExecuteFile(nullptr, &name[0], &verb[0]), FS_EXEC_OK);
  ASSERT_EQ(fake.messages.size(), 1u);
  EXPECT_EQ(fake.messages[0].second, "Title: " + title + "\nAuthor: " + Ansi(u"\u00C9mile Zola") +
                                         "\nPublisher: " + publisher +
                                         "\nAnnotated: no\nSize: 5 bytes\n"
                                         "Storage: internal memory\nReader path: book\\cafe.rb");
}

// What the host's request callbacks were asked to show, one line each:
// type, title, text, whether there was room for an answer, and the form.
std::vector<std::string>& Requests() {
  // Static like WideReports, so each test clears it before checking.
  static std::vector<std::string> requests;
  return requests;
}
std::string RequestLine(int type, const std::string& title, const std::string& text, int room,
                        bool wide) {
  // Room shows only as whether any was given, so lines compare alike whatever size the plugin
  // passes.
  return std::to_string(type) + " " + title + ": " + text + (room > 0 ? " [room]" : " [none]") +
         (wide ? " (UTF-16)" : " (8-bit)");
}
// The answer buffer must arrive empty and the plugin number must be the 5 given to FsInit;
// returning kTrue stands for the user pressing OK.
BOOL WFX_CALL OnRequest(int plugin_nr, int type, char* title, char* text, char* answer, int room) {
  EXPECT_EQ(plugin_nr, 5);
  EXPECT_TRUE(answer != nullptr && answer[0] == '\0');
  Requests().push_back(RequestLine(type, title, text, room, false));
  return kTrue;
}
BOOL WFX_CALL OnRequestW(int plugin_nr, int type, char16_t* title, char16_t* text,
                         char16_t* answer, int room) {
  EXPECT_EQ(plugin_nr, 5);
  EXPECT_TRUE(answer != nullptr && answer[0] == 0);
  char title8[256];
  char text8[2048];
  // The UTF-16 title and text become UTF-8, so the wide callback's lines match expectations built
  // from 8-bit literals.
  Utf16ToUtf8(title, title8, sizeof title8);
  Utf16ToUtf8(text, text8, sizeof text8);
  Requests().push_back(RequestLine(type, title8, text8, room, true));
  return kTrue;
}

// The reader reports 3 bytes free, which is short of the 4-byte book, so the upload fails with
// FS_FILE_WRITEERROR and an error message; a properties call then shows a second message. Each of
// the four host setups checks which route those two messages take.
TEST_F(ExportsTest, MessagesReachTheUserThroughTheHost) {
  fake.SetReply("__DIR", kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                             DirLine(true, "CAFE", "RB", "-----", "5", "cafe.rb") + "\n");
  fake.SetReply("__SMDIR", "");
  fake.SetReply("__TITLES", "T1=title=\"Caf\xE9\" author=\"\" filename=\"\\book\\cafe.rb\" size=\"5\"\n");
  fake.SetReply("__STATUS", "FLASHFREE=\"3\"\n");
  const std::string book = dir.File("up.rb");
  WriteFile(book, "book");
  // Expected error text, which reports the free memory from the status reply and 0 for the card.
  const std::string full = "Insufficiently memory!\nPagora memory free: 3\nSmartMedia free: 0";
  const std::string properties =
      "Title: Caf\xC3\xA9\nAnnotated: no\nSize: 5 bytes\nStorage: internal memory\nReader path: book\\cafe.rb";
  struct Case {
    const char* label;
    bool unicode;  // the host came through FsInitW
    bool request;  // and gave a request callback
  } cases[] = {
      {"8-bit host with a request callback", false, true},
      {"8-bit host without one", false, false},
      {"Unicode host with a request callback", true, true},
      {"Unicode host without one", true, false},
  };
  for (const Case& c : cases) {
    if (c.unicode) {
      FsInitW(5, nullptr, nullptr, c.request ? OnRequestW : nullptr);
    } else {
      FsInit(5, nullptr, nullptr, c.request ? OnRequest : nullptr);
    }
    ASSERT_EQ(List().size(), 1u);
    Requests().clear();
    fake.messages.clear();
    fake.wide_messages.clear();
    std::u16string local_w = Wide(book);
    std::u16string remote_w = Wide(Remote("up.rb"));
    std::u16string name_w = Wide(Remote("")) + u"Caf\u00E9 [].rb";
    std::u16string verb_w = u"properties";
    std::string local = book;
    std::string remote = Remote("up.rb");
    std::string name = Remote(Ansi(u"Caf\u00E9 [].rb"));
    std::string verb = "properties";
    EXPECT_EQ(c.unicode ? FsPutFileW(&local_w[0], &remote_w[0], 0) : FsPutFile(&local[0], &remote[0], 0),
              FS_FILE_WRITEERROR) << c.label;
    EXPECT_EQ(c.unicode ? FsExecuteFileW(nullptr, &name_w[0], &verb_w[0])
                        : FsExecuteFile(nullptr, &name[0], &verb[0]),
              FS_EXEC_OK) << c.label;
    // A Unicode host's message is compared in UTF-8. For an 8-bit host, only the title line
    // changes, into the system code page, because every other line is ASCII.
    const std::string shown = c.unicode ? properties : Ansi(u"Title: Caf\u00E9") +
                                  properties.substr(properties.find('\n'));
    // Without system message boxes, a host that gave a request callback gets both messages as
    // RT_MsgOK requests, and nothing reaches the fake's message box.
    if (!kSystemShowsMessageBoxes && c.request) {
      // The native build has no windows of its own: the host shows them.
      EXPECT_EQ(Requests(),
                (std::vector<std::string>{RequestLine(RT_MsgOK, "Error!", full, 1, c.unicode),
                                          RequestLine(RT_MsgOK, "Pagora eBook", shown, 1, c.unicode)}))
          << c.label;
      EXPECT_TRUE(fake.messages.empty()) << c.label;
      continue;
    }
    EXPECT_TRUE(Requests().empty()) << c.label;
    ASSERT_EQ(fake.messages.size(), 2u) << c.label;
    EXPECT_EQ(fake.messages[0], std::make_pair(std::string("Error!"), full)) << c.label;
    EXPECT_EQ(fake.messages[1], std::make_pair(std::string("Pagora eBook"), shown)) << c.label;
    // Each message box must be shown in the host's own form, wide for a host that came through
    // FsInitW.
    EXPECT_EQ(fake.wide_messages, std::vector<bool>(2, c.unicode)) << c.label << ": the host's form";
  }
}

// Local folders named in Cyrillic and CJK script receive a download, refuse a second download
// without the overwrite flag with FS_FILE_EXISTS, and then serve as the source of an upload.
TEST_F(ExportsTest, LocalFoldersInAnyLanguageThroughTheUnicodeExports) {
  namespace fs = std::filesystem;
  LoadExampleReader(fake);
  fake.SetReply("\\book\\Atlas.rb", "atlas");
  fake.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
  for (const char16_t* folder : {u"\u041A\u043D\u0438\u0433\u0438", u"\u672C\u68DA"}) {
    const fs::path base = fs::path(dir.File("")) / fs::path(std::u16string(folder));
    fs::create_directory(base);
    std::u16string root = Wide(Remote(""));
    WIN32_FIND_DATAW wide{};
    // Each round lists again before the download, so the remote name resolves against a fresh
    // catalog.
    ASSERT_NE(FsFindFirstW(&root[0], &wide), InvalidHandleValue());
    fake.ClearCalls();
    std::u16string remote = Wide(Remote("Atlas [].rb"));
    std::u16string local = (base / u"Atlas \u00E9.rb").u16string();
    ASSERT_EQ(FsGetFileW(&remote[0], &local[0], 0, nullptr), FS_FILE_OK);
    std::ifstream in(base / u"Atlas \u00E9.rb", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "atlas");
    EXPECT_EQ(FsGetFileW(&remote[0], &local[0], 0, nullptr), FS_FILE_EXISTS);
    std::u16string upload = Wide(Remote("up.rb"));
    ASSERT_EQ(FsPutFileW(&local[0], &upload[0], 0), FS_FILE_OK);
    // 17 bytes: the 11-character reader path, its NUL and the 5-byte content downloaded above.
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START).at(0).input,
              std::string("\\book\\up.rb\0atlas", 17));
    // Every local file call took the host's UTF-16 path as it was.
    for (const FakeCall& call : fake.calls()) {
      // Opening the device itself is left out; every other file open, move and attribute query
      // must have used the wide API with the host's path.
      if (call.op == "create_file" && call.input != fake.device_path) {
        EXPECT_TRUE(call.wide) << call.input;
      }
      if (call.op == "move_file" || call.op == "get_file_attributes") {
        EXPECT_TRUE(call.wide) << call.input;
      }
    }
    EXPECT_EQ(fs::path(local).filename().u16string(), u"Atlas \u00E9.rb");
  }
}

// fake.code_page plays the system's 8-bit code page. Under UTF-8 the listed and uploaded names are
// UTF-8, and under Windows-1252 they are the reader's own bytes, yet both uploads land on the same
// reader path.
TEST_F(ExportsTest, EightBitExportsOnTheSystemsCodePage) {
  fake.SetReply("__DIR", kDirHeader + DirLine(false, "BOOK", "", "-D---", "0", "book") + "\n" +
                             DirLine(true, "CAFE", "RB", "-----", "5", "cafe.rb") + "\n");
  fake.SetReply("__SMDIR", "");
  fake.SetReply("__TITLES",
                "T1=title=\"Caf\xE9 \x80\" author=\"Zo\xEB\" filename=\"\\book\\cafe.rb\" size=\"5\"\n");
  fake.SetReply("\\book\\cafe.rb", "cafe!");
  fake.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
  const std::string book = dir.File("up.rb");
  WriteFile(book, "book");
  struct Case {
    const char* label;
    std::uint32_t code_page;
    std::string listed;  // the 8-bit listed name
    std::string upload;  // an 8-bit upload name and the reader path it takes
    std::string target;
  } cases[] = {
      // Windows set to UTF-8 takes only the flags and pointers UTF-8 allows.
      {"Windows set to UTF-8", kCodePageUtf8, "Caf\xC3\xA9 \xE2\x82\xAC [Zo\xC3\xAB].rb",
       "\xC3\x89t\xC3\xA9.rb", "\\book\\\xC9t\xE9.rb"},
      {"Windows-1252", 1252, "Caf\xE9 \x80 [Zo\xEB].rb", "\xC9t\xE9.rb", "\\book\\\xC9t\xE9.rb"},
  };
  for (const Case& c : cases) {
    fake.code_page = c.code_page;
    const auto listed = List();
    ASSERT_EQ(listed.size(), 1u) << c.label;
    EXPECT_EQ(listed[0].first, c.listed) << c.label;
    std::string remote = Remote(c.listed);
    std::string local = dir.File("got.rb");
    std::remove(local.c_str());
    ASSERT_EQ(FsGetFile(&remote[0], &local[0], 0, nullptr), FS_FILE_OK) << c.label;
    EXPECT_EQ(ReadFile(local), "cafe!") << c.label;
    fake.ClearCalls();
    std::string upload = Remote(c.upload);
    std::string source = book;
    ASSERT_EQ(FsPutFile(&source[0], &upload[0], 0), FS_FILE_OK) << c.label;
    EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_UPLOAD_START).at(0).input, c.target + '\0' + "book")
        << c.label;
    char value[64] = {};
    EXPECT_EQ(FsContentGetValue(&remote[0], 1, 0, value, sizeof value, 0), ft_string) << c.label;
    // The author is cut from between the brackets of the listed name, so field 1 must come back in
    // the same 8-bit form as the listing.
    EXPECT_EQ(std::string(value), c.listed.substr(c.listed.find('[') + 1,
                                                  c.listed.find(']') - c.listed.find('[') - 1))
        << c.label << ": the author in the code page";
  }
  fake.code_page = 0;
}

// What a host's call from within a progress report answers, per export;
// each is refused before it touches the catalog, the names or the link.
struct NestedCalls {
  // The names of the exports whose nested call did not return its refusal value.
  static std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
  }
  // Runs as the progress callback during a transfer and calls every export in turn. Any export
  // that does not return its refusal value is logged, so an empty log means each one refused.
  static int WFX_CALL During(int, char*, char*, int) {
    std::string root(1, kHostSeparator);
    std::u16string root_w(1, static_cast<char16_t>(kHostSeparator));
    std::string name = std::string(1, kHostSeparator) + "Atlas [].rb";
    // The placeholder first unit is replaced by the host separator, so the wide name matches the
    // 8-bit one.
    std::u16string name_w = u"_Atlas [].rb";
    name_w[0] = static_cast<char16_t>(kHostSeparator);
    std::string local = "nested.rb";
    std::u16string local_w = u"nested.rb";
    std::string verb = "open";
    std::u16string verb_w = u"open";
    WIN32_FIND_DATAA fd{};
    WIN32_FIND_DATAW fdw{};
    char value[64];
    // Handle 2 stands for any find handle; while a transfer runs, FsFindNext must refuse it
    // whatever its value.
    const std::pair<const char*, bool> answers[] = {
        {"FsFindFirst", FsFindFirst(&root[0], &fd) == InvalidHandleValue()},
        {"FsFindFirstW", FsFindFirstW(&root_w[0], &fdw) == InvalidHandleValue()},
        {"FsFindNext", FsFindNext(reinterpret_cast<HANDLE>(2), &fd) == kFalse},
        {"FsFindNextW", FsFindNextW(reinterpret_cast<HANDLE>(2), &fdw) == kFalse},
        {"FsGetFile", FsGetFile(&name[0], &local[0], FS_COPYFLAGS_OVERWRITE, nullptr) ==
                          FS_FILE_READERROR},
        {"FsGetFileW", FsGetFileW(&name_w[0], &local_w[0], FS_COPYFLAGS_OVERWRITE, nullptr) ==
                           FS_FILE_READERROR},
        {"FsPutFile", FsPutFile(&local[0], &name[0], 0) == FS_FILE_READERROR},
        {"FsPutFileW", FsPutFileW(&local_w[0], &name_w[0], 0) == FS_FILE_READERROR},
        {"FsDeleteFile", FsDeleteFile(&name[0]) == kFalse},
        {"FsDeleteFileW", FsDeleteFileW(&name_w[0]) == kFalse},
        {"FsExecuteFile", FsExecuteFile(nullptr, &name[0], &verb[0]) == FS_EXEC_ERROR},
        {"FsExecuteFileW", FsExecuteFileW(nullptr, &name_w[0], &verb_w[0]) == FS_EXEC_ERROR},
        {"FsContentGetValue",
         FsContentGetValue(&name[0], 0, 0, value, sizeof value, 0) == ft_fieldempty},
    };
    for (const auto& answer : answers) {
      if (!answer.second) Log().push_back(answer.first);
    }
    return 0;
  }
};

// During a download and then an upload, the callback's nested calls must all be refused. Then
// exactly one query start per transfer shows that no nested listing or status query ran, and a
// folder with only sea.rb and up.rb shows that no nested transfer wrote nested.rb.
TEST_F(ExportsTest, NothingNestsIntoATransfer) {
  LoadExampleReader(fake);
  ASSERT_EQ(List().size(), 3u);
  fake.SetReply("\\book\\The Sea Road.rb", Pattern(10000));
  fake.SetReply("__STATUS", "FLASHFREE=\"100000\"\n");
  NestedCalls::Log().clear();
  FsInit(7, NestedCalls::During, nullptr, nullptr);
  std::string remote = Remote("A Sea Road [Ann Wren].rb");
  std::string local = dir.File("sea.rb");
  fake.ClearCalls();
  ASSERT_EQ(FsGetFile(&remote[0], &local[0], 0, nullptr), FS_FILE_OK);
  EXPECT_TRUE(ReadFile(local) == Pattern(10000)) << "the asked title's book, whole";
  // A single query start means the nested FsFindFirst calls never reached the reader.
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_QUERY_START).size(), 1u) << "only the download's";
  std::string book = dir.File("up.rb");
  WriteFile(book, Pattern(9000));
  std::string target = Remote("up.rb");
  fake.ClearCalls();
  ASSERT_EQ(FsPutFile(&book[0], &target[0], 0), FS_FILE_OK);
  EXPECT_EQ(fake.ControlCalls(IOCTL_DEV_QUERY_START).size(), 1u) << "only the status";
  EXPECT_EQ(NestedCalls::Log(), std::vector<std::string>{}) << "calls not refused";
  EXPECT_EQ(dir.Names(), (std::vector<std::string>{"sea.rb", "up.rb"}));
  // Once the transfer is over, the same calls work again.
  EXPECT_EQ(List().size(), 3u);
}

// The worker asks for fields 0 to 7 of each listed name, one at a time. Every answer must be a
// value, an empty field or a file error; any other type counts as wrong, and a wrong answer would
// mean the worker read a half-built catalog.
TEST_F(ExportsTest, ContentCallsFromAnotherThreadReadAWholeCatalogOrNone) {
  // A host's worker thread asks for the detail columns while its main
  // thread lists, downloads and deletes. (The stress is for the thread
  // sanitizer build; here it holds the answers to the interface's own.)
  LoadExampleReader(fake);
  fake.SetReply("\\book\\Atlas.rb", "atlas");
  std::vector<std::string> names;
  for (const auto& entry : List()) names.push_back(Remote(entry.first));
  std::atomic<bool> done{false};
  std::atomic<int> answered{0};
  std::atomic<int> wrong{0};
  std::thread columns([&] {
    while (!done.load()) {
      // The name is copied on each pass because the export takes a non-const char pointer.
      for (std::string name : names) {
        for (int field = 0; field < 8; ++field) {
          char value[256];
          const int type = FsContentGetValue(&name[0], field, 0, value, sizeof value, 0);
          if (type == ft_string || type == ft_boolean) {
            ++answered;
          } else if (type != ft_fieldempty && type != ft_fileerror) {
            ++wrong;
          }
        }
      }
    }
  });
  const std::string local = dir.File("atlas.rb");
  for (int round = 0; round < 200; ++round) {
    List();
    std::string remote = Remote("Atlas [].rb");
    std::string target = local;
    // Results are ignored here; the rounds only keep the catalog changing while the worker reads
    // it.
    FsGetFile(&remote[0], &target[0], FS_COPYFLAGS_OVERWRITE, nullptr);
    std::string doomed = Remote("Tide Tables [Bo Lind].rb");
    FsDeleteFile(&doomed[0]);
  }
  // Then the worker's calls go on alone: the catalog is free for them.
  // The wait is bounded: a worker never answered fails the test rather
  // than hang it.
  const int before = answered.load();
  // The wait ends when the worker answers once more after the main loop, or after 30 seconds, so a
  // worker that stays blocked fails the check below instead of hanging the test.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (answered.load() == before && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  done = true;
  columns.join();
  EXPECT_EQ(wrong.load(), 0);
  // A new answer shows that the worker's calls still get through once the main thread has stopped.
  EXPECT_GT(answered.load(), before);
}

}  // namespace
}  // namespace pagora
