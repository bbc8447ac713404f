#pragma once
// E-mail address checks and the social account addresses: the e-mail a provider reported
// followed by the provider's suffix ("fb", "gg", "ap").
#include <optional>
#include <string>
#include <string_view>

namespace kop::account {

// Plain address shape: one '@', a non-empty local part, a dotted domain of letters,
// digits and hyphens, no spaces, at most 254 bytes.
bool isWellFormedEmail(std::string_view email);

// Lower-cased copy; addresses are compared without regard to case.
std::string normalizeEmail(std::string_view email);

struct SocialAddress {
  std::string provider;       // "Facebook", "Google", "Apple"
  std::string reportedEmail;  // the address without the suffix
};

// When the address is a reported address plus a provider suffix, which provider and
// which address; nullopt for ordinary addresses.
std::optional<SocialAddress> parseSocialAddress(std::string_view email);

// "Facebook" -> "fb"; empty for anything that is not a provider.
std::string socialSuffix(std::string_view provider);

}  // namespace kop::account
