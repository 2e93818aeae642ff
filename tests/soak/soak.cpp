// Drives the plugin module through many host sessions against a running
// reader simulator and watches the process's memory: listing, download,
// upload, listing, delete, over and over. Leaks show in the resident size
// (and, in the sanitizer build, in the leak report at exit).
//
//   pagora-soak MODULE WORKDIR CYCLES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "plugin/fs_api.h"
#include "tools/cli/module_loader.h"

namespace {

using pagora_cli::PluginExports;

long ResidentKib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

int WFX_CALL Progress(int, char*, char*, int) { return 0; }

// Lists the root; gives the number of entries and the names of the first
// entry and of the one that starts with `wanted`.
int List(const PluginExports& x, const std::string& wanted, std::string* first, std::string* found) {
  char root[] = "/";
  WIN32_FIND_DATAA fd{};
  HANDLE h = x.find_first(root, &fd);
  if (h == InvalidHandleValue()) return 0;
  int n = 0;
  do {
    if (n++ == 0) *first = fd.cFileName;
    if (std::strncmp(fd.cFileName, wanted.c_str(), wanted.size()) == 0) *found = fd.cFileName;
  } while (x.find_next(h, &fd));
  return n;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: pagora-soak MODULE WORKDIR CYCLES\n");
    return 2;
  }
  pagora_cli::PluginModule module;
  std::string error;
  if (!module.Load(argv[1], &error)) {
    std::fprintf(stderr, "soak: %s\n", error.c_str());
    return 3;
  }
  const PluginExports& x = module.exports();
  const std::string dir = argv[2];
  const long cycles = std::strtol(argv[3], nullptr, 10);
  x.init(1, Progress, nullptr, nullptr);

  std::string book = dir + "/Soak Title [Soak Author].rb";
  {
    std::ofstream out(book, std::ios::binary);
    for (int i = 0; i < 3000; ++i) out << "soak line " << i << '\n';
  }
  std::string download = dir + "/download.rb";

  long rss_at_100 = 0;
  long rss_peak_after_100 = 0;
  for (long cycle = 1; cycle <= cycles; ++cycle) {
    std::string first, found;
    if (List(x, "Soak Title [", &first, &found) == 0 || first == "Pagora Disconnected") {
      std::fprintf(stderr, "soak: cycle %ld: no reader listed\n", cycle);
      return 1;
    }
    std::string remote = "/" + first;
    int r = x.get_file(&remote[0], &download[0], FS_COPYFLAGS_OVERWRITE, nullptr);
    if (r != FS_FILE_OK) {
      std::fprintf(stderr, "soak: cycle %ld: download of %s gave %d\n", cycle, first.c_str(), r);
      return 1;
    }
    char target[] = "/Soak Title [Soak Author].rb";
    r = x.put_file(&book[0], target, 0);
    if (r != FS_FILE_OK) {
      std::fprintf(stderr, "soak: cycle %ld: upload gave %d\n", cycle, r);
      return 1;
    }
    found.clear();
    List(x, "Soak Title [", &first, &found);
    if (found.empty()) {
      std::fprintf(stderr, "soak: cycle %ld: the uploaded title is not listed\n", cycle);
      return 1;
    }
    std::string doomed = "/" + found;
    if (!x.delete_file(&doomed[0])) {
      std::fprintf(stderr, "soak: cycle %ld: delete failed\n", cycle);
      return 1;
    }
    const long rss = ResidentKib();
    if (cycle == 100) rss_at_100 = rss;
    if (cycle > 100 && rss > rss_peak_after_100) rss_peak_after_100 = rss;
  }
  const long rss_end = ResidentKib();
  std::printf("soak: %ld cycles; resident %ld KiB at cycle 100, %ld KiB at the end, peak after 100: %ld KiB\n",
              cycles, rss_at_100, rss_end, rss_peak_after_100);
  // Flat: no more than a few pages of growth from the 100th cycle on. Under
  // AddressSanitizer freed memory waits in quarantine, so there only the
  // leak report at exit counts.
#if defined(__SANITIZE_ADDRESS__)
  const bool check_growth = false;
#else
  const bool check_growth = cycles > 100;
#endif
  if (check_growth && rss_peak_after_100 - rss_at_100 > 64) {
    std::fprintf(stderr, "soak: memory grew by %ld KiB after cycle 100\n", rss_peak_after_100 - rss_at_100);
    return 1;
  }
  return 0;
}
