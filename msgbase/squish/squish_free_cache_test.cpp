/*
 * Checks the best-fit choice, the reuse of emptied entries and the capacity limit; each fit case
 * fills a fresh cache at offsets 1000, 2000 and on, so the expected offset tells which length won.
 */
#include "msgbase/squish/squish_free_cache.h"

#include <vector>

#include "gtest/gtest.h"

namespace msgbase {
namespace squish {
namespace {

struct FitCase {
  const char* name;
  std::vector<uint32_t> lengths;  // frames at offsets 1000, 2000, ...
  uint32_t needed;
  uint32_t offset;                // expected, 0: none fits
};

TEST(FreeFrameCacheTest, BestFitIsTheSmallestStrictlyLarger) {
  const FitCase cases[] = {
      {"exact size is not taken", {250}, 250, 0},
      {"one byte larger is taken", {251}, 250, 1000},
      {"500/300/400 need 250 takes 300", {500, 300, 400}, 250, 2000},
      {"first of equals wins", {400, 300, 300}, 250, 2000},
      {"nothing large enough", {100, 200}, 250, 0},
      {"empty cache", {}, 1, 0},
  };
  for (const FitCase& c : cases) {
    FreeFrameCache cache;
    cache.Reset();
    uint32_t offset = 1000;
    for (uint32_t len : c.lengths) {
      ASSERT_TRUE(cache.Add(offset, len));
      offset += 1000;
    }
    const FreeFrameCache::Entry* e = cache.BestFit(c.needed);
    EXPECT_EQ(c.offset, e ? e->offset : 0u) << c.name;
  }
}

TEST(FreeFrameCacheTest, RemovedEntriesAreReusedAndCapacityHolds) {
  FreeFrameCache cache;
  cache.Reset();
  ASSERT_TRUE(cache.Add(1000, 300));
  ASSERT_TRUE(cache.Add(2000, 400));
  cache.Remove(1000);
  EXPECT_EQ(2000u, cache.BestFit(250)->offset);
  // The hole at the first place is filled, so the size stays 2, and 260 beats 400.
  ASSERT_TRUE(cache.Add(3000, 260));  // into the emptied entry
  EXPECT_EQ(2u, cache.size());
  EXPECT_EQ(3000u, cache.BestFit(250)->offset);

  FreeFrameCache full;
  full.Reset();
  // Offsets start at 100, as offset 0 would mark an empty entry.
  for (uint32_t i = 1; i <= FreeFrameCache::kCapacity; ++i) ASSERT_TRUE(full.Add(i * 100, 50));
  EXPECT_FALSE(full.Add(999999, 50));
  full.Invalidate();
  EXPECT_FALSE(full.valid());
  // Invalidate clears the entries, so nothing fits.
  EXPECT_EQ(nullptr, full.BestFit(1));
}

}  // namespace
}  // namespace squish
}  // namespace msgbase
