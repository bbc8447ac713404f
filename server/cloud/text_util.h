#pragma once
// Escaping for the few places where outside text lands in a URL or an HTML page.
#include <string>
#include <string_view>

#include "core/url_encode.h"  // urlEncode, shared with the clients

namespace kop::cloud {

// Escapes & < > " ' for HTML text and attribute values.
std::string htmlEscape(std::string_view text);

}  // namespace kop::cloud
