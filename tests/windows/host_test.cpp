// The built 64-bit module, loaded and called the way the host does it, on a
// Windows system (Wine) with no reader attached: the entry points answer with
// the interface's own values, and no input makes one of them crash, write
// past its buffer or show a window.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "plugin/fs_api.h"
#include "tests/windows/export_lookup.h"
#include "tools/cli/module_loader.h"
#include "tests/windows/window_watch.h"

namespace {

// Handed to FsInit. TearDown requires every progress report to come back with this same number.
constexpr int kPluginNumber = 7;
// The name is 12 characters, so it needs 13 bytes with its NUL; the "exact fit" case relies on
// this.
const char kRootName[] = "Pagora eBook";

// Set by RecordProgress, which is a plain function pointer with no context. They are never reset,
// so a report from an earlier test still triggers TearDown's plugin number check.
int g_progress_calls = 0;
int g_progress_plugin_nr = 0;

// Answers 0 to every report and only records that a report came and with which plugin number.
int WFX_CALL RecordProgress(int plugin_nr, char*, char*, int) {
  ++g_progress_calls;
  g_progress_plugin_nr = plugin_nr;
  return 0;
}

// Existence is judged by whether the file opens for reading.
bool FileExists(const char* name) {
  std::FILE* f = std::fopen(name, "rb");
  if (f == nullptr) return false;
  std::fclose(f);
  return true;
}

void WriteLocalFile(const char* name, const std::string& content) {
  // Binary mode with truncation makes the file hold exactly `content`, with no line-ending
  // translation and nothing left over from an earlier run.
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out << content;
}

// `pattern` repeated and cut to `length` characters.
std::string NameOfLength(const std::string& pattern, std::size_t length) {
  std::string name;
  while (name.size() < length) name += pattern;
  // For example, pattern "ab" with length 5 builds "ababab" and cuts it to "ababa". Length 0 gives
  // the empty string.
  name.resize(length);
  return name;
}

// One module is loaded and initialised for the whole suite and shared through static members.
// SetUp refuses to run a test body without the module and the window watch, and TearDown compares
// the count of attempted windows with the count taken in SetUp.
class HostBoundary : public ::testing::Test {
 protected:
  // Loaded once, as the host does, and initialised before any other call.
  static void SetUpTestSuite() {
    // WindowsPath turns the build's path into its Windows form, so a Unix absolute path becomes
    // one on Wine's Z: drive.
    loaded_ = module_.Load(WindowsPath(PAGORA_MODULE_PATH), &load_error_);
    watching_ = StartWindowWatch();
    if (loaded_) {
      // The result is kept for ExportsResolveByNameAndOrdinal to check rather than asserted here.
      init_result_ = module_.exports().init(kPluginNumber, RecordProgress, nullptr, nullptr);
    }
  }
  static void TearDownTestSuite() { StopWindowWatch(); }

  void SetUp() override {
    // If the load failed, every test stops here and shows the loader's reason.
    ASSERT_TRUE(loaded_) << load_error_;
    ASSERT_TRUE(watching_) << "cannot watch for windows";
    // This is the baseline that TearDown's window count is compared against.
    windows_before_ = WindowsAttempted();
  }
  void TearDown() override {
    EXPECT_EQ(WindowsAttempted(), windows_before_) << "a call tried to open a window";
    // g_progress_plugin_nr means nothing until a report has come, so the check runs only after
    // one.
    if (g_progress_calls > 0) {
      EXPECT_EQ(g_progress_plugin_nr, kPluginNumber) << "progress reported with another plugin number";
    }
  }

  // The content functions, which the module loader does not look for.
  static FsContentGetSupportedFieldFn SupportedField() {
    // Looked up on each call; the result is nullptr when the module lacks the export, which
    // DetailsWithoutReader asserts against.
    return Export<FsContentGetSupportedFieldFn>("FsContentGetSupportedField");
  }
  static FsContentGetValueFn Value() { return Export<FsContentGetValueFn>("FsContentGetValue"); }
  template <typename Fn>
  static Fn Export(const char* name) {
    const void* address = ExportByName(module_.handle(), name);
    Fn function = nullptr;
    static_assert(sizeof function == sizeof address, "code and data addresses share a size");
    // Standard C++ has no direct cast from a data pointer to a function pointer, so the address
    // bytes are copied across; the static_assert keeps the copy the right size.
    std::memcpy(&function, &address, sizeof address);
    return function;
  }

  static pagora_cli::PluginModule module_;
  static std::string load_error_;
  static bool loaded_;
  static bool watching_;
  static int init_result_;
  int windows_before_ = 0;
};

pagora_cli::PluginModule HostBoundary::module_;
std::string HostBoundary::load_error_;
bool HostBoundary::loaded_ = false;
bool HostBoundary::watching_ = false;
// Stays -1 when the load failed and init never ran.
int HostBoundary::init_result_ = -1;

TEST_F(HostBoundary, ExportsResolveByNameAndOrdinal) {
  EXPECT_EQ(init_result_, 0) << "FsInit";
  // Every export of the table, in alphabetical order: the ordinals count
  // from 1 in it.
  std::vector<std::string> names = {
#define PAGORA_EXPORT_NAME(set, result, name, field, parameters) #name,
      PAGORA_EXPORTS(PAGORA_EXPORT_NAME)
#undef PAGORA_EXPORT_NAME
  };
  // After sorting, the n-th name must resolve to the same address as ordinal n. For example, the
  // alphabetically first export must be ordinal 1.
  std::sort(names.begin(), names.end());
  unsigned ordinal = 0;
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    const void* by_name = ExportByName(module_.handle(), name.c_str());
    EXPECT_NE(by_name, nullptr);
    // The pre-increment gives the first name ordinal 1.
    EXPECT_EQ(ExportByOrdinal(module_.handle(), ++ordinal), by_name);
  }
  // After the loop, ordinal equals the number of named exports, so one more ordinal must resolve
  // to nothing.
  EXPECT_EQ(ExportByOrdinal(module_.handle(), ordinal + 1), nullptr) << "more exports than named";
  // These are the stdcall-decorated forms of FsInit's name, with and without the leading
  // underscore. Only the plain name may resolve.
  EXPECT_EQ(ExportByName(module_.handle(), "FsInit@16"), nullptr) << "decorated name exported";
  EXPECT_EQ(ExportByName(module_.handle(), "_FsInit@16"), nullptr) << "decorated name exported";
}

TEST_F(HostBoundary, RootNameFitsTheHostsBuffer) {
  // The whole buffer is filled with this guard, so any byte the call writes beyond the expected
  // string shows up.
  constexpr char kGuard = 'Z';
  struct Case {
    const char* label;
    int maxlen;
    const char* written;  // nullptr: the buffer stays untouched
  };
  // With maxlen n the module is expected to write the first n-1 characters and a NUL. For example,
  // 5 gives "Pago", 12 gives 11 characters, and 13 fits all 12. Sizes below 1 leave the buffer
  // untouched.
  const Case cases[] = {
      {"negative size", -1, nullptr},     {"no room", 0, nullptr},
      {"room for the NUL only", 1, ""},   {"short buffer", 5, "Pago"},
      {"one short", 12, "Pagora eBoo"},   {"exact fit", 13, kRootName},
      {"host's usual buffer", 260, kRootName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    char buffer[400];
    std::memset(buffer, kGuard, sizeof buffer);
    module_.exports().get_def_root_name(buffer, c.maxlen);
    std::size_t used = 0;
    if (c.written != nullptr) {
      EXPECT_STREQ(buffer, c.written);
      // `used` covers the string and its NUL; every byte from there on must still be the guard.
      used = std::strlen(c.written) + 1;
    }
    for (std::size_t i = used; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written";
    }
  }
  // Every size: a NUL-terminated prefix of the name, never a byte past maxlen.
  for (int maxlen = -1; maxlen <= 300; ++maxlen) {
    SCOPED_TRACE("maxlen " + std::to_string(maxlen));
    char buffer[400];
    std::memset(buffer, kGuard, sizeof buffer);
    module_.exports().get_def_root_name(buffer, maxlen);
    std::size_t used = 0;
    if (maxlen >= 1) {
      std::size_t length = std::strlen(kRootName);
      // maxlen is at least 1 here, so maxlen-1 does not wrap. For example, maxlen 1 caps the
      // length at 0, giving only the NUL, while maxlen 300 keeps all 12 characters.
      if (length > static_cast<std::size_t>(maxlen) - 1) length = static_cast<std::size_t>(maxlen) - 1;
      // Comparing length+1 bytes also pins the NUL to its exact position.
      ASSERT_EQ(std::string(buffer, length + 1), std::string(kRootName, length) + '\0');
      used = length + 1;
    }
    for (std::size_t i = used; i < sizeof buffer; ++i) {
      ASSERT_EQ(buffer[i], kGuard) << "byte " << i << " written";
    }
  }
}

TEST_F(HostBoundary, ListingShowsTheDisconnectedEntry) {
  WIN32_FIND_DATAA data;
  char subfolder[] = "\\sub";
  // Without a reader no folder below the root has anything to list.
  EXPECT_EQ(module_.exports().find_first(subfolder, &data), InvalidHandleValue());

  // The fill makes any field the call fails to set show up, instead of happening to match.
  std::memset(&data, 0x5A, sizeof data);
  char root[] = "\\";
  HANDLE handle = module_.exports().find_first(root, &data);
  // The root listing answers with the handle value 1.
  ASSERT_EQ(handle, reinterpret_cast<HANDLE>(1));
  EXPECT_STREQ(data.cFileName, "Pagora Disconnected");
  EXPECT_EQ(data.dwFileAttributes, kAttrSystem);
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, kNoTimeLow);
  EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, kNoTimeHigh);

  // The disconnected entry is the only one, so there is no next entry.
  EXPECT_EQ(module_.exports().find_next(handle, &data), kFalse);
  EXPECT_EQ(module_.exports().find_close(handle), 0);
  // Closing the invalid handle must be accepted too.
  EXPECT_EQ(module_.exports().find_close(InvalidHandleValue()), 0);
}

TEST_F(HostBoundary, FileOperationsFailWithoutReader) {
  char verb[] = "open";
  char disconnected[] = "\\Pagora Disconnected";
  EXPECT_EQ(module_.exports().execute_file(nullptr, disconnected, verb), FS_EXEC_OK);

  char download[] = "host_download.rb";
  // Any file left by an earlier run is removed, so FileExists judges only this call.
  std::remove(download);
  EXPECT_EQ(module_.exports().get_file(disconnected, download, 0, nullptr), FS_FILE_NOTFOUND);
  EXPECT_FALSE(FileExists(download)) << "a failed download left a local file";

  char text_file[] = "host_book.txt";
  char text_remote[] = "\\host_book.txt";
  WriteLocalFile(text_file, "not a book");
  // A file that is not a book is refused as not supported, before any reader is needed.
  EXPECT_EQ(module_.exports().put_file(text_file, text_remote, 0), FS_FILE_NOTSUPPORTED);

  // A real book file and every combination of copy flags: each upload fails,
  // none opens a message box (checked in TearDown) or removes the local file.
  char book[] = "host_upload.rb";
  char book_remote[] = "\\host_upload.rb";
  WriteLocalFile(book, std::string(5000, 'b'));
  // Flags 0 to 7 cover every combination of the three low bits.
  for (int flags = 0; flags <= 7; ++flags) {
    SCOPED_TRACE("copy flags " + std::to_string(flags));
    EXPECT_NE(module_.exports().put_file(book, book_remote, flags), FS_FILE_OK);
    EXPECT_TRUE(FileExists(book)) << "a failed upload removed the local file";
  }

  EXPECT_EQ(module_.exports().delete_file(disconnected), kFalse);
  std::remove(text_file);
  std::remove(book);
}

TEST_F(HostBoundary, DetailsWithoutReader) {
  // Asserted first so the calls below never go through a null pointer.
  ASSERT_NE(SupportedField(), nullptr);
  ASSERT_NE(Value(), nullptr);
  const char* const names[] = {"Title",     "Author",  "Publisher", "ISBN",
                               "URL",       "Annotated", "Storage", "Reader path"};
  for (int index = 0; index < 8; ++index) {
    char name[64];
    char units[64];
    const int type = SupportedField()(index, name, units, static_cast<int>(sizeof name));
    // Only index 5, "Annotated", is a yes/no field; every other field is text.
    EXPECT_EQ(type, index == 5 ? ft_boolean : ft_string) << index;
    EXPECT_STREQ(name, names[index]);
    EXPECT_STREQ(units, "");
  }
  char name[64];
  char units[64];
  // Index 8 is one past the last field and gives ft_nomorefields; a negative index gives
  // ft_nosuchfield.
  EXPECT_EQ(SupportedField()(8, name, units, static_cast<int>(sizeof name)), ft_nomorefields);
  EXPECT_EQ(SupportedField()(-1, name, units, static_cast<int>(sizeof name)), ft_nosuchfield);

  // No title is listed: every name finds nothing, and bad input is refused
  // before the name is looked at. Nothing is written either way.
  char disconnected[] = "\\Pagora Disconnected";
  struct Case {
    const char* label;
    int index;
    int maxlen;
    int type;
  } cases[] = {
      {"a text field", 0, 64, ft_fileerror},       {"the yes/no field", 5, 4, ft_fileerror},
      {"field below the first", -1, 64, ft_nosuchfield},
      {"field past the last", 8, 64, ft_nosuchfield}, {"no room", 0, 0, ft_nosuchfield},
  };
  for (const Case& c : cases) {
    char value[64];
    std::memset(value, 'Z', sizeof value);
    // The value buffer is pre-filled with 'Z' and must stay untouched, whether the answer is
    // ft_fileerror or ft_nosuchfield.
    EXPECT_EQ(Value()(disconnected, c.index, 0, value, c.maxlen, 0), c.type) << c.label;
    EXPECT_EQ(std::string(value, sizeof value), std::string(sizeof value, 'Z')) << c.label;
  }
  for (const char* verb : {"open", "properties"}) {
    std::string text = verb;
    EXPECT_EQ(module_.exports().execute_file(nullptr, disconnected, &text[0]), FS_EXEC_OK)
        << verb;
  }
}

TEST_F(HostBoundary, NoInputCrashesAnExport) {
  struct Pattern {
    const char* label;
    const char* text;
  };
  const Pattern patterns[] = {
      {"leading backslash", "\\Book [Author].rb"},
      {"no leading backslash", "Book [Author].rb\\"},
      {"backslashes only", "\\"},
      {"brackets and spaces", " [ ] "},
      {"bytes above 127", "\xE9\xFF\x80.rb"},
  };
  // Failures are collected, at most 20, so a sweep of tens of thousands of calls cannot flood the
  // output. They are reported together at the end.
  std::vector<std::string> wrong;
  auto expect = [&wrong](bool ok, const std::string& what) {
    if (!ok && wrong.size() < 20) wrong.push_back(what);
  };
  char verb[] = "open";
  char properties[] = "properties";
  ASSERT_NE(Value(), nullptr);
  for (const Pattern& p : patterns) {
    // Each pattern is tried at every length from 0 to 4000, which gives 4001 names per pattern
    // sent through every export.
    for (std::size_t length = 0; length <= 4000; ++length) {
      std::string name = NameOfLength(p.text, length);
      std::string local = NameOfLength("host_sweep_", length);
      const std::string where = std::string(p.label) + ", length " + std::to_string(length);
      WIN32_FIND_DATAA data;
      HANDLE handle = module_.exports().find_first(&name[0], &data);
      // Only the exact name "\\" may open a listing; every other name, including the empty one at
      // length 0, must give the invalid handle.
      expect((handle == InvalidHandleValue()) == (name != "\\"), "FsFindFirst, " + where);
      if (handle != InvalidHandleValue()) module_.exports().find_close(handle);
      // The copy flags cycle through 0 to 7 as the length grows.
      const int flags = static_cast<int>(length % 8);
      expect(module_.exports().get_file(&name[0], &local[0], flags, nullptr) != FS_FILE_OK, "FsGetFile, " + where);
      expect(module_.exports().put_file(&name[0], &name[0], flags) != FS_FILE_OK, "FsPutFile, " + where);
      expect(module_.exports().delete_file(&name[0]) == kFalse, "FsDeleteFile, " + where);
      expect(module_.exports().execute_file(nullptr, &name[0], verb) == FS_EXEC_OK, "FsExecuteFile, " + where);
      // The name itself is also passed as the verb.
      expect(module_.exports().execute_file(nullptr, &name[0], &name[0]) == FS_EXEC_OK,
             "FsExecuteFile with that verb, " + where);
      expect(module_.exports().execute_file(nullptr, &name[0], properties) == FS_EXEC_OK,
             "FsExecuteFile properties, " + where);
      char value[300];
      // The field index cycles from -1 to 8, covering one below the first field and one past the
      // last; every answer must be below zero.
      expect(Value()(&name[0], static_cast<int>(length % 10) - 1, 0, value,
                     static_cast<int>(sizeof value), 0) < 0,
             "FsContentGetValue, " + where);
    }
    // Every copy-flag combination at the lengths around the host's path limit.
    for (std::size_t length : {0u, 1u, 2u, 259u, 260u, 261u, 4000u}) {
      for (int flags = 0; flags <= 7; ++flags) {
        std::string name = NameOfLength(p.text, length);
        std::string local = NameOfLength("host_sweep_", length);
        const std::string where = std::string(p.label) + ", length " + std::to_string(length) +
                                  ", flags " + std::to_string(flags);
        expect(module_.exports().get_file(&name[0], &local[0], flags, nullptr) != FS_FILE_OK, "FsGetFile, " + where);
        expect(module_.exports().put_file(&name[0], &name[0], flags) != FS_FILE_OK, "FsPutFile, " + where);
      }
    }
  }
  // The failures collected by `expect` are reported here.
  for (const std::string& w : wrong) ADD_FAILURE() << "unexpected answer: " << w;
}


// An export by name as its function type.
template <typename Fn>
Fn ExportAs(void* module, const char* name) {
  const void* address = ExportByName(module, name);
  Fn function = nullptr;
  // The same copy from data address to function pointer as HostBoundary::Export. It gives nullptr
  // when the name is not exported.
  std::memcpy(&function, &address, sizeof function);
  return function;
}

TEST_F(HostBoundary, UnicodeExportsWithoutReader) {
  const auto init = ExportAs<FsInitWFn>(module_.handle(), "FsInitW");
  const auto find_first = ExportAs<FsFindFirstWFn>(module_.handle(), "FsFindFirstW");
  const auto find_next = ExportAs<FsFindNextWFn>(module_.handle(), "FsFindNextW");
  const auto get_file = ExportAs<FsGetFileWFn>(module_.handle(), "FsGetFileW");
  const auto put_file = ExportAs<FsPutFileWFn>(module_.handle(), "FsPutFileW");
  const auto delete_file = ExportAs<FsDeleteFileWFn>(module_.handle(), "FsDeleteFileW");
  // All six Unicode exports must be present before any of them is called.
  ASSERT_TRUE(init && find_first && find_next && get_file && put_file && delete_file);
  // Initialised with no callbacks; the 8-bit init at the end restores RecordProgress for the other
  // tests.
  EXPECT_EQ(init(kPluginNumber, nullptr, nullptr, nullptr), 0);

  WIN32_FIND_DATAW data;
  std::memset(&data, 0x5A, sizeof data);
  char16_t root[] = u"\\";
  HANDLE handle = find_first(root, &data);
  ASSERT_EQ(handle, reinterpret_cast<HANDLE>(1));
  EXPECT_EQ(std::u16string(data.cFileName), u"Pagora Disconnected");
  EXPECT_EQ(data.dwFileAttributes, kAttrSystem);
  EXPECT_EQ(find_next(handle, &data), kFalse);

  char16_t disconnected[] = u"\\Pagora Disconnected";
  char16_t local[] = u"host_w.rb";
  EXPECT_EQ(get_file(disconnected, local, 0, nullptr), FS_FILE_NOTFOUND);
  EXPECT_EQ(delete_file(disconnected), kFalse);
  {
    // The block closes the stream, so the file is written before put_file reads it.
    std::ofstream book("host_w_book.rb");
    book << "book";
  }
  char16_t book[] = u"host_w_book.rb";
  char16_t accented[] = u"\\Caf\u00E9 \u20AC.rb";
  char16_t cjk[] = u"\\\u65E5\u672C.rb";
  // The reader cannot hold the second name: refused before anything else.
  EXPECT_EQ(put_file(book, cjk, 0), FS_FILE_NOTSUPPORTED);
  // The accented name passes the name check, so the upload may fail only because there is no
  // reader.
  const int result = put_file(book, accented, 0);
  EXPECT_NE(result, FS_FILE_OK);
  EXPECT_NE(result, FS_FILE_NOTSUPPORTED) << "a name the reader holds is not refused";
  std::remove("host_w_book.rb");
  // The 8-bit callback is back for the other tests.
  EXPECT_EQ(module_.exports().init(kPluginNumber, RecordProgress, nullptr, nullptr), 0);
}

}  // namespace
