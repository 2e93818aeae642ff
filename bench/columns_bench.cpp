// Every detail column of every listed title, as a host's columns view asks
// for them on each refresh: FsContentGetValue for each field of each listed
// name, after one listing. The time per title must not grow with the
// catalog (1,000 against 10,000 titles): each name is one lookup.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/host_listing.h"
#include "bench/replies.h"
#include "plugin/fs_api.h"
#include "plugin/module.h"
#include "state/reader_state.h"
#include "testing/fake_driver.h"

namespace pagora {
namespace {

int FieldCount() {
  char name[64];
  char units[64];
  int fields = 0;
  while (FsContentGetSupportedField(fields, name, units, sizeof name) != ft_nomorefields) ++fields;
  return fields;
}

void BM_AllColumns(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  FakeDriver driver;
  driver.record_calls = false;
  const std::vector<std::string> files = BookNames(count, 0);
  driver.SetReply("__DIR", BookDirReply(files));
  driver.SetReply("__SMDIR", BookDirReply({}));
  driver.SetReply("__TITLES", TitlesReply(files, count, 0));
  Reset(Reader());
  FsInit(1, nullptr, nullptr, nullptr);
  std::vector<std::string> names = ListRoot();
  const int fields = FieldCount();
  char value[1024];
  int found = 0;
  for (auto _ : state) {
    found = 0;
    for (std::string& name : names) {
      for (int field = 0; field < fields; ++field) {
        const int type = FsContentGetValue(&name[0], field, 0, value, sizeof value, 0);
        if (type != ft_fileerror && type != ft_nosuchfield) ++found;
      }
    }
    benchmark::DoNotOptimize(value);
  }
  if (names.size() != static_cast<std::size_t>(count) || fields == 0 || found != count * fields) {
    state.SkipWithError("not every field of every listed title was found");
  }
  Reset(Reader());
}
BENCHMARK(BM_AllColumns)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pagora
