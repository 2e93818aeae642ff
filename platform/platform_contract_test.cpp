// One contract for every implementation of the platform table: the fake
// driver of the tests, and the build's own table (the socket substitute
// here, the real Windows calls in the Windows builds). Whatever the plugin
// relies on must hold for each of them alike. Beside the contract, the
// socket substitute's own bound on a reader that has gone silent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "platform/control_codes.h"
#include "platform/platform.h"
#if !defined(_WIN32)
#include "platform/platform_posix.h"
#endif
#include "testing/fake_driver.h"
#include "testing/test_support.h"

#if !defined(_WIN32)
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)
#include <sys/syscall.h>

// Stands in for the C library's renameat2, which the POSIX table calls, so
// a test can play a file system that does not know RENAME_NOREPLACE.
static bool g_rename_noreplace_unsupported = false;
// With the switch off, every call passes straight to the kernel's system call. With it on, only a
// rename asking for RENAME_NOREPLACE fails, with EINVAL, as on a file system without that flag.
extern "C" int renameat2(int from_dir, const char* from, int to_dir, const char* to,
                         unsigned int flags) noexcept {
  if (g_rename_noreplace_unsupported && (flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;
    return -1;
  }
  return static_cast<int>(syscall(SYS_renameat2, from_dir, from, to_dir, to, flags));
}
#endif

namespace pagora {
namespace {

#if !defined(_WIN32)
// Makes a Unix stream socket at `path` that listens with room for one pending connection, and
// returns its descriptor for the caller to close.
int ListenAt(const std::string& path) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  listen(listener, 1);
  return listener;
}

// Loops because recv may return fewer bytes than asked. It returns false on an error or when the
// peer closes (recv gives 0), so a cut-off frame reads as a failure.
bool ReadBytes(int fd, void* p, std::size_t n) {
  auto* c = static_cast<char*>(p);
  while (n > 0) {
    ssize_t r = recv(fd, c, n, 0);
    if (r <= 0) return false;
    c += r;
    n -= static_cast<std::size_t>(r);
  }
  return true;
}

// A reader on a socket that answers the probe, one query and a failing code,
// enough to hold the substitute to the contract.
class SocketReader {
 public:
  // Listens before the serving thread starts, so a client connecting right after construction
  // finds the socket at `dir`/reader0.
  explicit SocketReader(const std::string& dir) : path_(dir + "/reader0") {
    listener_ = ListenAt(path_);
    thread_ = std::thread([this] { Serve(); });
  }
  // The listener is shut down before the join so that a Serve still waiting in accept can return.
  ~SocketReader() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  SocketReader(const SocketReader&) = delete;
  SocketReader& operator=(const SocketReader&) = delete;
  const std::string& path() const { return path_; }

 private:
  // Writes a response frame: three 32-bit words (success, error code, output length) followed by
  // the output bytes. MSG_NOSIGNAL keeps a closed client from raising SIGPIPE here.
  static void Answer(int fd, std::uint32_t ok, std::uint32_t error, const std::string& out) {
    std::uint32_t h[3] = {ok, error, static_cast<std::uint32_t>(out.size())};
    send(fd, h, sizeof h, MSG_NOSIGNAL);
    send(fd, out.data(), out.size(), MSG_NOSIGNAL);
  }
  // Serves the first connection only. Each request is a header (control code, input length, room)
  // followed by the input, and each gets one answer until the client closes.
  void Serve() {
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) return;
    std::uint32_t h[3];
    while (ReadBytes(fd, h, sizeof h)) {
      // h[1] is the input's length. Its bytes must be consumed before the next header can be read.
      std::string in(h[1], '\0');
      if (h[1] > 0 && !ReadBytes(fd, &in[0], h[1])) break;
      // h[2], the caller's room, cuts the query reply: a room of 3 turns hello into hel, as the
      // contract test expects.
      const std::uint32_t room = h[2];
      if (h[0] == IOCTL_DEV_PROBE) Answer(fd, 1, 0, "PAGORA");
      else if (h[0] == IOCTL_DEV_QUERY_START) Answer(fd, 1, 0, std::string("hello").substr(0, room));
      else if (h[0] == IOCTL_DEV_QUERY_NEXT) Answer(fd, 1, 0, "");
      else if (h[0] == 0xBAD) Answer(fd, 0, 5, "");
      else if (h[0] == 0xBAE) Answer(fd, 0, 0, "");  // a failure without its code
      else if (h[0] == 0xB16) Answer(fd, 1, 0, std::string(room + 1, 'x'));  // more than asked
      else Answer(fd, 1, 0, "");
    }
    close(fd);
  }
  std::string path_;
  int listener_;
  std::thread thread_;
};
#endif

// The fake driver: devices are scripted, files are the system's.
struct FakeBackend {
  FakeDriver fake;
  bool has_device_tests() const { return true; }
  // Matches the socket reader's answers. That reader sends no code for 0xBAE and too long a reply
  // for 0xB16. The fake fails both with kErrorGenFailure directly, the error the substitute must
  // work out itself.
  void Attach(const std::string&) {
    fake.present = true;
    fake.SetReply("__STATUS", "hello");
    fake.FailWhen([](const FakeCall& c) { return c.control_code == 0xBAD; }, 5);
    fake.FailWhen([](const FakeCall& c) { return c.control_code == 0xBAE; }, kErrorGenFailure);
    fake.FailWhen([](const FakeCall& c) { return c.control_code == 0xB16; }, kErrorGenFailure);
  }
  // Only the presence flag changes, so enumeration finds no reader while the scripted replies stay
  // in place.
  void Detach() { fake.present = false; }
};

// The build's own table.
struct NativeBackend {
  // Installs the build's table so that every Os() call in the test reaches it rather than a table
  // a test installed before.
  NativeBackend() { SetPlatform(&NativePlatform()); }
  // The reader goes before the variable is cleared. Its destructor joins the serving thread.
  ~NativeBackend() {
    SetPlatform(nullptr);
#if !defined(_WIN32)
    reader.reset();
    unsetenv("PAGORA_READER_DIR");
#endif
  }
#if defined(_WIN32)
  // No reader driver is installed where the Windows suite runs.
  bool has_device_tests() const { return false; }
  void Attach(const std::string&) {}
  void Detach() {}
#else
  bool has_device_tests() const { return true; }
  // The substitute looks for readers in PAGORA_READER_DIR, so pointing it at the test folder and
  // starting a SocketReader there makes reader0 a device.
  void Attach(const std::string& dir) {
    setenv("PAGORA_READER_DIR", dir.c_str(), 1);
    reader = std::make_unique<SocketReader>(dir);
  }
  // A folder that does not exist leaves the substitute with no readers. The contract expects that
  // to show as an empty set, not as a failure to open one.
  void Detach() { setenv("PAGORA_READER_DIR", "/nonexistent/pagora-readers", 1); }
  std::unique_ptr<SocketReader> reader;
#endif
};

// Each typed test gets a fresh backend and temporary folder. The backend is built first and
// destroyed last, so the table stays installed while the folder exists.
template <typename Backend>
class PlatformContract : public ::testing::Test {
 protected:
  Backend backend;
  TempDir dir;
};

using Backends = ::testing::Types<FakeBackend, NativeBackend>;
// Every TYPED_TEST below runs once per backend, so the same expectations bind the fake and the
// build's own table.
TYPED_TEST_SUITE(PlatformContract, Backends);

TYPED_TEST(PlatformContract, LocalFilesAndTheirErrors) {
  const Platform& os = Os();
  const std::string path = this->dir.File("a.rb");
  OsHandle f = os.create_file(path.c_str(), kGenericWrite, kFileShareRead, kCreateAlways,
                              kFileAttributeNormal);
  ASSERT_NE(f, InvalidOsHandle());
  std::uint32_t n = 0;
  ASSERT_NE(os.write_file(f, "hello", 5, &n), 0);
  EXPECT_EQ(n, 5u);
  os.close_handle(f);

  f = os.create_file(path.c_str(), kGenericRead, kFileShareRead, kOpenExisting,
                     kFileAttributeNormal);
  ASSERT_NE(f, InvalidOsHandle());
  // Seeded with 7 so the check shows that get_file_size really writes the high half.
  std::uint32_t high = 7;
  EXPECT_EQ(os.get_file_size(f, &high), 5u);
  EXPECT_EQ(high, 0u);
  char buf[16] = {};
  ASSERT_NE(os.read_file(f, buf, 5, &n), 0);
  EXPECT_EQ(std::string(buf, n), "hello");
  os.close_handle(f);

  // Creating again truncates; a move without the replace flag leaves an
  // existing target alone, and with it puts one file in another's place.
  const std::string other = this->dir.File("b.rb");
  WriteFile(other, "other");
  EXPECT_EQ(os.move_file(other.c_str(), path.c_str(), 0), 0);
  EXPECT_EQ(os.get_last_error(), kErrorAlreadyExists);
  EXPECT_EQ(ReadFile(path), "hello");
  ASSERT_NE(os.move_file(other.c_str(), path.c_str(), kMoveFileReplaceExisting), 0);
  EXPECT_EQ(ReadFile(path), "other");
  // Only a.rb remains: the replacing move consumed b.rb rather than copying it.
  EXPECT_EQ(this->dir.Names(), std::vector<std::string>{"a.rb"});
  // Attributes tell an entry from none; a folder is an entry too.
  EXPECT_NE(os.get_file_attributes(path.c_str()), kInvalidFileAttributes);
  // File("") names the temporary folder itself, as the case tables below also use it.
  EXPECT_NE(os.get_file_attributes(this->dir.File("").c_str()), kInvalidFileAttributes);
  EXPECT_EQ(os.get_file_attributes(this->dir.File("missing.rb").c_str()), kInvalidFileAttributes);
  EXPECT_EQ(os.get_last_error(), 2u);
  const std::string moved = this->dir.File("c.rb");
  // A plain rename there and back, without the flag, onto names that are free.
  ASSERT_NE(os.move_file(path.c_str(), moved.c_str(), 0), 0);
  EXPECT_EQ(ReadFile(moved), "other");
  ASSERT_NE(os.move_file(moved.c_str(), path.c_str(), 0), 0);
  f = os.create_file(path.c_str(), kGenericWrite, kFileShareRead, kCreateAlways,
                     kFileAttributeNormal);
  ASSERT_NE(f, InvalidOsHandle());
  os.close_handle(f);
  EXPECT_EQ(ReadFile(path), "");

  // Each case expects create_file to fail with exactly this last error, so each backend must map
  // its own failure to the same Windows code.
  struct Case {
    const char* label;
    std::string path;
    std::uint32_t access;
    std::uint32_t disposition;
    std::uint32_t error;
  } cases[] = {
      {"missing file", this->dir.File("missing.rb"), kGenericRead, kOpenExisting, 2},
      {"missing folder", this->dir.File("none/x.rb"), kGenericWrite, kCreateAlways, 3},
      {"a folder", this->dir.File(""), kGenericRead, kOpenExisting, 5},
#if !defined(_WIN32)
      {"a name too long", this->dir.File(std::string(300, 'n')), kGenericWrite, kCreateAlways,
       kErrorFilenameExcedRange},
      {"a loop of links", this->dir.File("loop.rb"), kGenericRead, kOpenExisting,
       kErrorCantResolveFilename},
      {"a file on the way", path + "/x.rb", kGenericWrite, kCreateAlways, kErrorPathNotFound},
      {"missing file in the root folder", "/pagora-missing.rb", kGenericRead, kOpenExisting,
       kErrorFileNotFound},
#endif
  };
#if !defined(_WIN32)
  // A link to itself gives the loop case a name that can never resolve.
  std::filesystem::create_symlink(this->dir.File("loop.rb"), this->dir.File("loop.rb"));
#endif
  for (const Case& c : cases) {
    // Cleared before each call so a stale code cannot pass the check.
    os.set_last_error(0);
    EXPECT_EQ(os.create_file(c.path.c_str(), c.access, kFileShareRead, c.disposition,
                             kFileAttributeNormal),
              InvalidOsHandle())
        << c.label;
    EXPECT_EQ(os.get_last_error(), c.error) << c.label;
  }
#if !defined(_WIN32)
  std::filesystem::remove(this->dir.File("loop.rb"));
#endif
  // A replacing move onto a folder: access denied, as Windows has it.
  std::filesystem::create_directory(this->dir.File("shelf"));
  EXPECT_EQ(os.move_file(path.c_str(), this->dir.File("shelf").c_str(), kMoveFileReplaceExisting), 0);
  EXPECT_EQ(os.get_last_error(), kErrorAccessDenied);
  std::filesystem::remove(this->dir.File("shelf"));
  ASSERT_NE(os.delete_file(path.c_str()), 0);
  // The second delete fails because the first removed the file.
  EXPECT_EQ(os.delete_file(path.c_str()), 0);
  EXPECT_EQ(os.get_last_error(), 2u);
#if !defined(_WIN32)
  // A device with no room left: the Windows code of a full disk.
  OsHandle full = os.create_file("/dev/full", kGenericWrite, 0, kOpenExisting, 0);
  ASSERT_NE(full, InvalidOsHandle());
  EXPECT_EQ(os.write_file(full, "x", 1, &n), 0);
  EXPECT_EQ(os.get_last_error(), kErrorDiskFull);
  os.close_handle(full);
#endif
  // The last error round-trips any stored value, not only known codes.
  os.set_last_error(1234);
  EXPECT_EQ(os.get_last_error(), 1234u);
}

TYPED_TEST(PlatformContract, FileTypesAreToldWithoutOpening) {
  const Platform& os = Os();
  namespace fs = std::filesystem;
  const std::string file = this->dir.File("a.rb");
  WriteFile(file, "a");
  // Links are judged as entries of their own: a link to /dev/null and a dangling link both count
  // as disk entries, not as what they point at.
  struct Case {
    const char* label;
    std::string path;
    std::uint32_t type;
    std::uint32_t error;  // for kFileTypeUnknown
  } cases[] = {
      {"a file", file, kFileTypeDisk, 0},
      {"a folder", this->dir.File(""), kFileTypeDisk, 0},
      {"no entry", this->dir.File("missing.rb"), kFileTypeUnknown, kErrorFileNotFound},
#if defined(_WIN32)
      {"a device's name in any folder", this->dir.File("NUL"), kFileTypeChar, 0},
#else
      {"a link, itself", this->dir.File("link.rb"), kFileTypeDisk, 0},
      {"a dangling link", this->dir.File("dangling.rb"), kFileTypeDisk, 0},
      {"a pipe", this->dir.File("pipe.rb"), kFileTypePipe, 0},
      {"a device", this->dir.File("device.rb"), kFileTypeChar, 0},
      {"a socket", this->dir.File("socket.rb"), kFileTypePipe, 0},
#endif
  };
#if !defined(_WIN32)
  fs::create_symlink("/dev/null", this->dir.File("link.rb"));
  fs::create_symlink(this->dir.File("gone.rb"), this->dir.File("dangling.rb"));
  ASSERT_EQ(mkfifo(this->dir.File("pipe.rb").c_str(), 0666), 0);
  ASSERT_EQ(mknod(this->dir.File("device.rb").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
  ASSERT_EQ(mknod(this->dir.File("socket.rb").c_str(), S_IFSOCK | 0666, 0), 0);
#endif
  for (const Case& c : cases) {
    os.set_last_error(0);
    EXPECT_EQ(os.get_file_type(c.path.c_str()), c.type) << c.label;
    if (c.type == kFileTypeUnknown) {
      EXPECT_EQ(os.get_last_error(), c.error) << c.label;
    }
    // The same cases go again through the UTF-16 entry, with paths converted by std::filesystem,
    // and must give the same type.
    const std::u16string wide = fs::path(c.path).u16string();
    EXPECT_EQ(os.get_file_type_w(wide.c_str()), c.type) << c.label << ", UTF-16";
  }
  // Read-only and folder attributes, which a replacing move cannot pass.
  EXPECT_EQ(os.get_file_attributes(this->dir.File("").c_str()) & kFileAttributeDirectory,
            kFileAttributeDirectory);
  EXPECT_EQ(os.get_file_attributes(file.c_str()) & kFileAttributeDirectory, 0u);
#if !defined(_WIN32)
  // Opening waits for no other end of a pipe: for reading it opens at once,
  // for writing with no reader it fails at once.
  OsHandle pipe = os.create_file(this->dir.File("pipe.rb").c_str(), kGenericRead, kFileShareRead,
                                 kOpenExisting, kFileAttributeNormal);
  ASSERT_NE(pipe, InvalidOsHandle());
  // n starts at 1 so that a read leaving it untouched would be caught.
  std::uint32_t n = 1;
  char buf[4];
  EXPECT_NE(os.read_file(pipe, buf, sizeof buf, &n), 0);
  EXPECT_EQ(n, 0u) << "no writer: nothing to read, and no wait";
  os.close_handle(pipe);
  EXPECT_EQ(os.create_file(this->dir.File("pipe.rb").c_str(), kGenericWrite, 0, kOpenExisting,
                           kFileAttributeNormal),
            InvalidOsHandle());
#endif
}

TYPED_TEST(PlatformContract, ClockAndProcessId) {
  const Platform& os = Os();
  const std::uint32_t before = os.tick_count();
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::uint32_t elapsed = os.tick_count() - before;  // wraps as Windows' does
  // A 30 ms sleep must count at least 20, which leaves room for a coarse tick. The upper bound
  // only catches a count in the wrong unit.
  EXPECT_GE(elapsed, 20u);
  EXPECT_LT(elapsed, 10000u);
  EXPECT_NE(os.current_process_id(), 0u);
  EXPECT_EQ(os.current_process_id(), os.current_process_id());
#if !defined(_WIN32)
  EXPECT_EQ(os.current_process_id(), static_cast<std::uint32_t>(getpid()));
#endif
}

TYPED_TEST(PlatformContract, WideFileCallsTakeNamesInAnyLanguage) {
  const Platform& os = Os();
  namespace fs = std::filesystem;
  // Two folder names outside ASCII, so the wide calls are tried on names that no single code page
  // holds.
  for (const char16_t* folder : {u"\u041A\u043D\u0438\u0433\u0438", u"\u672C\u68DA"}) {
    const fs::path base = fs::path(this->dir.File("")) / fs::path(std::u16string(folder));
    fs::create_directory(base);
    const std::u16string book = (base / u"Caf\u00E9 \u20AC.rb").u16string();
    const std::u16string moved = (base / u"moved.rb").u16string();
    // Round 0 writes 4 bytes and moves them to moved.rb. Round 1 writes 3 bytes, and its move
    // finds moved.rb and fails, so book stays.
    for (int round = 0; round < 2; ++round) {
      OsHandle f = os.create_file_w(book.c_str(), kGenericWrite, kFileShareRead, kCreateNew,
                                    kFileAttributeNormal);
      ASSERT_NE(f, InvalidOsHandle()) << round;
      std::uint32_t n = 0;
      ASSERT_NE(os.write_file(f, "wide", 4 - round, &n), 0);
      os.close_handle(f);
      // The second round's file meets the first: no replace without the flag.
      const int moved_ok = os.move_file_w(book.c_str(), moved.c_str(), 0);
      EXPECT_EQ(moved_ok != 0, round == 0) << round;
      EXPECT_EQ(os.get_last_error() == kErrorAlreadyExists, round == 1) << round;
    }
    // Book still exists from round 1, so kCreateNew refuses it.
    EXPECT_EQ(os.create_file_w(book.c_str(), kGenericWrite, 0, kCreateNew, kFileAttributeNormal),
              InvalidOsHandle());
    EXPECT_EQ(os.get_last_error(), kErrorFileExists);
    EXPECT_NE(os.get_file_attributes_w(book.c_str()), kInvalidFileAttributes);
    ASSERT_NE(os.move_file_w(book.c_str(), moved.c_str(), kMoveFileReplaceExisting), 0);
    // With the flag, the 3-byte file from round 1 replaces the 4-byte one; the size tells which
    // file won.
    EXPECT_EQ(fs::file_size(base / u"moved.rb"), 3u);
    EXPECT_EQ(os.get_file_attributes_w(book.c_str()), kInvalidFileAttributes);
    EXPECT_EQ(os.get_last_error(), 2u);
    ASSERT_NE(os.delete_file_w(moved.c_str()), 0);
    EXPECT_EQ(os.delete_file_w(moved.c_str()), 0);
    EXPECT_EQ(os.get_last_error(), 2u);
  }
#if !defined(_WIN32)
  // Windows keeps a lone surrogate in a name; here no UTF-8 name holds one.
  const char16_t lone[] = {u'x', 0xD800, u'.', u'r', u'b', 0};
  EXPECT_EQ(os.get_file_attributes_w(lone), kInvalidFileAttributes);
  EXPECT_EQ(os.get_last_error(), kErrorInvalidName);
#endif
}

TYPED_TEST(PlatformContract, NoReaderMeansNoMoreItems) {
  // Detached first, so the set is empty. It still opens, and enumerating index 0 ends with
  // kErrorNoMoreItems rather than a failure to open.
  this->backend.Detach();
  const Platform& os = Os();
  OsHandle set = os.get_class_devs(&kReaderInterfaceClass, kDigcfPresentInterface);
  ASSERT_NE(set, InvalidOsHandle());
  InterfaceData data{};
  // cb_size must hold the record's own size before enumeration, as on Windows.
  data.cb_size = sizeof data;
  EXPECT_EQ(os.enum_device_interfaces(set, &kReaderInterfaceClass, 0, &data), 0);
  EXPECT_EQ(os.get_last_error(), kErrorNoMoreItems);
  EXPECT_NE(os.destroy_device_info_list(set), 0);
}

TYPED_TEST(PlatformContract, ReaderAnswersControlCalls) {
  if (!this->backend.has_device_tests()) GTEST_SKIP() << "no reader driver here";
  this->backend.Attach(this->dir.File(""));
  const Platform& os = Os();
  OsHandle set = os.get_class_devs(&kReaderInterfaceClass, kDigcfPresentInterface);
  InterfaceData data{};
  data.cb_size = sizeof data;
  ASSERT_NE(os.enum_device_interfaces(set, &kReaderInterfaceClass, 0, &data), 0);
  std::uint32_t required = 0;
  // The two-step detail call: asked with no buffer, it fails with kErrorInsufficientBuffer and
  // reports the size it needs.
  EXPECT_EQ(os.get_interface_detail(set, &data, nullptr, 0, &required), 0);
  EXPECT_EQ(os.get_last_error(), kErrorInsufficientBuffer);
  // At least one path character and its NUL must follow the 4-byte cbSize field.
  ASSERT_GT(required, kDetailPathOffset + 1);
  std::string detail(required, '\0');
  // The caller fills the first 4 bytes with cbSize, as Windows requires; kDetailCbSize differs by
  // pointer width.
  std::memcpy(&detail[0], &kDetailCbSize, 4);
  ASSERT_NE(os.get_interface_detail(set, &data, &detail[0], required, nullptr), 0);
  const std::string path = detail.c_str() + kDetailPathOffset;
  // required counts the offset, the path and its NUL exactly, with nothing spare.
  EXPECT_EQ(path.size() + kDetailPathOffset + 1, required);
  os.destroy_device_info_list(set);

  OsHandle dev = os.create_file(path.c_str(), kGenericRead | kGenericWrite,
                                kFileShareRead | kFileShareWrite, kOpenExisting, 0);
  ASSERT_NE(dev, InvalidOsHandle());
  char out[4096];
  // Starts at 99 so that a count above the room of 50 would be caught.
  std::uint32_t returned = 99;
  ASSERT_NE(os.device_io_control(dev, IOCTL_DEV_PROBE, nullptr, 0, out, 50, &returned), 0);
  EXPECT_LE(returned, 50u);
  // The 9 input bytes are __STATUS with its NUL. The room of 3 cuts the reply.
  ASSERT_NE(os.device_io_control(dev, IOCTL_DEV_QUERY_START, "__STATUS", 9, out, 3, &returned), 0);
  EXPECT_EQ(std::string(out, returned), "hel") << "the reply is cut to the room";
  ASSERT_NE(os.device_io_control(dev, IOCTL_DEV_QUERY_NEXT, nullptr, 0, out, 4096, &returned), 0);
  EXPECT_EQ(os.device_io_control(dev, 0xBAD, nullptr, 0, out, 0, &returned), 0);
  EXPECT_EQ(os.get_last_error(), 5u) << "a failure answer carries its code";
  EXPECT_EQ(os.device_io_control(dev, 0xBAE, nullptr, 0, out, 0, &returned), 0);
  EXPECT_EQ(os.get_last_error(), kErrorGenFailure) << "a failure answer without its code";
  // 0xB16 makes the socket reader send room plus one bytes, 11 for a room of 10.
  EXPECT_EQ(os.device_io_control(dev, 0xB16, nullptr, 0, out, 10, &returned), 0);
  EXPECT_EQ(os.get_last_error(), kErrorGenFailure) << "a reply longer than its room is malformed";
  EXPECT_NE(os.close_handle(dev), 0);
}

TYPED_TEST(PlatformContract, ListingTimeIsNowWhereHostsWantOne) {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  const int known = Os().listing_time(&low, &high);
#if defined(_WIN32)
  EXPECT_EQ(known, 0) << "Windows hosts take the no-time mark";
#else
  ASSERT_NE(known, 0);
  // FILETIME ticks (100 ns since 1601) against the clock's seconds since 1970.
  const std::uint64_t ticks = (std::uint64_t{high} << 32) | low;
  const auto seconds = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600ll;
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch())
                       .count();
  // A minute of slack covers a slow run and the drop of sub-second ticks.
  EXPECT_LE(std::llabs(seconds - now), 60) << "the current time, UTC";
#endif
}

TYPED_TEST(PlatformContract, Utf8ConversionsAtEveryWidth) {
  const Platform& os = Os();
  // Each row sits at a border between encoding widths, so both sides of every length change are
  // covered. The last two need a surrogate pair on the UTF-16 side.
  struct Case {
    const char* label;
    std::string utf8;
    std::u16string utf16;
  } cases[] = {
      {"ASCII's last, U+0080", "\x7F\xC2\x80", u"\u007F\u0080"},
      {"two bytes' last, U+0800", "\xDF\xBF\xE0\xA0\x80", u"\u07FF\u0800"},
      {"three bytes' last, U+10000", "\xEF\xBF\xBF\xF0\x90\x80\x80", u"\uFFFF\xD800\xDC00"},
      {"the last code point", "\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF"},
  };
  for (const Case& c : cases) {
    char16_t wide[16] = {};
    const int units = static_cast<int>(c.utf16.size()) + 1;  // with the NUL
    // A length of -1 counts through the NUL, and a room of 0 asks only for the size, so this call
    // and the next must give the same count.
    EXPECT_EQ(os.multi_byte_to_wide_char(kCodePageUtf8, kMbErrInvalidChars, c.utf8.c_str(), -1,
                                         nullptr, 0), units) << c.label;
    ASSERT_EQ(os.multi_byte_to_wide_char(kCodePageUtf8, kMbErrInvalidChars, c.utf8.c_str(), -1,
                                         wide, 16), units) << c.label;
    EXPECT_TRUE(std::u16string(wide) == c.utf16) << c.label;
    char narrow[16] = {};
    const int bytes = static_cast<int>(c.utf8.size()) + 1;
    ASSERT_EQ(os.wide_char_to_multi_byte(kCodePageUtf8, kWcErrInvalidChars, c.utf16.c_str(), -1,
                                         narrow, 16, nullptr, nullptr), bytes) << c.label;
    EXPECT_EQ(std::string(narrow), c.utf8) << c.label;
    // One unit short must fail outright rather than write part of the text.
    EXPECT_EQ(os.multi_byte_to_wide_char(kCodePageUtf8, kMbErrInvalidChars, c.utf8.c_str(), -1,
                                         wide, units - 1), 0) << c.label << ": one unit short";
    EXPECT_EQ(os.get_last_error(), kErrorInsufficientBuffer) << c.label;
  }
  // What is no UTF-8 or no UTF-16 fails where the caller asks it to.
  for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "a\x80", "a\xE0\xA0",
                          "\xF5\x80\x80\x80"}) {
    char16_t wide[16];
    // With kMbErrInvalidChars, each of these byte strings must be refused, never replaced.
    EXPECT_EQ(os.multi_byte_to_wide_char(kCodePageUtf8, kMbErrInvalidChars, bad, -1, wide, 16), 0)
        << bad;
    EXPECT_EQ(os.get_last_error(), kErrorNoUnicodeTranslation) << bad;
  }
  for (const char16_t* bad : {u"a\xD800", u"\xDC00" u"b", u"\xD800\xD800", u"\xD800\xE000"}) {
    char narrow[16];
    // Each UTF-16 text here holds a surrogate without its partner, which the strict flag refuses.
    EXPECT_EQ(os.wide_char_to_multi_byte(kCodePageUtf8, kWcErrInvalidChars, bad, -1, narrow, 16,
                                         nullptr, nullptr), 0);
    EXPECT_EQ(os.get_last_error(), kErrorNoUnicodeTranslation);
  }
  // Without the strict flag a bad sequence becomes U+FFFD; a counted text
  // ends where its count does, even inside a character; the calls refuse
  // what they do not take.
  const char16_t kAccent[] = u"\u00E9";
  // Each row drives one call: to_wide picks the direction. When result is 0 only the error is
  // checked; otherwise the output is compared with the other text.
  struct Odd {
    const char* label;
    bool to_wide;
    std::uint32_t flags;
    std::string utf8;      // the input or the output wanted
    std::u16string utf16;  // the other
    int length;            // of the input; -1 up to its NUL
    int room;
    int result;            // 0: failed with `error`
    std::uint32_t error;
    bool no_text = false;                 // the input is a null pointer
    const char* default_char = nullptr;
  } odd[] = {
      {"bad UTF-8 replaced", true, 0, "a\x80\xF5", u"a\uFFFD\uFFFD", -1, 16, 4, 0},
      {"a lone surrogate replaced", false, 0, "a\xEF\xBF\xBD", u"a\xD800", -1, 16, 5, 0},
      {"a counted UTF-8 text, no NUL", true, 0, "ab", u"ab", 2, 16, 2, 0},
      {"a count inside a character", true, kMbErrInvalidChars, "a\xC3\xA9", u"", 2, 16, 0,
       kErrorNoUnicodeTranslation},
      {"a count inside a surrogate pair", false, kWcErrInvalidChars, "", u"\xD800\xDC00", 1, 16, 0,
       kErrorNoUnicodeTranslation},
      {"a counted UTF-16 text, no NUL", false, 0, "\xC3\xA9", kAccent, 1, 16, 2, 0},
      {"a negative room for UTF-16", true, 0, "a", u"a", -1, -1, 0, kErrorInvalidParameter},
      {"a negative room for UTF-8", false, 0, "a", u"a", -1, -1, 0, kErrorInvalidParameter},
      {"no UTF-8 text", true, 0, "", u"", -1, 16, 0, kErrorInvalidParameter, true},
      {"no UTF-16 text", false, 0, "", u"", -1, 16, 0, kErrorInvalidParameter, true},
      {"UTF-8 cut short", false, 0, "\xC3\xA9", kAccent, -1, 2, 0, kErrorInsufficientBuffer},
#if !defined(_WIN32)
      // Windows documents these refusals for UTF-8 too; Wine, where the
      // Windows suite runs, takes them.
      {"UTF-8 flags unknown", true, 0x1, "a", u"a", -1, 16, 0, kErrorInvalidFlags},
      {"UTF-16 flags unknown", false, 0x400, "a", u"a", -1, 16, 0, kErrorInvalidFlags},
      {"a default character for UTF-8", false, 0, "a", u"a", -1, 16, 0, kErrorInvalidParameter,
       false, "_"},
#endif
  };
  for (const Odd& c : odd) {
    os.set_last_error(0);
    // Buffers start zeroed so that a counted result with no NUL still reads as a string; the
    // counted UTF-16 row writes 2 bytes and keeps the zero after them.
    char narrow[16] = {};
    char16_t wide[16] = {};
    int result = 0;
    if (c.to_wide) {
      const char* in = c.no_text ? nullptr : c.utf8.c_str();
      result = os.multi_byte_to_wide_char(kCodePageUtf8, c.flags, in, c.length, wide, c.room);
    } else {
      const char16_t* in = c.no_text ? nullptr : c.utf16.c_str();
      int used = 0;
      result = os.wide_char_to_multi_byte(kCodePageUtf8, c.flags, in, c.length, narrow, c.room,
                                          c.default_char, c.default_char != nullptr ? &used : nullptr);
    }
    // For bad UTF-8 replaced, 4 counts a, two U+FFFD and the NUL, since a length of -1 takes the
    // terminator in.
    EXPECT_EQ(result, c.result) << c.label;
    if (c.result == 0) {
      EXPECT_EQ(os.get_last_error(), c.error) << c.label;
    } else if (c.to_wide) {
      EXPECT_TRUE(std::u16string(wide) == c.utf16) << c.label;
    } else {
      EXPECT_EQ(std::string(narrow), c.utf8) << c.label;
    }
  }
}

#if !defined(_WIN32)
// A reader on a socket that plays a script on one connection and then holds
// it until the client lets go. A script that gives false closes the
// connection at once instead, as the simulator does to a second host.
class ScriptedPeer {
 public:
  // Listens at construction so the client may connect at once. The thread serves only the first
  // connection.
  ScriptedPeer(const std::string& path, std::function<bool(int fd)> script)
      : listener_(ListenAt(path)) {
    thread_ = std::thread([this, script] {
      int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      if (script(fd)) {
        // Past this the peer lets go itself, so a client that never gives
        // up fails the test instead of hanging it.
        pollfd hangup{fd, 0, 0};
        // poll reports a hangup even with no events asked, so 0 means the client held on for the
        // full 10 s and the peer ended the wait.
        gave_up_ = poll(&hangup, 1, 10000) == 0;
      }
      close(fd);
    });
  }
  ~ScriptedPeer() {
    // joinable guards against a GaveUp that has already joined.
    if (thread_.joinable()) thread_.join();
    close(listener_);
  }
  ScriptedPeer(const ScriptedPeer&) = delete;
  ScriptedPeer& operator=(const ScriptedPeer&) = delete;
  // After the client has closed: whether the peer had to end the wait.
  bool GaveUp() {
    // The join makes gave_up_ final. Call this only after the client has closed, or it waits out
    // the peer's poll.
    thread_.join();
    return gave_up_;
  }

 private:
  int listener_;
  bool gave_up_ = false;
  std::thread thread_;
};

// Writes each word byte by byte, low byte first. Frame(1, 0, "first") is 12 header bytes and then
// 5 output bytes, 17 in all.
std::string Frame(std::uint32_t ok, std::uint32_t error, const std::string& out) {
  std::string frame;
  for (std::uint32_t v : {ok, error, static_cast<std::uint32_t>(out.size())})
    for (int i = 0; i < 4; ++i) frame.push_back(static_cast<char>(v >> (8 * i)));
  return frame + out;
}

// Reads one request, `chunk` bytes of its input at a time with `gap` between.
bool TakeRequest(int fd, std::size_t chunk = 1u << 30,
                 std::chrono::milliseconds gap = std::chrono::milliseconds(0)) {
  std::uint32_t h[3];
  // False when the client closes before a full header.
  if (!ReadBytes(fd, h, sizeof h)) return false;
  // The input is drained through a buffer of at most `chunk` bytes. With a gap, this slows how
  // fast the peer takes a large request.
  std::string in(chunk < h[1] ? chunk : h[1], '\0');
  for (std::size_t left = h[1]; left > 0;) {
    const std::size_t n = left < in.size() ? left : in.size();
    if (!ReadBytes(fd, &in[0], n)) return false;
    left -= n;
    std::this_thread::sleep_for(gap);
  }
  return true;
}

void SendBytes(int fd, const std::string& bytes) {
  // MSG_NOSIGNAL keeps a write to a closed client from raising SIGPIPE in the test.
  send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
}

// Where the file system cannot rename without replacing, a move without the
// replace flag goes by a hard link, which never replaces either.
TEST(PosixFiles, WithoutRenameNoReplaceAMoveStillNeverReplaces) {
  // Only for this test; the Restore guard turns it off even when an assertion returns early.
  g_rename_noreplace_unsupported = true;
  struct Restore {
    ~Restore() { g_rename_noreplace_unsupported = false; }
  } restore;
  TempDir dir;
  const std::string from = dir.File("part.tmp");
  const std::string to = dir.File("book.rb");
  // NativePlatform directly, since this fallback belongs to the POSIX table alone.
  const Platform& os = NativePlatform();
  WriteFile(from, "new");
  ASSERT_NE(os.move_file(from.c_str(), to.c_str(), 0), 0) << "no target: it moves";
  EXPECT_EQ(ReadFile(to), "new");
  EXPECT_EQ(dir.Names(), std::vector<std::string>{"book.rb"}) << "the source is gone";
  WriteFile(from, "newer");
  // An existing target makes the move fail, and neither file changes.
  EXPECT_EQ(os.move_file(from.c_str(), to.c_str(), 0), 0);
  EXPECT_EQ(os.get_last_error(), kErrorAlreadyExists);
  EXPECT_EQ(ReadFile(to), "new") << "the target stays";
  EXPECT_EQ(ReadFile(from), "newer") << "and so does the source";
  EXPECT_EQ(os.move_file(dir.File("none.tmp").c_str(), to.c_str(), 0), 0);
  EXPECT_EQ(os.get_last_error(), kErrorFileNotFound) << "a source that is not there";
}

// Each call refuses a handle of another kind, and each wide file call a
// name no UTF-8 holds, with the error Windows gives for it.
TEST(PosixFiles, CallsRefuseWhatTheyCannotTake) {
  const Platform& os = NativePlatform();
  TempDir dir;
  const std::string path = dir.File("a.rb");
  WriteFile(path, "a");
  OsHandle file = os.create_file(path.c_str(), kGenericRead, kFileShareRead, kOpenExisting, 0);
  ASSERT_NE(file, InvalidOsHandle());
  OsHandle set = os.get_class_devs(&kReaderInterfaceClass, kDigcfPresentInterface);
  ASSERT_NE(set, InvalidOsHandle());
  const char16_t lone[] = {u'x', 0xD800, 0};
  const std::u16string good = std::filesystem::path(path).u16string();
  char buffer[8];
  std::uint32_t n = 0;
  std::uint32_t high = 0;
  InterfaceData data{};
  struct Case {
    const char* label;
    std::function<std::uint64_t()> call;  // the call's result, a failure's
    std::uint32_t error;
  } cases[] = {
      {"read from a set", [&] { return os.read_file(set, buffer, 1, &n); }, kErrorInvalidHandle},
      {"write to a set", [&] { return os.write_file(set, "x", 1, &n); }, kErrorInvalidHandle},
      {"the size of a set", [&] { return os.get_file_size(set, &high) == 0xFFFFFFFFu ? 0 : 1; },
       kErrorInvalidHandle},
      {"close no handle", [&] { return os.close_handle(InvalidOsHandle()); }, kErrorInvalidHandle},
      {"enumerate a file", [&] { return os.enum_device_interfaces(file, &kReaderInterfaceClass, 0, &data); },
       kErrorInvalidHandle},
      {"a file's detail", [&] { return os.get_interface_detail(file, &data, nullptr, 0, nullptr); },
       kErrorInvalidHandle},
      {"a set's detail past its members", [&] {
         // Setting reserved to 1000 makes the record point past the set's members, which the
         // detail call reports as kErrorNoMoreItems.
         data.reserved = 1000;
         return os.get_interface_detail(set, &data, nullptr, 0, nullptr);
       }, kErrorNoMoreItems},
      {"destroy a file as a set", [&] { return os.destroy_device_info_list(file); }, kErrorInvalidHandle},
      {"a control call to a file", [&] { return os.device_io_control(file, IOCTL_DEV_PROBE, nullptr, 0, buffer, 1, &n); },
       kErrorInvalidFunction},
      {"create by a bad name", [&] { return os.create_file_w(lone, kGenericRead, 0, kOpenExisting, 0) == InvalidOsHandle() ? 0 : 1; },
       kErrorInvalidName},
      {"delete by a bad name", [&] { return os.delete_file_w(lone); }, kErrorInvalidName},
      {"move from a bad name", [&] { return os.move_file_w(lone, good.c_str(), 0); }, kErrorInvalidName},
      {"move to a bad name", [&] { return os.move_file_w(good.c_str(), lone, 0); }, kErrorInvalidName},
      {"the type of a bad name", [&] { return os.get_file_type_w(lone) == kFileTypeUnknown ? 0 : 1; },
       kErrorInvalidName},
  };
  // Each call is wrapped to give 0 on failure; a handle, a size or a type is first turned into 0
  // or 1.
  for (const Case& c : cases) {
    os.set_last_error(0);
    EXPECT_EQ(c.call(), 0u) << c.label;
    EXPECT_EQ(os.get_last_error(), c.error) << c.label;
  }
  EXPECT_EQ(ReadFile(path), "a") << "the file stays as it was";
  os.destroy_device_info_list(set);
  os.close_handle(file);
}

// The folder discovery reads: PAGORA_READER_DIR, else a folder in
// XDG_RUNTIME_DIR, else one in /tmp named for the user.
TEST(SocketSubstitute, DiscoveryFindsTheReaderFolderWithoutItsVariable) {
  // Saves a variable at construction and puts it back, or removes it, at destruction, so the test
  // leaves the environment as it found it.
  struct Env {
    std::string name;
    std::string saved;
    bool had;
    explicit Env(const char* n) : name(n), had(std::getenv(n) != nullptr) {
      if (had) saved = std::getenv(n);
    }
    ~Env() {
      if (had) setenv(name.c_str(), saved.c_str(), 1);
      else unsetenv(name.c_str());
    }
  } reader_dir("PAGORA_READER_DIR"), runtime("XDG_RUNTIME_DIR");
  TempDir runtime_dir;
  // The temporary folder's own path, cut from a file inside it: File("x") ends in /x, two
  // characters.
  const std::string runtime_path = runtime_dir.File("x").substr(0, runtime_dir.File("x").size() - 2);
  // The /tmp fallback folder. It is made here only if absent, and removed at the end only if made
  // here.
  const std::string own = "/tmp/pagora-readers-" + std::to_string(getuid());
  const bool made_own = std::filesystem::create_directory(own);
  // An empty XDG_RUNTIME_DIR counts as unset and falls back to the /tmp folder, like no variable
  // at all.
  struct Case {
    const char* label;
    const char* runtime;  // XDG_RUNTIME_DIR; none: unset
    std::string folder;
  } cases[] = {
      {"the runtime folder", runtime_path.c_str(), runtime_path + "/pagora-readers"},
      {"an empty runtime folder's name", "", own},
      {"neither variable", nullptr, own},
  };
  const Platform& os = NativePlatform();
  for (const Case& c : cases) {
    unsetenv("PAGORA_READER_DIR");
    if (c.runtime != nullptr) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
    else unsetenv("XDG_RUNTIME_DIR");
    std::filesystem::create_directory(c.folder);
    // A name of this process's own among whatever readers stand there.
    const std::string path = c.folder + "/zz-pagora-test-" + std::to_string(getpid());
    const int listener = ListenAt(path);
    OsHandle set = os.get_class_devs(&kReaderInterfaceClass, kDigcfPresentInterface);
    ASSERT_NE(set, InvalidOsHandle()) << c.label;
    bool found = false;
    InterfaceData data{};
    data.cb_size = sizeof data;
    // Walks the members until the test's own socket turns up, since others may stand in a shared
    // folder.
    for (std::uint32_t i = 0; !found && os.enum_device_interfaces(set, &kReaderInterfaceClass, i, &data) != 0; ++i) {
      char detail[512] = {};
      std::memcpy(detail, &kDetailCbSize, 4);
      ASSERT_NE(os.get_interface_detail(set, &data, detail, sizeof detail, nullptr), 0) << c.label;
      found = path == detail + kDetailPathOffset;
    }
    EXPECT_TRUE(found) << c.label << ": " << path;
    os.destroy_device_info_list(set);
    close(listener);
    // close leaves the socket file behind; unlink removes it before the next case.
    unlink(path.c_str());
  }
  if (made_own) std::filesystem::remove(own);
}

TEST(SocketSubstitute, AReaderThatCannotBeReachedIsNoDevice) {
  TempDir dir;
  // A socket nobody listens on any more: the reader went away.
  const std::string gone = dir.File("reader0");
  close(ListenAt(gone));
  // A path longer than a socket address holds, reaching a socket by a link.
  const std::string deep = dir.File(std::string(100, 'd'));
  std::filesystem::create_directory(deep);
  const std::string far = deep + "/reader1";
  // The long folder pushes reader1's path past a socket address's room, though the link leads to a
  // short socket path.
  std::filesystem::create_symlink(gone, far);
  struct Case {
    const char* label;
    std::string path;
    std::uint32_t error;
  } cases[] = {
      {"nobody listens", gone, kErrorDeviceNotConnected},
      {"a path past a socket address's room", far, kErrorPathNotFound},
  };
  const Platform& os = NativePlatform();
  for (const Case& c : cases) {
    os.set_last_error(0);
    EXPECT_EQ(os.create_file(c.path.c_str(), kGenericRead | kGenericWrite,
                             kFileShareRead | kFileShareWrite, kOpenExisting, 0),
              InvalidOsHandle())
        << c.label;
    EXPECT_EQ(os.get_last_error(), c.error) << c.label;
  }
}

TEST(SocketSubstitute, BytesAfterAResponseFailTheNextCall) {
  // Bytes left over after a complete response put the stream out of step, so the next call fails
  // and drops the connection. A clean close reads as kErrorDeviceNotConnected instead.
  struct Case {
    const char* label;
    std::string after;  // what the peer sends after its first response
    std::uint32_t error;
  } cases[] = {
      {"the response repeated", Frame(1, 0, "first"), kErrorGenFailure},
      {"a frame appended", Frame(1, 0, "other answer"), kErrorGenFailure},
      {"a stray byte", "x", kErrorGenFailure},
      {"the connection closed", "", kErrorDeviceNotConnected},
  };
  const Platform& os = NativePlatform();
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("reader0");
    const std::string after = c.after;
    ScriptedPeer peer(path, [after](int fd) {
      TakeRequest(fd);
      SendBytes(fd, Frame(1, 0, "first") + after);
      // With nothing extra to send, the write side is shut so the client sees the close.
      if (after.empty()) shutdown(fd, SHUT_WR);
      return true;
    });
    OsHandle dev = os.create_file(path.c_str(), kGenericRead | kGenericWrite,
                                  kFileShareRead | kFileShareWrite, kOpenExisting, 0);
    ASSERT_NE(dev, InvalidOsHandle()) << c.label;
    char out[50];
    std::uint32_t returned = 0;
    ASSERT_NE(os.device_io_control(dev, IOCTL_DEV_PROBE, nullptr, 0, out, sizeof out, &returned), 0)
        << c.label;
    EXPECT_EQ(std::string(out, returned), "first") << c.label;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // the rest has arrived
    EXPECT_EQ(os.device_io_control(dev, IOCTL_DEV_PROBE, nullptr, 0, out, sizeof out, &returned), 0)
        << c.label;
    EXPECT_EQ(os.get_last_error(), c.error) << c.label;
    EXPECT_EQ(os.device_io_control(dev, IOCTL_DEV_PROBE, nullptr, 0, out, sizeof out, &returned), 0)
        << c.label << ": the connection is dropped";
    os.close_handle(dev);
    // The client closed the handle, so the peer saw the hangup before its own wait ran out.
    EXPECT_FALSE(peer.GaveUp()) << c.label;
  }
}

TEST(SocketSubstitute, ASilentReaderFailsAsLostAndASlowOneIsWaitedFor) {
  // Bounds a reader's silence at 200 ms for this test; the Restore guard passes 0 back on the way
  // out.
  SetReaderSilenceLimitForTests(200);
  struct Restore {
    ~Restore() { SetReaderSilenceLimitForTests(0); }
  } restore;
  using std::chrono::milliseconds;
  const std::size_t kLarge = 2u << 20;  // more than the socket buffers hold
  // Silence past the bound reads as a lost reader, kErrorDeviceNotConnected. A close inside a
  // frame reads as kErrorGenFailure, a malformed frame.
  struct Case {
    const char* label;
    std::size_t input;
    std::function<bool(int)> script;
    bool ok;
    std::string out;
    std::uint32_t error = kErrorDeviceNotConnected;  // when not ok
  } cases[] = {
      {"accepts and closes at once, as a reader serving another host", 8,
       [](int) { return false; }, false, ""},
      {"takes the request and never answers", 8, [](int fd) { return TakeRequest(fd); }, false, ""},
      {"stops inside the response header", 8,
       [](int fd) {
         const bool taken = TakeRequest(fd);
         // Six bytes stop inside the 12-byte header.
         SendBytes(fd, Frame(1, 0, "12345678").substr(0, 6));
         return taken;
       },
       false, ""},
      {"stops inside the output", 8,
       [](int fd) {
         const bool taken = TakeRequest(fd);
         // Fifteen bytes are the header and 3 of the 8 output bytes.
         SendBytes(fd, Frame(1, 0, "12345678").substr(0, 15));
         return taken;
       },
       false, ""},
      {"stops taking the request", kLarge, [](int) { return true; }, false, ""},
      // A reader that closes inside its response has sent a malformed frame.
      {"closes inside the response header",  8,
       [](int fd) {
         TakeRequest(fd);
         SendBytes(fd, Frame(1, 0, "12345678").substr(0, 6));
         return false;
       },
       false, "", kErrorGenFailure},
      {"closes before the output", 8,
       [](int fd) {
         TakeRequest(fd);
         // Twelve bytes: the whole header, with none of the 8 output bytes.
         SendBytes(fd, Frame(1, 0, "12345678").substr(0, 12));
         return false;
       },
       false, "", kErrorGenFailure},
      {"closes inside the output", 8,
       [](int fd) {
         TakeRequest(fd);
         SendBytes(fd, Frame(1, 0, "12345678").substr(0, 15));
         return false;
       },
       false, "", kErrorGenFailure},
      {"answers with a result past 1", 8,
       [](int fd) {
         const bool taken = TakeRequest(fd);
         // A success word of 2; only 0 and 1 are well formed.
         SendBytes(fd, Frame(2, 0, ""));
         return taken;
       },
       false, "", kErrorGenFailure},
      {"answers a byte every 25 ms", 8,
       [](int fd) {
         TakeRequest(fd);
         // The 20-byte frame at 25 ms a byte takes about 500 ms, yet no gap reaches 200 ms. The
         // bound is on silence, not on the whole call.
         for (char c : Frame(1, 0, "dribbled")) {
           std::this_thread::sleep_for(milliseconds(25));
           SendBytes(fd, std::string(1, c));
         }
         return true;
       },
       true, "dribbled"},
      {"takes the request 128 KiB every 25 ms", kLarge,
       [](int fd) {
         // 2 MiB in 128 KiB chunks is 16 chunks at 25 ms, about 400 ms, and the client's send
         // never waits long enough to reach the bound.
         TakeRequest(fd, 128u << 10, milliseconds(25));
         SendBytes(fd, Frame(1, 0, "taken"));
         return true;
       },
       true, "taken"},
  };
  const Platform& os = NativePlatform();
  for (const Case& c : cases) {
    TempDir dir;
    const std::string path = dir.File("reader0");
    ScriptedPeer peer(path, c.script);
    OsHandle dev = os.create_file(path.c_str(), kGenericRead | kGenericWrite,
                                  kFileShareRead | kFileShareWrite, kOpenExisting, 0);
    ASSERT_NE(dev, InvalidOsHandle()) << c.label;
    // The large cases exceed what the socket buffers hold, so sending the input itself must wait
    // on the peer.
    const std::string in(c.input, 'i');
    char out[50];
    std::uint32_t returned = 0;
    os.set_last_error(0);
    const int ok = os.device_io_control(dev, IOCTL_DEV_QUERY_START, in.data(),
                                        static_cast<std::uint32_t>(in.size()), out, sizeof out,
                                        &returned);
    EXPECT_EQ(ok != 0, c.ok) << c.label;
    // returned stays 0 on failure, so no partial output counts.
    EXPECT_EQ(std::string(out, returned), c.out) << c.label;
    if (!c.ok) {
      EXPECT_EQ(os.get_last_error(), c.error) << c.label;
      // The connection is dropped: the next call fails the same way at once.
      EXPECT_EQ(os.device_io_control(dev, IOCTL_DEV_PROBE, nullptr, 0, out, sizeof out, &returned),
                0)
          << c.label;
      EXPECT_EQ(os.get_last_error(), kErrorDeviceNotConnected) << c.label;
    }
    os.close_handle(dev);
    EXPECT_FALSE(peer.GaveUp()) << c.label << ": the call waited past the bound";
  }
}
#endif

}  // namespace
}  // namespace pagora
