#pragma once
// How the player signed in, as the "Platform" preference and the profile's "Platform" field spell it. The
// text is read with `parseSignInPlatform` and written with `signInPlatformText`, from the one table below;
// code compares the enum, never the text.
#include <array>
#include <string_view>

namespace kop::ui {

enum class SignInPlatform {
  None,  // not signed in, or a text no table entry spells
  Guest,
  Email,  // the game's own account (e-mail and password)
  Facebook,
  Google,
  Apple,
};

struct SignInPlatformEntry {
  SignInPlatform platform;
  std::string_view text;
};

inline constexpr std::array kSignInPlatforms = {
    SignInPlatformEntry{SignInPlatform::Guest, "Guest"},       SignInPlatformEntry{SignInPlatform::Email, "Email"},
    SignInPlatformEntry{SignInPlatform::Facebook, "Facebook"}, SignInPlatformEntry{SignInPlatform::Google, "Google"},
    SignInPlatformEntry{SignInPlatform::Apple, "Apple"},
};

// Exact spelling only: "guest" or "" read as None.
constexpr SignInPlatform parseSignInPlatform(std::string_view text) {
  for (const auto& e : kSignInPlatforms)
    if (e.text == text) return e.platform;
  return SignInPlatform::None;
}

// "" for None.
constexpr std::string_view signInPlatformText(SignInPlatform platform) {
  for (const auto& e : kSignInPlatforms)
    if (e.platform == platform) return e.text;
  return {};
}

// The providers whose sign-in runs in their own page.
constexpr bool isSocialPlatform(SignInPlatform platform) {
  return platform == SignInPlatform::Facebook || platform == SignInPlatform::Google ||
         platform == SignInPlatform::Apple;
}

}  // namespace kop::ui
