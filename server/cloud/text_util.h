#pragma once
// Escaping for the few places where outside text lands in a URL or an HTML page.
#include <string>
#include <string_view>

namespace kop::cloud {

// Percent-encodes everything but unreserved characters (RFC 3986).
std::string urlEncode(std::string_view text);
// Escapes & < > " ' for HTML text and attribute values.
std::string htmlEscape(std::string_view text);

}  // namespace kop::cloud
