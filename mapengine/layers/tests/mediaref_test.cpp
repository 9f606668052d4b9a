// Media and icon reference texts.
#include "kx/layers/mediaref.h"

#include <gtest/gtest.h>

TEST(MediaRef, TextsToIds) {
  struct {
    const char* text;
    int32_t id;
  } cases[] = {{"3:17", 0x00C00011},
               {"0:0", 0},
               {"2: 17", 0x00800011},
               {"1:4194304", 0x00400000},  // the item is cut to 22 bits
               {"1023:4194303", -1},       // every bit set
               {"1024:5", 5},              // the source is cut by the shift
               {"-1:0", static_cast<int32_t>(0xFFC00000u)},
               {"abc", -1},
               {"", -1},
               {"17", -1},
               {"abc:5", -1},
               {"3:", -1},
               {"3 :17", -1}};
  for (auto c : cases) EXPECT_EQ(ParseMediaRef(c.text), c.id) << c.text;
  EXPECT_EQ(ParseMediaRef(nullptr), -1);
}
