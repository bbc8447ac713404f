// Percent-encoding: what must stay as it is, what must not reach a URL or form unescaped, and bytes the
// player's locale might call letters.
#include <gtest/gtest.h>

#include "core/url_encode.h"

namespace kop {
namespace {

TEST(UrlEncode, OnlyUnreservedCharactersPassAsTheyAre) {
  struct Case {
    std::string in;
    const char* out;
  };
  const Case cases[] = {
      {"AZaz09-_.~", "AZaz09-_.~"},
      {"a b&c=d", "a%20b%26c%3Dd"},
      {"/../?#%+", "%2F..%2F%3F%23%25%2B"},
      {"ann@example.com", "ann%40example.com"},
      {"\xC3\xA9", "%C3%A9"},  // UTF-8 é: every byte, never "a letter in this locale"
      {std::string("a\0b", 3), "a%00b"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(urlEncode(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace kop
