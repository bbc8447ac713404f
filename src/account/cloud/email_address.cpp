/*
 * Checks the shape of addresses by text alone and splits the social form into provider and
 * reported address. The split leans on isWellFormedEmail, which decides whether what remains
 * without the suffix is itself an address.
 */
#include "account/cloud/email_address.h"

#include <array>
#include <cctype>
#include <utility>

namespace kop::account {
namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kProviders{{
    {"Facebook", "fb"},
    {"Google", "gg"},
    {"Apple", "ap"},
}};

bool domainCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; }

}  // namespace

bool isWellFormedEmail(std::string_view email) {
  if (email.empty() || email.size() > 254) return false;
  auto at = email.find('@');
  if (at == std::string_view::npos || at == 0 || email.find('@', at + 1) != std::string_view::npos) return false;
  for (char c : email)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return false;
  auto domain = email.substr(at + 1);
  if (domain.find('.') == std::string_view::npos) return false;
  std::size_t label = 0;
  for (char c : domain) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (domainCharacter(c)) {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

std::string normalizeEmail(std::string_view email) {
  std::string out(email);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::optional<SocialAddress> parseSocialAddress(std::string_view email) {
  for (const auto& [provider, suffix] : kProviders) {
    if (email.size() <= suffix.size() || email.substr(email.size() - suffix.size()) != suffix) continue;
    auto reported = email.substr(0, email.size() - suffix.size());
    if (isWellFormedEmail(reported)) return SocialAddress{std::string(provider), std::string(reported)};
  }
  return std::nullopt;
}

std::string socialSuffix(std::string_view provider) {
  for (const auto& [name, suffix] : kProviders)
    if (name == provider) return std::string(suffix);
  return {};
}

}  // namespace kop::account
