/*
 * Decides whether a sign-in may return to an address. Malformed text is refused first, then an
 * exact match with the list is accepted, and what remains must be http or https on a loopback
 * host. The address is cut up by hand into authority, host and port.
 */
#include "redirect_uri.h"

#include <algorithm>
#include <cctype>

namespace kop::cloud {

bool isAllowedRedirectUri(std::string_view uri, const std::vector<std::string>& allowed) {
  if (uri.empty() || uri.size() > 2048) return false;
  // Runs before the list is consulted, so a listed address containing such a character is refused
  // too.
  for (char c : uri)
    if (std::isspace(static_cast<unsigned char>(c)) || std::iscntrl(static_cast<unsigned char>(c))) return false;
  if (uri.find('#') != std::string_view::npos) return false;
  if (std::find(allowed.begin(), allowed.end(), uri) != allowed.end()) return true;

  std::string_view rest;
  if (uri.starts_with("http://"))
    rest = uri.substr(7);
  else if (uri.starts_with("https://"))
    rest = uri.substr(8);
  else
    return false;

  auto end = rest.find_first_of("/?");
  auto authority = rest.substr(0, end);
  if (authority.find('@') != std::string_view::npos || authority.find('\\') != std::string_view::npos) return false;

  std::string_view host;
  std::string_view port;
  // An IPv6 host contains colons, so the port is looked for after the bracket: "[::1]:3000" gives
  // "[::1]" and "3000".
  if (authority.starts_with("[")) {
    auto close = authority.find(']');
    if (close == std::string_view::npos) return false;
    host = authority.substr(0, close + 1);
    auto after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after[0] != ':') return false;
      port = after.substr(1);
    }
  } else {
    auto colon = authority.find(':');
    host = authority.substr(0, colon);
    if (colon != std::string_view::npos) port = authority.substr(colon + 1);
  }
  if (!std::all_of(port.begin(), port.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
    return false;
  if (port.size() > 5) return false;
  // Whole-string comparison, so "localhost.example.com" does not pass.
  return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
}

}  // namespace kop::cloud
