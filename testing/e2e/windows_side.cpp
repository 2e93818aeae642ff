/*
 * Reads the Wine run's settings from environment variables and converts between this system's
 * paths and Wine's drive-letter paths. Native paths map to drive Z:, and C: paths map into the
 * prefix's drive_c folder. FreePortPair probes loopback ports by binding to them, to find two
 * adjacent free ones for the simulator.
 */
#include "testing/e2e/windows_side.h"

#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

namespace pagora_e2e {

namespace {

std::string Variable(const char* name) {
  const char* value = getenv(name);
  // An unset variable gives an empty string, which UnderWine takes as a native run.
  return value != nullptr ? value : "";
}

// A loopback socket bound to `port` (0: any); -1 when it is taken.
int Bound(unsigned short port, unsigned short* bound) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  // getsockname reads back the port the system chose when port is 0.
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  *bound = ntohs(address.sin_port);
  return fd;
}

}  // namespace

bool UnderWine() { return !Variable("PAGORA_E2E_WINE_RUN").empty(); }

std::vector<std::string> WineCommand(const std::string& exe, const std::vector<std::string>& args) {
  std::vector<std::string> line = {Variable("PAGORA_E2E_WINE_RUN"),
                                   Variable("PAGORA_E2E_WINE_PREFIX"), exe};
  line.insert(line.end(), args.begin(), args.end());
  return line;
}

std::string WineCli() { return Variable("PAGORA_E2E_WINE_CLI"); }
std::string WineHost() { return Variable("PAGORA_E2E_WINE_HOST"); }

std::string WindowsPath(const std::string& path) {
  // e.g. /tmp/x/a.txt becomes Z:\tmp\x\a.txt.
  std::string windows = "Z:" + path;
  std::replace(windows.begin(), windows.end(), '/', '\\');
  return windows;
}

std::string HostSystemPath(const std::string& windows_path) {
  if (windows_path.size() < 2 || windows_path[1] != ':') return windows_path;
  // OR with 0x20 lowercases an ASCII letter, so C: and c: both match.
  const char drive = static_cast<char>(windows_path[0] | 0x20);
  std::string path = windows_path.substr(2);
  std::replace(path.begin(), path.end(), '\\', '/');
  if (drive == 'c') return Variable("PAGORA_E2E_WINE_PREFIX") + "/drive_c" + path;
  // Any other drive letter is dropped; e.g. Z:\tmp\a gives /tmp/a.
  return path;
}

unsigned short FreePortPair() {
  // Each attempt takes any free port from the system and then tries to bind the one after it, for
  // up to 50 attempts.
  for (int attempt = 0; attempt < 50; ++attempt) {
    unsigned short port = 0;
    unsigned short next = 0;
    const int first = Bound(0, &port);
    if (first < 0) continue;
    // A port of 65534 or more is not paired, and the attempt is retried.
    const int second = port < 65534 ? Bound(static_cast<unsigned short>(port + 1), &next) : -1;
    // Both sockets are closed before returning, so the pair is not held: another process could
    // still take either port before the simulator binds it.
    close(first);
    if (second >= 0) {
      close(second);
      return port;
    }
  }
  return 0;
}

}  // namespace pagora_e2e
