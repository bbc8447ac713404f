#pragma once
// One HTTP request as the routes see it, fully read, and the answer they fill in. Kept free of the
// network library so the routes (and the fuzz harness) need nothing of it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kop::cloud {

struct HttpRequest {
  std::string method;  // "GET", "POST", ...
  std::string path;    // without the query
  std::vector<std::pair<std::string, std::string>> headers;
  // Query parameters, then the fields of an application/x-www-form-urlencoded body.
  std::vector<std::pair<std::string, std::string>> params;
  std::string body;
  std::string remoteAddress;
  std::vector<std::string> matches;  // the route pattern's groups; [0] is the whole path

  // Header names compare without case; empty when absent.
  std::string header(std::string_view name) const;
  bool hasParam(std::string_view name) const;
  std::string param(std::string_view name) const;  // the first value; empty when absent
};

struct HttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // a name may repeat (Set-Cookie)
  std::string body;
  std::string contentType;

  void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  void setContent(std::string content, std::string type) {
    body = std::move(content);
    contentType = std::move(type);
  }
};

// Decodes "a=1&b=x%20y" into pairs ('+' is a space); malformed escapes are kept as they are.
std::vector<std::pair<std::string, std::string>> parseUrlEncoded(std::string_view text);
// Decodes %XX escapes of a path ('+' stays).
std::string decodeUrlPath(std::string_view path);

}  // namespace kop::cloud
