#include <gtest/gtest.h>

#include <random>

#include "render/render_actor.h"

namespace kelvo {
namespace {

// The rank count the draw order is defined by: for every entry, the number of entries with a
// strictly smaller key, moved forward to the first free slot.
std::vector<int16_t> RankCountOrder(const RenderWork& work) {
  const int n = work.drawCount;
  std::vector<int16_t> order(n, -1);
  for (int e = 0; e < n; ++e) {
    int rank = 0;
    for (int o = 0; o < n; ++o) {
      if (work.drawList[o].depthKey < work.drawList[e].depthKey) ++rank;
    }
    while (order[rank] != -1) ++rank;
    order[rank] = static_cast<int16_t>(e);
  }
  return order;
}

TEST(SortDrawList, MatchesTheRankCountOnRandomListsWithManyTies) {
  auto work = std::make_unique<RenderWork>();
  std::mt19937 random(12345);
  for (int round = 0; round < 200; ++round) {
    const int n = static_cast<int>(random() % kMaxDrawEntries) + 1;
    // Few distinct keys, so most entries tie with others.
    const int distinct = static_cast<int>(random() % 20) + 1;
    work->drawCount = static_cast<int16_t>(n);
    for (int i = 0; i < n; ++i) {
      work->drawList[i] = {static_cast<int16_t>(i / kMaxPolygons),
                           static_cast<int16_t>(i % kMaxPolygons),
                           static_cast<float>(random() % distinct) * 1.0e6f};
    }
    const std::vector<int16_t> expected = RankCountOrder(*work);
    SortDrawList(*work);
    ASSERT_TRUE(std::equal(expected.begin(), expected.end(), work->drawOrder.begin()))
        << "round " << round << ", " << n << " entries";
  }
}

TEST(SortDrawList, KeysThatOnlyDifferInDoublePrecisionTieInSinglePrecision) {
  auto work = std::make_unique<RenderWork>();
  // 100000001 and 100000000 round to the same float: the earlier entry stays first.
  work->drawCount = 3;
  work->drawList[0] = {0, 0, static_cast<float>(int64_t{100000001})};
  work->drawList[1] = {0, 1, static_cast<float>(int64_t{100000000})};
  work->drawList[2] = {0, 2, 5.0f};
  SortDrawList(*work);
  EXPECT_EQ(work->drawOrder[0], 2);
  EXPECT_EQ(work->drawOrder[1], 0);
  EXPECT_EQ(work->drawOrder[2], 1);
}

}  // namespace
}  // namespace kelvo
