// The substitute for the reader's driver on systems without it: each
// Unix-domain socket in the reader directory is one device interface, and
// each control call is one request/response frame on the connection
// (docs/device-socket.md), made by the frames of socket_frames.h over the
// POSIX socket calls here.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_posix.h"
#include "platform/posix_parts.h"
#include "platform/socket_frames.h"

namespace pagora {
namespace posix {
namespace {

// The directory that stands for the interface class.
void ReaderDirectory(char* out, std::size_t size) {
  // A non-empty PAGORA_READER_DIR wins, then a non-empty XDG_RUNTIME_DIR with /pagora-readers
  // appended, then a per-user directory under /tmp. snprintf cuts any of them to `size`.
  const char* dir = std::getenv("PAGORA_READER_DIR");
  if (dir != nullptr && *dir != '\0') {
    std::snprintf(out, size, "%s", dir);
    return;
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime != '\0') {
    std::snprintf(out, size, "%s/pagora-readers", runtime);
    return;
  }
  std::snprintf(out, size, "/tmp/pagora-readers-%u", static_cast<unsigned>(getuid()));
}

bool IsSocket(const char* dir, const char* name) {
  char path[4096 + 256];
  std::snprintf(path, sizeof path, "%s/%s", dir, name);
  struct stat st;
  // stat follows symbolic links, so a link to a socket counts as a member.
  return stat(path, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Finds the socket of member `index`, in byte order of the names.
bool MemberName(const char* dir, std::uint32_t index, char* name, std::size_t size) {
  // Each pass rescans the whole directory for the smallest name above the previous pass's pick, so
  // pass i finds member i. With sockets "c", "a" and "b", index 1 takes two passes, "a" then "b",
  // and gives "b". A missing directory or too few sockets gives false.
  char previous[256] = "";
  bool have_previous = false;
  for (std::uint32_t i = 0; i <= index; ++i) {
    DIR* d = opendir(dir);
    if (d == nullptr) return false;
    char best[256] = "";
    bool found = false;
    while (dirent* e = readdir(d)) {
      // Names at or before the previous pick belong to earlier passes; "." and ".." later fail
      // IsSocket.
      if (have_previous && std::strcmp(e->d_name, previous) <= 0) continue;
      // Comparing the names first keeps a stat from running for a name that could not win anyway.
      if (found && std::strcmp(e->d_name, best) >= 0) continue;
      if (!IsSocket(dir, e->d_name)) continue;
      std::snprintf(best, sizeof best, "%s", e->d_name);
      found = true;
    }
    closedir(d);
    if (!found) return false;
    std::snprintf(previous, sizeof previous, "%s", best);
    have_previous = true;
  }
  std::snprintf(name, size, "%s", previous);
  return true;
}

// Read anew by every IoControl, so a change applies to the next call on any open device.
std::uint32_t g_silence_limit_ms = kReaderSilenceLimitMs;

// The connection's side of the frames: POSIX calls that never block.
long SendSome(void* socket, const char* data, std::size_t length) {
  for (;;) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE. MSG_DONTWAIT
    // keeps this one call from blocking whatever the descriptor's mode, and EINTR is retried.
    const ssize_t n = send(*static_cast<int*>(socket), data, length, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? frames::kWouldBlock : frames::kFailed;
  }
}

long ReceiveSome(void* socket, char* data, std::size_t length) {
  for (;;) {
    // A return of 0 means the peer closed; it is passed through unchanged, as FrameLink expects.
    const ssize_t n = recv(*static_cast<int*>(socket), data, length, MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EINTR) continue;
    return errno == EAGAIN || errno == EWOULDBLOCK ? frames::kWouldBlock : frames::kFailed;
  }
}

bool Wait(void* socket, bool sending, int ms) {
  pollfd wait{*static_cast<int*>(socket), static_cast<short>(sending ? POLLOUT : POLLIN), 0};
  // A timeout also gives true: readiness is found out by the next send or receive, and only a poll
  // error other than EINTR reports a broken socket.
  return poll(&wait, 1, ms) >= 0 || errno == EINTR;
}

frames::Waiting Waiting(void* socket) {
  const int fd = *static_cast<int*>(socket);
  pollfd pending{fd, POLLIN, 0};
  if (poll(&pending, 1, 0) <= 0 || (pending.revents & POLLIN) == 0) return frames::Waiting::kNothing;
  char byte;
  // Peeks so the byte stays for the frames. More than 0 means data waits, while 0 (end of stream)
  // or an error both count as a closed peer.
  return recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0 ? frames::Waiting::kBytes
                                                         : frames::Waiting::kPeerClosed;
}

long long MonotonicMs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Seconds scaled to milliseconds plus nanoseconds truncated to milliseconds.
  return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

}  // namespace

OsHandle GetClassDevs(const Guid*, std::uint32_t) {
  PosixHandle* set = NewHandle(Kind::kInfoSet, -1);
  if (set == nullptr) {
    Fail(kErrorNotEnoughMemory);
    return InvalidOsHandle();
  }
  // The directory is fixed when the set is made; later changes to the environment do not reach
  // this set.
  ReaderDirectory(set->dir, sizeof set->dir);
  return set;
}

int EnumDeviceInterfaces(OsHandle h, const Guid* cls, std::uint32_t index, InterfaceData* data) {
  PosixHandle* set = AsHandle(h, Kind::kInfoSet);
  if (set == nullptr) return Fail(kErrorInvalidHandle);
  char name[256];
  // Membership is recomputed from the directory on each call, so sockets added or removed between
  // calls shift the indices.
  if (!MemberName(set->dir, index, name, sizeof name)) return Fail(kErrorNoMoreItems);
  data->class_guid = *cls;
  data->flags = 1;  // SPINT_ACTIVE
  // GetInterfaceDetail reads the index back from here to find the same member.
  data->reserved = index;
  return 1;
}

int GetInterfaceDetail(OsHandle h, InterfaceData* data, void* detail, std::uint32_t size,
                       std::uint32_t* required) {
  PosixHandle* set = AsHandle(h, Kind::kInfoSet);
  if (set == nullptr) return Fail(kErrorInvalidHandle);
  char name[256];
  if (!MemberName(set->dir, static_cast<std::uint32_t>(data->reserved), name, sizeof name)) {
    return Fail(kErrorNoMoreItems);
  }
  const std::size_t path_length = std::strlen(set->dir) + 1 + std::strlen(name);
  // Offset plus dir, slash, name and NUL. For a dir of 6 bytes and a name of 2, path_length is 9
  // and needed is the offset plus 10. `required` is set even when the buffer then proves too
  // small.
  const auto needed = static_cast<std::uint32_t>(kDetailPathOffset + path_length + 1);
  if (required != nullptr) *required = needed;
  if (detail == nullptr || size < needed) return Fail(kErrorInsufficientBuffer);
  std::uint32_t cb = 0;
  std::memcpy(&cb, detail, sizeof cb);
  // The buffer must begin with a 32-bit size field equal to kDetailCbSize; memcpy reads it
  // whatever the buffer's alignment.
  if (cb != kDetailCbSize) return Fail(kErrorInvalidUserBuffer);
  char* path = static_cast<char*>(detail) + kDetailPathOffset;
  std::snprintf(path, path_length + 1, "%s/%s", set->dir, name);
  return 1;
}

int DestroyDeviceInfoList(OsHandle h) {
  PosixHandle* set = AsHandle(h, Kind::kInfoSet);
  if (set == nullptr) return Fail(kErrorInvalidHandle);
  FreeHandle(set);
  return 1;
}

OsHandle ConnectDevice(const char* path) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // The path and its NUL must fit in sun_path; a longer path reports path not found.
  if (std::strlen(path) >= sizeof addr.sun_path) {
    Fail(kErrorPathNotFound);
    return InvalidOsHandle();
  }
  std::memcpy(addr.sun_path, path, std::strlen(path) + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    FailErrno();
    return InvalidOsHandle();
  }
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // A socket nobody listens on is a reader that went away.
    t_last_error = (errno == ECONNREFUSED) ? kErrorDeviceNotConnected : ErrnoToWindows(errno);
    close(fd);
    return InvalidOsHandle();
  }
  PosixHandle* h = AdoptDescriptor(Kind::kDevice, fd);
  return h != nullptr ? h : InvalidOsHandle();
}

int IoControl(OsHandle h, std::uint32_t code, const void* in, std::uint32_t in_len, void* out,
              std::uint32_t out_len, std::uint32_t* returned) {
  *returned = 0;
  PosixHandle* device = AsHandle(h, Kind::kDevice);
  if (device == nullptr) return Fail(kErrorInvalidFunction);
  // Once a call has broken the connection, every later call on this handle fails at once; only a
  // new connection recovers.
  if (device->broken) return Fail(kErrorDeviceNotConnected);
  // The callbacks take &device->fd and read it back as int*.
  const frames::FrameLink link{&device->fd, SendSome,    ReceiveSome,       Wait,
                               Waiting,     MonotonicMs, g_silence_limit_ms};
  const frames::CallResult result = frames::Call(link, code, in, in_len, out, out_len);
  if (result.broken) {
    // Ends the connection both ways while the descriptor stays with the handle until it is freed.
    shutdown(device->fd, SHUT_RDWR);
    device->broken = true;
  }
  if (!result.ok) return Fail(result.error);
  *returned = result.returned;
  return 1;
}

}  // namespace posix

void SetReaderSilenceLimitForTests(std::uint32_t ms) {
  // 0 restores the default limit.
  posix::g_silence_limit_ms = ms != 0 ? ms : kReaderSilenceLimitMs;
}

}  // namespace pagora
