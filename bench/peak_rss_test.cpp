/*
 * Checks MeasureInChild and ReadStatusKib against known work: touching 32 MiB must show as growth,
 * idle work must not, only the work part is timed, and a failing part yields no measure.
 */
#include "bench/peak_rss.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace pagora {
namespace {

bool Nothing() { return true; }

TEST(PeakRss, ReadsTheStatusFigures) {
  EXPECT_GT(ReadStatusKib("VmRSS"), 0);
  // The two figures come from separate reads, so 64 KiB of slack covers growth between them.
  EXPECT_GE(ReadStatusKib("VmHWM"), ReadStatusKib("VmRSS") - 64);
  EXPECT_EQ(ReadStatusKib("NoSuchField"), -1);
}

TEST(PeakRss, TheChildsPeakFollowsWhatItTouches) {
  constexpr std::size_t kTouched = 32u << 20;
  const PeakRss touched = MeasureInChild(Nothing, [] {
    std::unique_ptr<char[]> block(new char[kTouched]);
    // Through a volatile pointer, so the block cannot be optimised away.
    char* volatile pages = block.get();
    // One write per 4096-byte page makes each page resident; 32 MiB is 32768 KiB, and up to 256
    // KiB less is accepted.
    for (std::size_t i = 0; i < kTouched; i += 4096) pages[i] = 1;
    return pages[kTouched - 4096] == 1;
  });
  ASSERT_TRUE(touched.ok);
  EXPECT_GE(touched.growth_kib(), static_cast<long>(kTouched / 1024) - 256);

  const PeakRss idle = MeasureInChild(Nothing, Nothing);
  ASSERT_TRUE(idle.ok);
  EXPECT_LT(idle.growth_kib(), 1024);
  EXPECT_GT(idle.start_kib, 0);
}

TEST(PeakRss, TheWorkAloneIsTimed) {
  const PeakRss slow = MeasureInChild(
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));  // not counted
        return true;
      },
      [] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
      });
  ASSERT_TRUE(slow.ok);
  EXPECT_GE(slow.work_seconds, 0.05);
  // The 200 ms warm-up sleep lies outside the timed span, so the 50 ms work must stay under 0.2 s.
  EXPECT_LT(slow.work_seconds, 0.2);
}

TEST(PeakRss, AFailingPartIsNoMeasure) {
  EXPECT_FALSE(MeasureInChild([] { return false; }, Nothing).ok) << "warm-up failed";
  EXPECT_FALSE(MeasureInChild(Nothing, [] { return false; }).ok) << "work failed";
}

}  // namespace
}  // namespace pagora
