#pragma once
// Which addresses the social sign-in may send a browser back to, with its code.
#include <string>
#include <string_view>
#include <vector>

namespace kop::cloud {

// True for http(s) addresses on a loopback host (127.0.0.1, localhost, [::1]) with any
// port, and for addresses listed in `allowed` exactly. User info, fragments and other
// hosts are refused, so a code cannot be steered to a foreign site.
bool isAllowedRedirectUri(std::string_view uri, const std::vector<std::string>& allowed);

}  // namespace kop::cloud
