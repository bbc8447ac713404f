#pragma once
// Percent-encoding of path segments, query values and form fields: everything but the unreserved characters
// (letters, digits, "-", "_", ".", "~") becomes %XX. Locale-independent, so a player's locale cannot change
// what a request says.
#include <string>
#include <string_view>

namespace kop {

std::string urlEncode(std::string_view text);

}  // namespace kop
