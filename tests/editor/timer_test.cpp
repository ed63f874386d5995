#include <gtest/gtest.h>

#include "editor/editor_state.h"

namespace kelvo {
namespace {

TEST(Timer, ExpiresOnlyWhenStrictlyMoreThanTheLimitHasPassed) {
  struct Case {
    int32_t start, now, limit;
    bool expired;
  };
  const Case cases[] = {
      {0, 3000, 3000, false},  // exactly the message's lifetime: still shown
      {0, 3001, 3000, true},
      {250, 1000, 750, false},  // the blink's phase boundary belongs to the own look
      {250, 1001, 750, true},
      {-1500, 0, 1500, false},  // RestartBlinkAtOnce: the next redraw after this one restarts
      {2147483000, -2147483000, 1000, true},  // a clock that wrapped still counts forward
  };
  for (const Case& c : cases) {
    const Timer timer{c.start, c.limit};
    EXPECT_EQ(timer.ExpiredAt(c.now), c.expired) << c.start << " -> " << c.now;
  }
}

TEST(StatusTable, StartsWithTheMessagesAndTheirFollowOns) {
  StatusTable table;
  EXPECT_STREQ(table.slots[0].text.data(), "results in a value greater than 9999");
  EXPECT_EQ(table.slots[0].next, 1);
  EXPECT_EQ(table.slots[18].next, 1);
  EXPECT_STREQ(table.slots[28].text.data(), "error loading textures");
  EXPECT_EQ(table.slots[33].next, 34);
  EXPECT_STREQ(table.slots[35].text.data(), "alp: 0  bet: 0  gam: 0");
  EXPECT_STREQ(table.slots[44].text.data(), "locked");
  EXPECT_EQ(table.slots[44].next, -1);
}

}  // namespace
}  // namespace kelvo
