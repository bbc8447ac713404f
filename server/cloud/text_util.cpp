/*
 * Replaces five characters that have a meaning in HTML and copies every other byte, so UTF-8 text
 * passes through unchanged.
 */
#include "text_util.h"

namespace kop::cloud {

std::string htmlEscape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace kop::cloud
