// One whole listing against hostile replies of 16 MiB, the most the plugin
// reads, each of the shortest lines that make a record: "__TITLES",
// "__DIR" and "__SMDIR" alone (the others as an ordinary reader's), and all
// three at once. Each runs in a child process of its own (peak_rss.h):
// "growth_kib" is the listing's peak resident growth, "seconds" its time
// (peak_report.h).
// The limits on titles and storage entries must hold both down: the bytes
// alone could make millions of records.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/full_reader.h"
#include "bench/host_listing.h"
#include "bench/peak_report.h"
#include "bench/peak_rss.h"
#include "bench/replies.h"
#include "catalog/status.h"
#include "catalog/storage_tree.h"
#include "catalog/titles.h"
#include "plugin/fs_api.h"
#include "plugin/module.h"
#include "state/reader_state.h"
#include "testing/fake_driver.h"

namespace pagora {
namespace {

enum Hostile { kTitles = 1, kDirectories = 2, kBooks = 4, kAll = 7 };

std::size_t Count(const EntryList& list) {
  std::size_t n = 0;
  for (EntryNode* node = list.head; node != nullptr; node = node->next) ++n;
  return n;
}

// Whether the catalog the listing left holds what the limits let through.
bool HeldToTheLimits(int which, std::size_t listed) {
  const ReaderState& reader = Reader();
  if (listed != ((which & kTitles) != 0 ? kMaxTitles : static_cast<std::size_t>(kFullTitles))) {
    return false;
  }
  if ((which & kDirectories) != 0 &&
      Count(reader.roots[kStorageInternal].children) != kMaxStorageEntries) {
    return false;
  }
  if ((which & kBooks) != 0) {
    const EntryNode* book = reader.roots[kStorageCard].children.head;
    if (book == nullptr ||
        Count(static_cast<const DirectoryEntry*>(book->item)->children) != kMaxStorageEntries - 1) {
      return false;
    }
  }
  return true;
}

void BM_HostileListing(benchmark::State& state, int which) {
  const std::string titles = (which & kTitles) != 0 ? TinyTitlesReply(kLargestReply) : "";
  const std::string dirs = (which & kDirectories) != 0 ? TinyDirectoriesReply(kLargestReply) : "";
  const std::string books = (which & kBooks) != 0 ? TinyBooksReply(kLargestReply) : "";
  FakeDriver driver;
  driver.record_calls = false;
  FsInit(1, nullptr, nullptr, nullptr);
  for (auto _ : state) {
    const PeakRss peak = MeasureInChild(
        [&] {
          // An ordinary listing touches the code and the link first; the
          // hostile replies are copied into the fake before the measure.
          ServeFullReader(driver);
          Reset(Reader());
          if (ListRoot().size() != static_cast<std::size_t>(kFullTitles)) return false;
          if (!titles.empty()) driver.SetReply("__TITLES", titles);
          if (!dirs.empty()) driver.SetReply("__DIR", dirs);
          if (!books.empty()) driver.SetReply("__SMDIR", books);
          return true;
        },
        [&] { return HeldToTheLimits(which, ListRoot().size()); });
    ReportPeak(state, peak, "the listing did not keep what the limits let through");
  }
  Reset(Reader());
}
BENCHMARK_CAPTURE(BM_HostileListing, titles, kTitles)->Iterations(1)->Repetitions(1);
BENCHMARK_CAPTURE(BM_HostileListing, dir, kDirectories)->Iterations(1)->Repetitions(1);
BENCHMARK_CAPTURE(BM_HostileListing, smdir, kBooks)->Iterations(1)->Repetitions(1);
BENCHMARK_CAPTURE(BM_HostileListing, all, kAll)->Iterations(1)->Repetitions(1);

// The status an upload reads first, of 16 MiB of "a=" lines: held down by
// its own limit on lines.
void BM_HostileStatus(benchmark::State& state) {
  const std::string status = TinyStatusReply(kLargestReply);
  FakeDriver driver;
  driver.record_calls = false;
  for (auto _ : state) {
    const PeakRss peak = MeasureInChild(
        [&] {
          ServeFullReader(driver);
          Reset(Reader());
          if (RefreshStatus(Reader()) != 0) return false;
          driver.SetReply("__STATUS", status);
          return true;
        },
        [&] {
          return RefreshStatus(Reader()) == 0 && Count(Reader().status_list) == kMaxStatusLines;
        });
    ReportPeak(state, peak, "the status did not keep what its limit lets through");
  }
  Reset(Reader());
}
BENCHMARK(BM_HostileStatus)->Iterations(1)->Repetitions(1);

}  // namespace
}  // namespace pagora
