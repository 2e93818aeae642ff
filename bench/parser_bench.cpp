// The three reply parsers on full 65,536-byte replies, and on replies of
// 1 MiB (the /16 rows: sixteen times the bytes and the lines), whose rate
// must hold. Each iteration asks the reader again, so the query benchmark
// (the same exchange without the parse) is the baseline the parse cost is
// told apart from.
#include <benchmark/benchmark.h>

#include "testing/fake_driver.h"
#include "bench/full_reader.h"
#include "state/reader_state.h"
#include "catalog/status.h"
#include "catalog/storage_tree.h"
#include "catalog/titles.h"
#include "devlink/exchange.h"
#include "testing/test_support.h"

namespace pagora {
namespace {

// Follows next pointers from the head to null; an empty list counts 0.
int Count(const EntryList& list) {
  int n = 0;
  for (EntryNode* node = list.head; node != nullptr; node = node->next) ++n;
  return n;
}

// The first child of a storage root, or null when the root has none; the file check below expects
// it to be the directory holding every listed file.
const DirectoryEntry* FirstDirectory(const ReaderState& reader, int storage) {
  EntryNode* node = reader.roots[storage].children.head;
  return node != nullptr ? static_cast<const DirectoryEntry*>(node->item) : nullptr;
}

// Times the exchange alone, with no parse: each iteration asks for the named reply whole and needs
// exactly kReplyLimit bytes back, so the refresh benchmarks can be set against it.
void BM_Query(benchmark::State& state, const char* name) {
  FakeDriver driver;
  driver.record_calls = false;
  ServeFullReader(driver);
  StatePtr reader = MakeState();
  for (auto _ : state) {
    Reply reply;
    if (DevQueryWhole(*reader, name, &reply) != 0 || reply.length() != kReplyLimit) {
      state.SkipWithError("the query did not give a full reply");
      break;
    }
    benchmark::DoNotOptimize(reply.text());
  }
  // Each iteration counts one full reply, so this rate lines up with the refresh benchmarks at
  // scale 1.
  state.SetBytesProcessed(state.iterations() * kReplyLimit);
}
BENCHMARK_CAPTURE(BM_Query, titles, "__TITLES");
BENCHMARK_CAPTURE(BM_Query, dir, "__DIR");
BENCHMARK_CAPTURE(BM_Query, status, "__STATUS");

void BM_RefreshTitles(benchmark::State& state) {
  // Scale 1 serves full replies and scale 16 sixteen times their bytes and lines; the parse rate
  // per byte should hold level between the two.
  const int scale = state.range(0);
  FakeDriver driver;
  driver.record_calls = false;
  ServeFullReader(driver, scale);
  StatePtr reader = MakeState();
  for (auto _ : state) {
    if (RefreshTitles(*reader) != 0) {
      state.SkipWithError("RefreshTitles failed");
      break;
    }
  }
  // Checked once after the loop, so a refresh that returns 0 but drops titles still fails the run;
  // at scale 16 both the list and the stated count must reach 16 times kFullTitles.
  if (Count(reader->title_list) != kFullTitles * scale ||
      reader->title_count != kFullTitles * scale) {
    state.SkipWithError("the reply did not give every title");
  }
  // At scale 16 each iteration parses sixteen times kReplyLimit bytes.
  state.SetBytesProcessed(state.iterations() * kReplyLimit * scale);
}
BENCHMARK(BM_RefreshTitles)->Arg(1)->Arg(16);

void BM_RefreshStorageTree(benchmark::State& state) {
  const int scale = state.range(0);
  FakeDriver driver;
  driver.record_calls = false;
  ServeFullReader(driver, scale);
  StatePtr reader = MakeState();
  for (auto _ : state) {
    if (RefreshStorageTree(*reader, kStorageInternal) != 0) {
      state.SkipWithError("RefreshStorageTree failed");
      break;
    }
  }
  // The files sit one level down, inside the first directory of the internal root.
  const DirectoryEntry* book = FirstDirectory(*reader, kStorageInternal);
  if (book == nullptr || Count(book->children) != kFullFiles * scale) {
    state.SkipWithError("the reply did not give every file");
  }
  state.SetBytesProcessed(state.iterations() * kReplyLimit * scale);
}
BENCHMARK(BM_RefreshStorageTree)->Arg(1)->Arg(16);

void BM_RefreshStatus(benchmark::State& state) {
  const int scale = state.range(0);
  FakeDriver driver;
  driver.record_calls = false;
  ServeFullReader(driver, scale);
  StatePtr reader = MakeState();
  for (auto _ : state) {
    if (RefreshStatus(*reader) != 0) {
      state.SkipWithError("RefreshStatus failed");
      break;
    }
  }
  // The list holds the extra lines plus the reader's own keys, and the free memory must read
  // 2818048, the figure the status reply carries.
  if (Count(reader->status_list) != kFullStatusLines * scale + kReaderStatusKeys ||
      reader->free_memory != 2818048) {
    state.SkipWithError("the reply did not give every status line");
  }
  state.SetBytesProcessed(state.iterations() * kReplyLimit * scale);
}
BENCHMARK(BM_RefreshStatus)->Arg(1)->Arg(16);

}  // namespace
}  // namespace pagora
