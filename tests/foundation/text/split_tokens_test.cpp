#include "foundation/text/split_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> Split(const char* text, const char* separators, const char* quotes, int capacity) {
  std::vector<std::string> slots(static_cast<size_t>(capacity) + 1, "untouched");
  const int n = SplitTokens(text, separators, quotes, slots.data(), capacity);
  EXPECT_EQ(slots[static_cast<size_t>(capacity)], "untouched") << "wrote past the capacity";
  slots.resize(static_cast<size_t>(n));
  return slots;
}

TEST(SplitTokens, FollowsTheSeparatorAndQuoteRules) {
  struct Case {
    const char* text;
    const char* separators;
    const char* quotes;
    int capacity;
    std::vector<std::string> tokens;
  } cases[] = {
      {"a,b,c", ",", "", 32, {"a", "b", "c"}},
      // Each separator in a row stores an empty token; one at the end adds none.
      {"a,,b,", ",", "", 32, {"a", "", "b"}},
      {",a", ",", "", 32, {"", "a"}},
      {"", ",", "", 32, {}},
      // Quotes keep separators and are dropped; an open quote runs to the end.
      {"x \"a b\" y", " ", "\"", 32, {"x", "a b", "y"}},
      {"pre'mid dle'post z", " ", "'", 32, {"premid dlepost", "z"}},
      {"a 'b c", " ", "'", 32, {"a", "b c"}},
      // Several separator characters.
      {"1;2 3", "; ", "", 32, {"1", "2", "3"}},
      // Storing stops when the slots are full.
      {"a,b,c,d", ",", "", 2, {"a", "b"}},
      {"a,b", ",", "", 2, {"a", "b"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Split(c.text, c.separators, c.quotes, c.capacity), c.tokens) << c.text;
}

TEST(SplitTokens, NoRoomStoresNothing) {
  std::string slot = "kept";
  EXPECT_EQ(SplitTokens("a,b", ",", "", &slot, 0), 0);
  EXPECT_EQ(slot, "kept");
  EXPECT_EQ(SplitTokens("a,b", ",", "", nullptr, 4), 0);
}

}  // namespace
