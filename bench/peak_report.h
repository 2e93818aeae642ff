// A child's measure as a benchmark's counters, in KiB: "peak_kib" the
// child's peak, "start_kib" its size before the work, "growth_kib" the
// difference; "seconds" the work's time. A child that did not measure is
// the run's error, `failure`.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/peak_rss.h"

namespace pagora {

inline void ReportPeak(benchmark::State& state, const PeakRss& peak, const char* failure) {
  if (!peak.ok) {
    state.SkipWithError(failure);
    return;
  }
  state.counters["peak_kib"] = static_cast<double>(peak.peak_kib);
  state.counters["start_kib"] = static_cast<double>(peak.start_kib);
  state.counters["growth_kib"] = static_cast<double>(peak.growth_kib());
  state.counters["seconds"] = peak.work_seconds;
}

}  // namespace pagora
