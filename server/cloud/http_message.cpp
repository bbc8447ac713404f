/*
 * Decodes URL-encoded text and looks up headers and parameters of a request. Paths and form data
 * share one percent-decoder and differ only in whether '+' becomes a space. Lookups scan in stored
 * order and return a copy of the first match, so whoever fills the lists decides which duplicate
 * wins.
 */
#include "http_message.h"

#include <algorithm>
#include <cctype>

namespace kop::cloud {
namespace {

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // std::tolower is undefined for negative values, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A single pass, so decoded output is not decoded again: "%2541" gives "%41", not "A".
std::string decode(std::string_view text, bool plusIsSpace = true) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plusIsSpace) {
      out += ' ';
    } else if (c == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers)
    if (sameNoCase(key, name)) return value;
  return {};
}

bool HttpRequest::hasParam(std::string_view name) const {
  return std::any_of(params.begin(), params.end(), [&](const auto& p) { return p.first == name; });
}

std::string HttpRequest::param(std::string_view name) const {
  for (const auto& [key, value] : params)
    if (key == name) return value;
  return {};
}

std::string decodeUrlPath(std::string_view path) { return decode(path, false); }

// Splits before decoding, so an encoded '&' or '=' stays inside its name or value. "a=1&&b&c=x=y"
// gives (a, 1), (b, empty) and (c, "x=y").
std::vector<std::pair<std::string, std::string>> parseUrlEncoded(std::string_view text) {
  std::vector<std::pair<std::string, std::string>> out;
  while (!text.empty()) {
    const auto amp = text.find('&');
    const auto part = text.substr(0, amp);
    text = amp == std::string_view::npos ? std::string_view{} : text.substr(amp + 1);
    if (part.empty()) continue;
    const auto eq = part.find('=');
    if (eq == std::string_view::npos)
      out.emplace_back(decode(part), std::string{});
    else
      out.emplace_back(decode(part.substr(0, eq)), decode(part.substr(eq + 1)));
  }
  return out;
}

}  // namespace kop::cloud
