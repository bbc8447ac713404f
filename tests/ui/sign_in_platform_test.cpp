// The sign-in platform's one spelling: every platform reads back as itself, anything else as None.
#include <gtest/gtest.h>

#include <set>

#include "ui/sign_in_platform.h"

namespace kop::ui {
namespace {

TEST(SignInPlatform, EachPlatformReadsBackFromItsOwnTextAndNoTwoShareOne) {
  std::set<std::string_view> texts;
  for (const auto& e : kSignInPlatforms) {
    // The text goes out and back through both functions, so an entry that one of them misses or
    // maps differently fails here.
    EXPECT_EQ(parseSignInPlatform(signInPlatformText(e.platform)), e.platform) << e.text;
    EXPECT_TRUE(texts.insert(e.text).second) << e.text;
  }
  EXPECT_EQ(signInPlatformText(SignInPlatform::None), "");
}

TEST(SignInPlatform, OnlyTheExactSpellingIsRead) {
  // Covers empty text, wrong case and a trailing space, so a parser that trimmed or ignored case
  // would fail.
  for (const char* text : {"", "guest", "GUEST", "Guest ", "Steam", "email"})
    EXPECT_EQ(parseSignInPlatform(text), SignInPlatform::None) << '"' << text << '"';
}

TEST(SignInPlatform, TheSocialProvidersAreFacebookGoogleAndApple) {
  std::set<std::string_view> social;
  for (const auto& e : kSignInPlatforms)
    if (isSocialPlatform(e.platform)) social.insert(e.text);
  // Comparing the whole set catches an extra provider as well as a missing one.
  EXPECT_EQ(social, (std::set<std::string_view>{"Facebook", "Google", "Apple"}));
  EXPECT_FALSE(isSocialPlatform(SignInPlatform::None));
}

}  // namespace
}  // namespace kop::ui
